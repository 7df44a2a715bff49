#pragma once
// How far an icon drawn by the catalogue is from the same glyph drawn as the icon font's text.
#include "ui/IconCatalog.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace iconcheck {

// The largest difference in coverage (0-255) over the icon's square; -1 when the drawn icon is blank.
inline int worstDifferenceFromText(std::uint32_t code, int size)
{
    QImage text(size, size, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(icons::font(size));
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, icons::glyph(code));
    }
    const QImage drawn =
        icons::pixmap(code, size, Qt::black).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (drawn.size() != text.size())
        return 255;
    int worst = 0;
    bool inked = false;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(text.pixel(x, y))));
            inked = inked || qAlpha(drawn.pixel(x, y)) > 128;
        }
    return inked ? worst : -1;
}

} // namespace iconcheck
