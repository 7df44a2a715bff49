/*
 * Builds a two-column site chooser and keeps three things in step: the chosen group, the last
 * search that ran, and the set of ticked sites. Taps and searches change that state first, then
 * either redraw or request page 1, since a request reads the group and keyword when it is sent.
 * Replies are gathered into one JSON list, and render() brings rows, boxes, count and placeholder
 * in line with the state. Reaching the end of the list asks for the next page. Work that waits on
 * a reply or a question holds a QPointer, as the pane can be deleted meanwhile.
 */
#include "sites/SiteChoicePane.h"

#include "core/SiteRpc.h"
#include "ui/DialogLayer.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/ScrollEnd.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr double kChosenGroupBorder = 1.8;
constexpr int kSiteChoicePaneColumnGap = 12;                 // the group column and the site column
constexpr QMargins kSiteChoicePaneCardPadding{12, 6, 12, 6};
constexpr QMargins kGreyPanelInsets{8, 8, 8, 8};
constexpr QMargins kBesideScrollBar{0, 0, 4, 0}; // a column's cards clear its scroll bar
constexpr QMargins kAllRowInsets{4, 0, 12, 0};   // "全选" on its own row: its box over the rows' boxes
constexpr QMargins kMorePadding{12, 8, 12, 8};
constexpr QMargins kFooterInsets{0, 12, 0, 0};
const QColor panelGrey{0xF5, 0xF5, 0xF5};

// Gives an empty string for a site without domains, so d[0] is read only when the list has an
// entry.
QString siteChoicePaneFirstDomain(const Json& site)
{
    const Json d = listOf(site, "domain");
    return d.empty() ? QString() : json::q(json::toText(d[0]).value_or(""));
}

// The box shows the value even when its own tap flipped it the other way (a refused change).
void siteChoicePaneShowValue(FormCheckbox* box, bool value)
{
    // With the box reporting true and the wanted value false, the calls are setValue(true), then
    // setValue(false). When both already agree, only the last call runs.
    if (box->value() != value)
        box->setValue(!value);
    box->setValue(value);
}

// setWidget() hands content over to the scroll area, and the resizable flag keeps it as wide as
// the viewport, so the horizontal bar can stay off. The caller still has to place the scroll area
// in a layout.
QScrollArea* scrollOf(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Both columns must exist before render(), which touches the widgets of each. That first render()
// also runs options.changed, so the callback is called before the constructor returns and must not
// rely on a stored pointer to this pane.
SiteChoicePane::SiteChoicePane(const Json& filter, SiteChoicePaneOptions options, DialogSheet* host)
    : options_(std::move(options))
    , host_(host)
    , gid_(intOf(filter, "gid"))
    , ticks_(Selection::fromFilter(filter))
{
    searched_ = ticks_.keyword();
    // Id 0 is the row for all sites. load() adds only groups with an id above 0, so this row stays
    // first and single.
    groups_ = Json::array({Json{{"id", 0}, {"name", "全部网站"}}});
    count_ = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    QHBoxLayout* cols = lay::row(this, kSiteChoicePaneColumnGap);
    cols->addWidget(buildGroupColumn(), 1);
    cols->addWidget(buildSiteColumn(), 2);
    render();
}

QWidget* SiteChoicePane::buildGroupColumn()
{
    QPointer<SiteChoicePane> self(this);
    groupRows_ = new KeyedRows([self, this](const Json& g) -> QWidget* {
        const qint64 gid = intOf(g, "id");
        TextView* name = buildBoldText(qtextOf(g, "name"));
        // Clicks fall through the text to the TapBox around it; otherwise the label could take
        // them itself.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* card = new TapBox(name, [self, gid] {
            if (self)
                launch(self->chooseGroup(gid));
        }, {.padding = kSiteChoicePaneCardPadding});
        card->setObjectName(QStringLiteral("pickerGroup"));
        // render() compares this property with gid_ to find the chosen card.
        card->setProperty("groupId", qlonglong(gid));
        card->setFixedHeight(options_.groupHeight);
        return card;
    });
    groupRows_->setSpacing(st::gapRow);
    auto* holder = new QWidget;
    if (options_.greyGroupColumn) {
        // A plain QWidget paints its palette's Window colour only with autoFillBackground on, so
        // both settings are needed for the grey.
        holder->setAutoFillBackground(true);
        QPalette pal = holder->palette();
        pal.setColor(QPalette::Window, panelGrey);
        holder->setPalette(pal);
    }
    auto* gl = new QVBoxLayout(holder);
    gl->setContentsMargins(options_.greyGroupColumn ? kGreyPanelInsets : kBesideScrollBar);
    gl->addWidget(groupRows_);
    gl->addStretch(1);
    return scrollOf(holder);
}

QWidget* SiteChoicePane::buildSiteColumn()
{
    QPointer<SiteChoicePane> self(this);
    FormTextFieldOptions so = dialogField(QStringLiteral("搜索网站域名、标题..."));
    // Shows the keyword taken from the filter, which the first page is also requested with.
    so.initialText = searched_;
    search_ = new FormTextField(so);
    search_->setObjectName(QStringLiteral("pickerSearch"));
    searchButton_ = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->search());
    }, {.iconSize = 20, .tooltip = QStringLiteral("搜索")});
    searchButton_->setObjectName(QStringLiteral("pickerSearchButton"));
    FormCheckboxOptions co;
    if (!options_.allOnItsOwnRow)
        co.label = buildPlainText(QStringLiteral("全选"), {.color = st::black87, .maxLines = 1});
    co.onChange = [self](bool v) {
        if (self)
            launch(self->setAll(v));
    };
    all_ = new FormCheckbox(co);
    all_->setObjectName(QStringLiteral("pickerAll"));
    QHBoxLayout* head = lay::row(nullptr, st::gapRow);
    head->addWidget(search_, 1);
    head->addWidget(searchButton_);
    auto* allRow = new QHBoxLayout;
    if (options_.allOnItsOwnRow) {
        allRow->setContentsMargins(kAllRowInsets);
        allRow->addWidget(buildBoldText(QStringLiteral("全选")));
        allRow->addStretch(1);
        allRow->addWidget(all_);
    } else {
        head->addWidget(all_);
    }

    // The rows live inside the pane, so this factory may hold a plain this; the handlers it makes
    // still go through a QPointer.
    rows_ = new KeyedRows([this](const Json& site) { return buildSiteRow(site); });
    rows_->setSpacing(st::gapRow);
    rows_->makeWholePages();
    more_ = new FramedBox(buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1}),
                          {.padding = kMorePadding});
    more_->setObjectName(QStringLiteral("loadingMore"));
    auto* listHolder = new QWidget;
    QVBoxLayout* ll = lay::column(listHolder, st::gapRow);
    ll->setContentsMargins(kBesideScrollBar);
    ll->addWidget(rows_);
    ll->addWidget(more_);
    ll->addStretch(1);
    scroll_ = scrollOf(listHolder);
    scroll_->setObjectName(QStringLiteral("pickerList"));
    endWatch_ = new ScrollEndWatch(scroll_, [self] {
        if (self)
            self->loadMoreIfAtEnd();
    }, this);
    // The "loading" box sits below the last row, so its coming into view means that the loaded
    // rows are used up.
    endWatch_->setEndMarker(more_);

    auto* sitesPanel = new QWidget;
    QVBoxLayout* sp = lay::column(sitesPanel, st::gapItem);
    sp->addLayout(head);
    sp->addLayout(allRow);
    sp->addWidget(scroll_, 1);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无网站，请先创建或导入网站。"));
    empty_->setObjectName(QStringLiteral("pickerEmpty"));
    // The order matters: render() picks index 0 for the list and index 1 for the placeholder.
    right_ = new QStackedWidget;
    right_->addWidget(sitesPanel);
    right_->addWidget(empty_);
    return right_;
}

// A row can be ticked in two ways: the box passes on its new value, while a tap elsewhere on the
// card flips the current state. Both end in render(), which sets the card and its box together.
QWidget* SiteChoicePane::buildSiteRow(const Json& site)
{
    QPointer<SiteChoicePane> self(this);
    const qint64 id = intOf(site, "id");
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(QMargins());
    QVBoxLayout* text = lay::column(nullptr, st::gapHair);
    TextView* title = buildBoldText(qtextOf(site, "title"));
    title->setObjectName(QStringLiteral("siteTitle"));
    TextView* detail = options_.siteDetail ? buildWrapAnywhereText(options_.siteDetail(site))
                                           : buildPlainText(siteChoicePaneFirstDomain(site), {.maxLines = 1});
    detail->setObjectName(QStringLiteral("siteDomain"));
    detail->setPixelSize(st::textSmall);
    text->addWidget(title);
    text->addWidget(detail);
    line->addLayout(text, 1);
    FormCheckboxOptions bo;
    bo.onChange = [self, id](bool v) {
        if (self)
            self->setSiteTicked(id, v);
    };
    auto* box = new FormCheckbox(bo);
    box->setObjectName(QStringLiteral("siteBox"));
    line->addWidget(box);
    auto* card = new TapBox(inner, [self, id] {
        if (self)
            self->toggleSite(id);
    }, {.padding = kSiteChoicePaneCardPadding});
    card->setObjectName(QStringLiteral("pickerSite"));
    card->setProperty("siteId", qlonglong(id));
    return card;
}

// count_ takes all the spare width, which pushes the buttons to the right.
QHBoxLayout* SiteChoicePane::buildFooter(const QList<QPushButton*>& buttons)
{
    QHBoxLayout* bottom = lay::row(nullptr, st::gap);
    bottom->setContentsMargins(kFooterInsets);
    bottom->addWidget(count_, 1);
    for (QPushButton* b : buttons)
        bottom->addWidget(b);
    return bottom;
}

// A pane without a host counts as live. host_ is a plain pointer, so the sheet must outlive any
// call made here.
bool SiteChoicePane::isLive() const
{
    return !host_ || !host_->isFinished();
}

// Call it once per pane, as groups are appended to groups_ without emptying it first. Both
// requests are started before the first co_await, because a QCoro task runs as soon as it is
// created; awaiting each in turn would load them one after the other.
QCoro::Task<bool> SiteChoicePane::load()
{
    QPointer<SiteChoicePane> self(this);
    auto groupsCall = rpcWebGroupSearch();
    auto first = loadPage(1);
    Json groups = co_await groupsCall;
    if (!self)
        co_return false;
    const bool sitesOk = co_await first;
    if (!self || !isLive())
        co_return false;
    const Json* list = json::find(groups, "group_list");
    const bool groupsOk = isOk(groups) && list && list->is_array();
    if (groupsOk) {
        for (const Json& g : *list)
            if (g.is_object() && intOf(g, "id") > 0)
                groups_.push_back(g);
    } else if (sitesOk) {
        // The groups' failure is shown only when the sites arrived, so a double failure does not
        // raise a second message here. A reply that is OK but has no usable list has no error to
        // quote and gets the default text.
        showErrorToast(isOk(groups) ? options_.groupsFailedText : qtextOf(groups, "msg", options_.groupsFailedText));
    }
    render();
    co_return groupsOk && sitesOk;
}

QCoro::Task<> SiteChoicePane::loadBehindLoading()
{
    QPointer<SiteChoicePane> self(this);
    showLoadingOverlay();
    const bool ok = co_await load();
    // The loading form is the application's: it goes with the dialog; after a failure its message stays.
    if (!self || ok)
        closeLoadingOverlay();
}

QCoro::Task<bool> SiteChoicePane::loadPage(int page)
{
    // A restart always goes out; what an older request brings is dropped. The rows shown stay until its reply.
    PagedList::Request ask{.restart = page == 1, .page = std::int64_t(page), .failText = QStringLiteral("网站读取失败")};
    // gid_ and searched_ are read when the request is built, so callers must set them before
    // calling loadPage().
    ask.send = [this](std::int64_t p) {
        Json request = Json::object();
        request["page"] = p;
        request["limit"] = pageSize;
        request["status"] = Json::array({1});
        // 0 ("全部网站") is sent as 0: an empty field is not "every group" to every backend.
        request["gid"] = std::max<qint64>(0, gid_);
        request["keywords"] = searched_.toStdString();
        request["order_by"] = "web.up_time desc";
        return rpcWebSearch(std::move(request));
    };
    // Held in the coroutine's frame, which stays alive across the co_await below, so the lambda
    // may write to it by reference.
    bool none = false;
    // A reply without a "web_list" array returns before sites_ is touched, so the rows shown
    // survive it.
    ask.take = [this, &none](const Json& reply, const PagedList::Ticket& t) -> std::optional<Json> {
        const Json* list = json::find(reply, "web_list");
        if (!list || !list->is_array())
            return std::nullopt;
        // Only page 1 empties the list; later pages are appended in the order they arrive.
        if (t.page == 1)
            sites_ = Json::array();
        for (const Json& s : *list)
            if (s.is_object())
                sites_.push_back(s);
        // Suppose the total says 250 but page 3 comes back empty after 200 sites. The total is
        // then set to 200, so loadMoreIfAtEnd() finds 200 >= 200 and stops, and the "loading" box
        // is hidden.
        none = list->empty();
        // The rows are the pane's own: the list only counts.
        return Json::array();
    };
    const PagedList::Outcome o = co_await paging_.load(this, std::move(ask));
    // A request that was not sent is not a failure, so the caller gets true and nothing is
    // redrawn.
    if (o.kind == PagedList::Outcome::NotSent)
        co_return true;
    if (!o.loaded())
        co_return false;
    // A page without sites although the total says more: stop asking.
    if (none)
        paging_.setTotal(qint64(sites_.size()), paging_.stamp());
    if (isLive())
        render();
    co_return true;
}

void SiteChoicePane::loadMoreIfAtEnd()
{
    // With 100 of 250 sites loaded, the next page is requested only if nothing is in flight and
    // the end marker is in view. The busy() test keeps repeated scroll checks from starting the
    // same page twice.
    if (!isLive() || paging_.busy() || qint64(sites_.size()) >= paging_.total() || !endWatch_->endInView())
        return;
    launch(loadNextPage());
}

QCoro::Task<> SiteChoicePane::loadNextPage()
{
    // Every scroll check may ask again after a failed page; the kit would wait for retry().
    paging_.retry();
    co_await loadPage(int(paging_.nextPage()));
}

Json SiteChoicePane::filter() const
{
    Json f = Json::object();
    f["gid"] = gid_;
    f["keyword"] = searched_.toStdString();
    ticks_.addTo(f);
    return f;
}

Json SiteChoicePane::chosenFilter() const
{
    Json f = filter();
    // Suppose two sites are ticked and a later search does not find them. Sending that keyword
    // along would narrow the choice, so it and the group are blanked. With "check all" on they
    // stay, because they define what "all" covers.
    if (!ticks_.checkAll()) {
        f["gid"] = 0;
        f["keyword"] = "";
    }
    return f;
}

void SiteChoicePane::toggleSite(qint64 id)
{
    ticks_.toggle(std::to_string(id));
    render();
}

void SiteChoicePane::setSiteTicked(qint64 id, bool ticked)
{
    // Toggles only on a real difference, so passing the same value twice does not undo the tick.
    if (ticked != isTicked(id))
        ticks_.toggle(std::to_string(id));
    render();
}

QCoro::Task<> SiteChoicePane::setAll(bool on)
{
    QPointer<SiteChoicePane> self(this);
    // Only turning on asks for confirmation; turning off takes effect at once.
    if (on && options_.confirmAll) {
        const bool yes = co_await options_.confirmAll();
        if (!self)
            co_return;
        // The user's tap has already flipped the box, so render() puts it back to the unchanged
        // ticks.
        if (!yes) {
            render();
            co_return;
        }
    }
    ticks_.setAll(on);
    render();
}

QCoro::Task<> SiteChoicePane::chooseGroup(qint64 gid)
{
    QPointer<SiteChoicePane> self(this);
    // The group and the cleared keyword are set before loadPage() so that the request carries
    // them. The render() before the wait marks the new group at once, while the old sites stay
    // listed until the reply.
    gid_ = gid;
    searched_.clear();
    if (options_.groupClearsTicks)
        ticks_.clear();
    search_->setText({});
    showLoadingOverlay();
    render();
    const bool ok = co_await loadPage(1);
    if (self && ok)
        closeLoadingOverlay();
}

QCoro::Task<> SiteChoicePane::search()
{
    QPointer<SiteChoicePane> self(this);
    // The field's text becomes the active keyword only here, so filter() ignores text typed but
    // not searched. An empty field is refused; choosing a group is what drops the keyword again.
    const QString keyword = search_->text();
    if (keyword.isEmpty()) {
        showInfoToast(QStringLiteral("请输入网站域名或标题"));
        co_return;
    }
    // The ticks stay: a search narrows the list shown, and "全选" then means the sites it found.
    searched_ = keyword;
    showLoadingOverlay();
    const bool ok = co_await loadPage(1);
    if (self && ok)
        closeLoadingOverlay();
}

void SiteChoicePane::render()
{
    // Rows are synced before they are styled, so that cards added by this call get their border
    // and tick too.
    groupRows_->sync(groups_);
    for (QWidget* card : groupRows_->rows()) {
        const bool chosen = card->property("groupId").toLongLong() == gid_;
        // The cast is unchecked: whatever the row factories return must remain a FramedBox.
        auto* box = static_cast<FramedBox*>(card);
        box->setSelected(chosen);
        // The chosen group stands out with the thick accent border, not only the accent colour.
        if (options_.thickChosenGroup)
            box->setBorderWidth(chosen ? kChosenGroupBorder : FramedBoxOptions().borderWidth);
    }
    right_->setCurrentIndex(sites_.empty() ? 1 : 0);
    rows_->sync(sites_);
    for (QWidget* card : rows_->rows()) {
        const bool ticked = isTicked(card->property("siteId").toLongLong());
        static_cast<FramedBox*>(card)->setSelected(ticked);
        // The box is found by its object name and used without a null check, so the name must
        // match the one set in buildSiteRow().
        siteChoicePaneShowValue(card->findChild<FormCheckbox*>(QStringLiteral("siteBox")), ticked);
    }
    siteChoicePaneShowValue(all_, ticks_.isAll());
    more_->setVisible(qint64(sites_.size()) < paging_.total());
    // The count is worked out from the total found, not from the rows loaded: with 100 of 250
    // sites listed, 250 is passed in.
    count_->setText(QStringLiteral("共选中%1个网站").arg(pickedCount()));
    // Comes after the rows and the "loading" box are updated, since the check depends on where
    // that box now lies.
    endWatch_->check();
    // Runs last, so the callback sees the finished state. It must not change ticks or call
    // render() unconditionally, as that would lead straight back here without end.
    if (options_.changed)
        options_.changed();
}
