#pragma once
// The standard card: a thin border (grey, or the indigo accent when selected), corners of radius 4, and the
// border drawn over the content so a child that fills the card does not hide it.
#include "ui/SheetFree.h"

#include <QWidget>
#include <QPixmap>
#include <QMargins>
#include <QPointer>

struct FramedBoxOptions {
    double borderWidth = 0.5;
    bool selected = false;
    QMargins padding; // none: the child sits against the border
};

class FramedBox : public SheetFree<QWidget> {
    Q_OBJECT
public:
    using Options = FramedBoxOptions;
    explicit FramedBox(QWidget* child, const Options& options = {}, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The white card with its shadow line, and the outline over it, as a box of `size` draws them; for small
    // widgets that look like a framed box without its three widgets (a run of hundreds of chips).
    static QPixmap cardPicture(QSize size, qreal dpr);
    static QPixmap outlinePicture(QSize size, qreal dpr, const QColor& colour, double width);
    void setSelected(bool selected);
    bool isSelected() const { return options_.selected; }
    void setBorderWidth(double width);
    double borderWidth() const { return options_.borderWidth; }
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BorderOverlay;
    QPointer<QWidget> child_;
    BorderOverlay* border_ = nullptr;
    Options options_;
};
