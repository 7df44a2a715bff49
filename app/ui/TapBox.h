#pragma once
// Cards and cells whose whole face is one tap target (tiles, picker rows, server rows). Buttons inside keep their
// own taps.
#include "ui/FramedBox.h"

#include <QMouseEvent>
#include <functional>

// A left-button release over the widget: the press was taken by the same widget, so this completes a tap.
inline bool completesTap(const QWidget* widget, const QMouseEvent* e)
{
    return e->button() == Qt::LeftButton && widget->rect().contains(e->position().toPoint());
}

class TapBox : public FramedBox {
public:
    TapBox(QWidget* child, std::function<void()> onTap, const FramedBoxOptions& options = {}, QWidget* parent = nullptr)
        : FramedBox(child, options, parent)
        , onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (completesTap(this, e) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The content of an "add" tile: the add icon and the text side by side, both on the tile's middle line.
QWidget* buildAddTileContent(const QString& text, int iconSize);

// A plain cell that is one tap target, for cells that place their own frame inside.
class TapArea : public QWidget {
public:
    explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (completesTap(this, e) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};
