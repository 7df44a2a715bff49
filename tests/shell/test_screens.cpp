// The signed-out and signed-in screens at the window's real size: the login column sits in the middle of the
// window, the rail and an open sub-menu keep their widths, user tiles fill the rows. With SCREENS_DIR set the
// screens are also saved there as PNG files to look at.
#include "core/AppGlobals.h"
#include "account/LoginPage.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "account/UserAdminPage.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using signin::FramedPage;

// Three screens are measured in a real window and, when asked, saved as pictures. Each test gets
// its own backend, a session pointed at that backend's address and a window, built in that order
// by init() and torn down in reverse by cleanup(). The tests first write the sign-in and menu
// selection they need into AppGlobals, then navigate, wait until the page is visible or filled,
// and only then compare geometry.
class ScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;

    // Returns at once when SCREENS_DIR is unset, so an ordinary run neither waits nor writes.
    // Otherwise the wait keeps the event loop running, so pending painting can finish before the
    // grab.
    void save(const char* name)
    {
        const QString dir = qEnvironmentVariable("SCREENS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(300);
        QDir().mkpath(dir);
        window->root->grab().save(dir + "/" + name + ".png");
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        AppGlobals::appConfig = Json{{"open_article", true}, {"open_product", true}, {"site_url", "https://m.example/"}};
        window = std::make_unique<signin::Window>();
    }
    void cleanup()
    {
        window.reset();
        session.reset();
        backend.reset();
    }

    void loginColumnIsCentred()
    {
        window->nav->replace("/login");
        auto* p = window->topAs<LoginPage>();
        QTRY_VERIFY(p->isVisible());
        // The button's centre is mapped into the window root's coordinates, since its own x would
        // say nothing about the window's middle.
        const QPoint c = p->loginButton()->mapTo(window->root.get(), p->loginButton()->rect().center());
        // The frame indents every body 8 px, so the middle lies 4 px right of the window's.
        QVERIFY2(qAbs(c.x() - window->root->width() / 2 - 4) <= 1, qPrintable(QString::number(c.x())));
        QCOMPARE(p->loginButton()->width(), 300);
        QCOMPARE(p->findChild<QWidget*>("loginForm")->width(), 300);
        QVERIFY(!p->scaffold()->navigation()->subMenuPanel()->isVisible());
        save("login");
    }

    void railWithSubMenu()
    {
        AppGlobals::sessionKey = "key";
        AppGlobals::currentAdmin = signin::admin(1, "root");
        AppGlobals::latestVersion = "26.06.03";
        // Entry 1 with sub-entry 2 is 网站 / 服务器, a section that has a sub-menu, so the panel is
        // open beside the rail.
        AppGlobals::selectedMenuIndex = 1;
        AppGlobals::selectedSubMenuIndex = 2;
        window->nav->replace("/site/web");
        QList<QWidget*> actions{buildIconButton(0xF537, {}, {.tooltip = "添加"})};
        auto* p = new FramedPage({.title = QString("服务器"), .actions = actions});
        window->nav->pushPage(p);
        QTRY_VERIFY(p->isVisible());
        SideNavigation* nav = p->nav();
        QCOMPARE(nav->rail()->width(), 70);
        QCOMPARE(nav->subMenuPanel()->width(), 180);
        QCOMPARE(nav->rail()->height(), window->root->height());
        // The content starts right after both columns: 70 + 180 = 250.
        QCOMPARE(p->scaffold->contentArea()->x(), 250);
        QVERIFY(nav->versionLabel()->geometry().bottom() < nav->rail()->height());
        save("rail_submenu");
    }

    void userAdministration()
    {
        // The key must be set before the list is built, because the passwords below are sealed
        // with it.
        AppGlobals::sessionKey = crypto::randomHex(32);
        AppGlobals::currentAdmin = signin::admin(1, "root");
        AppGlobals::selectedMenuIndex = 0;
        Json list = Json::array();
        for (const char* n : {"root", "editor", "writer-amy", "seo-bob", "shop", "night-shift", "guest"})
            list.push_back(Json{{"id", list.size() + 1}, {"username", n},
                                {"password", signin::seal(QString(n) + "-pw", AppGlobals::sessionKey)}});
        Json r = Json::object();
        r["code"] = 0;
        r["admin_list"] = list;
        backend->script("admin.search", r);
        window->nav->pushAndClear("/setting/admin");
        auto* p = window->topAs<UserAdminPage>();
        QTRY_COMPARE(p->tiles().size(), 7);
        QTRY_VERIFY(!isOverlayShowing());
        // Full rows of equal tiles, none wider than 200 px.
        const int first = p->tiles()[0]->y();
        int inRow = 0;
        for (QWidget* t : p->tiles())
            inRow += t->y() == first;
        // This is (width - 10) / 200 rounded up: a parent 1010 px wide gives 1199 / 200 = 5 tiles,
        // one of 1011 px gives 6. With seven tiles in the reply it can hold only up to a width of
        // 1410 px.
        QCOMPARE(inRow, (p->tiles()[0]->parentWidget()->width() - 10 + 199) / 200);
        save("user_admin");
        QTest::mouseClick(p->tiles()[1], Qt::LeftButton);
        QTRY_VERIFY(window->topSheet());
        save("user_dialog");
    }
};

TV_TEST_MAIN(ScreensTest)
#include "test_screens.moc"
