#include "products/ProductCardGrid.h"

ProductCardGrid::ProductCardGrid(int maxWidth, int cellHeight, int gap, Make make, Update update, QWidget* parent)
    : KeyedRows(std::move(make), std::move(update), parent)
    , maxWidth_(maxWidth)
    , cellHeight_(cellHeight)
    , gap_(gap)
{
}

void ProductCardGrid::placeRows()
{
    const int cols = columnsFor(width());
    const double w = double(width()) / cols;
    const QList<QWidget*>& cards = rows();
    for (int i = 0; i < cards.size(); ++i) {
        const int c = i % cols, r = i / cols;
        cards[i]->setGeometry(int(c * w) + gap_ / 2, r * cellHeight_ + gap_ / 2, int(w) - gap_, cellHeight_ - gap_);
        cards[i]->show();
    }
    setMinimumHeight(heightFor(width()));
}

int ProductCardGrid::heightFor(int w) const
{
    const int cols = columnsFor(w);
    return ((count() + cols - 1) / cols) * cellHeight_;
}
