/*
 * Builds the frame shared by card list pages: tabs, header search, bulk bar and refresh timer
 * around a grid handed in by the caller. The constructor only stores its arguments; buildFrame()
 * must follow once the parts exist, and it ends by rendering and launching open(). After that
 * showFrame() brings the widgets in line with a computed view, and reopen() starts the page afresh
 * through the navigator with the arguments kept in args_.
 */
#include "shell/CardListPage.h"

#include "shell/Navigator.h"
#include "shell/PageScaffold.h"
#include "ui/CardListView.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/PageBottomBar.h"
#include "ui/RecordTableModel.h"
#include "ui/SearchField.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TabStrip.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>

// Arguments that are not an object become an empty one, so that reopen() can write its tab key
// into them.
CardListPage::CardListPage(Json args, QString ownTitle, CardListRoute route, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
    , rows_(new RecordTableModel(std::vector<RecordTableModel::Column>{{"id", {}, {}}}, this))
    , ownTitle_(std::move(ownTitle))
    , route_(std::move(route))
{
}

QString CardListPage::title() const
{
    // A title in the arguments wins over the page's own.
    return qtextOf(args_, "title", ownTitle_);
}

void CardListPage::buildFrame(CardListParts parts)
{
    QPointer<CardListPage> self(this);
    grid_ = parts.grid;
    tabs_ = new TabStrip(parts.tabLabels, parts.tabWidth, parts.tabColour);
    tabs_->setObjectName(parts.tabsName);
    // onTab is copied into the closure, because parts is gone when buildFrame() returns.
    tabs_->onTap = [self, onTab = parts.onTab](int i) {
        if (!self)
            return;
        self->grid_->scrollToTop(); // another tab's list starts at its first card
        onTab(i);
    };
    const CardListBody body = buildCardListBody({.tabs = tabs_,
                                                 .grid = grid_,
                                                 .empties = parts.empties,
                                                 .countName = parts.countName,
                                                 .endTextName = parts.endTextName,
                                                 .endBoxName = parts.endBoxName,
                                                 .endText = parts.endText});
    bodyStack_ = body.stack;
    count_ = body.count;
    endText_ = body.endText;
    endBox_ = body.endBox;

    const HeaderSearch search = buildHeaderSearch({.owner = this,
                                                   .hint = parts.searchHint,
                                                   .width = parts.searchWidth,
                                                   .objectName = parts.searchName,
                                                   .onChange = parts.onSearchText,
                                                   .onSearch = parts.onSearch});
    search_ = search.field;
    QList<QWidget*> actions{search.box};
    actions << parts.actions;

    PageScaffoldOptions o;
    o.title = title();
    o.actions = std::move(actions);
    o.bottomBar = buildBulkBar(parts);
    o.hideBackButton = boolOf(args_, "hide_back_button");
    frame(body.widget, o);
    // Only the interval is set here; the timer is not started.
    refreshTimer_.setInterval(parts.refreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, std::move(parts.tick));
    // render() is virtual and expects the widgets made above, so it comes after them and cannot be
    // called from the constructor.
    render();
    launch(open());
}

QWidget* CardListPage::buildBulkBar(const CardListParts& parts)
{
    QPointer<CardListPage> self(this);
    const BulkBar bulk = buildBulkBarFrame(st::gap);
    checkAll_ = new FormCheckbox({.label = buildPlainText(QStringLiteral("全选"), {.color = st::black87, .maxLines = 1}),
                                  .onChange = [self, onTickAll = parts.onTickAll](bool v) {
                                      if (self)
                                          onTickAll(v);
                                  }});
    checkAll_->setObjectName(QStringLiteral("checkAll"));
    bulkStack_ = new QStackedWidget;
    // Here the checkbox is not placed in the bar: bulkRows() receives it below and can put it into
    // a row of its own.
    if (parts.rowsLeadWithTickAll) {
        bulk.row->addWidget(bulkStack_);
    } else {
        bulk.row->addWidget(checkAll_);
        bulk.row->addWidget(bulkStack_, 1); // beside 全选 the rows take the rest of the bar
    }
    // The order of the rows matters: showFrame() selects them by index, so bulkRow 1 shows the
    // second one.
    for (QWidget* row : parts.bulkRows(bulk, checkAll_))
        bulkStack_->addWidget(row);
    return bulk.bar;
}

void CardListPage::reopen(std::optional<Json> tab)
{
    // Without a tab the stored one stays, and the page reopens where it was.
    if (tab)
        args_[route_.tabKey] = std::move(*tab);
    Navigator* nav = Navigator::current();
    // The navigator acts on its top page, so a page covered by another would replace that one
    // instead of itself.
    if (!nav || nav->top() != this)
        return;
    // A fresh stack drops the pages below as well; otherwise just this page is exchanged.
    if (route_.freshStack)
        nav->pushAndClear(route_.name, args_);
    else
        nav->replace(route_.name, args_);
}

// Answers whether the bulk row changed. Most widgets are compared first, so a repeated call with
// the same view does not set them again.
bool CardListPage::showFrame(const FrameView& v)
{
    tabs_->setCurrent(v.tab);
    if (count_->text() != v.count)
        count_->setText(v.count);
    if (bodyStack_->currentIndex() != v.shown)
        bodyStack_->setCurrentIndex(v.shown);
    // A view without an end text keeps the one already shown.
    if (v.endText && endText_->text() != *v.endText)
        endText_->setText(*v.endText);
    // isVisibleTo() ignores whether the page itself is hidden; isVisible() would answer false for
    // a shown box on a hidden page.
    if (endBox_->isVisibleTo(this) != v.endShown)
        endBox_->setVisible(v.endShown);
    if (checkAll_->value() != v.allTicked) { // the box ticks itself on a tap; a refused tap is taken back
        checkAll_->setValue(!v.allTicked);
        checkAll_->setValue(v.allTicked);
    }
    if (bulkStack_->currentIndex() == v.bulkRow)
        return false;
    bulkStack_->setCurrentIndex(v.bulkRow);
    return true;
}
