/*
 * Takes one package from its details to created sites. The constructor builds the page and starts
 * loadInstallPage(), which fetches servers, package path and adverts, then restores the remembered
 * ticks and plans. User actions change state_ and call render(), which redraws the tiles from it;
 * ticks and submitted plans are also kept in the preferences under keys made from the install key.
 * installSelectedPackage() checks the ticked servers' plans, then opens the AI build page or
 * confirms and creates the sites. Coroutines test a QPointer after waiting, since the page may be
 * gone by then.
 */
#include "building/InstallPage.h"

#include "building/InstallConfirmDialog.h"
#include "building/PackageRecords.h"
#include "building/PackageTiles.h"
#include "building/PlannedSiteChecks.h"
#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "core/Preferences.h"
#include "core/ServerRpc.h"
#include "core/Session.h"
#include "core/SiteRpc.h"
#include "servers/CloudflareAccountChooser.h"
#include "servers/ServerEditDialog.h"
#include "shell/Navigator.h"
#include "sites/HostSitePlanDialog.h"
#include "ui/PageBottomBar.h"
#include "ui/BrowserLinks.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

constexpr int kCoverW = 200;
constexpr double kCoverRatio = 1.33;
constexpr int kServerTileMax = 370;
constexpr double kServerTileRatio = 2.4;
constexpr int kBannerTileMax = 345;
constexpr double kBannerTileRatio = 1.75;
constexpr QMargins kServerTileInsets{12, 10, 12, 10};
constexpr int kServerLineGap = 4;
constexpr QMargins kPackageCardInsets{12, 12, 12, 12};
constexpr int kPackageInfoGap = 8; // the name over its details
constexpr int kPackageMetaGap = 16;
const char* const kInstallHintKey = "toast_install_web_button";

// A base that is not listed, such as "Rand", gives an empty string, and openCmsSite() then opens
// nothing.
QString cmsSite(const QString& base)
{
    if (base == QLatin1String("WordPress"))
        return QStringLiteral("https://wordpress.org/");
    if (base == QLatin1String("ZBlog"))
        return QStringLiteral("https://www.zblogcn.com/");
    if (base == QLatin1String("EYouCms"))
        return QStringLiteral("https://www.eyoucms.com/");
    return {};
}

QCoro::Task<Json> sendHostSearch()
{
    Json args = Json::object();
    args["keyword"] = "";
    return rpcHostSearch(std::move(args));
}

QCoro::Task<Json> sendPathGet(const std::string& md5, bool isAgent)
{
    Json args = Json::object();
    args["md5"] = md5;
    args["is_basic"] = false;
    args["is_agent"] = isAgent;
    return rpcAppPackPathGet(std::move(args));
}

// path is passed apart from pack, because a site with its own package has its path looked up just
// before sending, while the page's package has it in the record.
Json webAddArgs(const Json& site, const Json& pack, const std::string& path, const Json& settings)
{
    Json a = Json::object();
    a["gid"] = intOf(site, "gid");
    a["host_id"] = intOf(site, "host_id");
    a["domain"] = textOf(site, "domain");
    a["app_base"] = textOf(pack, "base");
    a["app_pack"] = path;
    a["title"] = textOf(site, "title");
    a["image"] = textOf(pack, "image");
    a["a_user"] = textOf(settings, "a_user");
    a["a_pwd"] = textOf(settings, "a_pwd");
    a["a_email"] = textOf(settings, "a_email");
    a["ssl_auto"] = intOf(settings, "ssl_auto");
    return a;
}

// A plain function, not a coroutine: the references are read into the argument map before the task
// is returned, so they need not outlive the wait.
QCoro::Task<Json> sendWebAdd(const Json& site, const Json& pack, const std::string& path, const Json& settings)
{
    return rpcWebAdd(webAddArgs(site, pack, path, settings));
}

// Leaves only maps for the code that reads servers, adverts and planned sites. Anything that is no
// list becomes an empty one, and a list of one map, a null and a number keeps just the map.
Json objectsOf(const Json& list)
{
    Json out = Json::array();
    if (list.is_array())
        for (const Json& v : list)
            if (v.is_object())
                out.push_back(v);
    return out;
}

} // namespace

void openSiteListOnTaskTab()
{
    AppGlobals::selectedMenuIndex = 1;
    AppGlobals::selectedSubMenuIndex = 0;
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/site/web"),
                          Json{{"title", "全部网站"}, {"hide_back_button", true}, {"tap", "task"}});
}

// Ticks and plans are stored under two keys per package: an install key "k1" gives
// "k1_select_host" here and "k1_web_list" below.
QString selectHostKey(const QString& installKey)
{
    return installKey + QStringLiteral("_select_host");
}

QString webListKey(const QString& installKey)
{
    return installKey + QStringLiteral("_web_list");
}

// The members have the same names as the real dialogs, so the leading :: is needed to reach the
// global functions.
InstallPage::Dialogs::Dialogs()
    : showHostSitePlanDialog(::showHostSitePlanDialog)
    , showServerEditDialog(::showServerEditDialog)
    , chooseCloudflareAccountForInstall(::chooseCloudflareAccountForInstall)
{
}

InstallPage::InstallPage(Json args, QWidget* parent)
    : Page(parent)
    , args_(std::move(args))
{
    QPointer<InstallPage> self(this);
    // Anything but a map becomes an empty record. Such a page shows neither card, servers nor
    // install bar, sends no request and counts as loaded at once.
    state_.packageRecord = args_.is_object() ? args_ : Json::object();
    // Worked out once, before checkPackagePath() adds "path" to the record, so both storage keys
    // stay the same while the page lives.
    state_.installKey = installKey(state_.packageRecord);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("installScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget;
    QVBoxLayout* col = lay::column(body_);
    const bool empty = state_.packageRecord.empty();
    col->setContentsMargins(st::pageSideInset, backButtonClearance, st::pageSideInset, st::pageSideInset);
    if (!empty) {
        col->addWidget(buildSectionHeading(isAiEntry() ? QStringLiteral("开始建站") : QStringLiteral("开始安装")));
        col->addWidget(buildPackageCard());
        col->addWidget(buildSectionHeading(QStringLiteral("选择服务器")));
    }
    // One builder serves both kinds of cell that render() makes: the add tile, marked by its key,
    // and a server tile. The callbacks keep the server's id, not its position, because a new
    // server is put at the front of the list and moves the others.
    servers_ = new PackageTileGrid(kServerTileMax, kServerTileRatio, [self](const Json& cell) -> QWidget* {
        if (textOf(cell, "_key") == "add") {
            auto* card = new TapBox(buildAddTileContent(QStringLiteral("添加服务器"), 22), [self] {
                if (self)
                    launch(self->addServerFromInstall());
            });
            card->setObjectName(QStringLiteral("addServerTile"));
            return card;
        }
        const Json server = mapOf(cell, "server");
        auto* holder = new QWidget;
        QVBoxLayout* lines = lay::column(holder, kServerLineGap);
        lines->setContentsMargins(kServerTileInsets);
        QString alias = qtextOf(server, "alias");
        if (alias.isEmpty())
            alias = qtextOf(server, "name");
        FormCheckboxOptions o;
        o.label = buildBoldText(alias, {.maxLines = 1});
        const std::int64_t id = intOf(server, "id");
        o.onChange = [self, id](bool v) {
            if (!self)
                return;
            for (const Json& s : self->state_.servers)
                if (intOf(s, "id") == id) {
                    launch(self->toggleServerSelection(s, v));
                    return;
                }
        };
        auto* check = new FormCheckbox(o);
        check->setProperty("role", QStringLiteral("serverCheck"));
        lines->addWidget(check);
        auto line = [](const QString& t) {
            TextView* v = buildPlainText(t, {.maxLines = 1});
            // Lets clicks on the text pass through, so that they reach the tile and open the
            // planning dialog.
            v->setAttribute(Qt::WA_TransparentForMouseEvents);
            return v;
        };
        lines->addWidget(line(QStringLiteral("主机：") + qtextOf(server, "name") + u':' + qtextOf(server, "port")));
        lines->addWidget(line(QStringLiteral("CPU：") + qtextOf(server, "cpu") + QStringLiteral("核    内存：")
                              + qtextOf(server, "mem") + u'G'));
        lines->addStretch(1);
        auto* card = new TapBox(holder, [self, id] {
            if (!self)
                return;
            for (const Json& s : self->state_.servers)
                if (intOf(s, "id") == id) {
                    // Clicking the tile, unlike the check box, does not untick the server when the
                    // dialog is closed. The wrapper drops the bool that planServerSites() returns,
                    // and s is captured by value since the list may change.
                    launch([self, s]() -> QCoro::Task<> {
                        if (self)
                            co_await self->planServerSites(s);
                    });
                    return;
                }
        });
        card->setObjectName(QStringLiteral("serverTile"));
        return card;
    });
    servers_->setKey("_key");
    servers_->setObjectName(QStringLiteral("serverGrid"));
    col->addWidget(servers_);

    bannerSection_ = new QWidget;
    auto* bl = new QVBoxLayout(bannerSection_);
    lay::flush(bl);
    bl->addWidget(buildSectionHeading(QStringLiteral("服务器推荐")));
    banners_ = new PackageTileGrid(kBannerTileMax, kBannerTileRatio, [](const Json& ad) -> QWidget* {
        auto* pic = new NetworkPicture(qtextOf(ad, "img_url"));
        const QString url = qtextOf(ad, "click_url");
        auto* card = new TapBox(pic, [url] { openWebLink(url); });
        card->setObjectName(QStringLiteral("bannerTile"));
        return card;
    });
    banners_->setKey("_i");
    banners_->setObjectName(QStringLiteral("bannerGrid"));
    bl->addWidget(banners_);
    col->addWidget(bannerSection_);
    col->addStretch(1);
    scroll->setWidget(body_);
    if (empty) {
        servers_->hide();
        bannerSection_->hide();
    }

    auto* bar = new PageBottomBar;
    bar->setObjectName(QStringLiteral("installBar"));
    bar->setFixedHeight(st::bottomBarHeight);
    auto* barLay = new QHBoxLayout(bar);
    barLay->setContentsMargins(st::pageSideInset, 0, st::pageSideInset, 0);
    install_ = buildPrimaryButton(isAiEntry() ? QStringLiteral("生成网站") : QStringLiteral("安装网站"), [self] {
        if (self)
            launch(self->installSelectedPackage());
    });
    install_->setObjectName(QStringLiteral("installButton"));
    barLay->addWidget(install_);
    barLay->addStretch(1);

    PageScaffoldOptions o;
    o.bottomBar = empty ? nullptr : bar;
    // Without a record the bar is not handed to the frame, so it has to be deleted here. The
    // button goes with it, which is why install_ is cleared below.
    if (empty)
        bar->deleteLater();
    frame(scroll, o);
    if (empty) {
        install_ = nullptr;
        loaded_ = true;
        return;
    }
    render();
    launch(loadInstallPage());
}

QString InstallPage::title() const
{
    return QStringLiteral("安装网站");
}

// The name alone marks the AI entry. It changes the page's texts and sends
// installSelectedPackage() to the build page instead of the confirmation.
bool InstallPage::isAiEntry() const
{
    return textOf(state_.packageRecord, "name") == "AI智能建站";
}

QWidget* InstallPage::buildPackageCard()
{
    const Json& rec = state_.packageRecord;
    auto* holder = new QWidget;
    QHBoxLayout* row = lay::row(holder, st::gapWide);
    row->setContentsMargins(kPackageCardInsets);
    auto* cover = new NetworkPicture(qtextOf(rec, "image"));
    cover->setObjectName(QStringLiteral("packageCover"));
    cover->setFixedSize(kCoverW, int(kCoverW / kCoverRatio));
    const QString preview = qtextOf(rec, "preview");
    if (!preview.isEmpty()) {
        // This box has no layout, so that the button can lie over the picture; it therefore needs
        // its size set by hand.
        auto* coverBox = new QWidget;
        coverBox->setFixedSize(cover->size());
        cover->setParent(coverBox);
        QPushButton* pv = buildSmallTextButton(QStringLiteral("预览"), [preview] { openWebLink(preview); });
        pv->setParent(coverBox);
        pv->setObjectName(QStringLiteral("previewButton"));
        pv->move(4, 4);
        row->addWidget(coverBox, 0, Qt::AlignTop);
    } else {
        row->addWidget(cover, 0, Qt::AlignTop);
    }
    QVBoxLayout* info = lay::column(nullptr, kPackageInfoGap);
    TextView* name = buildBoldText(qtextOf(rec, "name"));
    name->setPixelSize(st::textTitle);
    name->setObjectName(QStringLiteral("packageTitle"));
    info->addWidget(name);
    QHBoxLayout* meta = lay::row(nullptr, kPackageMetaGap);
    const QString version = qtextOf(rec, "version");
    if (!version.isEmpty())
        meta->addWidget(buildPlainText(QStringLiteral("版本：v") + version, {.maxLines = 1}));
    const QString depName = qtextOf(rec, "dep_name");
    if (!depName.isEmpty()) {
        meta->addWidget(buildPlainText(QStringLiteral("技术支持："), {.maxLines = 1}));
        const QString depSite = qtextOf(rec, "dep_site");
        QWidget* link = buildIconTextLink(0, depName, [depSite] { openWebLink(depSite); });
        link->setProperty("role", QStringLiteral("depLink"));
        meta->addWidget(link);
    }
    if (json::has(rec, "base")) {
        meta->addWidget(buildPlainText(QStringLiteral("建站系统："), {.maxLines = 1}));
        QPointer<InstallPage> self(this);
        QWidget* link = buildIconTextLink(0, qtextOf(rec, "base"), [self] {
            if (self)
                self->openCmsSite();
        });
        link->setProperty("role", QStringLiteral("cmsLink"));
        meta->addWidget(link);
    }
    meta->addStretch(1);
    info->addLayout(meta);
    const QString desc = qtextOf(rec, "desc");
    if (!desc.isEmpty()) {
        TextView* d = buildPlainText(QStringLiteral("简介：") + desc, {.maxLines = 4});
        d->setObjectName(QStringLiteral("packageDesc"));
        info->addWidget(d);
    }
    info->addStretch(1);
    row->addLayout(info, 1);
    auto* card = new FramedBox(holder);
    card->setObjectName(QStringLiteral("packageCard"));
    return card;
}

void InstallPage::openCmsSite()
{
    const QString site = cmsSite(qtextOf(state_.packageRecord, "base"));
    if (!site.isEmpty())
        openInBrowser(site);
}

// The three requests run side by side: a QCoro task starts when it is created, so all are under
// way before the first co_await. Each is awaited even if another failed, and what did load is
// still shown.
QCoro::Task<> InstallPage::loadInstallPage()
{
    QPointer<InstallPage> self(this);
    showLoadingOverlay();
    QCoro::Task<bool> serversTask = loadServers();
    QCoro::Task<bool> pathTask = checkPackagePath();
    QCoro::Task<bool> bannersTask = loadBanners();
    const bool serversOk = co_await serversTask;
    const bool pathOk = co_await pathTask;
    const bool bannersOk = co_await bannersTask;
    if (!self) {
        // The overlay was opened by this run and is not part of the page, so it is closed even
        // when the page is gone.
        closeLoadingOverlay();
        co_return;
    }
    // Needs the loaded servers, because ids that are not among them are dropped. After a failed
    // load nothing is restored, but the stored values remain, as restorePlan() only reads them.
    restorePlan();
    render();
    loaded_ = true;
    // After a failure its message takes the loading form's place and stays.
    if (serversOk && pathOk && bannersOk)
        closeLoadingOverlay();
}

QCoro::Task<bool> InstallPage::loadServers()
{
    QPointer<InstallPage> self(this);
    const Json reply = co_await sendHostSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    state_.servers = objectsOf(listOf(reply, "host_list"));
    co_return true;
}

// The random package and records with "is_basic" pass without a request. For the rest the path is
// written into the record, where installSelectedPackage() reads it.
QCoro::Task<bool> InstallPage::checkPackagePath()
{
    QPointer<InstallPage> self(this);
    Json& rec = state_.packageRecord;
    if (textOf(rec, "base") == "Rand" || json::has(rec, "is_basic"))
        co_return true;
    const Json reply = co_await sendPathGet(textOf(rec, "md5"), boolOf(rec, "is_agent"));
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        // The empty path is what later stops an installation; a record without the field is let
        // through.
        state_.packageRecord["path"] = "";
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    state_.packageRecord["path"] = textOf(reply, "pack_path");
    co_return true;
}

QCoro::Task<bool> InstallPage::loadBanners()
{
    QPointer<InstallPage> self(this);
    const Json reply = co_await rpcAdSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    state_.banners = objectsOf(listOf(reply, "ad_list"));
    co_return true;
}

// Keeps the stored ticks only for servers that are in the loaded list, and in that list's order.
// With [3, 7] stored and servers 7 and 9 loaded, the selection becomes [7] and only the plan under
// "7" is taken over. The stored plan of an unticked server is not brought back.
void InstallPage::restorePlan()
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs)
        return;
    const Json storedSel = prefs->getJson(selectHostKey(state_.installKey), Json::array());
    const Json storedPlan = prefs->getJson(webListKey(state_.installKey), Json::object());
    QSet<std::int64_t> wanted;
    if (storedSel.is_array())
        for (const Json& v : storedSel)
            if (auto id = json::toInt(v))
                wanted.insert(*id);
    Json sel = Json::array();
    Json plan = Json::object();
    for (const Json& s : state_.servers) {
        const std::int64_t id = intOf(s, "id");
        if (!wanted.contains(id))
            continue;
        sel.push_back(id);
        const std::string key = std::to_string(id);
        if (const Json* entry = json::find(storedPlan, key))
            plan[key] = objectsOf(*entry);
    }
    state_.selectedServerIds = sel;
    state_.sitePlan = plan;
}

void InstallPage::storeSelection()
{
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setJson(selectHostKey(state_.installKey), state_.selectedServerIds);
}

void InstallPage::storePlan()
{
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setJson(webListKey(state_.installKey), state_.sitePlan);
}

bool InstallPage::isSelected(std::int64_t id) const
{
    for (const Json& v : state_.selectedServerIds)
        if (json::toInt(v).value_or(-1) == id)
            return true;
    return false;
}

// Opens the planning dialog for one server on a copy of its plan. True means that a list was
// submitted and the caller has nothing left to update; false means that the dialog was closed or
// the page is gone.
QCoro::Task<bool> InstallPage::planServerSites(Json server)
{
    QPointer<InstallPage> self(this);
    const std::string key = std::to_string(intOf(server, "id"));
    // Kept in this frame, which outlives the dialog that edits it in place.
    Json plan = objectsOf(state_.sitePlan.value(key, Json::array()));
    // The random package's group ids; other packages have none.
    std::optional<Json> packageGroups;
    if (const Json gids = state_.packageRecord.value("gids", Json()); !gids.is_null())
        packageGroups = gids;
    QCoro::Task<std::optional<Json>> planning = dialogs.showHostSitePlanDialog(this, server, &plan, packageGroups);
    const std::optional<Json> result = co_await planning;
    if (!self)
        co_return false;
    // The dialog edits the list itself: what was typed stays in memory (it is checked again before sending).
    state_.sitePlan[key] = plan;
    // A closed dialog leaves its edits in memory only; neither the ticks nor the preferences
    // change.
    if (!result || !result->is_array()) {
        render();
        co_return false;
    }
    Preferences* prefs = AppGlobals::appPreferences;
    // The hint about the install button is shown until an installation has once got as far as the
    // confirmation, which sets this flag.
    if (prefs && !prefs->getBool(QString::fromLatin1(kInstallHintKey)))
        showInfoToast(isAiEntry() ? QStringLiteral("操作成功，点击左下角AI生成按钮！")
                                  : QStringLiteral("操作成功，点击左下角安装按钮！"));
    state_.sitePlan[key] = objectsOf(*result);
    // Only a list with at least one site ticks the server and is stored. The id is added just
    // once, so planning a ticked server again leaves the selection as it is.
    if (!result->empty()) {
        if (!isSelected(intOf(server, "id")))
            state_.selectedServerIds.push_back(intOf(server, "id"));
        storeSelection();
        storePlan();
    }
    render();
    co_return true;
}

// Ticking means planning: planServerSites() selects the server once a list is submitted. If the
// dialog is closed, the code falls through to the unticking below, so the server ends up
// unselected and render() clears the box. Unticking keeps the plan in memory, and a later tick
// starts from it.
QCoro::Task<> InstallPage::toggleServerSelection(Json server, bool ticked)
{
    QPointer<InstallPage> self(this);
    if (ticked) {
        const bool planned = co_await planServerSites(server);
        if (!self || planned)
            co_return;
    }
    const std::int64_t id = intOf(server, "id");
    Json next = Json::array();
    for (const Json& v : state_.selectedServerIds)
        if (json::toInt(v).value_or(-1) != id)
            next.push_back(v);
    state_.selectedServerIds = next;
    render();
    storeSelection();
}

QCoro::Task<> InstallPage::addServerFromInstall()
{
    QPointer<InstallPage> self(this);
    // The same limit that hides the add tile in render(): ids 0 and 1 may add servers, 2 and above
    // may not.
    if (Session::administratorId() > 1)
        co_return;
    QCoro::Task<std::optional<Json>> adding = dialogs.showServerEditDialog(this, Json());
    const std::optional<Json> server = co_await adding;
    if (!self || !server || !server->is_object() || intOf(*server, "id") <= 0)
        co_return;
    // Put at the front, so the new server is the first tile; it starts unticked and still has to
    // be planned.
    state_.servers.insert(state_.servers.begin(), *server);
    render();
}

// The plan can hold servers that are not ticked, since unticking does not remove their rows. With
// plans under "3" and "7" and only 7 ticked, the result holds just "7".
Json InstallPage::selectedPlan() const
{
    Json out = Json::object();
    for (auto it = state_.sitePlan.begin(); it != state_.sitePlan.end(); ++it)
        if (isSelected(json::toInt(Json(it.key())).value_or(-1)))
            out[it.key()] = it.value();
    return out;
}

// Goes through the refusals that need no request first, then the AI branch or the confirmation,
// and last the sending. A failure of one site does not stop the others: it is collected, and the
// plan is cut down to what is still to be made.
QCoro::Task<> InstallPage::installSelectedPackage()
{
    QPointer<InstallPage> self(this);
    if (running_)
        co_return;
    if (state_.selectedServerIds.empty()) {
        showInfoToast(QStringLiteral("请选择服务器"));
        co_return;
    }
    // Rows typed into a planning dialog that was then closed are in the plan unchecked: check every one again.
    std::size_t planned = 0;
    for (auto it = state_.sitePlan.begin(); it != state_.sitePlan.end(); ++it) {
        if (!isSelected(json::toInt(Json(it.key())).value_or(-1)))
            continue;
        if (std::optional<QString> refusal = checkPlannedSites(it.value())) {
            showInfoToast(*refusal);
            co_return;
        }
        planned += it.value().is_array() ? it.value().size() : 0;
    }
    // Counts sites, not servers: a ticked server whose list is empty is not enough.
    if (planned == 0) {
        showInfoToast(QStringLiteral("请先绑定域名"));
        co_return;
    }
    if (isAiEntry()) {
        Json args = Json::object();
        args["cache_key"] = state_.installKey.toStdString();
        args["web_map"] = selectedPlan();
        Navigator* nav = Navigator::current();
        if (!nav)
            co_return;
        // The titles made there are this page's too when the user comes back.
        auto building = nav->push(QStringLiteral("/ai_build"), args);
        const Json result = co_await building;
        if (!self)
            co_return;
        // Titles come back keyed by domain: {"a.com": "Shop"} renames every planned site with that
        // domain, on unticked servers too. A site without a text entry keeps its title.
        const Json titles = mapOf(result, "titles");
        for (auto it = state_.sitePlan.begin(); it != state_.sitePlan.end(); ++it)
            if (it.value().is_array())
                for (Json& site : it.value())
                    if (const Json* t = json::find(titles, textOf(site, "domain")); t && t->is_string())
                        site["title"] = *t;
        render();
        co_return;
    }
    // The field must be present and empty to stop here; records that checkPackagePath() passed
    // without a request may lack it.
    if (const Json* path = json::find(state_.packageRecord, "path"); path && json::toText(*path).value_or("").empty()) {
        showErrorToast(QStringLiteral("站包文件不存在，请重新上传。"));
        co_return;
    }
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setBool(QString::fromLatin1(kInstallHintKey), true);

    // Set before the dialog opens and cleared on each way out while the page lives, so a second
    // press starts no second installation.
    running_ = true;
    // Working on copies means that what was confirmed is what gets sent, even if state_ changes
    // during the waits.
    const Json plan = selectedPlan();
    const Json selected = state_.selectedServerIds;
    QCoro::Task<Json> confirming = confirmInstallation(this, plan, selected, dialogs.chooseCloudflareAccountForInstall);
    const Json settings = co_await confirming;
    if (!self)
        co_return;
    if (settings.empty()) {
        running_ = false;
        co_return;
    }
    showLoadingOverlay();
    QString errors;
    const Json pack = state_.packageRecord;
    // Holds per server the sites that were not created. A server whose sites all went through
    // still gets an entry, an empty list, which is how the code below knows that it is done.
    Json remaining = Json::object();
    for (auto it = plan.begin(); it != plan.end(); ++it) {
        Json left = Json::array();
        for (const Json& site : it.value()) {
            Json sitePack = pack;
            std::string path = textOf(pack, "path");
            // A planned site can carry its own package in "app_pack". Its path is fetched here and
            // used with that package's base and image for this site alone.
            if (const Json* own = json::find(site, "app_pack"); own && own->is_object()) {
                sitePack = *own;
                const Json reply = co_await sendPathGet(textOf(sitePack, "md5"), false);
                if (!self)
                    co_return;
                if (!isOk(reply)) {
                    // A failed lookup counts like a failed creation: the site is kept for the
                    // retry and its message joins the others, split by carriage returns.
                    errors += qtextOf(reply, "msg") + u'\r';
                    left.push_back(site);
                    continue;
                }
                path = textOf(reply, "pack_path");
            }
            const Json reply = co_await sendWebAdd(site, sitePack, path, settings);
            if (!self)
                co_return;
            if (!isOk(reply)) {
                errors += qtextOf(reply, "msg") + u'\r';
                left.push_back(site);
            }
        }
        remaining[it.key()] = left;
    }
    running_ = false;
    if (!errors.isEmpty()) {
        // Sites that were created leave the plan, so a retry sends only the failures.
        Json keptSel = Json::array();
        // Say servers 3 and 7 were sent, 3 went through and one site of 7 failed: remaining is
        // {"3": [], "7": [that site]}, and the selection shrinks from [3, 7] to [7]. An id without
        // an entry was not part of this run and stays.
        for (const Json& v : state_.selectedServerIds) {
            const std::string key = std::to_string(json::toInt(v).value_or(-1));
            if (const Json* left = json::find(remaining, key); left && left->empty())
                continue;
            keptSel.push_back(v);
        }
        for (auto it = remaining.begin(); it != remaining.end(); ++it)
            state_.sitePlan[it.key()] = it.value();
        state_.selectedServerIds = keptSel;
        storePlan();
        storeSelection();
        render();
        showErrorToast(errors);
        co_return;
    }
    closeLoadingOverlay();
    if (AppGlobals::appPreferences) {
        // Every site was created, so the remembered ticks and plan go; otherwise the next visit
        // would offer the same sites again.
        AppGlobals::appPreferences->remove(selectHostKey(state_.installKey));
        AppGlobals::appPreferences->remove(webListKey(state_.installKey));
    }
    // If the user has moved to another page meanwhile, that page is left alone.
    if (isVisible())
        openSiteListOnTaskTab();
}

// Redraws the tiles from state_ alone, so a change to the servers, the ticks or the adverts shows
// only after a call.
void InstallPage::render()
{
    Json cells = Json::array();
    for (const Json& s : state_.servers) {
        Json c = Json::object();
        // The prefix keeps server keys apart from the add cell: server 12 becomes "s:12".
        c["_key"] = "s:" + std::to_string(intOf(s, "id"));
        c["server"] = s;
        cells.push_back(c);
    }
    // Adding servers is the main administrator's right, and a first start's (nobody signed in yet, id 0), as
    // importing packages is on the home page.
    if (Session::administratorId() <= 1)
        cells.push_back(Json{{"_key", "add"}});
    servers_->sync(cells);
    for (QWidget* w : servers_->rows()) {
        auto* card = qobject_cast<FramedBox*>(w);
        auto* check = w->findChild<FormCheckbox*>();
        if (!card || !check)
            continue;
        const int i = servers_->rows().indexOf(w);
        // Tiles stand in the order of the cells, so tile i belongs to server i. The add cell comes
        // last and shifts nothing; having no check box, its tile was skipped above.
        const bool on = i < int(state_.servers.size()) && isSelected(intOf(state_.servers[size_t(i)], "id"));
        card->setSelected(on);
        card->setBorderWidth(on ? 1.8 : 0.5);
        // The box flips its own tick on a tap; a redraw must put the page's state back even when it is unchanged.
        check->setValue(!on);
        check->setValue(on);
    }
    Json ads = Json::array();
    int i = 0;
    for (const Json& b : state_.banners) {
        Json a = b;
        // The position serves as the key, so two adverts with the same content still have
        // different ones.
        a["_i"] = i++;
        ads.push_back(a);
    }
    banners_->sync(ads);
    // Without adverts the heading would stand alone, so the whole section is hidden.
    bannerSection_->setVisible(!ads.empty() && !state_.packageRecord.empty());
}
