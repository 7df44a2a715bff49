#pragma once
// The window has no system frame, so nothing resizes it from its edges. This filter watches presses near the
// window's border and hands them to the window system's own resize; near a border the pointer shows the resize
// shape. Nothing happens while the window is maximised.
#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

// The edges a point (in window coordinates) is within border of; none outside the window.
Qt::Edges edgesAt(QPoint pos, QSize window, int border);

class WindowEdgeResize : public QObject {
    Q_OBJECT
public:
    static constexpr int border = 5;
    // root: a widget inside the window to watch (its top-level is the window).
    explicit WindowEdgeResize(QWidget* root);
    ~WindowEdgeResize() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showShape(Qt::Edges edges);
    QWidget* root_;
    Qt::Edges shown_;
};
