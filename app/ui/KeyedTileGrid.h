#pragma once
// Keyed rows laid out as a grid of tiles: as many columns as fit when a tile is at most maxTileWidth wide and
// tiles stand gap pixels apart, the columns sharing the width equally; or one centred column. Tiles are kept by
// record id exactly as KeyedRows keeps its rows.
#include "ui/KeyedRows.h"

#include <QMargins>

struct TileGridMetrics {
    int maxTileWidth = 300;
    int tileHeight = 80;       // used when aspect is 0
    double aspect = 0;         // width / height of a tile; 0: a fixed tileHeight
    QMargins margins;          // space around the grid
    int gap = 0;               // between two tiles, across and down
    bool singleColumn = false; // one column of tiles at most maxTileWidth wide, in the middle of the width
};

// A grid whose vertical size policy is Fixed is exactly as tall as its tiles need; else that is its minimum.
class KeyedTileGrid : public KeyedRows {
    Q_OBJECT
public:
    KeyedTileGrid(Make make, Update update, TileGridMetrics metrics, QWidget* parent = nullptr);

    const TileGridMetrics& metrics() const { return metrics_; }
    void setMetrics(const TileGridMetrics& metrics);
    int columns() const { return cellsFor(width()).columns; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void placeRows() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cells {
        int columns = 1;
        double width = 0; // of a tile
        int height = 0;
        int left = 0;     // where the first column starts
    };
    Cells cellsFor(int width) const;
    void relayout();

    TileGridMetrics metrics_;
};
