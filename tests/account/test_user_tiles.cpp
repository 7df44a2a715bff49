// The user administration's grid: tiles 60 px high and at most 200 px wide, as many columns as fit in the
// width less 10 px, without gaps, 5 px from the top, the grid 50 px taller than its rows.
#include "core/AppGlobals.h"
#include "account/UserAdminPage.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"

#include <QtTest>
#include "support/TestMain.h"

// Opens the user administration with a scripted number of accounts and compares each tile's
// rectangle with one worked out from the grid's real width. Each data row gets a fresh backend and
// session, and the account list is scripted before the page opens and asks for it. The window size
// is only an input: the column count follows from the width the grid ends up with.
class UserTilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        AppGlobals::appConfig = Json{{"x", 1}};
        AppGlobals::sessionKey = crypto::randomHex(32);
        AppGlobals::currentAdmin = signin::admin(1, "root");
    }
    void cleanup()
    {
        // The session was built on the backend's address, so it ends first.
        session.reset();
        backend.reset();
    }
    void tilesFillTheWidthInColumns_data();
    void tilesFillTheWidthInColumns();
};

void UserTilesTest::tilesFillTheWidthInColumns_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("accounts");
    QTest::newRow("default window, one row short") << QSize(1024, 750) << 3;
    QTest::newRow("default window, rows to spare") << QSize(1024, 750) << 7;
    QTest::newRow("large window") << QSize(1600, 1000) << 9;
    QTest::newRow("narrow window") << QSize(700, 600) << 5;
}

void UserTilesTest::tilesFillTheWidthInColumns()
{
    QFETCH(QSize, window);
    QFETCH(int, accounts);
    Json list = Json::array();
    for (int i = 1; i <= accounts; ++i)
        list.push_back(Json{{"id", i}, {"username", "user" + std::to_string(i)}, {"password", "x"}});
    Json r = Json::object();
    r["code"] = 0;
    r["admin_list"] = list;
    backend->script("admin.search", r);

    signin::Window w(window);
    w.nav->pushAndClear("/setting/admin");
    auto* p = w.topAs<UserAdminPage>();
    QVERIFY(p);
    QTRY_COMPARE_WITH_TIMEOUT(p->tiles().size(), accounts, 10000);
    QWidget* grid = p->tiles().first()->parentWidget();
    // Layout may come after the tiles exist. At width 0, columns would be 189 / 200 = 0 and i %
    // columns would divide by zero.
    QTRY_VERIFY_WITH_TIMEOUT(grid->width() > 0 && p->tiles().last()->isVisible(), 10000);

    const int inner = grid->width() - 10;
    // Rounds up: 800 gives 4 columns of 200 px, 810 gives 5 of 162.
    const int columns = (inner + 199) / 200;
    const double tileWidth = double(inner) / columns;
    for (int i = 0; i < accounts; ++i) {
        const int c = i % columns, row = i / columns;
        // Neighbours share a truncated edge: for 610 px in 4 columns, 0, 152, 305, 457, 610.
        const int x = int(c * tileWidth);
        QCOMPARE(p->tiles()[i]->geometry(), QRect(x, 5 + row * 60, int((c + 1) * tileWidth) - x, 60));
    }
    const int rows = (accounts + columns - 1) / columns;
    QCOMPARE(grid->minimumHeight(), 5 + rows * 60 + 50);
}

TV_TEST_MAIN(UserTilesTest)
#include "test_user_tiles.moc"
