#pragma once
// The body of a page listing cards: the tab strip with the count line at its right, under it the grid with its
// end line ("loading more"), and the page's empty texts in the grid's place while it has no rows.
#include <QList>
#include <QString>

class PageBottomBar;
class QHBoxLayout;
class QStackedWidget;
class QWidget;
class TabStrip;
class TextView;

struct CardListBodyParts {
    TabStrip* tabs = nullptr;
    QWidget* grid = nullptr;
    QList<QWidget*> empties;  // the stack's pages 1, 2, ...
    QString countName;        // object names, as tests find them
    QString endTextName;
    QString endBoxName;
    QString endText;          // the end line's first text
};

struct CardListBody {
    QWidget* widget = nullptr;
    QStackedWidget* stack = nullptr; // 0: the grid and its end line; then the empty texts
    TextView* count = nullptr;
    TextView* endText = nullptr;
    QWidget* endBox = nullptr;       // the end line's frame: hidden while everything is loaded
};

CardListBody buildCardListBody(const CardListBodyParts& parts);

// The bulk bar under a card list ("bulkBar"): a bottom bar's height, its row inset from the sides and a pixel
// below the bar's top line, its controls `spacing` apart.
struct BulkBar {
    PageBottomBar* bar = nullptr;
    QHBoxLayout* row = nullptr;
};
BulkBar buildBulkBarFrame(int spacing);
