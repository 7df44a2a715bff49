/*
 * Assembles the widgets of a card page and returns pointers to the parts that change later. The
 * caller sets the texts, switches the stack and fills the bulk bar's row.
 */
#include "ui/CardListBody.h"

#include "ui/FramedBox.h"
#include "ui/Layouts.h"
#include "ui/PageBottomBar.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TabStrip.h"

#include <QStackedWidget>

namespace {

// The strip starts 5 in from the body's left edge; the count ends 10 in from its right.
const QMargins kStripInsets{5, 0, 10, 0};

// Under the bar's top line.
const QMargins kBulkRowInsets{st::barSideInset, 1, st::barSideInset, 0};

} // namespace

// The layouts and the stack reparent the widgets passed in, so they then belong to the returned
// widget, which has no parent until the caller places it.
CardListBody buildCardListBody(const CardListBodyParts& parts)
{
    CardListBody out;
    out.widget = new QWidget;
    QVBoxLayout* col = lay::column(out.widget, st::gapRow);
    auto* stripLine = new QHBoxLayout; // the column's spacing between its items
    stripLine->setContentsMargins(kStripInsets);
    stripLine->addWidget(parts.tabs);
    stripLine->addStretch(1);
    out.count = buildPlainText(QString(), {.color = st::black45, .maxLines = 1});
    out.count->setObjectName(parts.countName);
    stripLine->addWidget(out.count);
    col->addLayout(stripLine);

    out.stack = new QStackedWidget;
    auto* listPage = new QWidget;
    QVBoxLayout* listCol = lay::column(listPage);
    // The grid takes the spare height, so hiding the end box gives its room to the grid.
    listCol->addWidget(parts.grid, 1);
    out.endText = buildPlainText(parts.endText, {.color = st::grey, .maxLines = 1});
    out.endText->setObjectName(parts.endTextName);
    out.endBox = new FramedBox(out.endText);
    out.endBox->setObjectName(parts.endBoxName);
    listCol->addWidget(out.endBox);
    // Added first so that it is page 0 and the one shown initially; the first empty text becomes
    // page 1.
    out.stack->addWidget(listPage);
    for (QWidget* e : parts.empties)
        out.stack->addWidget(e);
    col->addWidget(out.stack, 1);
    return out;
}

BulkBar buildBulkBarFrame(int spacing)
{
    BulkBar out;
    out.bar = new PageBottomBar;
    out.bar->setObjectName(QStringLiteral("bulkBar"));
    // A fixed height does not follow its contents: controls wrapping onto more rows need a new
    // height set.
    out.bar->setFixedHeight(st::bottomBarHeight);
    out.row = lay::row(out.bar, spacing);
    out.row->setContentsMargins(kBulkRowInsets);
    return out;
}
