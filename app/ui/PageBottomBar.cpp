/*
 * Paints a white background, then a one-pixel divider over its top row.
 */
#include "ui/PageBottomBar.h"

#include "ui/Style.h"

#include <QPainter>

void PageBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), st::white);
    p.fillRect(QRect(0, 0, width(), 1), st::divider);
}
