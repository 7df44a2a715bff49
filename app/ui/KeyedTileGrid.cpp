#include "ui/KeyedTileGrid.h"

#include <QResizeEvent>
#include <cmath>

namespace {
// Column edges are the floor of exact fractions; the slack keeps the last edge on the width itself.
int edge(double x)
{
    return int(std::floor(x + 1e-6));
}
} // namespace

KeyedTileGrid::KeyedTileGrid(Make make, Update update, TileGridMetrics metrics, QWidget* parent)
    : KeyedRows(std::move(make), std::move(update), parent)
    , metrics_(metrics)
{
}

void KeyedTileGrid::setMetrics(const TileGridMetrics& metrics)
{
    metrics_ = metrics;
    relayout();
}

KeyedTileGrid::Cells KeyedTileGrid::cellsFor(int width) const
{
    Cells c;
    const int inner = qMax(1, width - metrics_.margins.left() - metrics_.margins.right());
    const int maxW = qMax(1, metrics_.maxTileWidth);
    const int gap = qMax(0, metrics_.gap);
    c.left = metrics_.margins.left();
    if (metrics_.singleColumn) {
        const int w = qMin(maxW, inner);
        c.width = w;
        c.left += (inner - w) / 2;
    } else {
        c.columns = qMax(1, int(std::ceil(double(inner + gap) / double(maxW + gap))));
        c.width = qMax(1.0, double(inner - (c.columns - 1) * gap) / c.columns);
    }
    c.height = metrics_.aspect > 0 ? int(c.width / metrics_.aspect) : metrics_.tileHeight;
    return c;
}

int KeyedTileGrid::heightForWidth(int width) const
{
    const Cells c = cellsFor(width);
    const int rows = (count() + c.columns - 1) / c.columns;
    const int tiles = rows > 0 ? rows * c.height + (rows - 1) * metrics_.gap : 0;
    return metrics_.margins.top() + tiles + metrics_.margins.bottom();
}

QSize KeyedTileGrid::sizeHint() const
{
    const int w = qMax(width(), metrics_.maxTileWidth);
    return QSize(w, heightForWidth(w));
}

void KeyedTileGrid::placeRows()
{
    for (QWidget* w : madeRows())
        w->show();
    relayout();
}

void KeyedTileGrid::resizeEvent(QResizeEvent* event)
{
    KeyedRows::resizeEvent(event);
    relayout();
}

void KeyedTileGrid::relayout()
{
    const Cells c = cellsFor(width());
    const double step = c.width + metrics_.gap;
    const QList<QWidget*>& tiles = madeRows();
    for (int i = 0; i < tiles.size(); ++i) {
        const int col = i % c.columns, row = i / c.columns;
        const int x = c.left + edge(col * step);
        const int right = c.left + edge(col * step + c.width);
        tiles[i]->setGeometry(x, metrics_.margins.top() + row * (c.height + metrics_.gap), right - x, c.height);
    }
    // A scroll area sizing its widget to the viewport reads the minimum height.
    const int h = heightForWidth(width());
    if (sizePolicy().verticalPolicy() == QSizePolicy::Fixed) {
        if (minimumHeight() != h || maximumHeight() != h)
            setFixedHeight(h);
    } else {
        setMinimumHeight(h);
    }
    updateGeometry();
}
