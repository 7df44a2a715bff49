/*
 * Carries out the runner's window calls with Qt widgets and turns Qt events back into window
 * messages. Each window is a handle in windows_, mapped to a widget and its owning HostWindow;
 * calls that need the widget do nothing when the handle is unknown. Events go from HostWidget
 * through deliver() to HostWindow::windowProcedure, which reads the owner back with userData().
 * Window rectangles arrive and leave in physical pixels and are converted to and from Qt's logical
 * units here.
 */
#include "runner/QtOs.h"

#include "runner/CommandLine.h"
#include "runner/HostWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace runner {
namespace {

// A point outside every screen takes the primary screen's ratio, and 1.0 stands in when there is
// no screen at all.
double ratioAt(QPoint logical)
{
    QScreen* s = QGuiApplication::screenAt(logical);
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

// Each value is cut toward zero on its own: at ratio 1.5 a physical width of 1282 gives 854.
QRect toLogical(QRect physical, double ratio)
{
    return QRect(int(physical.x() / ratio), int(physical.y() / ratio), int(physical.width() / ratio),
                 int(physical.height() / ratio));
}

QRect toPhysical(QRect logical, double ratio)
{
    return QRect(int(logical.x() * ratio), int(logical.y() * ratio), int(logical.width() * ratio),
                 int(logical.height() * ratio));
}

// A top-level window whose Qt events arrive at the runner as window messages.
class HostWidget : public QWidget {
public:
    HostWidget(QtOs& os, WindowHandle handle) : os_(os), handle_(handle)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Needs the native window, which windowHandle() answers only once winId() has made it; called
    // earlier, this would connect nothing.
    void watchScreen()
    {
        if (QWindow* w = windowHandle()) {
            QObject::connect(w, &QWindow::screenChanged, this, [this](QScreen* s) {
                if (!s)
                    return;
                MessageArgs a;
                a.rect = toPhysical(geometry(), s->devicePixelRatio());
                os_.deliver(handle_, Message::DpiChanged, a);
            });
        }
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore(); // the message decides; the default destroys the window
        os_.deliver(handle_, Message::Close);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        os_.deliver(handle_, Message::Size);
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        // Only gaining activation is reported; losing it sends no message.
        if (e->type() == QEvent::ActivationChange && isActiveWindow())
            os_.deliver(handle_, Message::Activate);
        else if (e->type() == QEvent::PaletteChange)
            os_.deliver(handle_, Message::ColorizationChanged);
    }
    bool event(QEvent* e) override
    {
        // An application-wide palette change and the widget's own both become ColorizationChanged.
        // A repeat only makes the owner read the theme setting again.
        if (e->type() == QEvent::ApplicationFontChange)
            os_.deliver(handle_, Message::FontChange);
        else if (e->type() == QEvent::ApplicationPaletteChange)
            os_.deliver(handle_, Message::ColorizationChanged);
        return QWidget::event(e);
    }

private:
    QtOs& os_;
    WindowHandle handle_;
};

long peakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Read whole, because files under /proc report a size of 0 and a loop on atEnd() would stop at
    // once. A line "VmHWM:   51200 kB" loses its six-character label and the blanks, and its first
    // word gives 51200.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// For start-up timing: report the first paint of a shown window on standard output, then end at once; with
// the value "usable" the run goes on and the application library reports its first usable page and ends.
void reportFirstFrameWhenPainted(QWidget* w)
{
    if (qEnvironmentVariableIsEmpty("TARNVOXEL_REPORT_FIRST_FRAME"))
        return;
    struct Filter : QObject {
        bool keepRunning = qgetenv("TARNVOXEL_REPORT_FIRST_FRAME") == "usable";
        QPointer<QWidget> window;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* target = qobject_cast<QWidget*>(o);
            // The filter sits on the application and so sees events for every object; only a paint
            // for a widget inside the watched window counts, and done keeps the report to one.
            if (e->type() == QEvent::Paint && !done && target && window && target->window() == window) {
                done = true;
                // The filter runs before the widget handles its paint event, so the report waits
                // for the event loop to come round again. The flush is needed because _exit leaves
                // buffered output unwritten.
                QTimer::singleShot(0, [keep = keepRunning] {
                    // With the peak resident memory so far, in kB.
                    std::printf("first-frame %ld\n", peakResidentKb());
                    std::fflush(stdout);
                    if (!keep)
                        ::_exit(0);
                });
            }
            return false;
        }
        bool done = false;
    };
    auto* f = new Filter;
    f->window = w;
    qApp->installEventFilter(f); // any paint inside the window: its content covers the window itself
}

} // namespace

QtOs::QtOs(int argc, char** argv)
{
    std::vector<std::u16string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(cmdline::widenUtf8(argv[i]));
    // The arguments become one quoted line, which splitCommandLine can take apart again into the
    // same arguments.
    commandLine_ = cmdline::join(args);
}

QtOs::~QtOs() = default;

bool QtOs::attachParentConsole()
{
    // Started from a terminal: its console is already ours.
    return ::isatty(1) || ::isatty(2);
}

bool QtOs::debuggerPresent()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The kernel writes the tracing process's id here, 0 when there is none: "TracerPid: 1234"
    // answers true, "TracerPid: 0" false.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

std::optional<std::vector<std::u16string>> QtOs::splitCommandLine(const std::u16string& line)
{
    return cmdline::split(line);
}

bool QtOs::registerWindowClass()
{
    // A second registration without an unregister in between is refused. HostWindow keeps a flag
    // of its own, so it asks only while it holds the class unregistered.
    if (classRegistered_)
        return false;
    classRegistered_ = true;
    return true;
}

void QtOs::unregisterWindowClass()
{
    classRegistered_ = false;
}

unsigned QtOs::dpiNearestTo(QPoint physical)
{
    // A ratio of 1.25 gives 120. Rounding matters for ratios such as 1.1, where 105.6 becomes 106
    // instead of being cut to 105.
    return unsigned(std::lround(96.0 * ratioAt(physical)));
}

WindowHandle QtOs::createWindow(const QString& title, QRect physical, HostWindow* owner)
{
    const WindowHandle h = next_++;
    auto* w = new HostWidget(*this, h);
    // The slot must exist before NcCreate is delivered, since setUserData stores the owner in it.
    // Messages that come earlier find no owner and get the default handling.
    windows_[h] = Slot{w, nullptr};
    w->setWindowTitle(title);
    w->setGeometry(toLogical(physical, ratioAt(physical.topLeft())));
    w->winId(); // the native window exists from here, hidden
    w->watchScreen();
    MessageArgs a;
    a.param = owner;
    HostWindow::windowProcedure(*this, h, Message::NcCreate, a);
    return h;
}

void QtOs::destroyWindow(WindowHandle window)
{
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    // Delivered while the slot is still there, so that the owner can be found. The handler may
    // change windows_, so the handle is looked up afresh afterwards.
    deliver(window, Message::Destroy);
    it = windows_.find(window);
    if (it == windows_.end())
        return;
    QPointer<QWidget> w = it->second.widget;
    // Erased before the widget is hidden, so events caused by hiding no longer reach the owner.
    // The deletion is deferred because this may run inside the widget's own closeEvent, by way of
    // the default answer to Close.
    windows_.erase(it);
    if (w) {
        w->hide();
        w->deleteLater();
    }
}

void QtOs::setUserData(WindowHandle window, HostWindow* owner)
{
    auto it = windows_.find(window);
    if (it != windows_.end())
        it->second.owner = owner;
}

HostWindow* QtOs::userData(WindowHandle window)
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.owner;
}

void QtOs::deliver(WindowHandle window, Message message, const MessageArgs& args)
{
    HostWindow::windowProcedure(*this, window, message, args);
}

QWidget* QtOs::widget(WindowHandle window) const
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.widget.data();
}

WindowHandle QtOs::adopt(QWidget* w)
{
    // Taken from the same counter as the top-level windows, so the two kinds of handle cannot
    // clash. The slot has no owner, so a message for it would get the default handling.
    const WindowHandle h = next_++;
    windows_[h] = Slot{w, nullptr};
    return h;
}

namespace {

constexpr int kMapCheckMs = 1000;
constexpr int kMapAttempts = 5;

// A window manager that is starting at the same moment (a session's autostart) may drop the requests to place and
// map a window that reach it before it is ready: the window then never appears. Until the window system has shown
// it, the window is asked for again, a few times.
void showUntilMapped(QWidget* w)
{
    QPointer<QWidget> window(w);
    auto* check = new QTimer(w);
    check->setInterval(kMapCheckMs);
    QObject::connect(check, &QTimer::timeout, check, [window, check, attempts = 0]() mutable {
        // The count goes up only when no other reason to stop applies. Checks one to five ask
        // again, a second apart; the sixth makes attempts 6 and gives up. A window hidden or
        // minimised on purpose is left alone.
        if (!window || !window->isVisible() || (window->windowHandle() && window->windowHandle()->isExposed())
            || window->isMinimized() || ++attempts > kMapAttempts) {
            // Deferred, since deleting the timer here would destroy this running lambda and its
            // captures.
            check->deleteLater();
            return;
        }
        // Hidden first, because show() on a widget Qt already counts as visible asks for nothing.
        // The geometry is set again since the request to place the window may have been dropped
        // too.
        const QRect geometry = window->geometry();
        window->hide();
        window->setGeometry(geometry);
        window->show();
    });
    check->start();
}

} // namespace

bool QtOs::showWindow(WindowHandle window)
{
    QWidget* w = widget(window);
    if (!w)
        return false;
    // Taken before show() changes it. The paint filter also has to be in place by then to catch
    // the first paint.
    const bool was = w->isVisible();
    if (!was)
        reportFirstFrameWhenPainted(w);
    w->show();
    if (!was && w->isWindow())
        showUntilMapped(w);
    return was;
}

void QtOs::setWindowRect(WindowHandle window, QRect physical)
{
    if (QWidget* w = widget(window))
        w->setGeometry(toLogical(physical, w->devicePixelRatioF()));
}

QRect QtOs::clientRect(WindowHandle window)
{
    QWidget* w = widget(window);
    // The widget's rect() leaves out the window frame and starts at 0,0, so the result can serve
    // as the place of a child that fills the window.
    return w ? toPhysical(w->rect(), w->devicePixelRatioF()) : QRect();
}

void QtOs::setParent(WindowHandle child, WindowHandle parent)
{
    QWidget* c = widget(child);
    QWidget* p = widget(parent);
    if (c && p) {
        // Reparenting hides a widget, so it has to be shown again; it appears on screen only once
        // its parent does.
        c->setParent(p);
        c->show();
    }
}

void QtOs::moveWindow(WindowHandle child, QRect physical)
{
    if (QWidget* c = widget(child))
        c->setGeometry(toLogical(physical, c->devicePixelRatioF()));
}

void QtOs::setFocus(WindowHandle window)
{
    if (QWidget* w = widget(window)) {
        // When a widget inside this one already holds the focus it stays there, so activating the
        // window does not pull the focus away from, say, a text field.
        if (!w->focusWidget() || !w->isAncestorOf(w->focusWidget()))
            w->setFocus(Qt::ActiveWindowFocusReason);
    }
}

QString QtOs::themeSettingsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tarnvoxel/personalize.ini"));
}

QString QtOs::themeKey()
{
    // Names the entry AppsUseLightTheme in the ini file's [Personalize] section.
    return QStringLiteral("Personalize/AppsUseLightTheme");
}

std::optional<std::uint32_t> QtOs::readAppsUseLightTheme()
{
    QSettings s(themeSettingsPath(), QSettings::IniFormat);
    const QVariant v = s.value(themeKey());
    if (!v.isValid())
        return std::nullopt;
    // Only a plain 32-bit unsigned number counts, as only a DWORD does there.
    bool ok = false;
    const QString text = v.toString();
    const qulonglong n = text.toULongLong(&ok);
    // The first character must be a digit, which turns away forms such as "+1" that the conversion
    // may accept. 4294967295 is the largest value taken; 4294967296 counts as missing.
    if (!ok || text.isEmpty() || !text.at(0).isDigit() || n > 0xFFFFFFFFull)
        return std::nullopt;
    return std::uint32_t(n);
}

void QtOs::setDarkTitleBar(WindowHandle window, bool dark)
{
    // The application draws its own title bar and may read this.
    if (QWidget* w = widget(window))
        w->setProperty("darkTitleBar", dark);
}

int QtOs::runMessageLoop()
{
    // A quit posted before the loop starts would be lost, because QCoreApplication::exit() affects
    // only a running loop. postQuit therefore records it, and the loop is not entered.
    if (quitPosted_)
        return quitCode_;
    return QApplication::exec();
}

void QtOs::postQuit(int code)
{
    quitPosted_ = true;
    quitCode_ = code;
    QCoreApplication::exit(code);
}

} // namespace runner
