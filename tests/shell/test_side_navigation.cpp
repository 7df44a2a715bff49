// The rail and sub-menu panel on framed pages in a navigator: sections per appConfig, taps with and without a
// sign-in key, the version label's tap and double tap, cache clearing, the account button and the logo.
#include "core/AppGlobals.h"
#include "core/Session.h"
#include "core/Preferences.h"
#include "products/ProductListPage.h"
#include "servers/ServerListPage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "shell/SideNavigation.h"
#include "account/UserAdminPage.h"
#include "sites/SiteListPage.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using signin::FramedPage;

// Framed pages are pushed into a navigator, their rail, panel, logo and account button are
// clicked, and the outcome is read from the navigator's stack, the dialog layer, the overlay and
// AppGlobals. A test sets AppGlobals first and then calls showFramed(), so the new frame is built
// from that state; to see the effect of a tap on the selection it shows another frame. init() and
// cleanup() give every test its own backend, session and window, while the launcher is registered
// once for the whole class and only emptied between tests.
class SideNavigationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;
    signin::RecordingLauncher launcher;

    // Pushes a new framed page on top of whatever the stack holds and waits up to three seconds
    // for it. Failure ends the run with qFatal, because QVERIFY returns without a value and can't
    // be used in a function that returns a pointer.
    FramedPage* showFramed()
    {
        auto* p = new FramedPage;
        window->nav->pushPage(p);
        if (!QTest::qWaitFor([p] { return p->isVisible(); }, 3000))
            qFatal("page not shown");
        return p;
    }
    static QStringList labels(SideNavigation* nav)
    {
        QStringList out;
        for (RailEntry* e : nav->railEntries())
            out << e->text();
        return out;
    }
    // Finds a rail entry by its whole label. The result is null when the section is not on the
    // rail, so callers ask only for labels their configuration brings.
    static RailEntry* entry(SideNavigation* nav, const QString& label)
    {
        for (RailEntry* e : nav->railEntries())
            if (e->text() == label)
                return e;
        return nullptr;
    }
    // The same lookup for the open panel; rows exist for the selected section, so the menu index
    // has to be set before the frame is shown.
    static SubMenuRow* row(SideNavigation* nav, const QString& label)
    {
        for (SubMenuRow* r : nav->subMenuRows())
            if (r->text() == label)
                return r;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        // Links opened from the rail are recorded here and never reach a real browser.
        platform::plugins().urlLauncher = &launcher;
    }
    // The plugin table holds a bare pointer to a member of this object, so it is cleared before
    // the object goes.
    void cleanupTestCase() { platform::plugins().urlLauncher = nullptr; }
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        window = std::make_unique<signin::Window>();
        launcher.launched.clear();
    }
    void cleanup()
    {
        // The window goes first, so its pages are gone before the session and the server they talk
        // to.
        window.reset();
        session.reset();
        backend.reset();
    }

    void sectionsFollowTheConfiguration_data();
    void sectionsFollowTheConfiguration();
    void railTapsNeedASignInKey();
    void subEntriesOpenWithoutStack();
    void productEntryHasNoGroup();
    void selectionBeyondTheModelFallsBackToStart();
    void versionLabelTapAndDoubleTap();
    void clearCacheKeepsOnlyTheToken_data();
    void clearCacheKeepsOnlyTheToken();
    void versionLabelCanBeHidden();
    void builtInLogoIsTheIndigoTile();
    void accountButton_data();
    void accountButton();
    void signOutQuestion();
    void logo();
    void frameFollowsTheSignInAndConfiguration();
};

void SideNavigationTest::frameFollowsTheSignInAndConfiguration()
{
    // A cold start with a stored sign-in: the home page's frame is built before "api.init" and the check have
    // answered, and must show what they bring once they have.
    const QString key = crypto::randomHex(32);
    AppGlobals::appPreferences->setText("access_token", "tok");
    // Both answers are scripted before the navigation that triggers the requests.
    backend->script("api.init", Json{{"code", 0}, {"config", {{"open_article", true}, {"site_url", "https://maker.example/"}}}});
    backend->script("admin.auth", signin::authReply(1, signin::admin(1, "root"), key));
    window->nav->pushAndClear("/");
    auto* home = window->top();
    QVERIFY(home);
    SideNavigation* nav = home->scaffold()->navigation();
    // Compared without waiting: once the event loop delivers the scripted answers, the icon
    // changes to the logout one.
    QCOMPARE(nav->accountButton()->objectName(), icons::objectNameFor(icon::lockPerson)); // before the check
    QTRY_VERIFY(labels(nav).contains("文库"));
    QTRY_COMPARE(nav->accountButton()->objectName(), icons::objectNameFor(icon::logout));
    QTRY_VERIFY(nav->userAdminLink());
    QTRY_VERIFY(nav->logo()->isTappable());
    // The scripted configuration opens only the articles, so the product section must stay away.
    QVERIFY(!labels(nav).contains("商品"));

    // Signing out elsewhere brings the lock back on the frame that is shown.
    Session::signOut();
    // There is no wait here, so the frame has to have changed by the time signOut() returns.
    QCOMPARE(nav->accountButton()->objectName(), icons::objectNameFor(icon::lockPerson));
    QVERIFY(!nav->userAdminLink());
}

// The configuration is given as JSON text to keep the value types apart: only the boolean true
// opens a section, while the number 1 and the string "true" leave it closed.
void SideNavigationTest::sectionsFollowTheConfiguration_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("rail");
    QTest::newRow("neither") << "{}" << QStringList{"开始", "网站"};
    QTest::newRow("article true") << R"({"open_article": true})" << QStringList{"开始", "网站", "文库"};
    QTest::newRow("article 1 is not true") << R"({"open_article": 1, "open_product": true})"
                                           << QStringList{"开始", "网站", "商品"};
    QTest::newRow("article \"true\"") << R"({"open_article": "true"})" << QStringList{"开始", "网站"};
    QTest::newRow("both") << R"({"open_article": true, "open_product": true})"
                          << QStringList{"开始", "网站", "文库", "商品"};
}

void SideNavigationTest::sectionsFollowTheConfiguration()
{
    QFETCH(QString, config);
    QFETCH(QStringList, rail);
    // The parse result is dereferenced unchecked, so each row must hold valid JSON.
    AppGlobals::appConfig = *json::parse(config.toStdString());
    const Json menu = buildMenuModel();
    QCOMPARE(textOf(menu.back(), "name"), std::string("设置"));
    // The model ends with 设置, which has no rail entry of its own in this list, hence the one
    // extra: with both sections open the model has five entries and the rail four.
    QCOMPARE(int(menu.size()), rail.size() + 1);
    FramedPage* p = showFramed();
    QCOMPARE(labels(p->nav()), rail);
    // Rail entry numbers are model indices.
    for (RailEntry* e : p->nav()->railEntries())
        QCOMPARE(qtextOf(menu[e->property("index").toInt()], "name"), e->text());
}

// The same tap is made twice, first without a key, where page and selection must stay as they are,
// then with one, where it must open the list and move the selection.
void SideNavigationTest::railTapsNeedASignInKey()
{
    FramedPage* p = showFramed();
    QTest::mouseClick(entry(p->nav(), "网站"), Qt::LeftButton);
    QCOMPARE(window->top(), p);
    QCOMPARE(AppGlobals::selectedMenuIndex, 0);

    AppGlobals::sessionKey = "key";
    // With two pages on the stack, the later size of 1 proves that the tap cleared the stack;
    // starting from one page, a plain replacement would give the same number.
    window->nav->pushPage(new FramedPage); // a stack of two
    QTRY_COMPARE(window->nav->pages().size(), 2);
    // The cast is sound because the page on top is the FramedPage pushed just above.
    auto* top = static_cast<FramedPage*>(window->top());
    QTRY_VERIFY(top->isVisible());
    QTest::mouseClick(entry(top->nav(), "网站"), Qt::LeftButton);
    auto* list = window->topAs<SiteListPage>();
    QVERIFY(list);
    QCOMPARE(list->args(), Json::parse(R"({"gid": 0, "title": "全部网站", "hide_back_button": true})"));
    QCOMPARE(window->nav->pages().size(), 1);
    QCOMPARE(AppGlobals::selectedMenuIndex, 1);
    QCOMPARE(AppGlobals::selectedSubMenuIndex, 0);
    // The list page has replaced the framed ones, so a new frame is needed to see how the rail
    // shows the selection the tap stored.
    FramedPage* again = showFramed();
    QVERIFY(entry(again->nav(), "网站")->isSelectedEntry());
    QVERIFY(row(again->nav(), "全部网站")->isSelectedRow());
    QVERIFY(again->nav()->subMenuPanel()->isVisible());
    QCOMPARE(again->nav()->subMenuPanel()->width(), 180);
    QCOMPARE(again->nav()->rail()->width(), 70);
}

// Setting the menu index by hand opens the panel without a tap on the rail. The row is then
// clicked without and with a key, as in the rail test.
void SideNavigationTest::subEntriesOpenWithoutStack()
{
    AppGlobals::selectedMenuIndex = 1;
    FramedPage* p = showFramed();
    QCOMPARE(p->nav()->findChild<TextView*>("subMenuTitle")->text(), QString("网站管理"));
    QStringList names;
    for (SubMenuRow* r : p->nav()->subMenuRows())
        names << r->text();
    QCOMPARE(names, (QStringList{"全部网站", "网站分组", "服务器", "CDN加速", "广告代码", "内链外链", "SEO推送"}));
    // Without a sign-in key the panel leads nowhere either.
    QTest::mouseClick(row(p->nav(), "服务器"), Qt::LeftButton);
    QCOMPARE(window->top(), p);

    AppGlobals::sessionKey = "key";
    QTest::mouseClick(row(p->nav(), "服务器"), Qt::LeftButton);
    QVERIFY(window->topAs<ServerListPage>());
    QCOMPARE(window->nav->pages().size(), 1);
    QCOMPARE(AppGlobals::selectedMenuIndex, 1);
    // Sub-menu indices count from 0 in the order of the names above: 全部网站 is 0, 网站分组 is 1 and 服务器
    // is 2.
    QCOMPARE(AppGlobals::selectedSubMenuIndex, 2);
    FramedPage* again = showFramed();
    QVERIFY(row(again->nav(), "服务器")->isSelectedRow());
    QVERIFY(!row(again->nav(), "全部网站")->isSelectedRow());
}

// Opens the first product row and compares the whole argument object, so a "gid" like the one 全部网站
// passes would fail the test.
void SideNavigationTest::productEntryHasNoGroup()
{
    AppGlobals::appConfig = Json{{"open_product", true}};
    AppGlobals::sessionKey = "key";
    // Only products are open, so 商品 moves up to index 2, behind 开始 (0) and 网站 (1); with articles
    // open as well it would be 3.
    AppGlobals::selectedMenuIndex = 2;
    AppGlobals::selectedSubMenuIndex = 3;
    FramedPage* p = showFramed();
    QVERIFY(row(p->nav(), "发布任务")->isSelectedRow());
    QTest::mouseClick(row(p->nav(), "全部商品"), Qt::LeftButton);
    auto* list = window->topAs<ProductListPage>();
    QVERIFY(list);
    QCOMPARE(list->args(), Json::parse(R"({"title": "全部商品", "hide_back_button": true})"));
}

void SideNavigationTest::selectionBeyondTheModelFallsBackToStart()
{
    // "商品" was selected; a new configuration removed it.
    AppGlobals::selectedMenuIndex = 3;
    AppGlobals::selectedSubMenuIndex = 2;
    FramedPage* p = showFramed();
    QVERIFY(entry(p->nav(), "开始")->isSelectedEntry());
    QVERIFY(!p->nav()->subMenuPanel()->isVisible());
    // Building the frame also writes the fallback back into the globals, for the sub-entry too, so
    // later frames start from a valid selection.
    QCOMPARE(AppGlobals::selectedMenuIndex, 0);
    QCOMPARE(AppGlobals::selectedSubMenuIndex, 0);
}

// A single tap shows the versions, a double tap clears the cache, and the label has to hold the
// first back until it knows which one it got.
void SideNavigationTest::versionLabelTapAndDoubleTap()
{
    AppGlobals::latestVersion = "26.07.01";
    AppGlobals::appPreferences->setText("agree", "26.06.03");
    FramedPage* p = showFramed();
    VersionLabel* label = p->nav()->versionLabel();
    QVERIFY(label->isVisible());
    QCOMPARE(label->toolTip(), QString("双击可清理软件缓存"));
    QTest::mouseClick(label, Qt::LeftButton);
    // The tap waits for a possible second one.
    QVERIFY(!isOverlayShowing());
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QCOMPARE(OverlayLayer::currentText(), QString("当前版本：v26.06.03\n最新版本：v26.07.01\n"));
    // The message has to go before the next taps, or the overlay checks below could read the old
    // one.
    QVERIFY(uitest::dismissOverlay());

    // This click starts the wait for a single tap; the double click right behind it must cancel
    // that wait.
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(OverlayLayer::currentForm(), QString("success"));
    QCOMPARE(OverlayLayer::currentText(), QString("缓存清理成功"));
    QVERIFY(!AppGlobals::appPreferences->contains("agree"));
    // Waits longer than the system's double-click time, so a single-tap timer left running would
    // have fired and replaced the success message.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(OverlayLayer::currentForm(), QString("success")); // no version message after the double tap
}

void SideNavigationTest::clearCacheKeepsOnlyTheToken_data()
{
    QTest::addColumn<QString>("token"); // "-": none stored
    QTest::newRow("signed in") << "tok-123";
    QTest::newRow("no token") << "-";
}

// Fills the preferences with a text, a flag and a number beside the token, clears them, and checks
// the result both in memory and in the file.
void SideNavigationTest::clearCacheKeepsOnlyTheToken()
{
    QFETCH(QString, token);
    Preferences* prefs = AppGlobals::appPreferences;
    if (token != "-")
        prefs->setText("access_token", token);
    prefs->setText("agree", "26.06.03");
    prefs->setBool("remember", true);
    prefs->setInt("page_size", 20);
    AppGlobals::sessionKey = "key";
    AppGlobals::currentAdmin = signin::admin(1);
    clearCache();
    QCOMPARE(OverlayLayer::currentText(), QString("缓存清理成功"));
    // The "?" tells a missing entry from an empty one. In the row without a token an empty text is
    // expected, so the entry exists after clearing even though nothing was stored before.
    QCOMPARE(prefs->getText("access_token").value_or("?"), token == "-" ? QString() : token);
    for (const char* key : {"agree", "remember", "page_size"})
        QVERIFY2(!prefs->contains(key), key);
    // Also on disk, and the signed-in state stays.
    Preferences reread(prefs->path());
    reread.load();
    QCOMPARE(reread.getText("access_token").value_or("?"), token == "-" ? QString() : token);
    QVERIFY(!reread.contains("agree"));
    QCOMPARE(AppGlobals::sessionKey, QString("key"));
    QCOMPARE(intOf(AppGlobals::currentAdmin, "id"), 1);
}

// Only the boolean false hides the label; the number 0 and a missing setting both leave it
// visible. Each configuration gets a new frame, pushed over the earlier ones.
void SideNavigationTest::versionLabelCanBeHidden()
{
    for (const char* cfg : {R"({"show_version": false})", R"({"show_version": 0})", "{}"}) {
        AppGlobals::appConfig = *json::parse(cfg);
        FramedPage* p = showFramed();
        // The loop value is compared with the one text that hides the label, so that text must
        // match the first list item exactly.
        QCOMPARE(p->nav()->versionLabel()->isVisible(), std::string(cfg) != R"({"show_version": false})");
    }
}

// The account id and the key together decide the button. No account but a key means that the first
// administrator must still be set up; with an account the button asks about signing out. The link
// to the user administration appears for id 1 but not for id 2.
void SideNavigationTest::accountButton_data()
{
    QTest::addColumn<int>("adminId");
    QTest::addColumn<bool>("key");
    QTest::addColumn<quint32>("icon");
    QTest::addColumn<QString>("opens"); // sheet object name, "" for none
    QTest::addColumn<bool>("userAdminLink");
    QTest::newRow("nobody, no key") << 0 << false << quint32(icon::lockPerson) << "" << false;
    QTest::newRow("first run") << 0 << true << quint32(icon::lockPerson) << "setAdministratorDialog" << false;
    QTest::newRow("main administrator") << 1 << true << quint32(icon::logout) << "confirmDialog" << true;
    QTest::newRow("other administrator") << 2 << true << quint32(icon::logout) << "confirmDialog" << false;
}

void SideNavigationTest::accountButton()
{
    QFETCH(int, adminId);
    QFETCH(bool, key);
    QFETCH(quint32, icon);
    QFETCH(QString, opens);
    QFETCH(bool, userAdminLink);
    // Nobody signed in is expressed as an object with id 0, the same form that signing out leaves
    // behind.
    AppGlobals::currentAdmin = adminId ? signin::admin(adminId) : Json{{"id", 0}};
    AppGlobals::sessionKey = key ? "key" : "";
    FramedPage* p = showFramed();
    IconButton* account = p->nav()->accountButton();
    QCOMPARE(account->iconCode(), std::uint32_t(icon));
    QCOMPARE(account->toolTip(), adminId ? QString("退出") : QString());
    QCOMPARE(bool(p->nav()->userAdminLink()), userAdminLink);
    QTest::mouseClick(account, Qt::LeftButton);
    // Where nothing should open there is no event to wait for, so the test gives a wrong sheet 50
    // ms to appear.
    if (opens.isEmpty())
        QTest::qWait(50); // nothing may open
    else
        QTRY_VERIFY(window->topSheet());
    DialogSheet* sheet = window->topSheet();
    QCOMPARE(sheet ? sheet->objectName() : QString(), opens);
    // The sheet is finished directly, without its confirm button, so the account is still signed
    // in when its link is clicked below.
    if (sheet)
        sheet->finish();
    if (userAdminLink) {
        // The sheet must have left the dialog layer before the page behind it is clicked.
        QTRY_VERIFY(window->dialogs->sheets().isEmpty());
        QTest::mouseClick(p->nav()->userAdminLink(), Qt::LeftButton);
        QTRY_VERIFY(window->topAs<UserAdminPage>());
        QCOMPARE(window->nav->pages().size(), 1);
    }
}

// Asks the question twice: cancelling must change nothing, confirming must clear the account, the
// key, the stored token, the selection and the page stack.
void SideNavigationTest::signOutQuestion()
{
    backend->script("admin.auth", signin::authReply(0, signin::admin(0), "x"));
    AppGlobals::currentAdmin = signin::admin(1, "root");
    AppGlobals::sessionKey = "key";
    AppGlobals::appPreferences->setText("access_token", "tok");
    // Starts away from 开始, so the return of the index to 0 at the end is a real change.
    AppGlobals::selectedMenuIndex = 1;
    FramedPage* p = showFramed();
    QTest::mouseClick(p->nav()->accountButton(), Qt::LeftButton);
    DialogSheet* sheet = window->topSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<TextView*>("confirmTitle")->text(), QString("退出登录"));
    QCOMPARE(sheet->findChild<TextView*>("confirmMessage")->text(), QString("是否退出当前账号 root ?"));
    QCOMPARE(sheet->findChild<QPushButton*>("confirmButton")->text(), QString("退出"));
    QTest::mouseClick(sheet->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    QCOMPARE(window->top(), p);
    QCOMPARE(AppGlobals::sessionKey, QString("key"));

    QTest::mouseClick(p->nav()->accountButton(), Qt::LeftButton);
    // The sheet is fetched again because the first one was closed by the cancel button and its
    // pointer can't be used any more.
    sheet = window->topSheet();
    QTest::mouseClick(sheet->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    // The answer reaches the rail from the event loop, after the sheet has gone.
    QTRY_COMPARE(AppGlobals::currentAdmin, Json({{"id", 0}}));
    QTRY_VERIFY(AppGlobals::sessionKey.isEmpty());
    QTRY_VERIFY(!AppGlobals::appPreferences->contains("access_token"));
    QTRY_COMPARE(AppGlobals::selectedMenuIndex, 0);
    QTRY_COMPARE(window->nav->pages().size(), 1);
}

// Goes through three configurations, each with a new frame: none, a site address with a local file
// as logo, and a logo on the test server without a site address.
void SideNavigationTest::logo()
{
    // Built in, not tappable without a site address.
    FramedPage* p = showFramed();
    QVERIFY(p->nav()->logo()->isBuiltIn());
    QVERIFY(!p->nav()->logo()->isTappable());
    QTest::mouseClick(p->nav()->logo(), Qt::LeftButton);
    QVERIFY(launcher.launched.isEmpty());

    // A site address makes it a link; a non-web logo address is not loaded.
    AppGlobals::appConfig = Json{{"site_url", "https://maker.example/"}, {"logo", "file:///etc/hostname"}};
    p = showFramed();
    QVERIFY(p->nav()->logo()->isTappable());
    QTest::mouseClick(p->nav()->logo(), Qt::LeftButton);
    // value(0) gives an empty address when nothing was launched, so the comparison fails cleanly
    // where an index access would abort.
    QCOMPARE(launcher.launched.value(0).toString(), QString("https://maker.example/"));
    // Gives a load of the file address time to show, if one were tried, before the logo is
    // checked.
    QTest::qWait(100);
    QVERIFY(p->nav()->logo()->isBuiltIn());
    QVERIFY(uitest::dismissOverlay());

    // A web address shows the image from there.
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // The picture is captured by value because the handler stays in the backend after this
    // function's locals are gone; the backend lives until cleanup(). For other paths the handler
    // gives no answer of its own.
    backend->handler = [png](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.path == "/logo.png")
            return TestBackend::raw(png, "image/png");
        return std::nullopt;
    };
    // This replaces the whole configuration, site address included, which is why the loaded logo
    // is not tappable below.
    AppGlobals::appConfig = Json{{"logo", (backend->baseUrl() + "/logo.png").toStdString()}};
    p = showFramed();
    QTRY_VERIFY(!p->nav()->logo()->isBuiltIn());
    QVERIFY(!p->nav()->logo()->isTappable());
}

// Draws the expected tile with Qt's own gradient and compares it with the built-in one pixel by
// pixel.
void SideNavigationTest::builtInLogoIsTheIndigoTile()
{
    // The tile's blend is computed by hand (a first gradient fill holds up the first picture): it must still be
    // the diagonal indigo blend with rounded corners, the white ring and its tail drawn over it.
    for (int size : {40, 64}) {
        QImage ref(size, size, QImage::Format_ARGB32_Premultiplied);
        ref.fill(Qt::transparent);
        {
            QPainter p(&ref);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, size, size);
            g.setColorAt(0, st::logoFrom);
            g.setColorAt(1, st::logoTo);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            // The measures are fractions of the size: at 40 px the corner radius is 8.8 px and the
            // ring's pen 4.4 px wide. The order counts too, since the ring and its tail must cover
            // the blend.
            p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
            p.setPen(QPen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(size * 0.24, size * 0.22, size * 0.48, size * 0.48));
            p.drawLine(QPointF(size * 0.58, size * 0.62), QPointF(size * 0.76, size * 0.8));
        }
        // Both images are brought to the same premultiplied format, so the channel values can be
        // compared directly, half-transparent corner pixels included.
        const QImage logo = RailLogo::builtInPixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(logo.size(), ref.size());
        int worst = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb a = logo.pixel(x, y), b = ref.pixel(x, y);
                // Keeps the largest difference of any channel over the whole tile, so a single
                // wrong pixel is enough to fail.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // Up to 3 of 255 steps are allowed for rounding between the two ways of blending.
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("%1 px: a channel differs by %2").arg(size).arg(worst)));
    }
}

TV_TEST_MAIN(SideNavigationTest)
#include "test_side_navigation.moc"
