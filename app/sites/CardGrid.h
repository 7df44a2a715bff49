#pragma once
// Cards kept by record id laid out in as many equal columns as fit (KeyedTileGrid): each cell at most maxWidth
// wide, its height the width divided by aspect (or a fixed height), gap pixels apart.
#include "ui/KeyedTileGrid.h"

class CardGrid : public KeyedTileGrid {
    Q_OBJECT
public:
    struct Shape {
        int maxWidth = 220;
        double aspect = 0;  // width / height; 0: fixedHeight
        int fixedHeight = 90;
        int gap = 12;
    };
    CardGrid(Make make, Update update, Shape shape, QWidget* parent = nullptr);
};
