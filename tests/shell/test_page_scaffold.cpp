// The page frame on real pages in a navigator: header or none, the back button (when, which style, what it hands
// back), the bottom bar's width and the menu model following appConfig.
#include "core/AppGlobals.h"
#include "ui/SharedText.h"
#include "shell/WindowTitleBar.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"

#include <QtTest>
#include "support/TestMain.h"

using signin::FramedPage;

// Each test gets a fresh session and window from init(), pushes a page built from
// PageScaffoldOptions onto the window's navigator, and then checks the state and geometry its
// scaffold reports. The selected section and the configuration are globals in AppGlobals, so a
// test sets them before the push that should pick them up. Visibility is awaited after a push, and
// only then are positions and sizes compared.
class PageScaffoldTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;

    // Drops the task that pushPage() returns, so the page's result can't be read through this
    // helper. A test that needs the result calls pushPage() itself, as
    // backHandsThePageResultDown() does.
    FramedPage* pushFramed(PageScaffoldOptions o = {})
    {
        auto* p = new FramedPage(std::move(o));
        window->nav->pushPage(p);
        return p;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        session = std::make_unique<testenv::Session>();
        AppGlobals::sessionKey = "k";
        window = std::make_unique<signin::Window>();
    }
    void cleanup()
    {
        // The reverse of init(): the window goes first, so its pages never outlive the session
        // they were made under.
        window.reset();
        session.reset();
    }

    void noHeaderWithoutTitleOrActions();
    void backButtonRules_data();
    void backButtonRules();
    void backHandsThePageResultDown();
    void bottomBarSpansTheContentArea_data();
    void bottomBarSpansTheContentArea();
    void menuFollowsTheConfigurationAtTheNextShow();
};

void PageScaffoldTest::noHeaderWithoutTitleOrActions()
{
    // Puts a page below the one under test; without it the back button checked further down would
    // have nothing to return to.
    window->nav->replace("/site/host");
    FramedPage* p = pushFramed();
    QTRY_VERIFY(p->isVisible());
    QVERIFY(!p->scaffold->header());
    QCOMPARE(p->scaffold->headerItems(), QList<QWidget*>{p->body});
    // The body starts at the top of the content area, under the title bar.
    QCOMPARE(p->body->mapTo(p->scaffold->contentArea(), QPoint(0, 0)), QPoint(8, 0));
    // Without a header no room is kept for the bar's 25 pixels: this body starts at y 0, the
    // titled one below at 87.
    QCOMPARE(p->scaffold->titleBar()->geometry(), QRect(0, 0, p->scaffold->contentArea()->width(), 25));
    QVERIFY(p->scaffold->backButton()->isVisible()); // a page lies below

    FramedPage* titled = pushFramed({.title = QString("标题"), .actions = QList<QWidget*>{new QWidget}});
    QTRY_VERIFY(titled->isVisible());
    QVERIFY(titled->scaffold->header());
    QCOMPARE(titled->scaffold->header()->height(), 50);
    QCOMPARE(titled->scaffold->titleView()->text(), QString("标题"));
    QCOMPARE(titled->scaffold->headerItems().size(), 5);
    // 25 (title bar) + 50 header + 10 + 2 divider above the body.
    QCOMPARE(titled->body->mapTo(titled->scaffold->contentArea(), QPoint(0, 0)).y(), 87);
}

void PageScaffoldTest::backButtonRules_data()
{
    QTest::addColumn<bool>("pageBelow");
    QTest::addColumn<bool>("hideBack");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("size");
    // Where the button is not shown, size is only a filler: the test returns before it reads it.
    QTest::newRow("only page") << false << false << 1 << false << 0;
    QTest::newRow("only page, hide false") << false << false << 0 << false << 0;
    // The page's own wish wins even though there is a page to go back to.
    QTest::newRow("hidden by the page") << true << true << 1 << false << 0;
    QTest::newRow("plain on 网站") << true << false << 1 << true << 60;
    QTest::newRow("dark on 开始") << true << false << 0 << true << 47;
}

void PageScaffoldTest::backButtonRules()
{
    QFETCH(bool, pageBelow);
    QFETCH(bool, hideBack);
    QFETCH(int, section);
    QFETCH(bool, shown);
    QFETCH(int, size);
    AppGlobals::selectedMenuIndex = section;
    if (pageBelow)
        window->nav->replace("/site/host");
    FramedPage* p = pushFramed({.title = QString("页"), .hideBackButton = hideBack});
    QTRY_VERIFY(p->isVisible());
    PageScaffold* s = p->scaffold;
    QCOMPARE(s->canPop(), shown);
    QCOMPARE(s->backButton()->isVisible(), shown);
    // The header exists in every row because a title is always given; its gap must come and go
    // with the button.
    QCOMPARE(s->header()->findChild<QWidget*>("backButtonGap")->isVisible(), shown);
    if (!shown)
        return;
    QCOMPARE(s->backButton()->size(), QSize(size, size));
    QCOMPARE(s->backButton()->isDark(), size == 47);
    QCOMPARE(s->backButton()->pos(), size == 47 ? QPoint(5, 30) : QPoint(5, 26));
}

void PageScaffoldTest::backHandsThePageResultDown()
{
    window->nav->replace("/site/host");
    // The scaffold's fixed result wins; else the page's own result (an editor's saved record) goes down.
    struct Case {
        Json popResult, pageResult, expected;
    };
    const Case cases[] = {
        {Json(), Json(), Json()},
        {Json{{"saved", 3}}, Json(), Json{{"saved", 3}}},
        {Json(), Json{{"title", "新标题"}}, Json{{"title", "新标题"}}},
        {Json(false), Json{{"title", "新标题"}}, Json(false)},
    };
    for (const Case& c : cases) {
        PageScaffoldOptions o;
        // A null in the table means the option stays unset, which differs from Json(false): that
        // is a set value and beats the page's own result in the last case.
        if (!c.popResult.is_null())
            o.popResult = c.popResult;
        auto* p = new FramedPage(o);
        if (!c.pageResult.is_null())
            p->setPageResult(c.pageResult);
        auto task = window->nav->pushPage(p);
        QTRY_VERIFY(p->isVisible());
        QTest::mouseClick(p->scaffold->backButton(), Qt::LeftButton);
        // Bounds the wait to ten seconds, so a result that never comes fails the test instead of
        // hanging in waitFor().
        QVERIFY(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
        QCOMPARE(QCoro::waitFor(std::move(task)), c.expected);
        // The next case needs the stack back at the single host page.
        QTRY_COMPARE(window->nav->pages().size(), 1);
    }
}

void PageScaffoldTest::bottomBarSpansTheContentArea_data()
{
    QTest::addColumn<int>("section");
    // Pixels left of the bar: both its x and its shortfall against the window width. With 250 it
    // runs from x 250 to the right edge.
    QTest::addColumn<int>("less");
    QTest::newRow("网站 with sub-menu") << 1 << 250;
    QTest::newRow("开始 without") << 0 << 70;
}

void PageScaffoldTest::bottomBarSpansTheContentArea()
{
    QFETCH(int, section);
    QFETCH(int, less);
    AppGlobals::selectedMenuIndex = section;
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    FramedPage* p = pushFramed({.bottomBar = bar});
    QTRY_VERIFY(bar->isVisible());
    QTRY_COMPARE(bar->width(), window->root->width() - less);
    // Maps the bar's lower edge, y 40 in its own coordinates, which must meet the page's bottom.
    QCOMPARE(bar->mapTo(p, QPoint(0, bar->height())).y(), p->height());
    QCOMPARE(bar->mapTo(p, QPoint(0, 0)).x(), less);
}

void PageScaffoldTest::menuFollowsTheConfigurationAtTheNextShow()
{
    FramedPage* first = pushFramed();
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(first->nav()->railEntries().size(), 2);
    // Changed while the first page is already built, so that page can only catch up when pop()
    // shows it again.
    AppGlobals::appConfig = Json{{"open_article", true}};
    FramedPage* second = pushFramed();
    QTRY_VERIFY(second->isVisible());
    QCOMPARE(second->nav()->railEntries().size(), 3);
    window->nav->pop();
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(first->nav()->railEntries().size(), 3);
    QCOMPARE(first->scaffold->menuModel().size(), 4u);
}

TV_TEST_MAIN(PageScaffoldTest)
#include "test_page_scaffold.moc"
