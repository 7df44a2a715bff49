/*
 * Shows the sites an editor's item is placed on, and keeps the server's pages, the total and the
 * search text in state_. loadSites() is the one place where pages come in: scrolling to the end
 * asks for the next page, a search starts again at page 1. A removal goes through a confirmation
 * and then the request, after which the local list is corrected without loading again. Changes to
 * the list end in render(), which brings cells, count line and placeholder into step with state_.
 * The coroutines hold a QPointer to the pane, because it can be destroyed while a reply is
 * awaited.
 */
#include "libraries/PlacedSitesPane.h"

#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QMargins kCellPadding{12, 6, 6, 6};
const QMargins kListPadding{5, 5, 5, 0};
constexpr int kPlacedSitesPaneCellMaxWidth = 400;
constexpr int kPlacedSitesPaneCellHeight = 75;
constexpr int kPlacedSitesPaneSearchIcon = 16;
constexpr int kSearchIconInset = 8; // the search icon's distance from the field's right edge
const QMargins kSearchTextInsets{10, 6, 10, 6}; // the search text inside its field, before the icon's room
constexpr int kRemoveIcon = 20;

// Entries that have no text are skipped, and the rest are joined with semicolons, so "a.b" and
// "c.d" give "a.b;c.d". If the list yields nothing, the field is read as a single text instead.
QString domainsOf(const Json& site)
{
    QStringList out;
    const Json list = listOf(site, "domain");
    for (const Json& d : list)
        if (auto t = json::toText(d))
            out << json::q(*t);
    if (out.isEmpty())
        out << qtextOf(site, "domain");
    return out.join(QLatin1Char(';'));
}

// One site: its title in bold over its domains, and the removal button at the right.
class PlacedSiteCell : public QWidget {
public:
    PlacedSiteCell(const Json& site, const QString& tip, std::function<void(std::int64_t)> remove)
    {
        setObjectName(QStringLiteral("siteCell"));
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(kCellPadding);
        auto* col = new QVBoxLayout;
        col->setSpacing(st::gapIcon);
        title_ = buildBoldText(QString(), {.maxLines = 1});
        title_->setObjectName(QStringLiteral("siteTitle"));
        domains_ = buildWrapAnywhereText(QString(), {.maxLines = 1});
        col->addStretch(1);
        col->addWidget(title_);
        col->addWidget(domains_);
        col->addStretch(1);
        row->addLayout(col, 1);
        // The button reads id_ when it is clicked, not when it is built, so a cell refilled
        // through setSite() removes the site it shows now.
        IconButton* b = buildIconButton(icon::removeCircle, [this, remove] {
            if (remove)
                remove(id_);
        }, {.iconSize = kRemoveIcon, .tooltip = tip, .color = st::greyDark});
        b->setProperty("role", QStringLiteral("removeSite"));
        row->addWidget(b);
        frame_ = new FramedBox(inner, {}, this);
        setSite(site);
    }
    // Also used by the grid's update callback to refill an existing cell, so whatever depends on
    // the site has to be set here and not in the constructor.
    void setSite(const Json& s)
    {
        id_ = intOf(s, "id");
        title_->setText(qtextOf(s, "title"));
        domains_->setText(domainsOf(s));
    }

protected:
    // The frame is a plain child outside any layout, so its size has to follow the cell here.
    void resizeEvent(QResizeEvent*) override { frame_->setGeometry(rect()); }

private:
    std::int64_t id_ = 0;
    FramedBox* frame_ = nullptr;
    TextView* title_ = nullptr;
    TextView* domains_ = nullptr;
};
} // namespace

PlacedSitesPane::PlacedSitesPane(Config config, QWidget* parent)
    : QWidget(parent)
    , config_(std::move(config))
{
    setObjectName(QStringLiteral("sitePane"));
    QPointer<PlacedSitesPane> self(this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(QMargins());
    stack_ = new QStackedWidget;
    empty_ = new EmptyPlaceholder(config_.emptyTitle, config_.emptySubtitle);
    empty_->setObjectName(QStringLiteral("sitePlaceholder"));
    stack_->addWidget(empty_);

    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(kListPadding);
    col->setSpacing(st::gapRow);
    count_ = buildWrapAnywhereText(QString());
    count_->setObjectName(QStringLiteral("siteCount"));
    col->addWidget(count_);
    // The search icon lies over the field's right end; the text stops short of it.
    auto* search = new QWidget;
    QGridLayout* searchLay = lay::grid(search);
    FormTextFieldOptions so;
    so.hint = QStringLiteral("搜索已插入网站");
    so.keepOwnText = true;
    so.fontSize = 13;
    // The right inset comes to 10 + 16 + 8 = 34 pixels: the normal inset, the icon, and the icon's
    // distance from the edge.
    so.padding = kSearchTextInsets + QMargins(0, 0, kPlacedSitesPaneSearchIcon + kSearchIconInset, 0);
    // Typing only stores the text; the request goes out when the search button is clicked.
    so.onChange = [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    };
    searchField_ = new FormTextField(so);
    searchField_->setObjectName(QStringLiteral("siteSearchField"));
    searchLay->addWidget(searchField_, 0, 0);
    IconButton* go = buildLibrarySearchButton([self] {
        if (self)
            launch(self->searchSites());
    }, kPlacedSitesPaneSearchIcon);
    go->setObjectName(QStringLiteral("siteSearchButton"));
    auto* goBox = new QWidget;
    QHBoxLayout* goLay = lay::row(goBox);
    goLay->setContentsMargins(0, 0, kSearchIconInset, 0);
    goLay->addWidget(go);
    // Shares grid cell 0,0 with the field and is added after it, which puts the button on top.
    searchLay->addWidget(goBox, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    col->addWidget(search);
    const QString tip = config_.removeTooltip;
    auto* grid = new LibraryCardGrid(kPlacedSitesPaneCellMaxWidth, [](int) { return kPlacedSitesPaneCellHeight; },
        [self, tip](const Json& site) -> QWidget* {
            return new PlacedSiteCell(site, tip, [self](std::int64_t id) {
                if (self)
                    launch(self->removeFromSite(id));
            });
        },
        [](QWidget* cell, const Json& site) { static_cast<PlacedSiteCell*>(cell)->setSite(site); });
    cards_ = new PagedCards(grid);
    cards_->setBandWanted(false);
    connect(cards_, &PagedCards::endInView, this, [self] {
        if (self)
            launch(self->loadNext());
    });
    col->addWidget(cards_, 1);
    stack_->addWidget(list);
    lay->addWidget(stack_);
    // With no sites and a total of 0 this shows the placeholder and reports that no more remain.
    // The constructor requests nothing itself, so the owner has to call loadSites() for the first
    // page.
    render();
}

QList<QWidget*> PlacedSitesPane::cells() const
{
    return cards_->grid()->rows();
}

// Drops the result of loadSites() for the scroll signal; a failure has already been reported there
// by a toast.
QCoro::Task<> PlacedSitesPane::loadNext()
{
    QPointer<PlacedSitesPane> self(this);
    co_await loadSites();
}

QCoro::Task<bool> PlacedSitesPane::loadSites(std::optional<int> page)
{
    QPointer<PlacedSitesPane> self(this);
    // One request at a time: a call made while another runs returns true without loading, and its
    // page argument is ignored. The check must stay before state_.page is changed, or the running
    // request's position would be disturbed.
    if (state_.busy)
        co_return true;
    state_.busy = true;
    if (page)
        state_.page = *page;
    // The page and search text are copied, so the reply is handled by what was asked for, whatever
    // state_ holds by then.
    const int asked = state_.page;
    const QString search = state_.searchText;
    Json reply = co_await config_.load(search, asked);
    if (!self)
        co_return false;
    state_.busy = false;
    // A failed request keeps the sites already shown and leaves state_.page at the page asked for,
    // so the next call tries that page again.
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg"));
        co_return false;
    }
    state_.total = int(intOf(reply, "total"));
    // Page 1 replaces the list and later pages are appended. The old sites are dropped only now,
    // so they stay visible until the new reply is in.
    if (asked == 1)
        state_.sites = Json::array();
    for (const Json& s : listOf(reply, "web_list"))
        if (s.is_object())
            state_.sites.push_back(s);
    // Advances from the page that was asked for: after a reply to page 1 the next call asks for
    // page 2.
    state_.page = asked + 1;
    render();
    co_return true;
}

QCoro::Task<> PlacedSitesPane::searchSites()
{
    QPointer<PlacedSitesPane> self(this);
    // An empty search text brings up a hint and sends no request.
    if (state_.searchText.isEmpty()) {
        showInfoToast(QStringLiteral("请输入网站域名或标题"));
        co_return;
    }
    std::function<QCoro::Task<bool>()> load = [self]() -> QCoro::Task<bool> { return self->loadSites(1); };
    co_await loadUnderOverlay(this, load);
}

QCoro::Task<> PlacedSitesPane::removeFromSite(std::int64_t siteId)
{
    QPointer<PlacedSitesPane> self(this);
    ConfirmDialogOptions o;
    o.title = config_.removeTitle;
    o.message = config_.removeMessage;
    DialogAction confirm = [self, siteId](DialogSheet* sheet) {
        if (self)
            launch(self->confirmRemove(sheet, siteId));
    };
    co_await showConfirmDialog(this, confirm, o);
}

// Runs once the user has confirmed. The sheet is held weakly and checked with isFinished(), so one
// that is gone or already finished is not finished a second time. It is closed before the request
// starts, so the loading display is not shown behind it.
QCoro::Task<> PlacedSitesPane::confirmRemove(QPointer<DialogSheet> sheet, std::int64_t siteId)
{
    QPointer<PlacedSitesPane> self(this);
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    QCoro::Task<Json> call = config_.remove(siteId);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), LoadingStep{.failAsInfo = true});
    if (!co_await step)
        co_return;
    // The total counts sites on the server, including pages not loaded yet, so it drops even if
    // the site is not in the local list: 25 becomes 24. It is kept from going below 0.
    state_.total = std::max(0, state_.total - 1);
    for (size_t i = 0; i < state_.sites.size(); ++i)
        if (intOf(state_.sites[i], "id") == siteId) {
            state_.sites.erase(state_.sites.begin() + i);
            break;
        }
    render();
    // Emitted after the state and the display are updated, so a listener that reads total() or
    // sites() gets the new values.
    emit changed();
}

void PlacedSitesPane::render()
{
    cards_->grid()->sync(state_.sites);
    count_->setText(config_.countPrefix + QString::number(state_.total) + QStringLiteral("个网站"));
    // More remain while fewer sites are loaded than the total: 20 of 45 keeps paging on, 45 of 45
    // ends it.
    cards_->setMoreRemain(int(state_.sites.size()) < state_.total);
    stack_->setCurrentIndex(state_.sites.empty() ? 0 : 1);
    // Comes last, because the end check depends on the cells and the remaining flag set above.
    cards_->checkEnd();
}
