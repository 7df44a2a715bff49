/*
 * Draws the side navigation, a rail of sections beside a panel of the chosen section's entries,
 * and turns clicks into page changes. The menu is plain Json from buildMenuModel, and the
 * selection lives in AppGlobals as two indexes into it, so it outlasts a single widget. A click
 * stores the indexes first and then navigates through openEntry. refresh brings the widgets in
 * line with menu, selection and session; it makes rail entries and rows anew only when their
 * visible shape has changed, and otherwise just updates their state. The rail also holds the logo,
 * the account button and the version label.
 */
#include "shell/SideNavigation.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "ui/BrowserLinks.h"
#include "ui/ConfirmDialogs.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "shell/Navigator.h"
#include "shell/SignOut.h"
#include "ui/ImageCache.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "shell/WindowDragArea.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kRailWidth = st::railWidth;
constexpr int kSideNavigationPanelWidth = st::panelWidth;
constexpr int kLogoSize = 40;
// The rail, top to bottom: the logo, the entries, the account button, the version.
constexpr int kLogoTop = 38;
constexpr int kLogoGap = 20;
// RailEntry paints at fixed offsets inside this height: pill from 6 to 36, icon from 9 to 33,
// label from 38 to 58. A smaller height would cut the label, so change them together.
constexpr int kEntryHeight = 60;
constexpr int kEntryGap = 4;
constexpr int kEntryLabelSize = 13;
constexpr int kAccountGap = 8;
constexpr int kVersionTop = 17;
constexpr int kVersionBottom = 5;
constexpr int kVersionLineGap = 1;
constexpr int kVersionCaptionSize = 10;
constexpr int kVersionTextSize = 11;
// The sub-menu panel: its title a little below the window's title bar, then the rows.
constexpr int kPanelInset = 16;
constexpr int kPanelTitleTop = 47;
constexpr int kPanelTitleGap = 20;
constexpr int kSideNavigationRowHeight = 30;

// Without an argument the "arg" key is left out altogether, which argOf later reads as no
// argument.
Json sideNavigationEntry(const char* name, const char* page, std::optional<Json> arg = std::nullopt)
{
    Json e = Json::object();
    e["name"] = name;
    e["page"] = page;
    if (arg)
        e["arg"] = *arg;
    return e;
}

// The argument handed to a list page. "gid" is present only with withGroup, so a page can tell a
// missing group from group 0.
Json listArg(const char* title, bool withGroup = true)
{
    Json a = Json::object();
    if (withGroup)
        a["gid"] = 0;
    a["title"] = title;
    a["hide_back_button"] = true;
    return a;
}

// An icon code of 0 leaves the "icon" key out. The section's own page and argument are what a
// click on the rail opens, while "sub" fills the panel.
Json section(const char* name, const char* title, std::uint32_t iconCode, const char* page,
             std::optional<Json> arg, Json sub)
{
    Json s = Json::object();
    s["name"] = name;
    s["title"] = title;
    if (iconCode)
        s["icon"] = iconCode;
    s["page"] = page;
    if (arg)
        s["arg"] = *arg;
    s["sub"] = std::move(sub);
    return s;
}

// A missing "arg" and an explicit null both count as no argument. The value is copied, so it does
// not depend on the menu staying unchanged.
std::optional<Json> argOf(const Json& e)
{
    const Json* a = json::find(e, "arg");
    if (!a || a->is_null())
        return std::nullopt;
    return *a;
}

} // namespace

// The order of the sections gives the indexes that AppGlobals stores, and the optional ones shift
// those behind them: the settings section is number 4 with both flags on and number 2 with both
// off. Where a section has entries, the first one opens the section's own page, so selecting
// sub-entry 0 after a rail click marks the right row.
Json buildMenuModel()
{
    Json menu = Json::array();
    menu.push_back(section("开始", "开始建站", icon::widgets, "/", std::nullopt, Json::array()));

    Json web = Json::array();
    web.push_back(sideNavigationEntry("全部网站", "/site/web", listArg("全部网站")));
    web.push_back(sideNavigationEntry("网站分组", "/site/web_group"));
    web.push_back(sideNavigationEntry("服务器", "/site/host"));
    web.push_back(sideNavigationEntry("CDN加速", "/site/cdn"));
    web.push_back(sideNavigationEntry("广告代码", "/code/web"));
    web.push_back(sideNavigationEntry("内链外链", "/code/link"));
    web.push_back(sideNavigationEntry("SEO推送", "/site/seo"));
    menu.push_back(section("网站", "网站管理", icon::web, "/site/web", listArg("全部网站"), std::move(web)));

    if (Session::appConfigFlag("open_article")) {
        Json lib = Json::array();
        lib.push_back(sideNavigationEntry("全部文章", "/article", listArg("全部文章")));
        lib.push_back(sideNavigationEntry("关键词库", "/keyword"));
        lib.push_back(sideNavigationEntry("分类", "/article/cate"));
        lib.push_back(sideNavigationEntry("图库", "/image"));
        lib.push_back(sideNavigationEntry("代码库", "/code"));
        lib.push_back(sideNavigationEntry("接口设置", "/api"));
        lib.push_back(sideNavigationEntry("发布任务", "/article/publish"));
        menu.push_back(section("文库", "文库管理", icon::article, "/article", listArg("全部文章"), std::move(lib)));
    }
    if (Session::appConfigFlag("open_product")) {
        Json shop = Json::array();
        shop.push_back(sideNavigationEntry("全部商品", "/product", listArg("全部商品", false)));
        shop.push_back(sideNavigationEntry("分类", "/product/cate"));
        shop.push_back(sideNavigationEntry("标签", "/product/tag"));
        shop.push_back(sideNavigationEntry("发布任务", "/product/publish"));
        menu.push_back(section("商品", "商品管理", icon::store, "/product", listArg("全部商品"), std::move(shop)));
    }
    Json settings = Json::array();
    settings.push_back(sideNavigationEntry("用户管理", "/setting/admin"));
    // refresh recognises this section by its name and keeps it off the rail, and
    // openUserAdministration finds it by its page. Changing either text here means changing it
    // there too.
    menu.push_back(section("设置", "设置", 0, "/setting/admin", std::nullopt, std::move(settings)));
    return menu;
}

// Also repairs the shared selection: an index outside the menu resets both indexes to 0. If
// section 4 was selected and the menu now has 3 sections, the first one becomes selected. An empty
// menu gives 0 as well, so callers must check the size before using the result.
int selectedSectionIndex(const Json& menu)
{
    const int count = menu.is_array() ? int(menu.size()) : 0;
    if (AppGlobals::selectedMenuIndex < 0 || AppGlobals::selectedMenuIndex >= count) {
        AppGlobals::selectedMenuIndex = 0;
        AppGlobals::selectedSubMenuIndex = 0;
    }
    return AppGlobals::selectedMenuIndex;
}

bool selectedSectionHasSubEntries(const Json& menu)
{
    const int i = selectedSectionIndex(menu);
    // Covers the empty menu, for which the index is 0 although there is no element 0.
    if (!menu.is_array() || i >= int(menu.size()))
        return false;
    return !listOf(menu[i], "sub").empty();
}

// Empties the stored preferences but keeps the sign-in: the token is read before the clearing and
// written back afterwards. Reading it later would lose it. Missing preferences or a failed
// clearing end with the error toast.
void clearCache()
{
    showLoadingOverlay(QStringLiteral("正在清理缓存"));
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs) {
        showErrorToast(QStringLiteral("缓存清理失败"));
        return;
    }
    const QString token = prefs->getText(QStringLiteral("access_token")).value_or(QString());
    if (!prefs->clear()) {
        showErrorToast(QStringLiteral("缓存清理失败"));
        return;
    }
    prefs->setText(QStringLiteral("access_token"), token);
    showSuccessToast(QStringLiteral("缓存清理成功"));
}

// --- RailEntry ---

RailEntry::RailEntry(std::uint32_t iconCode, const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(iconCode)
    , selected_(selected)
{
    setText(label);
    setObjectName(QStringLiteral("railEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kRailWidth, kEntryHeight);
}

// refresh calls this for the whole rail, so an unchanged state returns early and saves a repaint.
void RailEntry::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

QSize RailEntry::sizeHint() const
{
    return QSize(kRailWidth, kEntryHeight);
}

// Paints the entry entirely by itself, without the style's button look. Pill and icon share a
// vertical centre at 21: 6 + 30 / 2 and 9 + 24 / 2.
void RailEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = selected_ ? st::railText : st::railTextDim;
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(st::railSelectedPill);
        p.drawRoundedRect(QRectF((width() - 48) / 2.0, 6, 48, 30), 15, 15);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(st::railHoverPill);
        p.drawRoundedRect(QRectF((width() - 48) / 2.0, 6, 48, 30), 15, 15);
    }
    const QPixmap pm = icons::pixmap(icon_, 24, c);
    p.drawPixmap((width() - 24) / 2, 9, pm);
    QFont f = font();
    f.setPixelSize(kEntryLabelSize);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(0, 38, width(), 20), Qt::AlignHCenter | Qt::AlignTop, text());
}

// --- SubMenuRow ---

SubMenuRow::SubMenuRow(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , selected_(selected)
{
    setText(label);
    setObjectName(QStringLiteral("subMenuRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the row when the pointer enters or leaves; the hover background in
    // paintEvent depends on that.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SubMenuRow::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

// The panel's width less the inset on both sides, 2 * 16 = 32 pixels. The row can still stretch
// sideways, while its height is fixed.
QSize SubMenuRow::sizeHint() const
{
    return QSize(kSideNavigationPanelWidth - 2 * kPanelInset, kSideNavigationRowHeight);
}

void SubMenuRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_ || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(selected_ ? st::rowSelectedBg : st::rowHoverBg);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QColor c = selected_ ? st::indigo : st::rowText;
    // Centres the 11-pixel mark: in a row 30 high, (30 - 11) / 2 gives y = 9.
    p.drawPixmap(5, (height() - 11) / 2, icons::pixmap(icon::adjust, 11, c));
    QFont f = font();
    f.setPixelSize(st::textBody);
    p.setFont(f);
    p.setPen(c);
    // The text starts at 21, behind the mark and its gaps, and ends 5 pixels before the right
    // edge, since 21 + width - 26 = width - 5. Longer names are cut with an ellipsis to this
    // width.
    const QRect textRect(5 + 11 + 5, 0, width() - 26, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

// --- VersionLabel ---

VersionLabel::VersionLabel(QWidget* parent)
    : SheetFree(parent)
{
    setObjectName(QStringLiteral("versionLabel"));
    setToolTip(QStringLiteral("双击可清理软件缓存"));
    setCursor(Qt::PointingHandCursor);
    QVBoxLayout* lay = lay::column(this, kVersionLineGap);
    auto line = [&](const QString& text, int px) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignHCenter);
        // Lets mouse events pass through the two text lines, so that the taps arrive at the label
        // itself, where they are told apart.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = l->font();
        f.setPixelSize(px);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, st::railCaption);
        l->setPalette(pal);
        lay->addWidget(l);
        return l;
    };
    line(QStringLiteral("版本号"), kVersionCaptionSize)->setObjectName(QStringLiteral("versionCaption"));
    line(QStringLiteral("v") + AppGlobals::appVersion, kVersionTextSize)->setObjectName(QStringLiteral("versionText"));
    // A single tap is reported late, when the double-click interval has run out without a second
    // tap. Otherwise a double tap would first show the version information and then clear the
    // cache.
    tapTimer_.setSingleShot(true);
    connect(&tapTimer_, &QTimer::timeout, this, &VersionLabel::tapped);
}

// A double tap arrives as press, release, double-click, release. The first release starts the
// timer, the double-click stops it, and the last release is swallowed so that it does not start
// the timer again. A release outside the label counts as no tap.
void VersionLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (swallowRelease_) {
        swallowRelease_ = false; // the release that ends a double tap
        return;
    }
    if (rect().contains(event->position().toPoint()))
        tapTimer_.start(QApplication::doubleClickInterval());
}

void VersionLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    tapTimer_.stop();
    // Set here because Qt still sends a release after the double-click event.
    swallowRelease_ = true;
    emit doubleTapped();
}

// --- RailLogo ---

QPixmap RailLogo::builtInPixmap(int size)
{
    // A small mark of our own: an indigo tile with a white ring and a tail.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The side in device pixels: size 40 at a ratio of 1.5 gives 60. At least 1, so the image is
    // never empty.
    const int side = qMax(1, qRound(size * dpr));
    // The tile's diagonal blend is computed here, pixel by pixel: Qt's first gradient fill costs milliseconds of
    // set-up, which the window's first picture waited for.
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Runs along the diagonal from nearly 0 to nearly 1: with a side of 60, the first
            // pixel gives 1 / 120 and the last 119 / 120. Pixels with the same x + y get the same
            // colour.
            const double t = std::clamp((x + y + 1.0) / (2.0 * side), 0.0, 1.0);
            const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
            // qRgb sets full opacity, so the value is already right for the premultiplied format.
            line[x] = qRgb(mix(st::logoFrom.red(), st::logoTo.red()), mix(st::logoFrom.green(), st::logoTo.green()),
                           mix(st::logoFrom.blue(), st::logoTo.blue()));
        }
    }
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    // The tile is already in device pixels; drawn under the scaling it would come out enlarged.
    p.resetTransform();
    // Keeps the tile only where the white rounded square was painted, which gives it smooth round
    // corners. The mode must go back to SourceOver before the ring is drawn, or the ring would
    // erase what lies outside it.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawImage(0, 0, tile);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.scale(dpr, dpr);
    QPen pen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(size * 0.24, size * 0.22, size * 0.48, size * 0.48);
    p.drawEllipse(ring);
    p.drawLine(QPointF(size * 0.58, size * 0.62), QPointF(size * 0.76, size * 0.8));
    p.end();
    QPixmap pm = QPixmap::fromImage(img);
    // Tells Qt that the picture is dense, so 60 device pixels at a ratio of 1.5 take up 40 on
    // screen.
    pm.setDevicePixelRatio(dpr);
    return pm;
}

RailLogo::RailLogo(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("railLogo"));
    setFixedSize(kLogoSize, kLogoSize);
    setAlignment(Qt::AlignCenter);
    setPixmap(builtInPixmap(kLogoSize));
    follow();
}

// Safe to call on each refresh: the site link is read anew before the early return, so it follows
// the configuration even when the logo's address is unchanged. An address already asked for is not
// fetched again.
void RailLogo::follow()
{
    siteUrl_ = qtextOf(AppGlobals::appConfig, "site_url");
    setCursor(siteUrl_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QString address = qtextOf(AppGlobals::appConfig, "logo");
    if (address == requested_)
        return;
    requested_ = address;
    // A downloaded picture belongs to the old address, so the built-in mark takes its place until
    // the new one arrives.
    if (!builtIn_) {
        setPixmap(builtInPixmap(kLogoSize));
        builtIn_ = true;
    }
    QPointer<RailLogo> self(this);
    ImageCache::instance().fetch(address, this, [self, address](const QPixmap& picture) {
        // Answers can come late. If the address changes from A to B while A is loading, A's
        // picture is dropped and B's is kept.
        if (!self || self->requested_ != address)
            return;
        const qreal dpr = self->devicePixelRatioF();
        // Fits the picture into the logo's square in device pixels without distorting it: at a
        // ratio of 1, an 80 by 40 picture becomes 40 by 20, and the label centres it.
        QPixmap pm = picture.scaled(QSize(kLogoSize, kLogoSize) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pm.setDevicePixelRatio(dpr);
        self->setPixmap(pm);
        self->builtIn_ = false;
        emit self->imageLoaded();
    });
}

void RailLogo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !siteUrl_.isEmpty() && rect().contains(event->position().toPoint()))
        openInBrowser(siteUrl_);
}

// --- SideNavigation ---

SideNavigation::SideNavigation(Json menu, QWidget* parent)
    : SheetFree(parent)
    , menu_(std::move(menu))
{
    setObjectName(QStringLiteral("sideNavigation"));
    QHBoxLayout* outer = lay::row(this);
    auto* row = new QWidget;
    QHBoxLayout* rowLay = lay::row(row);
    auto* drag = new WindowDragArea(row, this);
    drag->setMaximizesOnDoubleClick(false); // a quick second tap on an entry is no caption gesture
    outer->addWidget(drag);

    rail_ = new QWidget(row);
    rail_->setObjectName(QStringLiteral("navigationRail"));
    rail_->setFixedWidth(kRailWidth);
    rail_->setAutoFillBackground(true);
    QPalette pal = rail_->palette();
    pal.setColor(QPalette::Window, st::railBg);
    rail_->setPalette(pal);
    rowLay->addWidget(rail_);

    panel_ = new QWidget(row);
    panel_->setObjectName(QStringLiteral("subMenuPanel"));
    panel_->setFixedWidth(kSideNavigationPanelWidth);
    panel_->setAutoFillBackground(true);
    pal = panel_->palette();
    pal.setColor(QPalette::Window, st::panelBg);
    panel_->setPalette(pal);
    rowLay->addWidget(panel_);

    // The two build steps create the layouts and labels that refresh fills, so refresh must come
    // last.
    buildRail();
    buildSubMenuPanel();
    refresh();
}

// Lays out the fixed frame of the rail. The entry and account columns start empty and are filled
// by refresh; the stretch between them pushes the account button and the version to the bottom.
void SideNavigation::buildRail()
{
    QVBoxLayout* lay = lay::column(rail_);
    lay->addSpacing(kLogoTop);
    logo_ = new RailLogo(rail_);
    lay->addWidget(logo_, 0, Qt::AlignHCenter);
    lay->addSpacing(kLogoGap);
    entries_ = lay::column(nullptr, kEntryGap);
    lay->addLayout(entries_);
    lay->addStretch(1);
    accountBox_ = lay::column(nullptr, kAccountGap);
    lay->addLayout(accountBox_);
    lay->addSpacing(kVersionTop);
    version_ = new VersionLabel(rail_);
    lay->addWidget(version_, 0, Qt::AlignHCenter);
    lay->addSpacing(kVersionBottom);
    connect(version_, &VersionLabel::tapped, this, &SideNavigation::showVersionInfo);
    connect(version_, &VersionLabel::doubleTapped, this, [] { clearCache(); });
}

void SideNavigation::buildSubMenuPanel()
{
    QVBoxLayout* lay = lay::column(panel_);
    lay->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
    lay->addSpacing(kPanelTitleTop);
    panelTitle_ = new TextView(QString(), panel_);
    panelTitle_->setObjectName(QStringLiteral("subMenuTitle"));
    panelTitle_->setPixelSize(st::textTitle);
    panelTitle_->setColor(st::black87);
    panelTitle_->setMaxLines(1);
    lay->addWidget(panelTitle_);
    lay->addSpacing(kPanelTitleGap);
    panelRows_ = lay::column(nullptr, st::gap);
    lay->addLayout(panelRows_);
    lay->addStretch(1);
}

// Called on each refresh but rebuilds only when the look changes. With id 0 the mode is 0, for the
// main administrator 2, and for others 1.
void SideNavigation::buildAccountButton()
{
    // Three looks: the set-up lock (no administrator), sign-out, and sign-out with the main administrator's link.
    const std::int64_t adminId = Session::administratorId();
    const int mode = adminId == 0 ? 0 : (Session::isMainAdministrator() ? 2 : 1);
    if (mode == accountMode_ && account_)
        return;
    accountMode_ = mode;
    while (QLayoutItem* item = accountBox_->takeAt(0)) {
        // Hidden at once and deleted later, because the click that led here may still be running
        // inside one of these widgets.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Its widget has just been scheduled for deletion, and refresh tests this pointer before
    // colouring the link.
    userAdmin_ = nullptr;
    QPointer<SideNavigation> self(this);
    if (mode == 2) {
        // The only way to the user administration, and only for the main administrator.
        userAdmin_ = buildPlainText(QStringLiteral("用户管理"), {.color = st::railTextDim, .onTap = [self] {
            if (self)
                self->openUserAdministration();
        }, .maxLines = 1});
        userAdmin_->setObjectName(QStringLiteral("userAdminLink"));
        userAdmin_->setPixelSize(st::textSmall);
        userAdmin_->setToolTip(QStringLiteral("用户管理"));
        accountBox_->addWidget(userAdmin_, 0, Qt::AlignHCenter);
    }
    if (mode == 0) {
        account_ = buildIconButton(icon::lockPerson, [self] {
            // Only a set-up key without an administrator leads to "设置管理员".
            if (self && Session::isSignedIn() && Session::administratorId() == 0 && setupAdministratorAction())
                setupAdministratorAction()(self);
        }, {.color = st::railTextDim});
    } else {
        account_ = buildIconButton(icon::logout, [self] {
            if (self)
                launch(confirmSignOut(self));
        }, {.tooltip = QStringLiteral("退出"), .color = st::railTextDim});
    }
    account_->setProperty("role", QStringLiteral("account"));
    accountBox_->addWidget(account_, 0, Qt::AlignHCenter);
}

// Searches by page because the section's index depends on which optional sections are present. The
// selection is stored before the navigation, so a navigation refreshed by the new page already
// sees it.
void SideNavigation::openUserAdministration()
{
    // The link belongs to the settings section: select it, so no other section's panel stays selected.
    for (int i = 0; menu_.is_array() && i < int(menu_.size()); ++i) {
        if (textOf(menu_[i], "page") == "/setting/admin") {
            AppGlobals::selectedMenuIndex = i;
            AppGlobals::selectedSubMenuIndex = 0;
            break;
        }
    }
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/setting/admin"));
}

// Refreshes even for an equal menu, since the selection, the session or the configuration may have
// changed meanwhile.
void SideNavigation::setMenu(Json menu)
{
    if (menu != menu_)
        menu_ = std::move(menu);
    refresh();
}

// Reads the entries from the layout, so widgets already taken out and awaiting deletion are not
// among them.
QList<RailEntry*> SideNavigation::railEntries() const
{
    QList<RailEntry*> out;
    for (int i = 0; i < entries_->count(); ++i)
        if (auto* e = qobject_cast<RailEntry*>(entries_->itemAt(i)->widget()))
            out << e;
    return out;
}

QList<SubMenuRow*> SideNavigation::subMenuRows() const
{
    QList<SubMenuRow*> out;
    for (int i = 0; i < panelRows_->count(); ++i)
        if (auto* r = qobject_cast<SubMenuRow*>(panelRows_->itemAt(i)->widget()))
            out << r;
    return out;
}

namespace {

// takeAt hands over the layout item but not its widget, so both are released here. The widget is
// deleted later because the clicked one may be among those being removed.
void clearLayout(QVBoxLayout* lay)
{
    while (QLayoutItem* item = lay->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// What the rail draws of a section list: entries are made again only when this changes.
Json railShape(const Json& menu)
{
    Json shape = Json::array();
    for (const Json& s : json::asList(menu))
        shape.push_back(Json::array({textOf(s, "name"), intOf(s, "icon")}));
    return shape;
}

// Names are enough: the click handlers look the entry up in the current menu by index, so a
// changed page or argument takes effect without new rows.
Json subShape(const Json& sub)
{
    Json shape = Json::array();
    for (const Json& e : sub)
        shape.push_back(textOf(e, "name"));
    return shape;
}

} // namespace

void SideNavigation::refresh()
{
    // Comes first because it can repair the shared indexes that the rest of this method reads.
    const int selected = selectedSectionIndex(menu_);
    const int count = menu_.is_array() ? int(menu_.size()) : 0;

    const Json rail = railShape(menu_);
    if (rail != railShape_) {
        railShape_ = rail;
        clearLayout(entries_);
        for (int i = 0; i < count; ++i) {
            const Json& s = menu_[i];
            if (textOf(s, "name") == "设置")
                continue;
            auto* e = new RailEntry(std::uint32_t(intOf(s, "icon")), qtextOf(s, "name"), false, rail_);
            // Holds the index in the menu, not the position on the rail. The two can differ
            // because the settings section is skipped.
            e->setProperty("index", i);
            connect(e, &QAbstractButton::clicked, this, [this, i] { selectRailEntry(i); });
            entries_->addWidget(e, 0, Qt::AlignHCenter);
        }
    }
    for (RailEntry* e : railEntries())
        e->setSelected(e->property("index").toInt() == selected);

    // The count guards the empty menu, where the selected index is 0 but no section exists.
    const Json sub = count > 0 ? listOf(menu_[selected], "sub") : Json::array();
    const Json subNow = subShape(sub);
    if (subNow != subShape_) {
        subShape_ = subNow;
        clearLayout(panelRows_);
        for (int i = 0; i < int(sub.size()); ++i) {
            auto* r = new SubMenuRow(qtextOf(sub[i], "name"), false, panel_);
            r->setProperty("index", i);
            connect(r, &QAbstractButton::clicked, this, [this, i] { selectSubMenuEntry(i); });
            panelRows_->addWidget(r);
        }
    }
    // A section without entries, such as "开始", shows the rail alone. The title is then left
    // untouched because nobody sees it.
    panel_->setVisible(!sub.empty());
    if (!sub.empty())
        panelTitle_->setText(qtextOf(menu_[selected], "title"));
    for (SubMenuRow* r : subMenuRows())
        r->setSelected(r->property("index").toInt() == AppGlobals::selectedSubMenuIndex);

    // Must run before the colouring below, as it may create, replace or remove the link.
    buildAccountButton();
    // The settings section has no rail entry: on its page the account box's "用户管理" link is the lit one.
    if (userAdmin_) {
        const bool onSettings = count > 0 && textOf(menu_[selected], "name") == "设置";
        userAdmin_->setColor(onSettings ? st::railText : st::railTextDim);
    }
    logo_->follow();
    version_->setVisible(Session::appConfigFlagUnlessFalse("show_version"));
}

void SideNavigation::openEntry(const Json& e)
{
    const QString page = qtextOf(e, "page");
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(page, argOf(e));
}

// Before sign-in, or with an index outside the menu, nothing happens and the selection stays as it
// was. Otherwise the sub-entry goes back to 0, as the old one belonged to another section.
void SideNavigation::selectRailEntry(int index)
{
    if (!Session::isSignedIn())
        return;
    if (!menu_.is_array() || index < 0 || index >= int(menu_.size()))
        return;
    AppGlobals::selectedMenuIndex = index;
    AppGlobals::selectedSubMenuIndex = 0;
    // A copy, so the entry stays valid even if the navigation leads to a new menu being set.
    const Json e = menu_[index];
    openEntry(e);
}

void SideNavigation::selectSubMenuEntry(int index)
{
    // Like the rail, the panel leads nowhere before a sign-in key is held.
    if (!Session::isSignedIn())
        return;
    const Json sub = menu_.is_array() && !menu_.empty() ? listOf(menu_[selectedSectionIndex(menu_)], "sub")
                                                          : Json::array();
    // A row's index can be out of date against the current menu, so it is checked before the
    // shared selection is changed.
    if (index < 0 || index >= int(sub.size()))
        return;
    AppGlobals::selectedSubMenuIndex = index;
    openEntry(sub[index]);
}

// The latest version is the one the session check last took from the server's reply.
void SideNavigation::showVersionInfo()
{
    showInfoToast(QStringLiteral("当前版本：v") + AppGlobals::appVersion + QStringLiteral("\n")
                  + QStringLiteral("最新版本：v") + AppGlobals::latestVersion + QStringLiteral("\n"));
}
