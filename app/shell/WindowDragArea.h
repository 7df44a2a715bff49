#pragma once
// Turns dragging a view into moving the window: the window system's own move, or under X11 the window's own;
// taps still reach the child.
// A double click on it maximises or restores the window, as on a system caption, unless turned off.
#include "ui/SheetFree.h"
#include <QPoint>
#include <QPointer>
#include <QWidget>

class WindowDragArea : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* child = nullptr, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    void setMaximizesOnDoubleClick(bool on) { maximizes_ = on; }
    bool maximizesOnDoubleClick() const { return maximizes_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Press and move on the area or on a child that does not take the press itself.
    bool press(const QPoint& globalPos);
    bool move(const QPoint& globalPos, Qt::MouseButtons buttons);

    QPointer<QWidget> child_;
    QPoint dragStart_;
    QPoint windowStart_;
    bool armed_ = false;
    bool movingItself_ = false; // X11: the window follows the pointer from the press, moved here
    bool maximizes_ = true;
};
