#pragma once
// Keyed rows laid out as a grid of tiles: as many columns as fit when a tile is at most maxTileWidth wide, the
// columns sharing the width equally. Tiles are kept by record id exactly as KeyedRows keeps its rows.
#include "ui/KeyedRows.h"

#include <QMargins>

struct TileGridMetrics {
    int maxTileWidth = 300;
    int tileHeight = 80;   // used when aspect is 0
    double aspect = 0;     // width / height of a tile; 0: a fixed tileHeight
    QMargins margins;      // space around the grid
};

class KeyedTileGrid : public KeyedRows {
    Q_OBJECT
public:
    KeyedTileGrid(Make make, Update update, TileGridMetrics metrics, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void placeRows() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cells {
        int columns = 1;
        double width = 0;
        int height = 0;
    };
    Cells cellsFor(int width) const;
    void relayout();

    TileGridMetrics metrics_;
};
