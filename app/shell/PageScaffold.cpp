/*
 * Frames a page with the side navigation and, beside it, a content area whose column holds the
 * header and the body. The window title bar, the back button and the optional bottom bar lie over
 * that column outside its layout, so placeLayers() positions them by hand when the content area or
 * the bottom bar changes size. The menu and the back button depend on the session and on the
 * page's place in the navigator, so rebuild() works them out again on each show, and on session
 * changes while visible.
 */
#include "shell/PageScaffold.h"

#include "core/AppGlobals.h"
#include "core/Session.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "shell/Navigator.h"
#include "shell/Page.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "shell/SideNavigation.h"
#include "shell/WindowDragArea.h"
#include "shell/WindowTitleBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The round back button: plain on most pages, smaller and dark on the pages of "开始".
constexpr int kBackSize = 60;
constexpr int kBackSizeDark = 47;
constexpr int kBackIconSize = 40;
constexpr int kBackIconSizeDark = 30;
// Positions are in the content area, not the header bar. The plain button spans x 5 to 65, and the
// title starts no further left than 68 (column inset 8 plus the 60 wide gap), so the two never
// overlap.
const QPoint kBackAt{5, 26};
const QPoint kBackAtDark{5, 30};
// The header: below the drawn title bar, a bar with the title and the actions, a gap, the divider.
constexpr int kColumnLeftInset = 8;
constexpr int kHeaderBarHeight = 50;
// Left, top, right, bottom: of the bar's 50 pixels, 40 remain for the title and the actions.
const QMargins kHeaderBarInsets{0, 10, 10, 0};
constexpr int kHeaderBelowGap = 10;
constexpr int kDividerHeight = 2;

QWidget* fixedGap(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// The section at the selection has a sub-entry list that is present and empty ("开始").
bool selectedSectionIsStart(const Json& menu)
{
    const int i = selectedSectionIndex(menu);
    if (!menu.is_array() || i >= int(menu.size()))
        return false;
    // A section without "sub" does not count, nor does one with entries in it; only "sub": []
    // does.
    const Json* sub = json::find(menu[i], "sub");
    return sub && sub->is_array() && sub->empty();
}

} // namespace

ScaffoldBackButton::ScaffoldBackButton(bool dark, QWidget* parent)
    : QAbstractButton(parent)
    , dark_(dark)
{
    setObjectName(QStringLiteral("backButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("返回"));
    setDark(dark);
}

void ScaffoldBackButton::setDark(bool dark)
{
    // The size changes with the look, 47 or 60 pixels square, so the caller has to place the
    // button again afterwards.
    dark_ = dark;
    setFixedSize(dark ? QSize(kBackSizeDark, kBackSizeDark) : QSize(kBackSize, kBackSize));
    setProperty("style", dark ? QStringLiteral("dark") : QStringLiteral("plain"));
    update();
}

void ScaffoldBackButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    if (dark_) {
        p.fillPath(circle, st::backButtonDark);
        p.drawPixmap((width() - kBackIconSizeDark) / 2, (height() - kBackIconSizeDark) / 2,
                     icons::pixmap(icon::chevronLeft, kBackIconSizeDark, Qt::white));
        return;
    }
    // The plain button has no disc at rest. Pressed wins over hovered, with alpha 30 against 15.
    if (underMouse() || isDown())
        p.fillPath(circle, QColor(0, 0, 0, isDown() ? 30 : 15));
    p.drawPixmap((width() - kBackIconSize) / 2, (height() - kBackIconSize) / 2,
                 icons::pixmap(icon::chevronLeft, kBackIconSize, st::black87));
}

PageScaffold::PageScaffold(QWidget* body, PageScaffoldOptions options, QWidget* parent)
    : SheetFree(parent)
    , options_(std::move(options))
    , body_(body)
{
    setObjectName(QStringLiteral("pageScaffold"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // The model has to exist before the side navigation, which is constructed from it.
    buildMenuModelInto();
    QHBoxLayout* row = lay::row(this);
    nav_ = new SideNavigation(menuModel_, this);
    row->addWidget(nav_);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("contentArea"));
    row->addWidget(content_, 1);
    QVBoxLayout* contentLay = lay::column(content_);
    column_ = new QWidget(content_);
    contentLay->addWidget(column_);
    columnLayout_ = lay::column(column_);
    columnLayout_->setContentsMargins(kColumnLeftInset, 0, 0, 0);

    // An empty title still counts as given and brings the header. With neither title nor actions
    // the header widgets are not made, so later code tests titleView_ and backGap_ before using
    // them.
    hasHeader_ = options_.title.has_value() || options_.actions.has_value();
    if (hasHeader_) {
        // An empty strip as high as the title bar, which is drawn over the column and would
        // otherwise cover the header.
        QWidget* top = fixedGap(st::titleBarHeight);
        columnLayout_->addWidget(top);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("headerBar"));
        bar->setFixedHeight(kHeaderBarHeight);
        QHBoxLayout* barLay = lay::row(bar);
        barLay->setContentsMargins(kHeaderBarInsets);
        // The back button floats above the layout, so this spacer keeps the title clear of it. It
        // is 60 wide for the dark button too, so the title does not shift between the two looks.
        backGap_ = new QWidget(bar);
        backGap_->setObjectName(QStringLiteral("backButtonGap"));
        backGap_->setFixedWidth(kBackSize);
        backGap_->hide();
        barLay->addWidget(backGap_);
        titleView_ = new TextView(options_.title.value_or(QString()), bar);
        titleView_->setObjectName(QStringLiteral("pageTitle"));
        titleView_->setPixelSize(st::textTitle);
        titleView_->setMaxLines(1);
        titleView_->setColor(st::black87);
        titleView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        barLay->addWidget(titleView_, 1, Qt::AlignVCenter);
        QHBoxLayout* actions = lay::row(nullptr, st::gapItem);
        for (QWidget* a : options_.actions.value_or(QList<QWidget*>()))
            actions->addWidget(a, 0, Qt::AlignVCenter);
        barLay->addLayout(actions);
        headerBar_ = new WindowDragArea(bar);
        headerBar_->setObjectName(QStringLiteral("pageHeader"));
        columnLayout_->addWidget(headerBar_);
        QWidget* below = fixedGap(kHeaderBelowGap);
        columnLayout_->addWidget(below);
        auto* divider = new QWidget;
        divider->setObjectName(QStringLiteral("headerDivider"));
        divider->setFixedHeight(kDividerHeight);
        divider->setAutoFillBackground(true);
        QPalette dp = divider->palette();
        dp.setColor(QPalette::Window, st::divider);
        divider->setPalette(dp);
        columnLayout_->addWidget(divider);
        headerPieces_ = {top, headerBar_, below, divider};
    }
    // Without a body an empty widget takes the stretch, which keeps the header at the top.
    QWidget* bodyHolder = body_ ? body_ : new QWidget;
    if (options_.bodyPadding) {
        auto* pad = new QWidget;
        auto* padLay = new QVBoxLayout(pad);
        padLay->setContentsMargins(*options_.bodyPadding);
        padLay->addWidget(bodyHolder);
        bodyHolder = pad;
    }
    columnLayout_->addWidget(bodyHolder, 1);

    titleBar_ = new WindowTitleBar(content_);
    back_ = new ScaffoldBackButton(false, content_);
    back_->hide();
    connect(back_, &QAbstractButton::clicked, this, &PageScaffold::goBack);
    if (options_.bottomBar) {
        // Setting a parent hides a widget in Qt, hence the show() after it.
        options_.bottomBar->setParent(content_);
        options_.bottomBar->show();
        // A bar that grows (its buttons wrap) moves the body's end with it.
        options_.bottomBar->installEventFilter(this);
    }
    content_->installEventFilter(this);
    // A page still in its constructor is not yet in the navigator's stack, so the back button
    // stays hidden here; showEvent() decides again once the page is shown.
    buildPageHeader();
    // The frame follows the sign-in and the configuration as they change, not only when its page is shown.
    connect(&Session::instance(), &Session::changed, this, [this] {
        // A hidden page can skip this because showEvent() rebuilds it when it comes back.
        if (isVisible())
            rebuild();
    });
}

QList<QWidget*> PageScaffold::headerItems() const
{
    QList<QWidget*> out = headerPieces_;
    out << body_;
    return out;
}

void PageScaffold::setTitle(const QString& title)
{
    // Without a header the title is only stored; no header is added later.
    options_.title = title;
    if (titleView_)
        titleView_->setText(title);
}

void PageScaffold::buildMenuModelInto()
{
    menuModel_ = buildMenuModel();
}

bool PageScaffold::navigatorCanPopThisPage() const
{
    Navigator* nav = Navigator::current();
    if (!nav || !nav->canPop())
        return false;
    const Page* page = nullptr;
    // Climbs to the nearest enclosing Page, since the scaffold itself is not an entry in the
    // navigator's stack.
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<Page*>(w);
    if (!page)
        return false;
    // Poppable: in the stack and not its first page.
    return nav->pages().indexOf(const_cast<Page*>(page)) > 0;
}

void PageScaffold::buildPageHeader()
{
    canPop_ = !options_.hideBackButton && navigatorCanPopThisPage();
    if (backGap_)
        backGap_->setVisible(canPop_);
    buildBackButton();
}

void PageScaffold::buildBackButton()
{
    back_->setVisible(canPop_);
    if (!canPop_)
        return;
    // The look is set before placing, because placeLayers() picks the position from isDark().
    back_->setDark(selectedSectionIsStart(menuModel_));
    placeLayers();
    back_->raise();
}

void PageScaffold::rebuild()
{
    // The menu comes first, as the back button's look is read from it. The last placeLayers() is
    // still needed when the page cannot be popped, because buildBackButton() then returns before
    // placing anything.
    buildMenuModelInto();
    nav_->setMenu(menuModel_);
    buildPageHeader();
    placeLayers();
}

void PageScaffold::goBack()
{
    Navigator* nav = Navigator::current();
    // Asked again at the click, since the stack may have changed after the button was last drawn.
    if (!nav || !navigatorCanPopThisPage() || !canPop_)
        return;
    const Page* page = nullptr;
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<Page*>(w);
    // pop() closes whatever page is on top, so a click on a covered page must not reach it.
    if (nav->top() != page)
        return;
    // A fixed result of the scaffold, else the page's own (the navigator takes it when none is given).
    nav->pop(options_.popResult);
}

void PageScaffold::placeLayers()
{
    const int w = content_->width();
    const int h = content_->height();
    titleBar_->setGeometry(0, 0, w, st::titleBarHeight);
    // Each raise() puts its widget above the earlier ones: the title bar, then the back button,
    // then the bottom bar.
    titleBar_->raise();
    // isVisible() is false while a parent is still hidden, so canPop_ covers a button about to
    // appear.
    if (back_->isVisible() || canPop_) {
        back_->move(back_->isDark() ? kBackAtDark : kBackAt);
        back_->raise();
    }
    if (QWidget* bar = options_.bottomBar) {
        // A widget without a layout may have a size hint of -1 and no minimum height; its present
        // height is used then. With a content height of 800 and a bar of 64, the bar sits at y 736
        // and the column gets a bottom margin of 64.
        int bh = qMax(bar->minimumHeight(), bar->sizeHint().height());
        if (bh <= 0)
            bh = bar->height();
        bar->setGeometry(0, h - bh, w, bh);
        bar->raise();
        // The body ends above the bar: the end of a list (its last row, its loading line) is never under it.
        const int room = bar->isHidden() ? 0 : bh;
        // isHidden() tells only of an explicit hide, so a bar on a page not yet shown still gets
        // its room. The margin is written only when it differs, which avoids a needless layout
        // pass.
        if (QMargins m = columnLayout_->contentsMargins(); m.bottom() != room) {
            m.setBottom(room);
            columnLayout_->setContentsMargins(m);
        }
    }
}

void PageScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild();
}

bool PageScaffold::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding the bottom bar matters as much as resizing it, since the body then gets its height
    // back.
    if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeLayers();
    else if (watched == options_.bottomBar && content_
             && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeLayers();
    // The filter only listens; the event still reaches the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}
