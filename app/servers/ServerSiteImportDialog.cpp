/*
 * A dialog with a server list at the left and the chosen server's sites at the right, from which
 * one site or all of them are imported. User actions change state_, and render() then brings the
 * widgets in line with it. Choosing a server or searching loads page 1 through
 * loadServerSitePage(), and the trailing row coming into view asks for the page after it. Imports
 * go through importSite(), either for one confirmed row or in a loop that fetches the pages
 * itself. Coroutines that touch the dialog after a wait hold a QPointer to it, because it can be
 * destroyed meanwhile.
 */
#include "servers/ServerSiteImportDialog.h"

#include "core/ServerRpc.h"
#include "core/SiteRpc.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/ScrollEnd.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kServerSiteImportContentWidth = 630;
constexpr int kServerSiteImportContentHeight = 370;
// A third of the body: 630 / 3 = 210 pixels. The right pane takes what is left after the gap.
constexpr int kServerPaneWidth = kServerSiteImportContentWidth / 3;
constexpr int kServerSiteImportSearchWidth = 200;
constexpr int kServerSiteImportRowGap = 6;
constexpr double kChosenBorder = 1.5;
constexpr int kPaneInset = 6;
const QMargins kSiteListInsets{0, 0, 6, 0}; // keeps the rows off the scroll bar
constexpr int kTrailingRowHeight = 40;
const QMargins kServerSiteImportRowPadding{10, 8, 10, 8};
const QMargins kServerSiteImportLinkPadding{6, 4, 6, 4}; // "全部导入" and a row's "导入"
constexpr int kFailuresListed = 10; // failed sites named in the summary of "全部导入"

// One failed site of "全部导入": its name and the refusal, the name once when the refusal names it already.
QString failureLine(const QString& name, const QString& msg)
{
    // For the site a.com the message "a.com已存在" stands alone, while "超时" becomes "a.com：超时".
    if (!name.isEmpty() && msg.startsWith(name))
        return msg;
    return name + QStringLiteral("：") + msg;
}

// The left pane's light grey rounded background.
class GreyPane : public QWidget {
public:
    // The pane paints its own background in paintEvent(), so the style sheet background is
    // switched off.
    GreyPane() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(st::panelBg);
        p.drawRoundedRect(rect(), st::radius * 2, st::radius * 2);
    }
};

// The alias wins; a server without one shows its name here and again in the host line below.
QString serverSiteImportDisplayName(const Json& server)
{
    const QString alias = qtextOf(server, "alias");
    return alias.isEmpty() ? qtextOf(server, "name") : alias;
}

QString hostLine(const Json& server)
{
    return QStringLiteral("主机：") + qtextOf(server, "name") + QStringLiteral(":") + qtextOf(server, "port");
}

QCoro::Task<Json> searchServers()
{
    Json a = Json::object();
    a["keyword"] = "";
    return rpcHostSearch(std::move(a));
}

// keyword is sent as given, so the caller decides between typed and searched text; both callers
// pass searchedKeyword.
QCoro::Task<Json> searchPanelSites(qint64 hostId, int page, const QString& keyword)
{
    Json a = Json::object();
    a["host_id"] = hostId;
    a["page"] = page;
    a["keyword"] = json::s(keyword);
    return rpcHostWebSearch(std::move(a));
}

// The site record is read into the request before this returns, so site need not outlive the wait
// for the reply.
QCoro::Task<Json> importSite(qint64 hostId, const Json& site)
{
    Json a = Json::object();
    a["host_id"] = hostId;
    a["bt_sid"] = intOf(site, "id");
    a["bt_web_name"] = textOf(site, "name");
    a["path"] = textOf(site, "path");
    return rpcWebImport(std::move(a));
}

QCoro::Task<bool> ask(QWidget* owner, const QString& title, const QString& message)
{
    ConfirmDialogOptions o;
    o.title = title;
    o.message = message;
    return askConfirmation(owner, std::move(o));
}

// Keeps only the entries that are objects, in their order, because rows and requests read fields
// by name from them.
Json serverSiteImportObjectsOf(const Json& list)
{
    Json out = Json::array();
    for (const Json& r : list)
        if (r.is_object())
            out.push_back(r);
    return out;
}

// Lists at most kFailuresListed failures and adds dots when there were more: 12 failures give the
// count line, 10 failure lines and the dots, while exactly 10 give no dots.
QString importSummary(int succeeded, const QStringList& failures)
{
    QString text = QStringLiteral("导入完成：成功 %1 个，失败 %2 个").arg(succeeded).arg(failures.size());
    for (int i = 0; i < failures.size() && i < kFailuresListed; ++i)
        text += QLatin1Char('\n') + failures[i];
    if (failures.size() > kFailuresListed)
        text += QStringLiteral("\n……");
    return text;
}

} // namespace

// Builds the fixed widgets once; from then on render() shows, hides and refills them. The given
// server is kept in preselected_ until loadImportServers() has a list to find it in.
ServerSiteImportDialog::ServerSiteImportDialog(const Json& server, QWidget* parent)
    : SimpleDialog(QStringLiteral("从服务器导入网站"), parent)
    , preselected_(server)
{
    setObjectName(QStringLiteral("serverSiteImportDialog"));
    QPointer<ServerSiteImportDialog> self(this);

    // Title row: title, the search box (while a server is chosen), "全部导入", the close button.
    searchBox_ = new QWidget;
    QHBoxLayout* sl = lay::row(searchBox_);
    FormTextFieldOptions so = dialogField(QStringLiteral("搜索网站域名、标题..."));
    so.padding = st::fieldPadding;
    so.width = kServerSiteImportSearchWidth;
    // Typing changes only keyword; nothing is requested until Enter or the search icon runs
    // searchSites().
    so.onChange = [self](const QString& t) {
        if (self)
            self->state_.keyword = t;
    };
    search_ = new FormTextField(so);
    search_->setObjectName(QStringLiteral("searchField"));
    connect(search_->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self)
            launch(self->searchSites());
    });
    sl->addWidget(search_);
    IconButton* find = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchSites());
    }, {.iconSize = 22, .color = st::greyDark});
    find->setProperty("role", QStringLiteral("search"));
    sl->addWidget(find);
    QWidget* importAll = buildIconLabelButton(icons::label(icon::download, 20, st::indigo), [self] {
        if (self)
            launch(self->confirmImportAllSites());
    }, buildPlainText(QStringLiteral("全部导入"), {.color = st::indigo, .maxLines = 1}),
        {.padding = kServerSiteImportLinkPadding, .gap = st::gapIcon});
    importAll->setProperty("role", QStringLiteral("importAll"));
    // The title row is taken to be the first item of the dialog's layout. Each insert pushes the
    // close button to the right: with it at index 2, the search box lands at 2, a gap at 3, the
    // import button at 4, a gap at 5, and the close button ends at 6.
    if (auto* head = qobject_cast<QBoxLayout*>(layout()->itemAt(0)->layout())) {
        const int closeAt = head->indexOf(closeButton());
        head->insertWidget(closeAt, searchBox_, 0, Qt::AlignVCenter);
        head->insertSpacing(closeAt + 1, st::gap);
        head->insertWidget(closeAt + 2, importAll, 0, Qt::AlignVCenter);
        head->insertSpacing(closeAt + 3, st::gap);
    }

    auto* body = new QWidget;
    body->setFixedSize(kServerSiteImportContentWidth, kServerSiteImportContentHeight);
    QHBoxLayout* panes = lay::row(body, st::gap);

    noServers_ = new EmptyPlaceholder(QStringLiteral("请先添加服务器"));
    panes->addWidget(noServers_, 1);

    auto* left = new GreyPane;
    left->setFixedWidth(kServerPaneWidth);
    QVBoxLayout* ll = lay::column(left);
    ll->setContentsMargins(kPaneInset, kPaneInset, kPaneInset, kPaneInset);
    serverScroll_ = new QScrollArea;
    serverScroll_->setObjectName(QStringLiteral("serverList"));
    serverScroll_->setFrameShape(QFrame::NoFrame);
    serverScroll_->setWidgetResizable(true);
    serverScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    serverScroll_->viewport()->setAutoFillBackground(false);
    // The first callback builds a row, the second rewrites the texts of an existing one. The
    // object names tie it to makeServerRow(): a label renamed in one place only makes findChild()
    // return null here.
    serverRows_ = new KeyedRows([this](const Json& r) { return makeServerRow(r); },
                                [this](QWidget* w, const Json& r) {
                                    auto* box = static_cast<FramedBox*>(w);
                                    box->findChild<TextView*>("serverName")->setText(serverSiteImportDisplayName(r));
                                    box->findChild<TextView*>("serverHost")->setText(hostLine(r));
                                });
    serverRows_->setSpacing(kServerSiteImportRowGap);
    serverRows_->setAutoFillBackground(false);
    auto* serverHolder = new QWidget;
    QVBoxLayout* shl = lay::column(serverHolder);
    shl->addWidget(serverRows_);
    shl->addStretch(1);
    // setWidget() turns on the holder's background fill, so switching it off has to come after
    // this call.
    serverScroll_->setWidget(serverHolder);
    serverHolder->setAutoFillBackground(false); // the scroll area fills what it holds white: the pane's grey shows
    ll->addWidget(serverScroll_);
    left->setObjectName(QStringLiteral("serverPane"));
    panes->addWidget(left);

    rightPane_ = new QWidget;
    QVBoxLayout* rl = lay::column(rightPane_); // one of its three shows at a time
    noServerChosen_ = new EmptyPlaceholder(QStringLiteral("请先选择左侧的服务器"));
    noServerChosen_->setObjectName(QStringLiteral("noServerChosen"));
    noSites_ = new EmptyPlaceholder(QStringLiteral("当前服务器没有网站"));
    noSites_->setObjectName(QStringLiteral("noSites"));
    rl->addWidget(noServerChosen_);
    rl->addWidget(noSites_);
    siteScroll_ = new QScrollArea;
    siteScroll_->setObjectName(QStringLiteral("siteList"));
    siteScroll_->setFrameShape(QFrame::NoFrame);
    siteScroll_->setWidgetResizable(true);
    siteScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the two texts are rewritten; the import button keeps the id it was built with.
    siteRows_ = new KeyedRows([this](const Json& r) { return makeSiteRow(r); },
                              [](QWidget* w, const Json& r) {
                                  w->findChild<TextView*>("siteName")->setText(qtextOf(r, "name"));
                                  w->findChild<TextView*>("sitePath")->setText(QStringLiteral("根目录:") + qtextOf(r, "path"));
                              });
    siteRows_->setSpacing(kServerSiteImportRowGap);
    siteRows_->makeWholePages();
    auto* siteHolder = new QWidget;
    QVBoxLayout* hl = lay::column(siteHolder, kServerSiteImportRowGap);
    hl->setContentsMargins(kSiteListInsets);
    hl->addWidget(siteRows_);
    // The row keeps its height of 40 even when render() hides its text, and it is the end marker
    // handed to endWatch_.
    trailing_ = new QWidget;
    trailing_->setObjectName(QStringLiteral("trailingRow"));
    trailing_->setMinimumHeight(kTrailingRowHeight);
    auto* tl = new QHBoxLayout(trailing_);
    trailingText_ = buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1});
    trailingText_->setObjectName(QStringLiteral("loadingMore"));
    tl->addWidget(trailingText_, 0, Qt::AlignCenter);
    hl->addWidget(trailing_);
    hl->addStretch(1);
    siteScroll_->setWidget(siteHolder);
    rl->addWidget(siteScroll_, 1);
    panes->addWidget(rightPane_, 1);
    // render() calls endWatch_, so the watch has to exist before the first render() below.
    endWatch_ = new ScrollEndWatch(siteScroll_, [this] { loadWhenTrailingRowShows(); }, this);
    endWatch_->setEndMarker(trailing_);

    contentLayout()->addWidget(body);
    // state_ starts without servers, so this shows the no-server placeholder. Loading starts after
    // it, when the widgets it will refresh exist.
    render();
    launch(loadImportServers());
}

// The click carries only the id, and chooseImportServer() looks up the record held at that moment.
// The returned box has to be a FramedBox, since the row update and render() cast it without a
// check.
QWidget* ServerSiteImportDialog::makeServerRow(const Json& server)
{
    QPointer<ServerSiteImportDialog> self(this);
    const qint64 id = intOf(server, "id");
    auto* face = new QWidget;
    // Mouse events pass through the face to the box around it, which handles the tap.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout* col = lay::column(face, st::gapHair);
    TextView* name = buildBoldText(serverSiteImportDisplayName(server));
    name->setObjectName(QStringLiteral("serverName"));
    col->addWidget(name);
    TextView* host = buildWrapAnywhereText(hostLine(server), {.maxLines = 1});
    host->setObjectName(QStringLiteral("serverHost"));
    col->addWidget(host);
    auto* box = new TapBox(face, [self, id] {
        if (self)
            launch(self->chooseImportServer(id));
    }, {.padding = kServerSiteImportRowPadding});
    box->setObjectName(QStringLiteral("serverRow"));
    box->setAutoFillBackground(true);
    return box;
}

QWidget* ServerSiteImportDialog::makeSiteRow(const Json& site)
{
    QPointer<ServerSiteImportDialog> self(this);
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    lay::flush(row);
    QVBoxLayout* col = lay::column(nullptr, st::gapHair);
    TextView* name = buildBoldText(qtextOf(site, "name"));
    name->setObjectName(QStringLiteral("siteName"));
    col->addWidget(name);
    TextView* path = buildWrapAnywhereText(QStringLiteral("根目录:") + qtextOf(site, "path"), {.maxLines = 1});
    path->setObjectName(QStringLiteral("sitePath"));
    col->addWidget(path);
    row->addLayout(col, 1);
    const std::string key = textOf(site, "id");
    QWidget* import = buildIconLabelButton(icons::label(icon::download, 18, st::indigo), [self, key] {
        if (!self)
            return;
        // The row's current record, as the list holds it when the button is pressed.
        for (const Json& s : self->state_.sites)
            if (textOf(s, "id") == key) {
                // confirmImportSite() takes its own copy, because the list may be replaced while
                // the question is open. The loop ends right after, as s belongs to that list.
                launch(self->confirmImportSite(s));
                return;
            }
    }, buildPlainText(QStringLiteral("导入"), {.color = st::indigo, .maxLines = 1}),
        {.padding = kServerSiteImportLinkPadding, .tooltip = QStringLiteral("导入当前网站"), .gap = st::gapHair});
    import->setProperty("role", QStringLiteral("importSite"));
    row->addWidget(import, 0, Qt::AlignVCenter);
    auto* box = new FramedBox(face, {.padding = QMargins(10, 8, 6, 8)});
    box->setObjectName(QStringLiteral("siteRow"));
    return box;
}

// Can be called any number of times, after each change of state_. Of the right pane's three parts
// exactly one shows: the list when there are sites, otherwise one of two placeholders, depending
// on whether a server is chosen.
void ServerSiteImportDialog::render()
{
    const bool anyServer = !state_.servers.empty();
    // chosenServer starts as an empty object, so a record with any field counts as chosen, even
    // without a positive id.
    const bool chosen = intOf(state_.chosenServer, "id") > 0 || !state_.chosenServer.empty();
    noServers_->setVisible(!anyServer);
    serverScroll_->parentWidget()->setVisible(anyServer);
    rightPane_->setVisible(anyServer);
    searchBox_->setVisible(chosen);
    serverRows_->sync(state_.servers);
    const std::string chosenId = textOf(state_.chosenServer, "id");
    // Runs after the sync, because rows may just have been made. The chosen row gets a border of
    // 1.5 and the others go back to 0.5.
    for (QWidget* w : serverRows_->rows()) {
        auto* box = static_cast<FramedBox*>(w);
        const bool on = chosen && serverRows_->rowFor(chosenId) == w;
        box->setSelected(on);
        box->setBorderWidth(on ? kChosenBorder : 0.5);
    }
    const bool anySite = !state_.sites.empty();
    noServerChosen_->setVisible(!anySite && !chosen);
    noSites_->setVisible(!anySite && chosen);
    siteScroll_->setVisible(anySite);
    siteRows_->sync(state_.sites);
    trailingText_->setVisible(!state_.reachedEnd);
    // A short list can leave the trailing row in view without any scrolling, so the end is checked
    // here too.
    endWatch_->check();
}

// The guards keep out a request past the last page, a second one beside a running one, and one
// after the dialog has finished. An empty list is left alone, since choosing or searching is what
// loads page 1.
void ServerSiteImportDialog::loadWhenTrailingRowShows()
{
    if (state_.reachedEnd || state_.busy || state_.sites.empty() || isFinished() || !endWatch_->endInView())
        return;
    launch(loadNextPage());
}

QCoro::Task<> ServerSiteImportDialog::loadNextPage()
{
    // No page is named, so loadServerSitePage() goes on from state_.page.
    const std::optional<int> next;
    co_await loadServerSitePage(next);
}

QCoro::Task<> ServerSiteImportDialog::loadImportServers()
{
    QPointer<ServerSiteImportDialog> self(this);
    showLoadingOverlay();
    Json reply = co_await searchServers();
    // The overlay was opened above and has to be closed even when the dialog is gone.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    if (isOk(reply))
        state_.servers = serverSiteImportObjectsOf(listOf(reply, "host_list"));
    else
        showErrorToast(qtextOf(reply, "msg"));
    render();
    closeLoadingOverlay();
    // The server the dialog was opened for is chosen at once.
    const qint64 wanted = intOf(preselected_, "id");
    // An id of 0 or less means nothing was preselected. A wanted server that is missing from the
    // list leaves the dialog without a choice.
    if (wanted > 0 && isOk(reply))
        for (const Json& s : state_.servers)
            if (intOf(s, "id") == wanted) {
                co_await chooseImportServer(wanted);
                break;
            }
}

QCoro::Task<> ServerSiteImportDialog::chooseImportServer(qint64 id)
{
    Json server;
    for (const Json& s : state_.servers)
        if (intOf(s, "id") == id) {
            server = s;
            break;
        }
    // Still null when no record has this id; the current choice and its sites then stay as they
    // are.
    if (server.is_null())
        co_return;
    // A new server starts without a search: the box is emptied so what shows is what is sent.
    state_.keyword.clear();
    state_.searchedKeyword.clear();
    search_->setText(QString());
    state_.reachedEnd = false;
    state_.chosenServer = server;
    render();
    co_await loadServerSitePage(1);
}

QCoro::Task<> ServerSiteImportDialog::searchSites()
{
    if (state_.chosenServer.empty())
        co_return;
    // Fixes the text for this search and its later pages: after a search for "blog", typing "shop"
    // leaves page 2 asking for "blog" until the next search.
    state_.searchedKeyword = state_.keyword;
    state_.reachedEnd = false;
    co_await loadServerSitePage(1);
}

// Loads one page and adds it to the list. Returns true only when a reply was added. One request
// runs at a time: a second call meanwhile returns false and changes nothing.
QCoro::Task<bool> ServerSiteImportDialog::loadServerSitePage(std::optional<int> page)
{
    QPointer<ServerSiteImportDialog> self(this);
    if (state_.busy)
        co_return false;
    state_.busy = true;
    if (page)
        state_.page = *page;
    // Page 1 starts a new list; the rows on screen stay until the next render().
    if (state_.page == 1)
        state_.sites = Json::array();
    const qint64 hostId = intOf(state_.chosenServer, "id");
    const int asked = state_.page;
    // Later pages keep the keyword their first page was searched with.
    const QString keyword = state_.searchedKeyword;
    QCoro::Task<Json> call = searchPanelSites(hostId, asked, keyword);
    QCoro::Task<std::optional<Json>> loading = requestBehindLoading(this, std::move(call));
    const std::optional<Json> reply = co_await loading;
    if (!self)
        co_return false;
    // Cleared before any render(), because loadWhenTrailingRowShows() refuses to load while busy
    // is set.
    state_.busy = false;
    if (!reply) {
        // After a failed first page sites is empty while the old rows still show, so a render is
        // due. After a later page nothing has changed: the list stays, and the same page number is
        // asked for next time.
        if (asked == 1)
            render();
        co_return false;
    }
    const Json rows = listOf(*reply, "web_list");
    for (const Json& r : rows)
        if (r.is_object())
            state_.sites.push_back(r);
    // Counts the rows as received, before the filter above, since a dropped entry does not make a
    // page the last one. 250 sites come as 100, 100 and 50, and the third page ends the list; 200
    // sites need an empty third page to end it.
    if (int(rows.size()) < kPageSize)
        state_.reachedEnd = true;
    else
        state_.page = asked + 1;
    render();
    co_return true;
}

// site is taken by value: the record lives in this coroutine until the import has finished, while
// importServerSite() only refers to it.
QCoro::Task<> ServerSiteImportDialog::confirmImportSite(Json site)
{
    QPointer<ServerSiteImportDialog> self(this);
    const QString message = QStringLiteral("即将从服务器导入网站：") + qtextOf(site, "name") + QStringLiteral("。");
    const QString title = QStringLiteral("导入网站");
    const bool yes = co_await ask(this, title, message);
    if (!self || !yes)
        co_return;
    co_await importServerSite(site);
}

// Touches no member after the wait and so needs no QPointer. site has to outlive the wait, which
// confirmImportSite() ensures by awaiting this with its own copy.
QCoro::Task<> ServerSiteImportDialog::importServerSite(const Json& site)
{
    const qint64 hostId = intOf(state_.chosenServer, "id");
    QCoro::Task<Json> call = importSite(hostId, site);
    // A failure shows as information; a success replaces the loading form with its own message.
    QCoro::Task<std::optional<Json>> importing =
        requestBehindLoading(this, std::move(call), {.failAsInfo = true, .keepOpen = true});
    const std::optional<Json> reply = co_await importing;
    if (reply)
        showSuccessToast(qtextOf(site, "name") + QStringLiteral("导入成功"));
}

QCoro::Task<> ServerSiteImportDialog::confirmImportAllSites()
{
    QPointer<ServerSiteImportDialog> self(this);
    // The button stays in the title row while no server is chosen, so that case is answered here.
    if (state_.chosenServer.empty()) {
        showInfoToast(QStringLiteral("请先选择左侧的服务器"));
        co_return;
    }
    const QString title = QStringLiteral("导入所有网站");
    const QString message = QStringLiteral("将自动扫描并导入服务器所有可导入的站点。");
    const bool yes = co_await ask(this, title, message);
    if (!self || !yes)
        co_return;
    co_await importAllServerSites();
}

// Walks the pages from 1 by itself and imports one site after the other, without touching the list
// or the page number in state_. A refused import is noted and the run goes on with the next site.
QCoro::Task<> ServerSiteImportDialog::importAllServerSites()
{
    QPointer<ServerSiteImportDialog> self(this);
    if (state_.chosenServer.empty())
        co_return;
    showLoadingOverlay(QStringLiteral("准备导入所有站点"));
    // Server and keyword are read once, before the loop, so the whole run works with the same
    // pair.
    const qint64 hostId = intOf(state_.chosenServer, "id");
    // The keyword of the last search that ran, not what was typed since.
    const QString keyword = state_.searchedKeyword;
    int succeeded = 0;
    QStringList failures;
    for (int p = 1;; ++p) {
        Json reply = co_await searchPanelSites(hostId, p, keyword);
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        if (!isOk(reply)) {
            showErrorToast(qtextOf(reply, "msg"));
            co_return;
        }
        const Json rows = serverSiteImportObjectsOf(listOf(reply, "web_list"));
        for (const Json& site : rows) {
            // The run keeps the window behind the loading form, so nothing else starts meanwhile.
            showLoadingOverlay(QStringLiteral("正在导入 %1（成功 %2 个，失败 %3 个）")
                                   .arg(qtextOf(site, "name"))
                                   .arg(succeeded)
                                   .arg(failures.size()));
            Json done = co_await importSite(hostId, site);
            if (!self) {
                closeLoadingOverlay();
                co_return;
            }
            if (isOk(done))
                ++succeeded;
            else
                failures << failureLine(qtextOf(site, "name"), qtextOf(done, "msg"));
        }
        // The unfiltered size decides, as in loadServerSitePage(); a page of exactly 100 is
        // followed by one more request.
        if (int(listOf(reply, "web_list").size()) < kPageSize)
            break;
    }
    if (failures.isEmpty())
        showSuccessToast(QStringLiteral("已成功导入所有站点"));
    else
        showInfoToast(importSummary(succeeded, failures));
    render();
}

// The result is empty in every case, so it cannot tell the caller whether anything was imported.
QCoro::Task<std::optional<Json>> showServerSiteImportDialog(QWidget* owner, const Json& server)
{
    co_await dialogs::showSheet(new ServerSiteImportDialog(server), owner);
    co_return std::nullopt;
}
