// The runner's own logic against a recording stand-in for the system and the engine.
#include "runner/CommandLine.h"
#include "runner/MainWindow.h"
#include "runner/Runner.h"

#include <QTest>
#include <map>

using namespace runner;

namespace {

// Runs the runner's code against two fakes that write into one shared call log, so tests can check
// which system and engine calls were made and in what order. FakeOs holds window state in maps
// keyed by handle and sends create and destroy messages back through HostWindow::windowProcedure,
// so the runner's message handling runs without a real window. FakeEngine logs through the same
// FakeOs, which makes its calls comparable with system calls. A test sets the fakes' flags first,
// then calls run() or drives a MainWindow, and finally reads the log and the maps.
struct FakeOs : Os {
    std::vector<std::string> log;
    bool parentConsole = false, debugger = false, consoleOk = true, reopenOk = true;
    std::u16string line;
    bool splitFails = false;
    unsigned dpi = 96;
    bool createFails = false;
    std::optional<std::uint32_t> theme;
    // Filled through setUserData, so a window has an entry here only after the code under test has
    // bound its owner to the handle.
    std::map<WindowHandle, HostWindow*> owners;
    std::map<WindowHandle, bool> visible;
    std::map<WindowHandle, QRect> rects;
    std::map<WindowHandle, bool> dark;
    // Handles count up from 100, which keeps them apart from 0 (no window) and from the engine's
    // view handle 7.
    WindowHandle next = 100;
    // Stays -1 until postQuit is called, so a test can tell "no quit posted" from a quit with code
    // 0.
    int quitCode = -1;
    // Stands in for the events of a running loop. It is called once, inside runMessageLoop, while
    // the window under test still exists.
    std::function<void()> duringLoop;

    void note(std::string s) { log.push_back(std::move(s)); }
    bool attachParentConsole() override { note("AttachConsole"); return parentConsole; }
    bool debuggerPresent() override { note("IsDebuggerPresent"); return debugger; }
    bool allocConsole() override { note("AllocConsole"); return consoleOk; }
    bool reopenOnConsole(int fd) override { note("freopen " + std::to_string(fd)); return reopenOk; }
    void duplicateFd(int from, int to) override { note("dup2 " + std::to_string(from) + " " + std::to_string(to)); }
    void comInitialize() override { note("CoInitializeEx"); }
    void comUninitialize() override { note("CoUninitialize"); }
    std::u16string commandLine() override { return line; }
    // An empty optional reports a failed split, which is different from a split that yields no
    // arguments.
    std::optional<std::vector<std::u16string>> splitCommandLine(const std::u16string& l) override
    {
        if (splitFails)
            return std::nullopt;
        return cmdline::split(l);
    }
    void releaseSplit() override { note("LocalFree"); }
    bool registerWindowClass() override { note("RegisterClass"); return true; }
    void unregisterWindowClass() override { note("UnregisterClass"); }
    unsigned dpiNearestTo(QPoint) override { return dpi; }
    // Stores the rectangle exactly as passed, so a test sees the physical pixels after the
    // caller's scaling.
    WindowHandle createWindow(const QString&, QRect physical, HostWindow* owner) override
    {
        if (createFails)
            return 0;
        const WindowHandle h = next++;
        rects[h] = physical;
        visible[h] = false;
        MessageArgs a;
        a.param = owner;
        // NcCreate is delivered before this function returns, with the owner in param. The handler
        // can therefore tie the handle to its object before the caller has received the handle.
        HostWindow::windowProcedure(*this, h, Message::NcCreate, a);
        note("CreateWindow");
        return h;
    }
    void destroyWindow(WindowHandle w) override
    {
        // A handle that is already gone is ignored without a log entry, so a repeated destroy
        // sends no second Destroy message.
        if (!owners.count(w) && !rects.count(w))
            return;
        note("DestroyWindow");
        // The message goes out before the entries are erased, because userData must still find the
        // owner while Destroy is handled.
        HostWindow::windowProcedure(*this, w, Message::Destroy, {});
        owners.erase(w);
        rects.erase(w);
    }
    void setUserData(WindowHandle w, HostWindow* o) override { owners[w] = o; }
    // Looks up with count first, since operator[] alone would insert a null owner for an unknown
    // handle, and destroyWindow would then take that handle for a live one.
    HostWindow* userData(WindowHandle w) override { return owners.count(w) ? owners[w] : nullptr; }
    // Returns whether the window was visible before the call, not whether showing it worked.
    bool showWindow(WindowHandle w) override
    {
        note("ShowWindow");
        const bool was = visible[w];
        visible[w] = true;
        return was;
    }
    void setWindowRect(WindowHandle w, QRect r) override { rects[w] = r; note("SetWindowPos"); }
    // The fake window has no frame, so the client area is the whole window size moved to the
    // origin.
    QRect clientRect(WindowHandle w) override { return QRect(QPoint(0, 0), rects[w].size()); }
    void setParent(WindowHandle, WindowHandle) override { note("SetParent"); }
    void moveWindow(WindowHandle, QRect) override { note("MoveWindow"); }
    void setFocus(WindowHandle) override { note("SetFocus"); }
    bool enableNonClientDpiScaling(WindowHandle) override { return true; }
    std::optional<std::uint32_t> readAppsUseLightTheme() override { return theme; }
    void setDarkTitleBar(WindowHandle w, bool d) override { dark[w] = d; }
    // Returns at once instead of blocking. The result is whatever postQuit stored, during the hook
    // or earlier.
    int runMessageLoop() override
    {
        note("loop");
        if (duringLoop)
            duringLoop();
        return quitCode;
    }
    void postQuit(int code) override { quitCode = code; note("PostQuit " + std::to_string(code)); }
};

// Holds FakeOs by reference, so the FakeOs must be declared before the engine and outlive it.
struct FakeEngine : EngineApi {
    FakeOs& os;
    explicit FakeEngine(FakeOs& o) : os(o) {}
    bool engineOk = true, controllerOk = true;
    Project project;
    std::function<void()> frame;
    std::vector<Message> claimed;
    int fontReloads = 0, redraws = 0;
    bool createEngine(const Project& p) override { project = p; os.note("engine"); return engineOk; }
    bool createViewController(int, int) override { os.note("controller"); return controllerOk; }
    // Gives 0 after a failed controller, matching the result of createViewController.
    WindowHandle viewWindow() override { return controllerOk ? 7 : 0; }
    void forceRedraw() override { ++redraws; os.note("redraw"); }
    // A message listed in claimed is answered with 42, a value a test can recognise as the
    // engine's own answer. For others the empty optional leaves the message to the runner.
    std::optional<std::intptr_t> handleTopLevelMessage(WindowHandle, Message m, const MessageArgs&) override
    {
        for (Message c : claimed)
            if (c == m)
                return 42;
        return std::nullopt;
    }
    // Only stores the callback, replacing an earlier one. Nothing is drawn until the test calls
    // frame itself, which lets it look at the state before the first frame.
    void onNextFrame(std::function<void()> cb) override { frame = std::move(cb); os.note("onNextFrame"); }
    void reloadSystemFonts() override { ++fontReloads; }
    void registerPlugin(const std::string& name) override { os.note("plugin " + name); }
    void resyncStreams() override { os.note("resync"); }
    void destroyViewController() override { os.note("release controller"); }
    void destroyEngine() override { os.note("release engine"); }
};

bool has(const std::vector<std::string>& log, const std::string& s)
{
    return std::find(log.begin(), log.end(), s) != log.end();
}
// Gives the index of the first match, or log.size() when there is none. A missing entry on the
// left of a "<" check therefore fails it, since no index is larger.
std::ptrdiff_t at(const std::vector<std::string>& log, const std::string& s)
{
    return std::find(log.begin(), log.end(), s) - log.begin();
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once for each row of its matching _data
// function. Tests that need the fakes build their own, so log entries do not carry over.
class RunnerTest : public QObject {
    Q_OBJECT
private slots:
    void dpiScaling_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("96") << 96u << QRect(10, 10, 1280, 720);
        QTest::newRow("120") << 120u << QRect(12, 12, 1600, 900);
        QTest::newRow("144") << 144u << QRect(15, 15, 1920, 1080);
        // 168 / 96 is 1.75, so the origin 10 becomes 17.5 and is cut to 17, while 1280 x 720
        // becomes exactly 2240 x 1260.
        QTest::newRow("168 cut toward zero") << 168u << QRect(17, 17, 2240, 1260);
        // 10 * 100 / 96 is 10.41 and 1280 * 100 / 96 is 1333.33, so both lose their fraction; 720
        // gives exactly 750.
        QTest::newRow("100 cut toward zero") << 100u << QRect(10, 10, 1333, 750);
    }
    void dpiScaling()
    {
        QFETCH(unsigned, dpi);
        QFETCH(QRect, rect);
        FakeOs os;
        os.dpi = dpi;
        FakeEngine engine(os);
        MainWindow w(os, engine, makeProject({}));
        QVERIFY(w.create("tarnvoxel", QPoint(10, 10), QSize(1280, 720)));
        QCOMPARE(os.rects[w.window()], rect);
    }

    void utf8FromUtf16_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ascii") << "abc" << QByteArray("abc");
        QTest::newRow("cjk") << "网站" << QString("网站").toUtf8();
        // One code point above U+FFFF arrives as the two UTF-16 units D83D DE00 and must leave as
        // one four-byte sequence, not as two encoded surrogates.
        QTest::newRow("astral") << QString::fromUcs4(U"\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
        // A surrogate without its partner empties the whole result; the valid "a" beside it is not
        // kept.
        QTest::newRow("lone high") << QString(QChar(0xD800)) + "a" << QByteArray();
        QTest::newRow("lone low") << "a" + QString(QChar(0xDC00)) << QByteArray();
    }
    void utf8FromUtf16()
    {
        QFETCH(QString, in);
        QFETCH(QByteArray, out);
        // QString's size counts UTF-16 units, so a surrogate pair is passed on as two elements and
        // a lone surrogate arrives unchanged.
        const std::u16string w(reinterpret_cast<const char16_t*>(in.utf16()), in.size());
        QCOMPARE(QByteArray::fromStdString(runner::utf8FromUtf16(w)), out);
    }

    void argumentsInOrderWithoutProgram_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::newRow("none") << QStringList{"C:\\app\\tarnvoxel.exe"};
        QTest::newRow("plain") << QStringList{"/opt/t v/tarnvoxel", "a", "b c", "网站"};
        // Covers what quoting can damage: embedded quotes, a backslash at the end that could
        // escape a closing quote, doubled backslashes, and an empty argument that must not vanish.
        QTest::newRow("quotes and slashes") << QStringList{"p", "say \"hi\"", "C:\\dir\\", "a\\\\b", ""};
    }
    void argumentsInOrderWithoutProgram()
    {
        QFETCH(QStringList, argv);
        std::vector<std::u16string> wide;
        for (const QString& a : argv)
            wide.push_back(cmdline::widenUtf8(a.toStdString()));
        FakeOs os;
        // The line is built by join and taken apart by cmdline::split inside the fake, so the
        // arguments must survive the round trip.
        os.line = cmdline::join(wide);
        const std::vector<std::string> got = commandLineArguments(os);
        // The program name is dropped, so got[i - 1] pairs with argv[i]; the "none" row expects an
        // empty list.
        QCOMPARE(int(got.size()), int(argv.size() - 1));
        for (int i = 1; i < argv.size(); ++i)
            QCOMPARE(QString::fromStdString(got[i - 1]), argv[i]);
        QVERIFY(has(os.log, "LocalFree"));
    }

    void invalidArgumentBecomesEmpty()
    {
        FakeOs os;
        // The byte FF never occurs in valid UTF-8. The hex escape ends before "text" because t is
        // not a hex digit.
        os.line = cmdline::join({u"p", cmdline::widenUtf8("ok"), cmdline::widenUtf8("bad\xFFtext")});
        const auto got = commandLineArguments(os);
        // The bad argument keeps its place as an empty string, so later arguments would not shift
        // position.
        QCOMPARE(int(got.size()), 2);
        QCOMPARE(got[0], std::string("ok"));
        QCOMPARE(got[1], std::string());
        // With a failed split the result is an empty list rather than an error.
        os.splitFails = true;
        QVERIFY(commandLineArguments(os).empty());
    }

    void consoleRule_data()
    {
        QTest::addColumn<bool>("parent");
        QTest::addColumn<bool>("debugger");
        QTest::addColumn<bool>("allocates");
        // A parent console wins even with a debugger present, so no second console is allocated.
        QTest::newRow("from a console") << true << true << false;
        QTest::newRow("double click") << false << false << false;
        QTest::newRow("under a debugger") << false << true << true;
    }
    void consoleRule()
    {
        QFETCH(bool, parent);
        QFETCH(bool, debugger);
        QFETCH(bool, allocates);
        FakeOs os;
        os.parentConsole = parent;
        os.debugger = debugger;
        os.reopenOk = false; // the descriptor fallback
        FakeEngine engine(os);
        run(os, engine);
        QCOMPARE(has(os.log, "AllocConsole"), allocates);
        // Since reopening fails here, the duplication of descriptor 1 onto 2 must appear exactly
        // in the rows that allocate a console.
        QCOMPARE(has(os.log, "dup2 1 2"), allocates);
        QCOMPARE(has(os.log, "resync"), allocates);
    }

    void startUpOrderAndShowAfterFirstFrame()
    {
        FakeOs os;
        os.line = u"tarnvoxel one";
        FakeEngine engine(os);
        // Starts as true so that the check below fails if the loop hook never runs.
        bool shownBeforeFrame = true;
        os.duringLoop = [&] {
            shownBeforeFrame = has(os.log, "ShowWindow");
            engine.frame(); // the first frame
            // The callback is dropped before the window is destroyed, so it cannot be called on a
            // window that is gone.
            engine.frame = nullptr;
            os.owners.begin()->second->destroy(); // the application closes the window
        };
        // The 0 comes from the posted quit; without it the fake loop would return -1.
        QCOMPARE(run(os, engine), 0);
        QVERIFY(!shownBeforeFrame);
        QCOMPARE(std::count(os.log.begin(), os.log.end(), std::string("ShowWindow")), 1);
        QCOMPARE(engine.project.arguments, std::vector<std::string>{"one"});
        QCOMPARE(engine.project.appLibrary, QString("data/libapp.so"));
        // Plugins in their order, before the view is attached and the first frame is asked for.
        const std::vector<std::string> order = {"plugin FileDropPlugin", "plugin ScreenInfoPlugin",
                                                "plugin UrlLauncherPlugin", "plugin WindowManagerPlugin"};
        for (std::size_t i = 1; i < order.size(); ++i)
            QVERIFY(at(os.log, order[i - 1]) < at(os.log, order[i]));
        QVERIFY(at(os.log, order.back()) < at(os.log, "SetParent"));
        QVERIFY(at(os.log, "SetParent") < at(os.log, "onNextFrame"));
        // The callback has to be registered before a redraw is forced, or the frame that shows the
        // window could pass unnoticed.
        QVERIFY(at(os.log, "onNextFrame") < at(os.log, "redraw"));
        QVERIFY(at(os.log, "CoInitializeEx") < at(os.log, "CreateWindow"));
        // Destroying the window released the engine and posted the quit before the loop ended.
        QVERIFY(at(os.log, "release engine") < at(os.log, "PostQuit 0"));
        QVERIFY(at(os.log, "PostQuit 0") < at(os.log, "CoUninitialize"));
        QVERIFY(has(os.log, "UnregisterClass"));
    }

    void creationFailures_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("no window") << 0;
        QTest::newRow("no engine") << 1;
        QTest::newRow("no view controller") << 2;
    }
    void creationFailures()
    {
        QFETCH(int, what);
        FakeOs os;
        os.createFails = what == 0;
        FakeEngine engine(os);
        engine.engineOk = what != 1;
        engine.controllerOk = what != 2;
        // Each failure must end run with exit code 1 before the message loop is entered.
        QCOMPARE(run(os, engine), 1);
        QVERIFY(!has(os.log, "loop"));
        QVERIFY(!has(os.log, "CoUninitialize"));
    }

    void messages()
    {
        FakeOs os;
        FakeEngine engine(os);
        engine.claimed = {Message::Close};
        MainWindow w(os, engine, makeProject({}));
        QVERIFY(w.create("t", QPoint(10, 10), QSize(100, 100)));
        const WindowHandle h = w.window();
        // Taken by the toolkit: it does not reach the default (which would destroy the window).
        QCOMPARE(HostWindow::windowProcedure(os, h, Message::Close, {}), std::intptr_t(42));
        QVERIFY(w.window() != 0);
        HostWindow::windowProcedure(os, h, Message::FontChange, {});
        QCOMPARE(engine.fontReloads, 1);
        MessageArgs a;
        a.rect = QRect(5, 6, 700, 800);
        HostWindow::windowProcedure(os, h, Message::DpiChanged, a);
        // The rectangle that comes with the message is applied as it is, without scaling it again.
        QCOMPARE(os.rects[h], a.rect);
        // Clears the entries from creation, so the exact comparison below sees just the calls made
        // for Size and Activate.
        os.log.clear();
        HostWindow::windowProcedure(os, h, Message::Size, {});
        HostWindow::windowProcedure(os, h, Message::Activate, {});
        QCOMPARE(os.log, (std::vector<std::string>{"MoveWindow", "SetFocus"}));
        // With no claimed messages the same Close now reaches the default handling, which destroys
        // the window and clears its handle.
        engine.claimed.clear();
        HostWindow::windowProcedure(os, h, Message::Close, {});
        QCOMPARE(w.window(), WindowHandle(0));
        QVERIFY(!w.hasViewHost());
        QCOMPARE(os.quitCode, -1); // quit on close was not set
    }

    void titleBarTheme_data()
    {
        QTest::addColumn<int>("value"); // -1: missing
        QTest::addColumn<int>("dark");  // -1: untouched
        // The stored value means "use light", so 0 gives a dark title bar and 1 a light one.
        QTest::newRow("dark apps") << 0 << 1;
        QTest::newRow("light apps") << 1 << 0;
        QTest::newRow("missing") << -1 << -1;
    }
    void titleBarTheme()
    {
        QFETCH(int, value);
        QFETCH(int, dark);
        FakeOs os;
        if (value >= 0)
            os.theme = std::uint32_t(value);
        FakeEngine engine(os);
        MainWindow w(os, engine, makeProject({}));
        QVERIFY(w.create("t", QPoint(0, 0), QSize(10, 10)));
        if (dark < 0) {
            // Uses count because reading with operator[] would create the entry whose absence is
            // being checked.
            QVERIFY(!os.dark.count(w.window()));
        } else {
            QCOMPARE(os.dark[w.window()], bool(dark));
            // Switching the theme while open follows at once.
            os.theme = dark ? 1u : 0u;
            HostWindow::windowProcedure(os, w.window(), Message::ColorizationChanged, {});
            QCOMPARE(os.dark[w.window()], !bool(dark));
        }
    }

    void windowClassOncePerProcess()
    {
        FakeOs os;
        FakeEngine engine(os);
        {
            MainWindow a(os, engine, makeProject({}));
            MainWindow b(os, engine, makeProject({}));
            QVERIFY(a.create("a", {}, QSize(1, 1)));
            QVERIFY(b.create("b", {}, QSize(1, 1)));
            // The second window reuses the class registered by the first. The count and the
            // registration are shared by the process, so this also relies on earlier tests having
            // destroyed their windows.
            QCOMPARE(std::count(os.log.begin(), os.log.end(), std::string("RegisterClass")), 1);
            QCOMPARE(HostWindow::liveWindowCount(), 2);
        }
        QCOMPARE(HostWindow::liveWindowCount(), 0);
        QVERIFY(!HostWindow::classRegistered());
        // The class goes once, with the last window; removing it with the first would pull it from
        // under the one still open.
        QCOMPARE(std::count(os.log.begin(), os.log.end(), std::string("UnregisterClass")), 1);
    }
};

// A QCoreApplication is enough here, because windows exist only as entries in FakeOs.
QTEST_GUILESS_MAIN(RunnerTest)
#include "test_runner.moc"
