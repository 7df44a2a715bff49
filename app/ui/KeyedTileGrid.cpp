#include "ui/KeyedTileGrid.h"

#include <QResizeEvent>
#include <cmath>

KeyedTileGrid::KeyedTileGrid(Make make, Update update, TileGridMetrics metrics, QWidget* parent)
    : KeyedRows(std::move(make), std::move(update), parent)
    , metrics_(metrics)
{
}

KeyedTileGrid::Cells KeyedTileGrid::cellsFor(int width) const
{
    Cells c;
    const int inner = qMax(1, width - metrics_.margins.left() - metrics_.margins.right());
    const int maxW = qMax(1, metrics_.maxTileWidth);
    c.columns = qMax(1, (inner + maxW - 1) / maxW);
    c.width = double(inner) / c.columns;
    c.height = metrics_.aspect > 0 ? int(std::lround(c.width / metrics_.aspect)) : metrics_.tileHeight;
    return c;
}

int KeyedTileGrid::heightForWidth(int width) const
{
    const Cells c = cellsFor(width);
    const int rows = (count() + c.columns - 1) / c.columns;
    return metrics_.margins.top() + rows * c.height + metrics_.margins.bottom();
}

QSize KeyedTileGrid::sizeHint() const
{
    const int w = qMax(width(), metrics_.maxTileWidth);
    return QSize(w, heightForWidth(w));
}

void KeyedTileGrid::placeRows()
{
    for (QWidget* w : rows())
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
    const QList<QWidget*>& tiles = rows();
    for (int i = 0; i < tiles.size(); ++i) {
        const int col = i % c.columns, row = i / c.columns;
        const int x = metrics_.margins.left() + int(col * c.width);
        const int right = metrics_.margins.left() + int((col + 1) * c.width);
        tiles[i]->setGeometry(x, metrics_.margins.top() + row * c.height, right - x, c.height);
    }
    // A scroll area sizing its widget to the viewport reads the minimum height.
    setMinimumHeight(heightForWidth(width()));
    updateGeometry();
}
