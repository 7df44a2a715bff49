#pragma once
// Cards kept by record id (KeyedRows) laid out in as many equal columns as fit: each cell at most maxWidth
// wide, its height the width divided by aspect (or a fixed height).
#include "ui/KeyedRows.h"

class CardGrid : public KeyedRows {
    Q_OBJECT
public:
    struct Shape {
        int maxWidth = 220;
        double aspect = 0;  // width / height; 0: fixedHeight
        int fixedHeight = 90;
        int gap = 12;
    };
    CardGrid(Make make, Update update, Shape shape, QWidget* parent = nullptr);

protected:
    void placeRows() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Shape shape_;
};
