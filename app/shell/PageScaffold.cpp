#include "shell/PageScaffold.h"

#include "core/AppGlobals.h"
#include "core/Session.h"
#include "ui/Style.h"
#include "ui/IconCatalog.h"
#include "shell/Navigator.h"
#include "shell/Page.h"
#include "ui/SharedText.h"
#include "shell/SideNavigation.h"
#include "shell/WindowDragArea.h"
#include "shell/WindowTitleBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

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
    dark_ = dark;
    setFixedSize(dark ? QSize(47, 47) : QSize(60, 60));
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
        p.drawPixmap((width() - 30) / 2, (height() - 30) / 2, icons::pixmap(icon::chevronLeft, 30, Qt::white));
        return;
    }
    if (underMouse() || isDown())
        p.fillPath(circle, QColor(0, 0, 0, isDown() ? 30 : 15));
    p.drawPixmap((width() - 40) / 2, (height() - 40) / 2, icons::pixmap(icon::chevronLeft, 40, st::black87));
}

PageScaffold::PageScaffold(QWidget* body, PageScaffoldOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , body_(body)
{
    setObjectName(QStringLiteral("pageScaffold"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    buildMenuModelInto();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    nav_ = new SideNavigation(menuModel_, this);
    row->addWidget(nav_);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("contentArea"));
    row->addWidget(content_, 1);
    auto* contentLay = new QVBoxLayout(content_);
    contentLay->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(content_);
    contentLay->addWidget(column_);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(8, 0, 0, 0);
    columnLayout_->setSpacing(0);

    hasHeader_ = options_.title.has_value() || options_.actions.has_value();
    if (hasHeader_) {
        QWidget* top = fixedGap(25);
        columnLayout_->addWidget(top);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("headerBar"));
        bar->setFixedHeight(50);
        auto* barLay = new QHBoxLayout(bar);
        barLay->setContentsMargins(0, 10, 10, 0);
        barLay->setSpacing(0);
        backGap_ = new QWidget(bar);
        backGap_->setObjectName(QStringLiteral("backButtonGap"));
        backGap_->setFixedWidth(60);
        backGap_->hide();
        barLay->addWidget(backGap_);
        titleView_ = new TextView(options_.title.value_or(QString()), bar);
        titleView_->setObjectName(QStringLiteral("pageTitle"));
        titleView_->setPixelSize(18);
        titleView_->setMaxLines(1);
        titleView_->setColor(st::black87);
        titleView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        barLay->addWidget(titleView_, 1, Qt::AlignVCenter);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        for (QWidget* a : options_.actions.value_or(QList<QWidget*>()))
            actions->addWidget(a, 0, Qt::AlignVCenter);
        barLay->addLayout(actions);
        headerBar_ = new WindowDragArea(bar);
        headerBar_->setObjectName(QStringLiteral("pageHeader"));
        columnLayout_->addWidget(headerBar_);
        QWidget* below = fixedGap(10);
        columnLayout_->addWidget(below);
        auto* divider = new QWidget;
        divider->setObjectName(QStringLiteral("headerDivider"));
        divider->setFixedHeight(2);
        divider->setAutoFillBackground(true);
        QPalette dp = divider->palette();
        dp.setColor(QPalette::Window, st::divider);
        divider->setPalette(dp);
        columnLayout_->addWidget(divider);
        headerPieces_ = {top, headerBar_, below, divider};
    }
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
        options_.bottomBar->setParent(content_);
        options_.bottomBar->show();
    }
    content_->installEventFilter(this);
    buildPageHeader();
    // The frame follows the sign-in and the configuration as they change, not only when its page is shown.
    connect(&Session::instance(), &Session::changed, this, [this] {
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
    back_->setDark(selectedSectionIsStart(menuModel_));
    placeLayers();
    back_->raise();
}

void PageScaffold::rebuild()
{
    buildMenuModelInto();
    nav_->setMenu(menuModel_);
    buildPageHeader();
    placeLayers();
}

void PageScaffold::goBack()
{
    Navigator* nav = Navigator::current();
    if (!nav || !navigatorCanPopThisPage() || !canPop_)
        return;
    const Page* page = nullptr;
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<Page*>(w);
    if (nav->top() != page)
        return;
    // A fixed result of the scaffold, else the page's own (the navigator takes it when none is given).
    nav->pop(options_.popResult);
}

void PageScaffold::placeLayers()
{
    const int w = content_->width();
    const int h = content_->height();
    titleBar_->setGeometry(0, 0, w, 25);
    titleBar_->raise();
    if (back_->isVisible() || canPop_) {
        if (back_->isDark())
            back_->move(5, 30);
        else
            back_->move(5, 26);
        back_->raise();
    }
    if (QWidget* bar = options_.bottomBar) {
        int bh = qMax(bar->minimumHeight(), bar->sizeHint().height());
        if (bh <= 0)
            bh = bar->height();
        bar->setGeometry(0, h - bh, w, bh);
        bar->raise();
    }
}

void PageScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild();
}

bool PageScaffold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeLayers();
    return QWidget::eventFilter(watched, event);
}
