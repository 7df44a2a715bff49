#include "products/ProductCardGrid.h"

namespace {
// A cell is its card plus half the gap on every side: the cards stand a gap apart, half a gap from the edges.
TileGridMetrics cellMetrics(int maxWidth, int cellHeight, int gap)
{
    const int half = gap / 2;
    return {.maxTileWidth = maxWidth - gap,
            .tileHeight = cellHeight - gap,
            .margins = QMargins(half, half, gap - half, gap - half),
            .gap = gap};
}
} // namespace

ProductCardGrid::ProductCardGrid(int maxWidth, int cellHeight, int gap, Make make, Update update, QWidget* parent)
    : KeyedTileGrid(std::move(make), std::move(update), cellMetrics(maxWidth, cellHeight, gap), parent)
    , maxWidth_(maxWidth)
{
}

QSize ProductCardGrid::sizeHint() const
{
    return QSize(maxWidth_ * 2, heightForWidth(maxWidth_ * 2));
}
