#pragma once
// Cards keyed by record id in cells at most maxWidth wide and cellHeight high, as many columns as fit (site
// cards of the publish dialog, product tasks).
#include "ui/KeyedRows.h"

class ProductCardGrid : public KeyedRows {
    Q_OBJECT
public:
    ProductCardGrid(int maxWidth, int cellHeight, int gap, Make make, Update update = {}, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }
    QSize sizeHint() const override { return QSize(maxWidth_ * 2, heightFor(maxWidth_ * 2)); }

protected:
    void resizeEvent(QResizeEvent*) override { placeRows(); }
    void placeRows() override;

private:
    int columnsFor(int w) const { return qMax(1, (w + maxWidth_ - 1) / maxWidth_); }
    int heightFor(int w) const;
    int maxWidth_, cellHeight_, gap_;
};
