/*
 * Translates the card shape into the tile grid's options; layout and card reuse stay with
 * KeyedTileGrid.
 */
#include "sites/CardGrid.h"

CardGrid::CardGrid(Make make, Update update, Shape shape, QWidget* parent)
    : KeyedTileGrid(std::move(make), std::move(update),
                    {.maxTileWidth = shape.maxWidth, .tileHeight = shape.fixedHeight, .aspect = shape.aspect,
                     .gap = shape.gap},
                    parent)
{
}
