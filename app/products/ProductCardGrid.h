#pragma once
// Cards keyed by record id in cells at most maxWidth wide and cellHeight high, as many columns as fit, each card
// gap pixels smaller than its cell (site cards of the publish dialog, product tasks).
#include "ui/KeyedTileGrid.h"

class ProductCardGrid : public KeyedTileGrid {
    Q_OBJECT
public:
    ProductCardGrid(int maxWidth, int cellHeight, int gap, Make make, Update update = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    int maxWidth_;
};
