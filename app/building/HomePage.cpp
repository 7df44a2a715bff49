/*
 * Shows the start page as three grids of tiles: ways to start a site, online packages and local
 * packages. render() turns the lists in state_ into keyed cells, and the grids create or update
 * their widgets from them. After construction start() runs the session check, loads the three
 * lists, and then handles the update offer and the agreement one after the other. Importing and
 * deleting local packages both pass through changeLocalPackages(), which sends the request, reads
 * the local list again and renders it. The page can be destroyed during any wait, so callbacks and
 * coroutines hold it through a QPointer.
 */
#include "building/HomePage.h"

#include "account/SessionCheck.h"
#include "building/PackageRecords.h"
#include "building/PackageTiles.h"
#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "shell/Navigator.h"
#include "shell/PageScaffold.h"
#include "shell/WindowTitleBar.h"
#include "ui/BrowserLinks.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogLayer.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

constexpr int kTopGap = 35;
constexpr int kStartTileMax = 170;
constexpr double kStartTileRatio = 0.8;
constexpr int kStartBoxW = 180;
constexpr int kStartBoxH = 150;
constexpr int kStartPictureW = 120;
constexpr int kStartPictureH = 90;
constexpr int kPackageTileMax = 260;
constexpr int kMoreLinkGap = 20;
constexpr QMargins kStartTileInsets{0, 10, 0, 10};
constexpr int kStartTileGap = 8; // the picture over its label
constexpr QSize kAgreementSize{600, 400};
constexpr int kHowToButton = 20;
constexpr int kHowToIcon = 14; // the info glyph inside it
constexpr int kHowToInset = 5;
constexpr int kScrollMs = 1000;
const char* const kHowToPath = "/%e5%b0%86%e7%bd%91%e7%ab%99%e5%af%bc%e5%87%ba%e5%88%b6%e4%bd%9c%e6%88%90%e7%ab%99%e5%8c%85/";

// One start tile: a box with the picture above the label; a tap anywhere on the cell runs the action.
class StartTile : public TapArea {
public:
    StartTile(const QString& image, const QString& label, std::function<void()> onTap)
        : TapArea(std::move(onTap))
    {
        setObjectName(QStringLiteral("startTile"));
        QVBoxLayout* outer = lay::column(this);
        auto* inner = new QWidget;
        // Mouse events pass through the contents and the box to the tile itself, which makes the
        // whole cell one tap target.
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        QVBoxLayout* column = lay::column(inner, kStartTileGap);
        column->setContentsMargins(kStartTileInsets);
        picture_ = new NetworkPicture(image);
        picture_->setObjectName(QStringLiteral("startPicture"));
        // A fixed size keeps the label in place whatever the dimensions of the picture.
        picture_->setFixedSize(kStartPictureW, kStartPictureH);
        column->addWidget(picture_, 0, Qt::AlignHCenter);
        label_ = buildBoldText(label, {.maxLines = 1});
        label_->setObjectName(QStringLiteral("startLabel"));
        column->addWidget(label_, 0, Qt::AlignHCenter);
        box_ = new FramedBox(inner);
        box_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Minimum and maximum height are both 150, which fixes the height; the width may still
        // shrink below 180 in a narrow cell.
        box_->setMaximumSize(kStartBoxW, kStartBoxH);
        box_->setMinimumHeight(kStartBoxH);
        // Only the height is centred: the box takes the cell's width (up to its own), not the picture's.
        box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        outer->addWidget(box_, 0, Qt::AlignVCenter);
    }
    QString label() const { return label_->text(); }
    void setContent(const QString& image, const QString& label)
    {
        picture_->setImage(image);
        label_->setText(label);
    }

private:
    FramedBox* box_ = nullptr;
    NetworkPicture* picture_ = nullptr;
    TextView* label_ = nullptr;
};

// A grid entry: the key the grid keeps it by, the kind of cell and the package entry it shows.
Json cellOf(const std::string& key, const char* kind, const Json& entry = Json::object())
{
    Json c = Json::object();
    c["_key"] = key;
    c["kind"] = kind;
    // Present in each cell: "more" and "drop" cells carry the empty default object, so the
    // builders can read "entry" without a special case.
    c["entry"] = entry;
    return c;
}

// Prefers "md5", then "id", and falls back to the position. With the prefix "pack:" an entry whose
// md5 is "ab12" becomes "pack:ab12", and one with neither field at index 2 becomes "pack:#2". A
// fallback key belongs to the position, not to the package.
std::string packageKey(const Json& entry, const char* prefix, size_t index)
{
    std::string id = textOf(entry, "md5");
    if (id.empty())
        id = textOf(entry, "id");
    return std::string(prefix) + (id.empty() ? "#" + std::to_string(index) : id);
}

PackageTileGrid* makeGrid(int maxExtent, double ratio, KeyedRows::Make make, KeyedRows::Update update)
{
    auto* grid = new PackageTileGrid(maxExtent, ratio, std::move(make), std::move(update));
    // Must be the same name that cellOf() writes, since the grid tells its cells apart by this
    // field.
    grid->setKey("_key");
    return grid;
}

// Like the two helpers below, this is an ordinary function and not a coroutine: it fills in the
// arguments and hands the call's task to the caller, who awaits it.
QCoro::Task<Json> loadAgentApps()
{
    Json args = Json::object();
    args["re_index"] = true;
    return rpcAppAgentSearch(std::move(args));
}

QCoro::Task<Json> sendPackAdd(const QString& path)
{
    Json args = Json::object();
    args["pack_path"] = path.toStdString();
    return rpcAppPackAdd(std::move(args));
}

QCoro::Task<Json> sendPackDelete(const Json& entry)
{
    Json args = Json::object();
    args["md5"] = textOf(entry, "md5");
    return rpcAppPackDelete(std::move(args));
}

} // namespace

HomePage::HomePage(std::optional<Json> args, QWidget* parent)
    : Page(parent)
    , args_(std::move(args))
    , check_(std::make_shared<SessionCheckState>())
{
    PageScaffoldOptions o;
    o.hideBackButton = true;
    QWidget* content = nullptr;
    frame(buildBody(content), o);
    // In its scroll area once the frame is around it: set before, the area's size hint polished it apart, and
    // the frame's move polished it again under the style sheet.
    scroll_->setWidget(content);
    // The lists are still empty here, so this first pass hides the start and online sections and
    // leaves the local one, with its drop cell if the administrator may import.
    render();

    // The check's state is shared, so that start() can hold on to it even if the page goes away in
    // the middle of the check.
    check_->page = this;
    check_->started = boolOf(AppGlobals::startStatus, "status");
    // The check writes the access token into the preferences store; before start-up has opened it (and in tests
    // that build pages without a backend) there is nothing to check against.
    if (AppGlobals::appPreferences)
        launch(start());
}

QString HomePage::title() const
{
    return QStringLiteral("开始");
}

// Builds the scroll area and returns it, but hands the content back separately through the
// reference, because the constructor may attach it only after the frame is in place.
QWidget* HomePage::buildBody(QWidget*& content)
{
    // The grids keep the callbacks below and run them later, so these hold a guarded pointer and
    // test it before each use.
    QPointer<HomePage> self(this);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("homeScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content = new QWidget;
    QVBoxLayout* col = lay::column(content);
    col->setContentsMargins(st::pageSideInset, kTopGap, st::pageSideInset, st::pageSideInset);

    // 开始建站
    startSection_ = new QWidget;
    startSection_->setObjectName(QStringLiteral("startSection"));
    auto* startLay = new QVBoxLayout(startSection_);
    lay::flush(startLay);
    startLay->addWidget(buildSectionHeading(QStringLiteral("开始建站")));
    startGrid_ = makeGrid(
        kStartTileMax, kStartTileRatio,
        [self](const Json& cell) -> QWidget* {
            // A copy, because the tap runs long after the cell passed in here may be gone.
            const Json entry = mapOf(cell, "entry");
            const std::string kind = textOf(cell, "kind");
            QString label = QStringLiteral("安装") + qtextOf(entry, "name");
            std::function<void()> tap = [self, entry] {
                if (self)
                    self->openInstall(entry);
            };
            // An "ai" tile changes only the label and still opens the install page with its entry;
            // a "random" tile replaces the label and the action. Anything else is a "basic" tile
            // and keeps both defaults.
            if (kind == "ai") {
                label = QStringLiteral("AI智能建站");
            } else if (kind == "random") {
                label = QStringLiteral("安装随机站包");
                tap = [] {
                    if (Navigator* nav = Navigator::current())
                        nav->push(QStringLiteral("/app_group"));
                };
            }
            auto* tile = new StartTile(qtextOf(entry, "image"), label, std::move(tap));
            tile->setProperty("role", QString::fromStdString(kind));
            return tile;
        },
        [](QWidget* w, const Json& cell) {
            // Only "basic" tiles take their label from the entry. The other two have fixed labels,
            // which this update would overwrite with the install prefix and a name.
            if (textOf(cell, "kind") == "basic") {
                const Json entry = mapOf(cell, "entry");
                // The cast needs no check, as this grid's builder returns nothing but StartTile.
                static_cast<StartTile*>(w)->setContent(qtextOf(entry, "image"),
                                                       QStringLiteral("安装") + qtextOf(entry, "name"));
            }
        });
    startGrid_->setObjectName(QStringLiteral("startGrid"));
    startLay->addWidget(startGrid_);
    col->addWidget(startSection_);

    // 在线站包
    onlineSection_ = new QWidget;
    onlineSection_->setObjectName(QStringLiteral("onlineSection"));
    auto* onlineLay = new QVBoxLayout(onlineSection_);
    lay::flush(onlineLay);
    QHBoxLayout* headRow = lay::row(nullptr, kMoreLinkGap);
    QWidget* onlineHeading = buildSectionHeading(QStringLiteral("在线站包"));
    headRow->addWidget(onlineHeading);
    auto openCatalog = [] {
        if (Navigator* nav = Navigator::current())
            nav->push(QStringLiteral("/app_list"), Json{{"type", "app_agent_list"}});
    };
    QWidget* more = buildIconTextLink(0, QStringLiteral("更多 >>"), openCatalog);
    more->setProperty("role", QStringLiteral("moreLink"));
    // "更多 >>" stands on the heading's baseline: raised by how much higher the heading's baseline sits above
    // the row's bottom than its own.
    const auto baselineAboveBottom = [](const QWidget* text) {
        const QFontMetrics fm(text->font());
        return (fm.lineSpacing() - fm.ascent() - fm.descent()) / 2 + fm.descent();
    };
    auto* moreHolder = new QWidget;
    QVBoxLayout* moreLay = lay::column(moreHolder);
    if (auto* headText = onlineHeading->findChild<TextView*>()) {
        // For example, a heading with a bottom margin of 10 and its baseline 7 up, next to a link
        // with its baseline 5 up, gives 10 + 7 - 5 = 12. A negative result is cut to 0, as a
        // margin cannot pull the link down.
        const int raise = onlineHeading->layout()->contentsMargins().bottom() + baselineAboveBottom(headText)
            - baselineAboveBottom(more);
        moreLay->setContentsMargins(0, 0, 0, std::max(0, raise));
    }
    moreLay->addWidget(more);
    // Aligned to the bottom of the row, so that the margin under the link is what lifts it.
    headRow->addWidget(moreHolder, 0, Qt::AlignBottom);
    headRow->addStretch(1);
    onlineLay->addLayout(headRow);
    onlineGrid_ = makeGrid(
        kPackageTileMax, 1.0,
        [self, openCatalog](const Json& cell) -> QWidget* {
            if (textOf(cell, "kind") == "more") {
                auto* holder = new QWidget;
                auto* lay = new QVBoxLayout(holder);
                QWidget* link = buildIconTextLink(0, QStringLiteral("查看更多站包 >>"), openCatalog);
                link->setProperty("role", QStringLiteral("moreCell"));
                lay->addWidget(link, 0, Qt::AlignCenter);
                return holder;
            }
            return new PackageCell(mapOf(cell, "entry"), [self](const Json& e) {
                if (self)
                    self->openInstall(e);
            });
        },
        [](QWidget* w, const Json& cell) {
            // The "more" cell is a plain QWidget: the cast gives null for it and it stays as it
            // was built.
            if (auto* pc = qobject_cast<PackageCell*>(w))
                pc->setRecord(mapOf(cell, "entry"));
        });
    onlineGrid_->setObjectName(QStringLiteral("onlineGrid"));
    onlineLay->addWidget(onlineGrid_);
    col->addWidget(onlineSection_);

    // 本地站包
    localSection_ = new QWidget;
    localSection_->setObjectName(QStringLiteral("localSection"));
    auto* localLay = new QVBoxLayout(localSection_);
    lay::flush(localLay);
    localLay->addWidget(buildSectionHeading(QStringLiteral("本地站包")));
    localGrid_ = makeGrid(
        kPackageTileMax, 1.0,
        [self](const Json& cell) -> QWidget* {
            if (textOf(cell, "kind") == "drop") {
                auto* zone = new DropZone(QStringLiteral("将站包拖到此处"), icon::store);
                // The zone is the context object of both connections, so they end when the grid
                // drops the cell.
                QObject::connect(zone, &DropZone::hoverChanged, zone, [self](bool hover) {
                    if (self)
                        self->state_.dropHover = hover;
                });
                QObject::connect(zone, &DropZone::dropped, zone, [self](const QStringList& paths) {
                    if (self)
                        launch(self->importDroppedPackage(paths));
                });
                // Without a site address there is no page to open, so the zone gets no help
                // button.
                const QString site = qtextOf(AppGlobals::appConfig, "site_url");
                if (!site.isEmpty()) {
                    IconButton* howTo = buildIconButton(icon::infoOutline, [self] {
                        if (self)
                            self->openPackageHowTo();
                    }, {.iconSize = kHowToIcon, .size = kHowToButton, .tooltip = QStringLiteral("点击查看如何制作站包"),
                        .color = st::white});
                    howTo->setProperty("role", QStringLiteral("howTo"));
                    howTo->setProperty("badge", QStringLiteral("round")); // the sheet's round badge is 20 px
                    zone->setCornerWidget(howTo, kHowToInset);
                }
                return zone;
            }
            // Unlike the online cells, local ones also get a delete callback, which asks for
            // confirmation first.
            return new PackageCell(
                mapOf(cell, "entry"),
                [self](const Json& e) {
                    if (self)
                        self->openInstall(e);
                },
                [self](const Json& e) {
                    if (self)
                        launch(self->confirmDeleteLocalPackage(e));
                });
        },
        [](QWidget* w, const Json& cell) {
            if (auto* pc = qobject_cast<PackageCell*>(w))
                pc->setRecord(mapOf(cell, "entry"));
        });
    localGrid_->setObjectName(QStringLiteral("localGrid"));
    localLay->addWidget(localGrid_);
    col->addWidget(localSection_);
    // Takes the spare height in a tall window, so the sections keep together at the top.
    col->addStretch(1);

    return scroll_;
}

// Looked up at each call, because render() decides whether the zone exists: for an administrator
// with id 2 there is none and the result is null.
DropZone* HomePage::dropZone() const
{
    return localGrid_ ? localGrid_->findChild<DropZone*>() : nullptr;
}

// Builds the wanted cells of all three grids from state_ and the signed-in administrator, then
// lets each grid match them by key. Call it after a change to one of the lists.
void HomePage::render()
{
    Json start = Json::array();
    // Without basic packages the whole section goes, including the "ai" and "random" tiles, which
    // are only added around them.
    const bool hasBasic = state_.basicApps.is_array() && !state_.basicApps.empty();
    if (hasBasic) {
        start.push_back(cellOf("ai", "ai", aiPackageRecord()));
        size_t i = 0;
        // The index moves on only for objects: in a list of object, null, object the two entries
        // get the indexes 0 and 1.
        for (const Json& e : state_.basicApps)
            if (e.is_object())
                start.push_back(cellOf(packageKey(e, "basic:", i++), "basic", e));
        Json rnd = Json::object();
        rnd["image"] = randomTileImage().toStdString();
        start.push_back(cellOf("random", "random", rnd));
    }
    startGrid_->sync(start);
    startSection_->setVisible(hasBasic);

    Json online = Json::array();
    const bool hasOnline = state_.agentApps.is_array() && !state_.agentApps.empty();
    if (hasOnline) {
        size_t i = 0;
        for (const Json& e : state_.agentApps)
            if (e.is_object())
                online.push_back(cellOf(packageKey(e, "agent:", i++), "package", e));
        // The link to the full catalogue comes last, and only when there are packages before it.
        online.push_back(cellOf("more", "more"));
    }
    onlineGrid_->sync(online);
    onlineSection_->setVisible(hasOnline);

    Json local = Json::array();
    // Importing is the main administrator's right, and a first start's: nobody is signed in yet (id 0).
    if (Session::administratorId() <= 1)
        local.push_back(cellOf("drop", "drop"));
    // Counts packages and not cells, so a fallback key is the same with or without the drop cell
    // in front.
    size_t i = 0;
    for (const Json& e : state_.localPacks)
        if (e.is_object())
            local.push_back(cellOf(packageKey(e, "pack:", i++), "package", e));
    localGrid_->sync(local);
}

void HomePage::openInstall(const Json& record)
{
    if (Navigator* nav = Navigator::current())
        nav->push(QStringLiteral("/install"), record);
}

// Start-up in strict order; each step needs the one before it to have ended with the page still
// there.
QCoro::Task<> HomePage::start()
{
    QPointer<HomePage> self(this);
    // This local share keeps the state alive for the whole coroutine, also for checkForUpdate(),
    // which receives it by reference.
    std::shared_ptr<SessionCheckState> check = check_;
    const bool ready = co_await startSessionCheck(check);
    if (!self || !ready)
        co_return;
    const bool allLoaded = co_await loadHomeLists();
    if (!self)
        co_return;
    // Set even when some of the lists failed to load; only the scrolling below needs all three.
    loaded_ = true;
    // Launched and not awaited, so that its pause does not hold up the update offer.
    if (allLoaded)
        launch(scrollToLocalPackagesLater());
    // One question at a time: the agreement follows once the update offer is answered.
    co_await checkForUpdate(*check);
    if (!self)
        co_return;
    co_await checkAgreement();
}

QCoro::Task<bool> HomePage::loadHomeLists()
{
    QPointer<HomePage> self(this);
    showLoadingOverlay();
    // QCoro tasks begin to run when they are created, so all three requests are under way before
    // the first wait, and the total time is about that of the slowest.
    QCoro::Task<Json> basicTask = rpcAppBasicSearch();
    QCoro::Task<Json> agentTask = loadAgentApps();
    QCoro::Task<Json> packTask = rpcAppPackSearch();
    const Json basic = co_await basicTask;
    const Json agent = co_await agentTask;
    const Json packs = co_await packTask;
    if (!self) {
        // The loading form this page opened must not outlive it.
        closeLoadingOverlay();
        co_return false;
    }
    bool failed = false;
    // A failed reply shows its message and leaves the earlier list as it was; the other replies
    // are still taken. One failure is enough to make the method return false.
    auto take = [&failed](const Json& reply, const char* key, Json& into) {
        if (!isOk(reply)) {
            showErrorToast(qtextOf(reply, "msg"));
            failed = true;
            return;
        }
        into = listOf(reply, key);
    };
    take(basic, "app_list", state_.basicApps);
    take(agent, "app_list", state_.agentApps);
    take(packs, "app_pack_list", state_.localPacks);
    // Only the loading form goes: a failure message shown by one of the loads stays up.
    closeLoadingOverlay();
    // Runs after a partial failure too, so the lists that did arrive are shown.
    render();
    co_return !failed;
}

QCoro::Task<> HomePage::scrollToLocalPackagesLater()
{
    QPointer<HomePage> self(this);
    // Only a page opened with "scroll_to" set to "local_app" scrolls; otherwise the task ends at
    // once.
    if (!args_ || textOf(*args_, "scroll_to") != "local_app")
        co_return;
    scrollScheduled_ = true;
    co_await QCoro::sleepFor(1s);
    if (!self)
        co_return;
    // The target is worked out only now, from the layout as it stands after the pause.
    scrollToLocalPackages();
}

void HomePage::scrollToLocalPackages()
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The section's top in content coordinates, held within the bar's range: with the section at
    // 500 and a maximum of 300 the target is 300, the end of the page.
    const int target = qBound(0, localSection_->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->maximum());
    // One animation is made and used again. Connecting it on each call would add one more handler
    // every time.
    if (!scrollAnim_) {
        scrollAnim_ = new QVariantAnimation(this);
        connect(scrollAnim_, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    }
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The control points of the "ease" timing curve in CSS: a quick start and a long, soft stop.
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    scrollAnim_->stop();
    scrollAnim_->setEasingCurve(curve);
    scrollAnim_->setDuration(kScrollMs);
    // Starts from where the bar is now, so a call during a running scroll goes on from there
    // without a jump.
    scrollAnim_->setStartValue(bar->value());
    scrollAnim_->setEndValue(target);
    scrollAnim_->start();
}

QCoro::Task<> HomePage::checkAgreement()
{
    QPointer<HomePage> self(this);
    Preferences* prefs = AppGlobals::appPreferences;
    // The stored value is the version that was agreed to, so a new version asks again: "1.2" in
    // the store does not match a running "1.3". A missing value is treated as empty text.
    if (!prefs || prefs->getText(QStringLiteral("agree")).value_or(QString()) == AppGlobals::appVersion)
        co_return;
    auto* box = new QWidget;
    box->setFixedSize(kAgreementSize);
    auto* view = new QTextBrowser(box);
    view->setObjectName(QStringLiteral("agreementText"));
    // A click on a link in the text must not make the view load another document in place of the
    // agreement.
    view->setOpenLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setProperty("role", QStringLiteral("document"));
    view->setMarkdown(usageAgreementText());
    lay::column(box)->addWidget(view);

    ConfirmDialogOptions o;
    o.content = box;
    o.cancelText = QStringLiteral("不同意");
    o.confirmText = QStringLiteral("我同意本协议");
    o.closesOnEscape = false; // agree or leave
    // Refusing closes the dialog and then ends the program, so the page cannot be used without
    // consent.
    o.onCancel = [](DialogSheet* d) {
        d->finish(Json(false));
        exitApplication();
    };
    // The version is stored before the dialog finishes. The store is looked up again at the click,
    // since the dialog may have been open for a long time.
    DialogAction accept = [](DialogSheet* d) {
        if (AppGlobals::appPreferences)
            AppGlobals::appPreferences->setText(QStringLiteral("agree"), AppGlobals::appVersion);
        d->finish(Json(true));
    };
    co_await showConfirmDialog(this, accept, o);
}

// --- local packages ---

QCoro::Task<> HomePage::importDroppedPackage(QStringList paths)
{
    QPointer<HomePage> self(this);
    // The right to import is checked again here, with the same limit as in render(): ids 0 and 1
    // pass. An empty drop ends without a message.
    if (paths.isEmpty() || Session::administratorId() > 1)
        co_return;
    // Several files are refused as a whole; the first one is not imported on its own.
    if (paths.size() > 1) {
        showErrorToast(QStringLiteral("每次最多只能导入一个站包"));
        co_return;
    }
    const QString path = paths.first();
    // The comparison is case-sensitive and needs the full double ending: "site.zvt.gz" passes,
    // "site.gz" and "site.ZVT.GZ" do not.
    if (!getDroppedFileName(path).endsWith(QLatin1String(".zvt.gz"))) {
        showErrorToast(QStringLiteral("站包格式错误"));
        co_return;
    }
    QCoro::Task<std::optional<Json>> adding = changeLocalPackages(sendPackAdd(path));
    const std::optional<Json> reply = co_await adding;
    if (!reply)
        co_return;
    const QString msg = qtextOf(*reply, "msg");
    // The loading form is still open at this point, because changeLocalPackages() leaves it up.
    // With no message to show it has to be closed here.
    if (msg.isEmpty())
        closeLoadingOverlay();
    else
        showSuccessToast(msg);
}

// The change behind the loading form, then the local list read again; the form stays up for what follows.
// Nothing when the page went away or the change failed (its message shows).
QCoro::Task<std::optional<Json>> HomePage::changeLocalPackages(QCoro::Task<Json> change)
{
    QPointer<HomePage> self(this);
    LoadingStep step;
    // Keeps the form up across the second request, so the user sees one wait and not two.
    step.keepOpen = true;
    QCoro::Task<std::optional<Json>> changing = requestBehindLoading(this, std::move(change), step);
    std::optional<Json> reply = co_await changing;
    if (!reply)
        co_return std::nullopt;
    QCoro::Task<bool> reloading = reloadLocalPackages();
    // The result is not used: the change itself has succeeded, so its reply is returned even if
    // the list could not be read again, in which case that failure shows its own message.
    co_await reloading;
    if (!self)
        co_return std::nullopt;
    co_return reply;
}

// Replaces the local list and renders it. After a failure the old list stays on screen and the
// message is shown; the result is true only when the new list is in place.
QCoro::Task<bool> HomePage::reloadLocalPackages()
{
    QPointer<HomePage> self(this);
    const Json reply = co_await rpcAppPackSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    state_.localPacks = listOf(reply, "app_pack_list");
    render();
    co_return true;
}

// Takes the entry by value, because the coroutine goes on after the caller's reference may have
// ended.
QCoro::Task<> HomePage::confirmDeleteLocalPackage(Json entry)
{
    QPointer<HomePage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("确认删除站包？");
    o.message = QStringLiteral("即将删除 [") + qtextOf(entry, "name") + QStringLiteral("]，是否继续？");
    o.confirmText = QStringLiteral("删除");
    // Confirming does not close the dialog. It goes along as a guarded pointer, and
    // deleteLocalPackage() finishes it once the package is gone.
    DialogAction confirm = [self, entry](DialogSheet* d) {
        if (self)
            launch(self->deleteLocalPackage(entry, QPointer<DialogSheet>(d)));
    };
    co_await showConfirmDialog(this, confirm, o);
}

QCoro::Task<> HomePage::deleteLocalPackage(Json entry, QPointer<DialogSheet> dialog)
{
    QPointer<HomePage> self(this);
    QCoro::Task<std::optional<Json>> deleting = changeLocalPackages(sendPackDelete(entry));
    // After a failed request the dialog is left open, so the user can try again or cancel.
    if (!co_await deleting)
        co_return;
    closeLoadingOverlay();
    // The dialog may have been closed or destroyed while the request ran, and it must not be
    // finished twice.
    if (dialog && !dialog->isFinished())
        dialog->finish(Json(true));
}

void HomePage::openPackageHowTo()
{
    // Read again at the click, as the configuration may have changed since the button was made.
    const QString site = qtextOf(AppGlobals::appConfig, "site_url");
    if (site.isEmpty())
        return;
    QString base = site;
    // Removes every slash at the end, so the one that begins kHowToPath is the only one at the
    // joint.
    while (base.endsWith(u'/'))
        base.chop(1);
    openWebLink(base + QLatin1String(kHowToPath));
}

// Markdown that checkAgreement() shows in its text view. Keep the lines at the left edge, since
// four spaces of indent would turn a paragraph into a code block, and avoid a closing bracket
// directly before a straight double quote, which would end the raw string. Editing the text does
// not make users confirm again; only a different application version does.
QString usageAgreementText()
{
    return QStringLiteral(R"(# 用户使用协议

欢迎使用本软件。请在使用前仔细阅读本协议；点击“我同意本协议”即表示您已阅读并接受以下全部条款。

## 一、定义
“本软件”指本桌面程序及其附带的本地服务；“用户”指安装并使用本软件的个人或单位；“站包”指用于在服务器上创建网站的程序包。

## 二、使用许可
在遵守本协议的前提下，用户获得在自有或有权管理的计算机和服务器上使用本软件的非独占、不可转让的许可。

## 三、用户的权利与义务
1. 用户应合法使用本软件，不得用于制作、发布违法违规内容。
2. 使用AI写作功能时，用户应确保生成内容合法、真实，并对内容承担责任。
3. 使用自动发布功能时，用户应及时对自动发布的内容进行人工审核，发现问题立即处理。
4. 用户应妥善保管服务器、面板及各类账号的凭据。

## 四、服务器面板配置
用户知悉并同意：在用户发出指令时，本软件将通过SSH连接用户的服务器，读取并改写控制面板的API配置，并重启面板，以便完成建站与管理操作。

## 五、版本更新与停止支持
本软件可能提供版本更新；旧版本可能在提前告知后停止支持。为保证安全，建议及时更新。

## 六、免责声明
本软件按现状提供。因网络、服务器、第三方服务或用户操作导致的数据丢失、服务中断等，本软件提供方不承担责任。

## 七、责任限制
在法律允许的范围内，本软件提供方对因使用本软件造成的间接损失不承担责任。

## 八、其他条款
本协议的解释与争议解决适用中华人民共和国法律。本协议条款如有变更，将在新版本中提示用户重新确认。
)");
}
