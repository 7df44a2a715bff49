#pragma once
// A framed card whose whole face is one tap target (tiles, picker rows). Buttons inside it keep their own taps.
#include "ui/FramedBox.h"

#include <QMouseEvent>
#include <functional>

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
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};
