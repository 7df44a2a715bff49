/*
 * Shows the server records as a column of cards and runs the user's actions on them as coroutines.
 * A reply passes through takeServers into state_.servers, and render() draws rows, count and ticks
 * from state_, so a handler changes state_ first and draws afterwards. Row callbacks remember a
 * server's id and look the record up again when tapped, because the list can be replaced under
 * them. The page can also be destroyed while a request or dialog is open, which is why its
 * coroutines hold a QPointer to it.
 */
#include "servers/ServerListPage.h"

#include "core/ServerRpc.h"
#include "servers/Fail2banDialog.h"
#include "servers/PanelLoginInfoDialog.h"
#include "servers/ServerEditDialog.h"
#include "servers/ServerRowActions.h"
#include "servers/ServerStatusCard.h"
#include "shell/Navigator.h"
#include "ui/PageBottomBar.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/GrowingRows.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/AddButton.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kServerListSearchWidth = 220;
const QMargins kSearchPadding{10, 6, 34, 6}; // the search icon sits in the right end
constexpr int kSearchText = 13;
constexpr int kServerListRowSpacing = 10;
constexpr int kActionIcon = 20;
const QMargins kServerListCardPadding{12, 8, 12, 8};
constexpr int kCardRowGap = 4; // the name row and the status card
const QMargins kLinkPadding{6, 4, 6, 4}; // "密钥" and "删除"
// The count and the cards keep the bottom bar's side edges.
constexpr int kListSideInset = st::barSideInset;
constexpr std::size_t kCardsPerTurn = 10;

// An empty alias gives way to the name: alias "" with name "web1" gives "web1". The row, the
// delete question and the title sent to the sites page take their text from here, so they agree.
QString displayName(const Json& server)
{
    const QString alias = qtextOf(server, "alias");
    return alias.isEmpty() ? qtextOf(server, "name") : alias;
}

// A record without bt_status reads as 1 and so passes as installed; only 0 and -1 hold the panel
// actions back.
bool isInstalling(const Json& server)
{
    const qint64 s = intOf(server, "bt_status", 1);
    return s == 0 || s == -1;
}

// The box shows v also after a tap that the page refused.
void showTick(FormCheckbox* box, bool v)
{
    // Setting the opposite value first makes the second call a real change even when the box
    // already holds v. setValue must not report through onChange here, since onChange leads back
    // through render() to this function.
    box->setValue(!v);
    box->setValue(v);
}

const QString kMalformedList = QStringLiteral("服务器列表格式错误");

// No list at all reads as no servers; a list of another type is a broken reply.
bool hasServerList(const Json& reply)
{
    // Has to be asked before takeServers: usableRecords turns anything that is not an array into
    // an empty one, so a broken reply would otherwise wipe the list and look like an account with
    // no servers.
    const Json* list = json::find(reply, "host_list");
    return !list || list->is_array();
}

// Only records the page can act on: maps with an id.
Json usableRecords(const Json& list)
{
    // Rows, lookups and deletions all go by id, so a record without a positive one could be drawn
    // but not acted on. Of [{"id":3}, {"id":0}, 7] only the first is kept.
    Json out = Json::array();
    if (!list.is_array())
        return out;
    for (const Json& r : list)
        if (r.is_object() && intOf(r, "id") > 0)
            out.push_back(r);
    return out;
}

// Not a coroutine itself: the keyword is copied into args before the function returns, so the
// caller's string need not outlive the call. loadServerList passes an empty keyword, searchServers
// the typed one.
QCoro::Task<Json> searchHosts(const QString& keyword)
{
    Json args = Json::object();
    args["keyword"] = keyword.toStdString();
    return rpcHostSearch(std::move(args));
}

QCoro::Task<Json> getHost(qint64 id)
{
    Json args = Json::object();
    args["host_id"] = id;
    return rpcHostGet(std::move(args));
}

QCoro::Task<Json> deleteHost(qint64 id)
{
    Json args = Json::object();
    args["host_id"] = id;
    return rpcHostDelete(std::move(args));
}

// The parameters are taken by value because they must live in the coroutine's frame after the tap
// handler that launched it has returned. Without a current navigator nothing happens.
QCoro::Task<> serverListPushRoute(QString route, std::optional<Json> args)
{
    QPointer<Navigator> nav(Navigator::current());
    if (!nav)
        co_return;
    QCoro::Task<Json> pushed = nav->push(route, std::move(args));
    co_await pushed;
}

} // namespace

ServerListPage::ServerListPage(QWidget* parent)
    : Page(parent)
{
    QPointer<ServerListPage> self(this);
    auto* body = new QWidget;
    body_ = new QStackedLayout(body);

    empty_ = new EmptyPlaceholder(QStringLiteral("您还没有添加服务器"), QStringLiteral("请点击右上角的\"+\"，添加服务器！"));
    empty_->setObjectName(QStringLiteral("emptyServers"));
    body_->addWidget(empty_);

    list_ = new QWidget;
    QVBoxLayout* listLay = lay::column(list_, st::gapRow);
    count_ = buildPlainText(QString(), {.maxLines = 1});
    count_->setObjectName(QStringLiteral("serverCount"));
    QHBoxLayout* countRow = lay::row();
    countRow->setContentsMargins(kListSideInset, 0, kListSideInset, 0);
    countRow->addStretch(1);
    countRow->addWidget(count_);
    listLay->addLayout(countRow);

    // The first callback builds a row, the second refreshes one that is kept. The refresh finds
    // its parts by type and by the object name set in buildServerRow, so renaming "serverName" in
    // one place only would leave old names on screen. Ticks are not refreshed here; markTicks does
    // that.
    rows_ = new KeyedRows(
        [self](const Json& record) -> QWidget* { return self ? self->buildServerRow(record) : nullptr; },
        [](QWidget* row, const Json& record) {
            if (auto* card = row->findChild<ServerStatusCard*>())
                card->setServer(record);
            if (auto* name = row->findChild<TextView*>(QStringLiteral("serverName")))
                name->setText(displayName(record));
        });
    rows_->setSpacing(kServerListRowSpacing);
    growing_ = new GrowingRows(rows_, kMaxServers, kCardsPerTurn, [self] {
        if (self)
            self->markTicks();
    });
    auto* holder = new QWidget;
    QVBoxLayout* holderLay = lay::column(holder);
    // The frame ends the body above the bottom bar; the last card keeps a small gap to it.
    holderLay->setContentsMargins(kListSideInset, 0, kListSideInset, kListSideInset);
    holderLay->addWidget(rows_);
    holderLay->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("serverList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(holder);
    // A scroll area gets its wheel events through the viewport, so a filter on scroll_ itself
    // would not hold them back.
    scroll_->viewport()->installEventFilter(this);
    listLay->addWidget(scroll_, 1);
    body_->addWidget(list_);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = buildHeaderActions();
    // Also creates selectAll_, which render() reaches through markTicks, so the bar has to be
    // built before the first render().
    o.bottomBar = buildBottomBar();
    o.hideBackButton = true;
    frame(body, o);

    // With no servers loaded yet this picks the placeholder; the load started next draws again
    // when its reply is in.
    render();
    launch(loadServerList());
}

QString ServerListPage::title() const { return QStringLiteral("服务器"); }

QList<QWidget*> ServerListPage::buildHeaderActions()
{
    QPointer<ServerListPage> self(this);
    FormTextFieldOptions so;
    so.hint = QStringLiteral("搜索服务器IP、别名...");
    so.fontSize = kSearchText;
    so.keepOwnText = true;
    so.padding = kSearchPadding;
    so.width = kServerListSearchWidth;
    // Typing only stores the keyword. The request goes out when the search button is pressed, and
    // searchServers then reads state_.keyword, not the field.
    so.onChange = [self](const QString& t) {
        if (self)
            self->state_.keyword = t;
    };
    search_ = new FormTextField(so);
    search_->setObjectName(QStringLiteral("serverSearch"));
    IconButton* go = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchServers());
    }, {.iconSize = 18, .tooltip = QStringLiteral("搜索")});
    go->setProperty("role", QStringLiteral("search"));
    // The icon sits inside the field's right end; the field's resize places it.
    go->setParent(search_);
    search_->installEventFilter(this);

    QWidget* keys = buildIconLabelButton(icons::label(icon::vpnKey, 18, st::greyDark),
                                         [] { launch(serverListPushRoute(QStringLiteral("/site/rsa"), std::nullopt)); },
                                         buildPlainText(QStringLiteral("密钥"), {.color = st::black87, .maxLines = 1}),
                                         {.padding = kLinkPadding, .tooltip = QStringLiteral("RSA密钥"), .gap = st::gapIcon});
    keys->setProperty("role", QStringLiteral("keys"));

    QPushButton* add = buildAddButton(QStringLiteral("新增"), QStringLiteral("添加服务器"), [self] {
        if (self)
            launch(self->addServer());
    });
    add->setProperty("role", QStringLiteral("addServer"));
    return {search_, keys, add};
}

QWidget* ServerListPage::buildBottomBar()
{
    QPointer<ServerListPage> self(this);
    auto* bar = new PageBottomBar;
    bar->setObjectName(QStringLiteral("serverBottomBar"));
    bar->setFixedHeight(st::bottomBarHeight);
    QHBoxLayout* lay = lay::row(bar, st::gapItem);
    lay->setContentsMargins(st::barSideInset, 0, st::barSideInset, 0);
    selectAll_ = new FormCheckbox({.label = buildPlainText(QStringLiteral("全选"), {.color = st::black87, .maxLines = 1}),
                                   .onChange = [self](bool v) {
                                       if (self)
                                           self->toggleAllServers(v);
                                   }});
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    lay->addWidget(selectAll_);
    QWidget* del = buildIconLabelButton(icons::label(icon::deleteIcon, 18, st::red),
                                        [self] {
                                            if (self)
                                                launch(self->confirmDeleteSelectedServers());
                                        },
                                        buildPlainText(QStringLiteral("删除"), {.color = st::black87, .maxLines = 1}),
                                        {.padding = kLinkPadding, .gap = st::gapIcon});
    del->setProperty("role", QStringLiteral("deleteSelected"));
    lay->addWidget(del, 0, Qt::AlignVCenter);
    lay->addStretch(1);
    return bar;
}

QWidget* ServerListPage::buildServerRow(const Json& record)
{
    QPointer<ServerListPage> self(this);
    const qint64 id = intOf(record, "id");
    // Actions read the row's current record, not the one it was made with.
    auto current = [self, id]() -> std::optional<Json> {
        if (!self)
            return std::nullopt;
        // Hands out a copy, so an action that waits on a request or a dialog keeps its record even
        // if the list is replaced meanwhile. Once the server has left the list nothing is
        // returned, and a tap on its row does nothing.
        for (const Json& r : self->state_.servers)
            if (intOf(r, "id") == id)
                return r;
        return std::nullopt;
    };

    auto* content = new PlainBox;
    QVBoxLayout* col = lay::column(content, kCardRowGap);
    QHBoxLayout* top = lay::row(nullptr, st::gapItem);
    auto* tick = new FormCheckbox({.value = state_.selection.isSelected(record), .onChange = [self, current](bool v) {
        if (auto r = current())
            self->toggleServer(*r, v);
    }});
    tick->setObjectName(QStringLiteral("serverTick"));
    top->addWidget(tick);
    TextView* name = buildBoldText(displayName(record));
    name->setObjectName(QStringLiteral("serverName"));
    top->addWidget(name, 1);

    QList<ServerRowActions::Action> actions;
    // This helper captures by reference because it is used only while the row is being built; the
    // stored inner function outlives that and copies current and run. The run functions below use
    // self untested: current() yields a record only while the page exists, and run is called
    // straight after it.
    auto action = [&](std::uint32_t code, const char* role, const QString& tip, const QColor& color,
                      std::function<void(Json)> run) {
        actions.push_back({code, QString::fromLatin1(role), tip, color, [current, run] {
                               if (auto r = current())
                                   run(*r);
                           }});
    };
    action(icon::dashboard, "panel", QStringLiteral("访问宝塔面板"), st::greyDark, [self](Json r) {
        launch(self->openServerPanel(std::move(r)));
    });
    action(icon::security, "fail2ban", QStringLiteral("一键防爆破"), st::greyDark, [self](Json r) {
        launch(self->openFail2banSettings(std::move(r)));
    });
    action(icon::edit, "edit", QStringLiteral("编辑"), st::greyDark, [self](Json r) {
        launch(self->editServer(std::move(r)));
    });
    action(icon::deleteIcon, "delete", QStringLiteral("删除"), st::red, [self](Json r) {
        launch(self->confirmDeleteServer(std::move(r)));
    });
    // One painted strip, spaced as the row's items were.
    auto* strip = new ServerRowActions(kActionIcon + 1, st::gapItem, std::move(actions));
    strip->setObjectName(QStringLiteral("serverActions"));
    top->addWidget(strip);
    col->addLayout(top);
    col->addWidget(new ServerStatusCard(record, [self](bool v) {
        if (self)
            self->setServerListScrollable(v);
    }));

    // The row's free area opens the server's sites.
    auto* row = new TapBox(content, [self, current] {
        if (auto r = current())
            self->openSites(*r);
    }, {.padding = kServerListCardPadding});
    row->setObjectName(QStringLiteral("serverRow"));
    // markTicks reads this property to know whose selection state the tick shows. Without it the
    // tick would be looked up under id 0.
    row->setProperty("serverId", qlonglong(id));
    return row;
}

void ServerListPage::render()
{
    const bool empty = state_.servers.empty();
    body_->setCurrentWidget(empty ? empty_ : list_);
    // Comes before the count and the ticks, because the text below asks growing_ what it left out
    // for this list and markTicks walks the rows made so far.
    growing_->sync(state_.servers);
    // Past the bound the reply itself may have been cut short, so no count is claimed.
    count_->setText(leftOut_ + growing_->leftOut() > 0
                        ? QStringLiteral("只显示前%1台服务器").arg(kMaxServers)
                        : QStringLiteral("共发现 ") + QString::number(state_.servers.size()) + QStringLiteral(" 台服务器"));
    markTicks();
}

void ServerListPage::markTicks()
{
    // Only the cards made so far: the rest are made as they come near the view, and marked then.
    for (QWidget* row : rows_->madeRows()) {
        // The selection keeps ids as text, so the number goes back through std::to_string before
        // the lookup.
        const qint64 id = row->property("serverId").toLongLong();
        if (auto* tick = row->findChild<FormCheckbox*>(QStringLiteral("serverTick")))
            showTick(tick, state_.selection.isSelected(std::to_string(id)));
    }
    // "全选" shows a tick only in check-all mode without exceptions. With one id in uncheckIds the
    // mode is still on, but the box is drawn empty.
    showTick(selectAll_, state_.selection.checkAll() && state_.selection.uncheckIds().empty());
}

bool ServerListPage::eventFilter(QObject* watched, QEvent* event)
{
    // While the pointer is over a card's log, the wheel scrolls the log and never the list.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel && !state_.listScrollable)
        return true;
    // Keeps the search button 8 pixels from the right end and centred in height: in a field 220
    // wide and 32 high, a button of 24 by 24 goes to (188, 4). A button up to 26 wide stays within
    // the 34 pixels of right padding that typed text leaves free. The event is passed on, so the
    // field still handles its own resize.
    if (watched == search_ && event->type() == QEvent::Resize)
        if (auto* go = search_->findChild<IconButton*>())
            go->move(search_->width() - go->width() - 8, (search_->height() - go->height()) / 2);
    return Page::eventFilter(watched, event);
}

ServerStatusCard* ServerListPage::cardFor(qint64 id) const
{
    QWidget* row = rowFor(id);
    return row ? row->findChild<ServerStatusCard*>() : nullptr;
}

QWidget* ServerListPage::rowFor(qint64 id) const { return rows_->rowFor(std::to_string(id)); }
QString ServerListPage::countLine() const { return count_->text(); }
bool ServerListPage::showsEmptyPlaceholder() const { return body_->currentWidget() == empty_; }
bool ServerListPage::fillingRows() const { return growing_->growing(); }

// Records are filtered before they are cut to the bound, so unusable ones take no places. Of 230
// records with 5 unusable, 225 remain, 200 are kept and leftOut_ is 25. The selection is not
// touched: ids ticked before a search stay ticked after it. The caller has to render().
void ServerListPage::takeServers(const Json& reply)
{
    const Json usable = usableRecords(listOf(reply, "host_list"));
    state_.servers = firstRecords(usable, kMaxServers);
    leftOut_ = usable.size() - state_.servers.size();
}

QCoro::Task<> ServerListPage::loadServerList()
{
    QPointer<ServerListPage> self(this);
    // Opened by hand here, so both ways out have to close it, including the one taken when the
    // page is gone.
    showLoadingOverlay();
    Json reply = co_await searchHosts(QString());
    if (!self) {
        closeLoadingOverlay(); // the page went away during its load
        co_return;
    }
    // A refused or malformed reply leaves state_ as it was, so the render() below draws the
    // previous list again after the message.
    if (!isOk(reply))
        showErrorToast(qtextOf(reply, "msg"));
    else if (!hasServerList(reply))
        showErrorToast(kMalformedList);
    else
        takeServers(reply);
    render();
    closeLoadingOverlay();
}

QCoro::Task<> ServerListPage::searchServers()
{
    QPointer<ServerListPage> self(this);
    // An empty keyword would ask for the whole list, as loadServerList does; here it brings a hint
    // and no request.
    if (state_.keyword.isEmpty()) {
        showInfoToast(QStringLiteral("请输入服务器IP或别名"));
        co_return;
    }
    QCoro::Task<Json> call = searchHosts(state_.keyword);
    // Open until the list is drawn; it fades out then.
    QCoro::Task<std::optional<Json>> searching = requestBehindLoading(this, std::move(call), {.keepOpen = true});
    const std::optional<Json> reply = co_await searching;
    if (!reply)
        co_return;
    if (!hasServerList(*reply)) {
        showErrorToast(kMalformedList);
        co_return;
    }
    takeServers(*reply);
    render();
    co_await hideLoadingOverlay();
}

QCoro::Task<> ServerListPage::addServer()
{
    QPointer<ServerListPage> self(this);
    std::optional<Json> saved = co_await showServerEditDialog(this);
    // A new record must bring its own id, since there is no earlier record to take one from.
    // Closing the dialog leaves the list alone.
    if (!self || !saved || !saved->is_object() || intOf(*saved, "id") <= 0)
        co_return;
    // Goes to the front without a reload, so the new server is seen at once. If 200 records were
    // already held there are now 201, and growing_, built with the same bound, limits the cards.
    state_.servers.insert(state_.servers.begin(), *saved);
    render();
}

QCoro::Task<> ServerListPage::editServer(Json record)
{
    QPointer<ServerListPage> self(this);
    std::optional<Json> saved = co_await showServerEditDialog(this, record);
    if (!self || !saved || !saved->is_object())
        co_return;
    Json next = *saved;
    // replaceServer finds the row by id, so a saved record that lacks one takes the id of the
    // record that was edited. Editing server 7 and getting back id 0 still updates row 7.
    if (intOf(next, "id") <= 0)
        next["id"] = intOf(record, "id");
    replaceServer(next);
}

// Returns the index the server had, which is where the next record now stands: removing B from [A,
// B, C] gives 1, now C. It returns at once because erase invalidates the iterator, and it leaves
// the drawing to the caller.
std::optional<std::size_t> ServerListPage::eraseServer(qint64 id)
{
    Json& list = state_.servers;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (intOf(*it, "id") == id) {
            const auto at = std::size_t(it - list.begin());
            list.erase(it);
            return at;
        }
    return std::nullopt;
}

// Replaces the whole record, with no merging of old fields. If the server is no longer in the
// list, for example after a search made while the dialog was open, nothing is changed or drawn.
void ServerListPage::replaceServer(const Json& record)
{
    for (Json& r : state_.servers)
        if (intOf(r, "id") == intOf(record, "id")) {
            r = record;
            render();
            return;
        }
}

QCoro::Task<> ServerListPage::confirmDeleteServer(Json record)
{
    QPointer<ServerListPage> self(this);
    const bool yes = co_await confirmTypedDelete(this, QStringLiteral("服务器") + displayName(record) + QStringLiteral("及网站"));
    if (!self || !yes)
        co_return;
    co_await deleteServer(record);
}

QCoro::Task<> ServerListPage::deleteServer(Json record)
{
    QPointer<ServerListPage> self(this);
    const qint64 id = intOf(record, "id");
    Json reply = co_await deleteHost(id);
    if (!self)
        co_return;
    // The row goes only after the backend has accepted the deletion; on a refusal the server stays
    // in the list and the message is shown.
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return;
    }
    eraseServer(id);
    render();
}

void ServerListPage::toggleServer(const Json& record, bool value)
{
    const std::string id = Selection::idOf(record);
    // toggle() flips the state, so it is called only when the wanted value differs. Without the
    // test, a report of true for a server already selected would deselect it.
    if (state_.selection.isSelected(id) != value)
        state_.selection.toggle(id);
    render();
}

void ServerListPage::toggleAllServers(bool value)
{
    if (state_.servers.empty()) {
        showInfoToast(QStringLiteral("暂无服务器，不支持全选。"));
        // The tap has already changed the box, so it is drawn again from the selection, which this
        // path leaves unchanged.
        render();
        return;
    }
    // Clearing first drops single ticks and exceptions, so toggleAll() starts from a known state
    // and turns check-all on. For false the cleared selection is already the result.
    state_.selection.clear();
    if (value)
        state_.selection.toggleAll();
    render();
}

QCoro::Task<> ServerListPage::confirmDeleteSelectedServers()
{
    QPointer<ServerListPage> self(this);
    // A reference into the page's state, so it is read only before the co_await; by the time the
    // question is answered the page may be gone.
    const Selection& sel = state_.selection;
    if (!sel.checkAll() && sel.checkIds().empty() && sel.uncheckIds().empty()) {
        showInfoToast(QStringLiteral("请勾选需要删除的服务器"));
        co_return;
    }
    const bool yes = co_await confirmTypedDelete(this, QStringLiteral("所选服务器及网站"));
    if (!self || !yes)
        co_return;
    co_await deleteSelectedServers();
}

// Walks only the records in state_.servers, so even with "全选" the servers counted in leftOut_ are
// not deleted.
QCoro::Task<> ServerListPage::deleteSelectedServers()
{
    QPointer<ServerListPage> self(this);
    // One at a time in list order; the walk stops at the first refusal.
    std::size_t i = 0;
    while (i < state_.servers.size()) {
        // Copied because the list can change during the request, which would leave a reference
        // dangling.
        const Json record = state_.servers[i];
        if (!state_.selection.isSelected(record)) {
            ++i;
            continue;
        }
        // The index does not advance after a deletion, since the next record moves into the free
        // place. With servers [1, 2, 3] and 1 and 3 selected: 1 goes at index 0, 2 now stands
        // there and is skipped, 3 goes at index 1, and the walk ends with [2].
        const qint64 id = intOf(record, "id");
        Json reply = co_await deleteHost(id);
        if (!self)
            co_return;
        // Servers deleted before the refusal stay deleted and have already left the screen; the
        // later ones are not tried.
        if (!isOk(reply)) {
            showErrorToast(qtextOf(reply, "msg"));
            co_return;
        }
        // The list may have changed while the request was out: remove by id and go on where it stood.
        if (auto at = eraseServer(id))
            i = *at;
        render();
    }
}

QCoro::Task<std::optional<Json>> ServerListPage::installedRecord(Json record)
{
    QPointer<ServerListPage> self(this);
    // An installed server goes on with the list's record and costs no request. Otherwise the
    // backend is asked, because the installation may have finished since the list was loaded.
    if (!isInstalling(record))
        co_return record;
    QCoro::Task<Json> call = getHost(intOf(record, "id"));
    QCoro::Task<std::optional<Json>> reading = requestBehindLoading(this, std::move(call), {.keepOpen = true});
    const std::optional<Json> reply = co_await reading;
    if (!reply)
        co_return std::nullopt;
    // keepOpen leaves the overlay to this function, so it is hidden before the page is tested and
    // before any message or dialog follows.
    co_await hideLoadingOverlay();
    if (!self)
        co_return std::nullopt;
    const Json fresh = mapOf(*reply, "host");
    // An empty record is treated like an unfinished installation. A fresh record serves this one
    // action and is not written to state_.servers, so the next tap asks again while the row still
    // says installing.
    if (fresh.empty() || isInstalling(fresh)) {
        showInfoToast(QStringLiteral("正在安装，请稍等。"));
        co_return std::nullopt;
    }
    co_return fresh;
}

QCoro::Task<> ServerListPage::openServerPanel(Json record)
{
    QPointer<ServerListPage> self(this);
    std::optional<Json> r = co_await installedRecord(record);
    // The status request can take a while; if the user has moved to another page by then, the
    // login dialog must not open over it.
    if (!self || !r || !isVisible())
        co_return;
    co_await showPanelLoginInfoDialog(this, int(intOf(*r, "id")));
}

QCoro::Task<> ServerListPage::openFail2banSettings(Json record)
{
    QPointer<ServerListPage> self(this);
    std::optional<Json> r = co_await installedRecord(record);
    if (!self || !r)
        co_return;
    std::optional<Json> saved = co_await showFail2banDialog(this, *r);
    if (!self || !saved)
        co_return;
    // Only the rules the backend took go into the row.
    for (Json& row : state_.servers)
        if (intOf(row, "id") == intOf(*saved, "id")) {
            row["config"] = mapOf(*saved, "config");
            break;
        }
}

// Needs no redraw: eventFilter reads the flag at the next wheel event.
void ServerListPage::setServerListScrollable(bool value) { state_.listScrollable = value; }

void ServerListPage::openSites(const Json& record)
{
    Json args = Json::object();
    args["host_id"] = intOf(record, "id");
    args["title"] = displayName(record).toStdString();
    launch(serverListPushRoute(QStringLiteral("/site/web"), args));
}
