#include "shell/WindowTitleBar.h"

#include "core/Platform.h"
#include "shell/ExitRequest.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"
#include "shell/WindowDragArea.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

QList<WindowTitleBar*>& liveBars()
{
    static QList<WindowTitleBar*> bars;
    return bars;
}

// The window manager keeps one listener of each kind; every title bar shares them, so they are installed once
// per window manager and fan out to all live bars.
platform::WindowManager* hookedManager = nullptr;

// The white box of minimise, maximise and close at the right end.
const QMargins kButtonsInsets{6, 0, 4, 0};

class ButtonBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // White with only the lower left corner rounded.
        QPainterPath path;
        const QRectF r = rect();
        const double rad = 5;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.bottomRight());
        path.lineTo(r.left() + rad, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
        path.closeSubpath();
        p.fillPath(path, st::white);
    }
};

void hookWindowManager(platform::WindowManager* wm)
{
    if (!wm || hookedManager == wm)
        return;
    hookedManager = wm;
    wm->onMaximizedChanged([](bool maximized) { setTitleBarsMaximized(maximized); });
}

} // namespace

void setTitleBarsMaximized(bool maximized)
{
    for (WindowTitleBar* bar : liveBars())
        bar->setMaximized(maximized);
}

WindowTitleBar::WindowTitleBar(QWidget* parent)
    : SheetFree(parent)
{
    setObjectName(QStringLiteral("windowTitleBar"));
    setFixedHeight(st::titleBarHeight);
    QHBoxLayout* row = lay::row(this);
    auto* stretch = new QWidget;
    stretch->setAttribute(Qt::WA_TranslucentBackground);
    drag_ = new WindowDragArea(stretch, this);
    row->addWidget(drag_, 1);
    auto* box = new ButtonBox(this);
    QHBoxLayout* buttons = lay::row(box);
    buttons->setContentsMargins(kButtonsInsets);
    const QColor c = st::black87;
    minimize_ = buildIconButton(icon::remove, [] {
        if (platform::WindowManager* wm = platform::plugins().windowManager)
            wm->minimize();
    }, {.size = 16, .color = c});
    maximize_ = buildIconButton(icon::maximize, [this] { toggleMaximize(); }, {.size = 16, .color = c});
    close_ = buildIconButton(icon::close, [] { exitApplication(); }, {.size = 16, .color = c});
    minimize_->setProperty("role", QStringLiteral("minimize"));
    maximize_->setProperty("role", QStringLiteral("maximize"));
    close_->setProperty("role", QStringLiteral("close"));
    buttons->addWidget(minimize_);
    buttons->addWidget(maximize_);
    buttons->addWidget(close_);
    row->addWidget(box, 0);

    platform::WindowManager* wm = platform::plugins().windowManager;
    liveBars().append(this);
    hookWindowManager(wm);
    setMaximized(wm && wm->isMaximized());
}

WindowTitleBar::~WindowTitleBar()
{
    liveBars().removeAll(this);
}

QList<WindowTitleBar*> WindowTitleBar::all() { return liveBars(); }

void WindowTitleBar::setMaximized(bool maximized)
{
    isMaximized_ = maximized;
    maximize_->setIconCode(maximized ? icon::restore : icon::maximize);
    maximize_->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void WindowTitleBar::toggleMaximize()
{
    platform::WindowManager* wm = platform::plugins().windowManager;
    if (!wm)
        return;
    if (isMaximized_)
        wm->unmaximize();
    else
        wm->maximize();
    // Every bar follows; the listener tells them again when the window system confirms.
    setTitleBarsMaximized(wm->isMaximized());
}

void toggleWindowMaximized()
{
    platform::WindowManager* wm = platform::plugins().windowManager;
    if (!wm)
        return;
    if (wm->isMaximized())
        wm->unmaximize();
    else
        wm->maximize();
    setTitleBarsMaximized(wm->isMaximized());
}

void exitApplication()
{
    // The one exit path of the application: stop the backend, then close for good.
    launch(closeApplication());
}
