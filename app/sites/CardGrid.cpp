#include "sites/CardGrid.h"

#include <QResizeEvent>
#include <cmath>

CardGrid::CardGrid(Make make, Update update, Shape shape, QWidget* parent)
    : KeyedRows(std::move(make), std::move(update), parent)
    , shape_(shape)
{
}

void CardGrid::resizeEvent(QResizeEvent*)
{
    placeRows();
}

void CardGrid::placeRows()
{
    const int w = qMax(1, width());
    const int cols = qMax(1, int(std::ceil(double(w + shape_.gap) / double(shape_.maxWidth + shape_.gap))));
    const int cellW = qMin(shape_.maxWidth, (w - (cols - 1) * shape_.gap) / cols);
    const int cellH = shape_.aspect > 0 ? int(cellW / shape_.aspect) : shape_.fixedHeight;
    for (int i = 0; i < rows().size(); ++i) {
        QWidget* card = rows()[i];
        card->setGeometry((i % cols) * (cellW + shape_.gap), (i / cols) * (cellH + shape_.gap), cellW, cellH);
        card->show();
    }
    const int lines = (int(rows().size()) + cols - 1) / cols;
    setMinimumHeight(qMax(0, lines * (cellH + shape_.gap) - shape_.gap));
}
