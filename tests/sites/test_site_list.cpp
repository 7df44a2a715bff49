// The site list against a test backend that pages, filters and re-reads sites as the real one does: paging and
// merge by id, the one-second refresh (new sites on top, running sites re-read in place, the task tab), stale
// replies of an older tab dropped, the bulk bar's requests with the selection model, the delete variants, the
// HTTPS choice, the row actions, and bad replies.
#include "shell/Navigator.h"
#include "sites/SiteAdminLoginDialog.h"
#include "sites/SiteCardView.h"
#include "sites/SiteListPage.h"
#include "sites/SslChoiceDialog.h"
#include "support/CardListChecks.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/FormTextField.h"
#include "ui/ListPickerDialog.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>
#include "support/TestMain.h"

using cardlist::clickSpot;
using cardlist::last;
using cardlist::listField;
using cardlist::role;
using cardlist::rowIds;
using cardlist::waitFor;
using sitecard::Spot;
using uitest::click;

namespace {

Json siteListSite(int id, const Json& extra = Json::object())
{
    Json s = {{"id", id},
              {"domain", Json::array({"s" + std::to_string(id) + ".com", "www.s" + std::to_string(id) + ".com"})},
              {"title", "Site " + std::to_string(id)},
              {"image", ""},
              {"app_base", "WordPress"},
              {"gid", 1},
              {"host_id", 3},
              {"host_name", "hk-1"},
              {"status", 1},
              {"msg", ""},
              {"tip", ""},
              {"ssl", false},
              {"ssl_auto", 0},
              {"path", "/www/s"}};
    // Keys in extra replace the defaults or are added to them, so a test names just the fields it
    // cares about, such as "msg" or "a_user".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s[it.key()] = it.value();
    return s;
}

// A backend holding sites newest first: "web.search" pages, filters by tab and by ids as the real one does.
struct Sites {
    // The order here is the order of the replies. A test makes a site new by inserting it at the
    // front.
    std::vector<Json> all;
    QHash<QString, int> delayForTap; // ms before answering a page of that tab
    // Counts calls of search() and is independent of the backend's request log, which a test may
    // clear.
    int searches = 0;

    // Filters first and cuts the page afterwards. With 45 matching sites, page 3 at limit 20
    // covers positions 40 to 44, so five sites come back with a total of 45. Group, host, keyword
    // and order fields are not looked at: tests that send them check the request, not the rows.
    TestBackend::Answer search(const TestBackend::Request& r)
    {
        ++searches;
        const QString tap = QString::fromUtf8(r.field("tap"));
        const int page = qMax(1, r.field("page").toInt());
        // An absent limit counts as 20. A limit of 0 or one that is not a number becomes 1, so a
        // page always has room for a record.
        const int limit = qMax(1, r.field("limit").isEmpty() ? 20 : r.field("limit").toInt());
        QSet<int> ids;
        for (const QByteArray& v : listField(r, "ids"))
            ids.insert(v.toInt());
        Json matched = Json::array();
        for (const Json& s : all) {
            // An empty id set means no id filter. When ids are given, the tab filter below still
            // applies as well.
            if (!ids.isEmpty() && !ids.contains(int(intOf(s, "id"))))
                continue;
            if (tap == "task" && textOf(s, "msg").empty())
                continue;
            if (tap == "tip" && textOf(s, "tip").empty())
                continue;
            matched.push_back(s);
        }
        Json list = Json::array();
        for (int i = (page - 1) * limit; i < int(matched.size()) && i < page * limit; ++i)
            list.push_back(matched[size_t(i)]);
        // The total counts every match, not the records of this page; the page's "20/45" line
        // depends on that difference.
        Json reply = {{"code", 0}, {"msg", "ok"}, {"total", matched.size()}, {"web_list", list}};
        return TestBackend::json(reply, delayForTap.value(tap, 0));
    }
    // The pointer leads into the vector, so it holds only until sites are inserted or the list is
    // filled again. It is null for an unknown id; the tests dereference it at once and so pass ids
    // they have filled in.
    Json* find(int id)
    {
        for (Json& s : all)
            if (intOf(s, "id") == id)
                return &s;
        return nullptr;
    }
};

// The order matters to pickNode(): row 0 is the group with id 1, row 1 the group with id 2.
Json groups()
{
    return {{"code", 0}, {"group_list", Json::array({{{"id", 1}, {"name", "默认分组"}}, {{"id", 2}, {"name", "博客"}}})}};
}

} // namespace

// The tests change the backend's state through sites, make the page read it with tick() or a user
// action, and compare the rows with the requests that were sent. Since the page's own timer is
// stopped, a change in sites stays unseen until one of these happens.
class SiteListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // The handler reads this at the time of each request, so an edit made by a test shows in the
    // next reply.
    Sites sites;

    // Answers "web.search" from sites and returns nullopt for other methods, which leaves them to
    // scripted answers such as the groups below. A test that has put its own handler in place
    // calls this again to restore normal service.
    void serve()
    {
        f->backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "web.search")
                return sites.search(r);
            return std::nullopt;
        };
        f->backend.script("web.group.search", groups());
    }
    // Ids run downwards, so row r holds id n - r: after fill(8), row 1 is site 7 and row 3 is site
    // 5. The row numbers and ids in the tests rest on this.
    void fill(int n, const Json& extra = Json::object())
    {
        sites.all.clear();
        for (int i = n; i >= 1; --i)
            sites.all.push_back(siteListSite(i, extra));
    }
    // The default arguments name no tab, and the page then asks for "installed".
    SiteListPage* open(const Json& args = Json{{"gid", 0}, {"title", "全部网站"}})
    {
        auto* p = f->open<SiteListPage>("/site/web", args);
        if (p)
            p->refreshTimer()->stop(); // ticks run when a test asks for them
        return p;
    }
    SiteListPage* top() const { return f->window->topAs<SiteListPage>(); }
    // Runs one refresh and waits until it has finished, for at most 10 seconds. The result is
    // false on a timeout.
    static bool tick(SiteListPage* p)
    {
        // The page may be destroyed while the refresh runs. The guarded pointer turns null then,
        // and the wait ends instead of reading a dead object.
        QPointer<SiteListPage> g(p);
        launch(p->refreshSiteList());
        return QTest::qWaitFor([g] { return !g || !g->state().tickRunning; }, 10000);
    }
    DialogSheet* sheet() const { return f->window->topSheet(); }
    // Null when no sheet is open and also when the sheet has no such child.
    template <typename T> T* inSheet(const char* name) const
    {
        DialogSheet* s = sheet();
        return s ? s->findChild<T*>(name) : nullptr;
    }
    // Without a name any open sheet will do. With one, either the sheet itself or a widget inside
    // it must bear the name.
    bool waitSheet(const char* objectName = nullptr) const
    {
        return QTest::qWaitFor([&] {
            DialogSheet* s = sheet();
            return s && (!objectName || s->objectName() == QLatin1String(objectName)
                         || s->findChild<QWidget*>(objectName));
        }, 10000);
    }
    // Waits in two steps, because the tree can exist before its rows are there: first for a tree
    // in the top sheet, then for enough top-level items to reach the row.
    void pickNode(int row)
    {
        QVERIFY(QTest::qWaitFor([&] { return inSheet<QTreeWidget>(nullptr) || (sheet() && sheet()->findChild<QTreeWidget*>()); }, 10000));
        QTreeWidget* tree = sheet()->findChild<QTreeWidget*>();
        QVERIFY(tree);
        QTRY_VERIFY(tree->topLevelItemCount() > row);
        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the tree widget itself.
        const QRect r = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Fills in the phrase that the delete confirmation asks for and presses its button. The sheet
    // must already be open, so callers wait for "typedDeleteConfirm" first.
    void typeConfirm()
    {
        auto* field = inSheet<FormTextField>("deleteConfirmField");
        QVERIFY(field);
        field->lineEdit()->setFocus();
        uitest::typeText(field->lineEdit(), QStringLiteral("确认删除"));
        click(inSheet<QPushButton>("deleteButton"));
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // serve() comes last because it installs the handler on the backend of the session just
    // created; a handler from the previous test went with its session.
    void init()
    {
        sites = Sites();
        f = std::make_unique<signin::SignedIn>();
        serve();
    }
    void cleanup()
    {
        // The overlay is dismissed while the window still exists, so that no message is left for
        // the next test.
        uitest::dismissOverlay();
        f.reset();
    }

    void opensOnInstalledTabAndPagesByScrolling();
    void repeatedIdsAreMergedAndCountShowsTotal();
    void refreshPutsNewSitesOnTopAndReadsRunningSitesInPlace();
    void staleTabReplyIsDropped();
    void taskTabWithMoreThanOnePageOfTasks();
    void failedNextPageWaitsForScroll();
    void bulkOperationSendsSelection_data();
    void bulkOperationSendsSelection();
    void emptySelectionIsRefused_data();
    void emptySelectionIsRefused();
    void selectAllRefusedWhileTasksRun();
    void deleteVariants_data();
    void deleteVariants();
    void failedDeleteKeepsTab();
    void stopAllStopsTheFilter();
    void sslChoiceMarksLastUsed_data();
    void sslChoiceMarksLastUsed();
    void cloudflareChooserKeepsDialogUntilPicked();
    void siteSslRenewAndClose();
    void rowActions();
    void adminResetKeptWhenClosedByEscape();
    void groupPickerShowsTheSitesGroup_data();
    void groupPickerShowsTheSitesGroup();
    void searchNeedsText();
    void badReplies_data();
    void badReplies();
};

void SiteListTest::opensOnInstalledTabAndPagesByScrolling()
{
    // 45 sites make three pages at 20 a page: 20, 20 and 5.
    fill(45);
    SiteListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 20);
    const TestBackend::Request* r = last(f->backend, "web.search");
    QVERIFY(r);
    QCOMPARE(r->field("page"), QByteArray("1"));
    QCOMPARE(r->field("limit"), QByteArray("20"));
    QCOMPARE(r->field("tap"), QByteArray("installed"));
    QCOMPARE(r->field("order_by"), QByteArray("web.up_time desc"));
    QTRY_COMPARE(p->countLine(), QString("共发现 20/45 个网站"));
    QTRY_VERIFY(p->findChild<QWidget*>("loadingMoreBox")->isVisible());
    // Scrolling to the end loads the next pages, one at a time, until every site is there.
    QTRY_COMPARE_WITH_TIMEOUT(cardlist::scrolledRows(p), 45, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(p->rows()->rowCount(), 45, 15000);
    QCOMPARE(rowIds(p).first(), 45);
    QCOMPARE(rowIds(p).last(), 1);
    // Three pages are in, so the next would be 4. The number counts on even though the third page
    // was not full.
    QTRY_COMPARE(p->state().list.nextPage(), 4);
    QTRY_COMPARE(p->countLine(), QString("共发现 45/45 个网站"));
    QTRY_VERIFY(!p->findChild<QWidget*>("loadingMoreBox")->isVisible());
    QCOMPARE(p->scaffold()->titleView()->text(), QString("全部网站"));
}

void SiteListTest::repeatedIdsAreMergedAndCountShowsTotal()
{
    fill(30);
    SiteListPage* p = open();
    QVERIFY(p);
    // Page 2 repeats two ids of page 1 (a site moved up meanwhile): they are not listed twice.
    sites.all.insert(sites.all.begin() + 20, siteListSite(29));
    // Page 1 held ids 30 to 11. With the two copies at positions 20 and 21, page 2 holds 29, 28
    // and 10 to 1: twelve records, ten of them new. That makes 30 rows, while the backend now
    // counts 32.
    sites.all.insert(sites.all.begin() + 21, siteListSite(28));
    QVERIFY(testenv::run(p->loadSiteListPage()));
    QCOMPARE(p->rows()->rowCount(), 30);
    const QList<int> ids = rowIds(p);
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 30);
    QCOMPARE(p->countLine(), QString("共发现 30/32 个网站"));
}

void SiteListTest::refreshPutsNewSitesOnTopAndReadsRunningSitesInPlace()
{
    fill(5);
    sites.find(2)->operator[]("msg") = "正在安装网站";
    SiteListPage* p = open();
    QVERIFY(p);
    // A site with a non-empty "msg" is watched: a refresh reads it again by its id until the task
    // has ended.
    QTRY_COMPARE(p->state().list.watched(), std::vector<std::int64_t>{2});
    // Two new sites, A (newest) then B: B ends above A, above the old rows.
    sites.all.insert(sites.all.begin(), siteListSite(100));
    sites.all.insert(sites.all.begin(), siteListSite(101));
    // The log is emptied so that the count of 2 below covers this refresh alone: one request for
    // the top of the list and one for the watched ids.
    f->backend.requests.clear();
    sites.find(2)->operator[]("msg") = "安装中 60%";
    QVERIFY(tick(p));
    QTRY_COMPARE(rowIds(p).mid(0, 3), (QList<int>{100, 101, 5}));
    QTRY_COMPARE(p->countLine(), QString("共发现 7/7 个网站"));
    // The running site was re-read by id, in place.
    QCOMPARE(f->backend.count("web.search"), 2);
    const TestBackend::Request& again = f->backend.requests.last();
    QCOMPARE(listField(again, "ids"), QList<QByteArray>{"2"});
    // The re-read by ids asks for up to 100 records and not for the 20 of a normal page.
    QCOMPARE(again.field("limit"), QByteArray("100"));
    // The row is noted now and compared after the next refresh, to show that the card was updated
    // where it stood and not removed and added again.
    const int row = p->rows()->rowOf("2");
    QTRY_COMPARE(qtextOf(p->rows()->record(p->rows()->rowOf("2")), "msg"), QString("安装中 60%"));
    // Ended: the card loses its task, and the site leaves the re-read list once it has been read without one.
    sites.find(2)->operator[]("msg") = "";
    sites.find(2)->operator[]("tip") = "网站安装完成";
    // The site is still on the watch list when this refresh starts, so it is read once more; that
    // reply, with an empty "msg", is what takes it off.
    QVERIFY(tick(p));
    QTRY_COMPARE(qtextOf(p->rows()->record(p->rows()->rowOf("2")), "tip"), QString("网站安装完成"));
    QCOMPARE(p->state().list.watched(), std::vector<std::int64_t>{});
    QCOMPARE(p->rows()->rowOf("2"), row);
}

void SiteListTest::staleTabReplyIsDropped()
{
    fill(10);
    sites.find(3)->operator[]("tip") = "证书过期";
    sites.find(4)->operator[]("msg") = "正在执行SQL";
    SiteListPage* p = open();
    QVERIFY(p);
    // 600 ms is meant to leave time to choose another tab and load it while this reply is
    // outstanding.
    sites.delayForTap["tip"] = 600;
    // The slow "tip" reply arrives after the "task" tab was chosen: it is dropped.
    launch(p->switchSiteTab("tip"));
    // The tab may be changed only after the slow request has gone out; otherwise there would be no
    // late reply to drop.
    QTRY_VERIFY(last(f->backend, "web.search")->field("tap") == "tip");
    launch(p->switchSiteTab("task"));
    // The newer load finishes on its own: the list is no longer busy and shows site 4 without
    // waiting for the older reply.
    QTRY_COMPARE(p->state().list.busy(), false);
    QTRY_COMPARE(rowIds(p), QList<int>{4});
    QVERIFY(uitest::settleRequests()); // the late "tip" reply has come
    QCOMPARE(rowIds(p), QList<int>{4});
    // The chosen tab is written back to the page's arguments, so they name the tab on display and
    // not the one it was opened with.
    QCOMPARE(textOf(p->args(), "tap"), std::string("task"));
    QVERIFY(p->findChild<QWidget*>("siteTabs"));
    QCOMPARE(p->countLine(), QString("共发现 1/1 个网站"));
    // On the task tab the bulk bar holds only "全部停止".
    QVERIFY(role(p, "stopAll"));
    QVERIFY(!role(p, "delete"));
}

void SiteListTest::taskTabWithMoreThanOnePageOfTasks()
{
    // Every site has a task, so all 25 match the task tab: a first page of 20 and a second of 5.
    fill(25, {{"msg", "正在申请SSL证书"}});
    SiteListPage* p = open({{"tap", "task"}});
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 20);
    QVERIFY(tick(p));
    QTRY_COMPARE(p->rows()->rowCount(), 20);
    // The refresh read page 1 again, yet the paging position stays at 2.
    QTRY_COMPARE(p->state().list.nextPage(), 2);
    // The next page after a tick is page 2, not a page beyond what is loaded.
    p->cards()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE(p->rows()->rowCount(), 25);
    QCOMPARE(last(f->backend, "web.search")->field("page"), QByteArray("2"));
    p->cards()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QVERIFY(tick(p));
    // On the task tab a refresh goes back to the first page: the five rows loaded by scrolling
    // drop out, and the next page is 2 again.
    QTRY_COMPARE(p->rows()->rowCount(), 20);
    QTRY_COMPARE(p->state().list.nextPage(), 2);
    // Redraws alone send no further pages.
    const int before = sites.searches;
    p->cards()->viewport()->repaint();
    QVERIFY(uitest::settleRequests());
    QCOMPARE(sites.searches, before);
}

void SiteListTest::failedNextPageWaitsForScroll()
{
    fill(45);
    SiteListPage* p = open();
    QVERIFY(p);
    // Page 2 alone fails. Other searches are still answered from sites, so the refresh further
    // down succeeds.
    f->backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() == "web.search" && r.field("page") == "2")
            return TestBackend::json(signin::failure(1, "读取失败"));
        return r.method() == "web.search" ? std::optional(sites.search(r)) : std::nullopt;
    };
    p->cards()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(uitest::dismissOverlay());
    const int failed = f->backend.count("web.search");
    QVERIFY(tick(p)); // a redraw every second does not retry
    p->cards()->viewport()->repaint();
    QVERIFY(uitest::settleRequests());
    // The one extra request is the refresh's own. No site has a task, so there is no second
    // request by ids, and a retry of page 2 would make the count higher.
    QCOMPARE(f->backend.count("web.search"), failed + 1);
    serve();
    // A slider already at its end does not move when sent there, and no scroll would be noticed.
    // One page step back makes the next jump a real movement.
    p->cards()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    p->cards()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE_WITH_TIMEOUT(p->rows()->rowCount(), 45, 15000);
}

// Each row names the bar's control, the request it leads to, one field that carries the user's
// choice, and the tab the list reopens on. Operations that start tasks lead to "task"; changing
// the group and clearing messages stay on their tab.
void SiteListTest::bulkOperationSendsSelection_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("extraKey");
    QTest::addColumn<QByteArray>("extraValue");
    QTest::addColumn<bool>("sendsTap");
    QTest::addColumn<QString>("tabAfter");
    QTest::newRow("group") << "installed" << "group" << QByteArray("web.update") << QByteArray("value")
                           << QByteArray("2") << true << "installed";
    QTest::newRow("ad code") << "installed" << "code" << QByteArray("code.web.insert") << QByteArray("code_id")
                             << QByteArray("7") << true << "task";
    // The value sent is the link record's "gid", 12, and not its "id", 1.
    QTest::newRow("link group") << "installed" << "link" << QByteArray("code.link.insert") << QByteArray("link_gid")
                                << QByteArray("12") << true << "task";
    QTest::newRow("ssl") << "installed" << "ssl" << QByteArray("web.ssl.apply") << QByteArray("ssl_auto")
                         << QByteArray("-2") << true << "task";
    QTest::newRow("clear tips") << "tip" << "clearTips" << QByteArray("web.tip.clear") << QByteArray() << QByteArray()
                                << false << "tip";
}

void SiteListTest::bulkOperationSendsSelection()
{
    QFETCH(QString, tab);
    QFETCH(QString, control);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, extraKey);
    QFETCH(QByteArray, extraValue);
    QFETCH(bool, sendsTap);
    QFETCH(QString, tabAfter);
    // The tip tab lists only sites with a message, so on that tab the records need one for there
    // to be anything to select.
    fill(8, {{"tip", tab == "tip" ? "有新消息" : ""}});
    // The code and link pickers get one record each, which is why node 0 is picked for them. The
    // groups have two, and node 1 is the group with id 2.
    f->backend.script("code.web.search", Json{{"code", 0}, {"code_list", Json::array({{{"id", 7}, {"name", "统计"}}})}});
    f->backend.script("code.link.search",
                      Json{{"code", 0}, {"link_list", Json::array({{{"id", 1}, {"gid", 12}}})}});
    // The arguments set a full filter. The test backend does not apply it, so the eight sites
    // still appear; what counts is that the filter travels with the operation and on to the
    // reopened list.
    SiteListPage* p = open({{"tap", json::s(tab)}, {"gid", 4}, {"host_id", 3}, {"keyword", "blog cn"}, {"title", "博客"}});
    QVERIFY(p);
    // Ticks everything ("全选") and then unticks rows 1 and 3.
    cardlist::selectAll(p);
    // Rows 1 and 3 of eight are sites 7 and 5.
    cardlist::tickRows(p, Spot::Tick, {1, 3});
    click(role(p, control.toUtf8().constData()));
    if (control == "group")
        pickNode(1);
    if (control == "code" || control == "link")
        pickNode(0);
    if (control == "ssl") {
        QVERIFY(waitSheet("sslChoiceDialog"));
        click(qobject_cast<SslChoiceDialog*>(sheet())->option("zerossl"));
    }
    if (control == "clearTips") {
        QVERIFY(waitSheet("confirmDialog"));
        QCOMPARE(inSheet<TextView>("confirmTitle")->text(), QString("清除"));
        click(inSheet<QPushButton>("confirmButton"));
    }
    QVERIFY(waitFor(f->backend, method));
    const TestBackend::Request* r = last(f->backend, method);
    const cardlist::SentSelection sent = cardlist::selectionOf(*r);
    // "全选" is sent as a flag plus the exceptions, with no list of ticked ids. It thereby also
    // reaches matching sites on pages that have not been loaded.
    QCOMPARE(sent.checkAll, QByteArray("true"));
    QCOMPARE(sent.checkIds, QList<QByteArray>{});
    QCOMPARE(sent.uncheckIds, (QList<QByteArray>{"5", "7"}));
    QCOMPARE(r->field("gid"), QByteArray("4"));
    QCOMPARE(r->field("host_id"), QByteArray("3"));
    // The keyword is split at the space and sent as a list, while the page's argument keeps it as
    // one string.
    QCOMPARE(listField(*r, "keywords"), (QList<QByteArray>{"blog", "cn"}));
    QCOMPARE(r->has("tap"), sendsTap);
    if (sendsTap)
        QCOMPARE(r->field("tap"), tab.toUtf8());
    if (!extraKey.isEmpty())
        QCOMPARE(r->field(extraKey), extraValue);
    // The list opens afresh on the tab where the work shows, with the same filter.
    QTRY_VERIFY(top() && top() != p);
    QCOMPARE(qtextOf(top()->args(), "tap"), tabAfter);
    QCOMPARE(intOf(top()->args(), "gid"), 4);
    QCOMPARE(qtextOf(top()->args(), "keyword"), QString("blog cn"));
    // The new list has replaced the old one on the stack instead of covering it.
    QCOMPARE(f->window->nav->pages().size(), 1);
}

// The eight controls each have their own wording, so the message also tells which operation was
// refused.
void SiteListTest::emptySelectionIsRefused_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("delete") << "delete" << "请勾选需要删除的站点";
    QTest::newRow("group") << "group" << "请勾选需要批量分组的站点";
    QTest::newRow("tdk") << "tdk" << "请勾选需要设置TDK的站点";
    QTest::newRow("sql") << "sql" << "请勾选需要执行SQL的站点";
    QTest::newRow("code") << "code" << "请勾选需要插入代码的站点";
    QTest::newRow("link") << "link" << "请勾选需要插入内外链的站点";
    QTest::newRow("ssl") << "ssl" << "请勾选需要开启或续签HTTPS的站点";
    QTest::newRow("clear tips") << "clearTips" << "请勾选需要清除消息的站点";
}

void SiteListTest::emptySelectionIsRefused()
{
    QFETCH(QString, control);
    QFETCH(QString, refusal);
    // The tip tab is used because its bar also has the control for clearing messages.
    fill(3, {{"tip", "x"}});
    SiteListPage* p = open({{"tap", "tip"}});
    QVERIFY(p);
    // A tick taken back leaves nothing chosen.
    cardlist::tickRows(p, Spot::Tick, {0, 0});
    // Counts requests of any method, so opening a picker that loads its choices would also be
    // noticed.
    const int before = f->backend.requests.size();
    click(role(p, control.toUtf8().constData()));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QTRY_COMPARE(OverlayLayer::currentText(), refusal);
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.requests.size(), before);
    QVERIFY(!sheet());
    QCOMPARE(top(), p);
}

// Follows a running task through three states: it blocks "全选", it leaves single ticks alone, and
// it stops blocking once a refresh has read the site without a task.
void SiteListTest::selectAllRefusedWhileTasksRun()
{
    fill(4);
    sites.find(2)->operator[]("msg") = "正在安装网站";
    SiteListPage* p = open();
    QVERIFY(p);
    auto* all = p->findChild<FormCheckbox*>("checkAll");
    click(all->box());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("任务执行中 不支持全选"));
    QVERIFY(!p->state().list.selection().checkAll());
    QVERIFY(uitest::dismissOverlay());
    // The box has to fall back to unticked, or it would show a selection that the model did not
    // take.
    QTRY_VERIFY(!all->value());
    // Single ticks still work; a reload from page 1 clears them.
    clickSpot(p, 0, Spot::Tick);
    QTRY_COMPARE(p->state().list.selection().checkIds(), std::vector<std::string>{"4"});
    // Choosing the tab that is already open still reloads from page 1, and that load clears the
    // selection.
    launch(p->switchSiteTab("installed"));
    QTRY_VERIFY(p->state().list.selection().isEmpty());

    // Once the task has ended and a tick has read the site again, 全选 is taken without a reload.
    QTRY_VERIFY(!p->state().list.watched().empty());
    sites.find(2)->operator[]("msg") = "";
    QVERIFY(tick(p));
    QTRY_VERIFY(p->state().list.watched().empty());
    click(all->box());
    QTRY_VERIFY(p->state().list.selection().checkAll());
    QVERIFY(all->value());
}

// The button names mislead here: "cancelButton" is the second choice and not a way out. In the
// first question it also deletes on the server, in the second it also deletes the database. So
// cancel then confirm gives del_web true and del_db false, while a first confirm deletes locally
// and skips the database question.
void SiteListTest::deleteVariants_data()
{
    QTest::addColumn<bool>("one");
    QTest::addColumn<QString>("first");  // button of the first question
    QTest::addColumn<QString>("second"); // of the database question, if any
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("delWeb");
    QTest::addColumn<QByteArray>("delDb");
    QTest::addColumn<QString>("overlay");
    QTest::newRow("local, one") << true << "confirmButton" << "" << "网站(仅本地)" << QByteArray("false")
                                << QByteArray("false") << "正在删除网站";
    QTest::newRow("server, keep db") << false << "cancelButton" << "confirmButton" << "批量删除已选中网站"
                                     << QByteArray("true") << QByteArray("false") << "正在删除网站";
    QTest::newRow("server and db, one") << true << "cancelButton" << "cancelButton" << "网站及该网站数据库"
                                        << QByteArray("true") << QByteArray("true") << "正在删除网站及数据库";
    QTest::newRow("server and db, all") << false << "cancelButton" << "cancelButton" << "已选中网站及网站数据库"
                                        << QByteArray("true") << QByteArray("true") << "正在删除网站及数据库";
}

void SiteListTest::deleteVariants()
{
    QFETCH(bool, one);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, description);
    QFETCH(QByteArray, delWeb);
    QFETCH(QByteArray, delDb);
    QFETCH(QString, overlay);
    fill(5);
    // The reply is held back 300 ms so that the progress text can be seen before it goes.
    f->backend.script("web.delete", TestBackend::json(Json{{"code", 0}}, 300));
    SiteListPage* p = open({{"gid", 2}, {"title", "博客"}});
    QVERIFY(p);
    if (one) {
        // Row 1 of five is site 4. The other branch ticks everything and unticks row 0, site 5.
        cardlist::tickRows(p, Spot::Tick, {1});
    } else {
        cardlist::selectAll(p);
        cardlist::tickRows(p, Spot::Tick, {0});
    }
    click(role(p, "delete"));
    QVERIFY(waitSheet("confirmDialog"));
    QCOMPARE(inSheet<TextView>("confirmTitle")->text(), one ? QString("删除当前网站") : QString("删除已选中网站"));
    QCOMPARE(inSheet<QPushButton>("cancelButton")->text(), QString("同时删除服务器"));
    QCOMPARE(inSheet<QPushButton>("confirmButton")->text(), QString("仅删除本地"));
    click(inSheet<QPushButton>(first.toUtf8().constData()));
    if (!second.isEmpty()) {
        QTRY_VERIFY(sheet() && inSheet<TextView>("confirmTitle") && inSheet<TextView>("confirmTitle")->text() == "删除数据库");
        QCOMPARE(inSheet<QPushButton>("cancelButton")->text(), QString("删除数据库"));
        QCOMPARE(inSheet<QPushButton>("confirmButton")->text(), QString("保留数据库"));
        click(inSheet<QPushButton>(second.toUtf8().constData()));
    }
    QVERIFY(waitSheet("typedDeleteConfirm"));
    // The words around the description are part of the match: "删除 " before it and the comma after
    // it keep a longer or shorter description from passing.
    QVERIFY(inSheet<TextView>("deleteQuestion")->text().contains(QStringLiteral("删除 ") + description + "，"));
    typeConfirm();
    QVERIFY(waitFor(f->backend, "web.delete"));
    QTRY_COMPARE(OverlayLayer::currentText(), overlay);
    const TestBackend::Request* r = last(f->backend, "web.delete");
    QCOMPARE(r->field("del_web"), delWeb);
    QCOMPARE(r->field("del_db"), delDb);
    // The arguments name no tab here, but the request still carries the one on display,
    // "installed".
    QCOMPARE(r->field("tap"), QByteArray("installed"));
    QCOMPARE(r->field("gid"), QByteArray("2"));
    const cardlist::SentSelection sent = cardlist::selectionOf(*r);
    if (one) {
        QCOMPARE(sent.checkIds, QList<QByteArray>{"4"});
        QCOMPARE(sent.checkAll, QByteArray("false"));
    } else {
        QCOMPARE(sent.checkAll, QByteArray("true"));
        QCOMPARE(sent.uncheckIds, QList<QByteArray>{"5"});
    }
    QTRY_VERIFY(top() && top() != p);
    QCOMPARE(qtextOf(top()->args(), "tap"), QString("task"));
    QCOMPARE(intOf(top()->args(), "gid"), 2);
}

void SiteListTest::failedDeleteKeepsTab()
{
    fill(3);
    f->backend.script("web.delete", signin::failure(1, "删除失败：服务器无响应"));
    SiteListPage* p = open();
    QVERIFY(p);
    // Row 0 of three is site 3, the id that must still be ticked at the end.
    clickSpot(p, 0, Spot::Tick);
    click(role(p, "delete"));
    QVERIFY(waitSheet("confirmDialog"));
    click(inSheet<QPushButton>("confirmButton"));
    QVERIFY(waitSheet("typedDeleteConfirm"));
    typeConfirm();
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败：服务器无响应"));
    QVERIFY(uitest::settleRequests()); // a list reopened on another tab would have asked for its rows
    QCOMPARE(top(), p);
    // The list was opened without a tab argument. If a failed delete left "task" there, later
    // refreshes would read the wrong tab.
    QVERIFY(!p->args().contains("tap"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(tick(p));
    QCOMPARE(last(f->backend, "web.search")->field("tap"), QByteArray("installed"));
    // The tick outlives both the refusal and a refresh, so the user can try again without choosing
    // anew.
    QCOMPARE(p->state().list.selection().checkIds(), std::vector<std::string>{"3"});
}

void SiteListTest::stopAllStopsTheFilter()
{
    fill(3, {{"msg", "正在执行SQL"}});
    f->backend.script("web.task.stop", Json{{"code", 0}});
    SiteListPage* p = open({{"tap", "task"}, {"host_id", 3}, {"keyword", "a"}});
    QVERIFY(p);
    click(role(p, "stopAll"));
    QVERIFY(waitSheet("confirmDialog"));
    QCOMPARE(inSheet<TextView>("confirmTitle")->text(), QString("停止所有任务"));
    QCOMPARE(inSheet<TextView>("confirmMessage")->text(), QString("是否停止执行所有任务？"));
    QCOMPARE(inSheet<QPushButton>("confirmButton")->text(), QString("停止任务"));
    click(inSheet<QPushButton>("confirmButton"));
    QVERIFY(waitFor(f->backend, "web.task.stop"));
    const TestBackend::Request* r = last(f->backend, "web.task.stop");
    // Neither ids nor "check_all" are sent: the filter alone says which tasks to stop.
    QVERIFY(listField(*r, "check_ids").isEmpty());
    QVERIFY(!r->has("check_all"));
    QCOMPARE(r->field("host_id"), QByteArray("3"));
    QCOMPARE(listField(*r, "keywords"), QList<QByteArray>{"a"});
    // The scripted reply changes nothing in sites, where the three tasks still run. The rows go
    // because the page removes them itself, not because it read the list again.
    QTRY_COMPARE(p->rows()->rowCount(), 0);
    // The stopped sites are watched no more: no running task refuses 全选.
    QVERIFY(p->state().list.watched().empty());
    // With nothing left the question is not asked.
    click(role(p, "stopAll"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("暂无任务 不需要停止"));
}

// The number says how the certificate was last obtained: -1 automatic, -2 ZeroSSL, -3 Let's
// Encrypt, a positive number a Cloudflare account, and 0 nothing yet. Renewing also offers to
// close SSL, so it has five options where applying has four.
void SiteListTest::sslChoiceMarksLastUsed_data()
{
    QTest::addColumn<bool>("renew");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("renew, ZeroSSL last") << true << -2 << "zerossl"
        << QStringList{"自动续签，如果zerossl申请失败则申请let's", "继续使用Cloudflare", "续签ZeroSSL（上次使用）",
                       "续签Let's Encrypt", "关闭SSL"};
    QTest::newRow("apply, none") << false << 0 << ""
        << QStringList{"自动申请，如果zerossl申请失败则申请let's", "使用Cloudflare", "申请ZeroSSL", "申请Let's Encrypt"};
    QTest::newRow("apply, Cloudflare 7") << false << 7 << "cloudflare"
        << QStringList{"自动申请，如果zerossl申请失败则申请let's", "使用Cloudflare（上次使用）", "申请ZeroSSL",
                       "申请Let's Encrypt"};
    QTest::newRow("renew, automatic") << true << -1 << "auto"
        << QStringList{"自动续签，如果zerossl申请失败则申请let's（上次使用）", "继续使用Cloudflare", "续签ZeroSSL",
                       "续签Let's Encrypt", "关闭SSL"};
}

void SiteListTest::sslChoiceMarksLastUsed()
{
    QFETCH(bool, renew);
    QFETCH(int, last);
    QFETCH(QString, marked);
    QFETCH(QStringList, labels);
    SslChoiceDialog d(renew, last);
    QCOMPARE(d.title(), renew ? QString("续签SSL") : QString("申请SSL证书"));
    QStringList shown;
    // An empty marked value matches no option's role, so the row without a last use expects the
    // mark on none of them.
    for (QPushButton* b : d.options()) {
        shown << b->text();
        QCOMPARE(b->property("lastUsed").toBool(), b->property("role").toString() == marked);
    }
    QCOMPARE(shown, labels);
}

void SiteListTest::cloudflareChooserKeepsDialogUntilPicked()
{
    // Starts at a value that the dialog is not given, so the later 7 proves that the chooser was
    // called with the last account.
    std::int64_t markedAccount = -100;
    int asked = 0;
    // Plays the account chooser: the first call is closed without a pick, the second picks account
    // 9.
    const CloudflareChooser chooser = [&](QWidget*, qint64 last) -> QCoro::Task<std::optional<qint64>> {
        markedAccount = last;
        ++asked;
        if (asked == 1)
            co_return std::nullopt;
        co_return 9;
    };
    // Two levels of optional keep two states apart: the outer one is empty while the dialog is
    // still open, the inner one is empty when it was closed without a choice.
    auto result = std::make_shared<std::optional<std::optional<std::int64_t>>>();
    launch([this, result, chooser]() -> QCoro::Task<> {
        QCoro::Task<std::optional<std::int64_t>> asking = showSslChoiceDialog(f->window->root.get(), false, 7, chooser);
        *result = co_await asking;
    });
    QVERIFY(waitSheet("sslChoiceDialog"));
    auto* d = qobject_cast<SslChoiceDialog*>(sheet());
    click(d->option("cloudflare"));
    QTRY_COMPARE(asked, 1);
    QCOMPARE(markedAccount, 7);
    QVERIFY(uitest::settle(1)); // the turn in which the chooser's answer reaches the question
    QCOMPARE(sheet(), d); // closed without a pick: stays open
    click(d->option("cloudflare"));
    QTRY_VERIFY(result->has_value());
    // The picked account itself is the dialog's answer. There is no separate code for Cloudflare.
    QCOMPARE(**result, std::optional<std::int64_t>(9));
}

void SiteListTest::siteSslRenewAndClose()
{
    fill(2, {{"ssl", true}, {"ssl_auto", -2}});
    // The backend says -3 while the card holds -2. The dialog must mark the newer value, which
    // shows that it asks before it opens.
    f->backend.script("web.ssl.get", Json{{"code", 0}, {"ssl", true}, {"ssl_auto", -3}});
    f->backend.script("web.ssl.close", Json{{"code", 0}});
    f->backend.script("web.ssl.apply", Json{{"code", 0}});
    SiteListPage* p = open();
    QVERIFY(p);
    clickSpot(p, 0, Spot::Ssl);
    QVERIFY(waitSheet("sslChoiceDialog"));
    QCOMPARE(last(f->backend, "web.ssl.get")->field("web_id"), QByteArray("2"));
    auto* d = qobject_cast<SslChoiceDialog*>(sheet());
    QCOMPARE(d->option("letsencrypt")->text(), QString("续签Let's Encrypt（上次使用）"));
    QTRY_COMPARE(intOf(p->rows()->record(0), "ssl_auto"), -3); // kept even when closed now
    click(d->option("close"));
    QVERIFY(waitFor(f->backend, "web.ssl.close"));
    // The backend's sites still have SSL on, so this value comes from the page changing its own
    // record after the close succeeded.
    QTRY_VERIFY(!boolOf(p->rows()->record(0), "ssl"));
    QVERIFY(uitest::settleRequests());
    QVERIFY(!f->backend.count("web.ssl.apply"));
    // The closed site is watched, so the next refresh reads it again by id.
    QTRY_COMPARE(p->state().list.watched(), std::vector<std::int64_t>{2});
    // Renewing one site: its id only, no filter, "全选" off.
    QTRY_VERIFY(!isOverlayShowing());
    clickSpot(p, 1, Spot::Ssl);
    QVERIFY(waitSheet("sslChoiceDialog"));
    // "auto" is sent as ssl_auto "-1", and row 1 of two is site 1.
    click(qobject_cast<SslChoiceDialog*>(sheet())->option("auto"));
    QVERIFY(waitFor(f->backend, "web.ssl.apply"));
    const TestBackend::Request* r = last(f->backend, "web.ssl.apply");
    QCOMPARE(listField(*r, "check_ids"), QList<QByteArray>{"1"});
    QCOMPARE(r->field("check_all"), QByteArray("false"));
    QCOMPARE(r->field("ssl_auto"), QByteArray("-1"));
    // The scripted reply sets no task, so the page writes this text into the record itself, and
    // the card shows the work before any refresh.
    QTRY_COMPARE(qtextOf(p->rows()->record(1), "msg"), QString("即将申请或续签SSL证书"));
}

void SiteListTest::rowActions()
{
    fill(4);
    sites.find(3)->operator[]("tip") = "证书即将过期";
    sites.find(2)->operator[]("msg") = "正在执行SQL";
    f->backend.script("web.update", Json{{"code", 0}});
    f->backend.script("web.tip.clear", Json{{"code", 0}});
    f->backend.script("web.task.stop", Json{{"code", 0}});
    SiteListPage* p = open({{"tap", "tip"}});
    QVERIFY(p);
    // Tip tab: the tip site only; clearing it removes the row and lowers the total.
    QTRY_COMPARE(rowIds(p), QList<int>{3});
    clickSpot(p, 0, Spot::Clear);
    QVERIFY(waitFor(f->backend, "web.tip.clear"));
    QCOMPARE(listField(*last(f->backend, "web.tip.clear"), "check_ids"), QList<QByteArray>{"3"});
    QCOMPARE(last(f->backend, "web.tip.clear")->field("check_all"), QByteArray("false"));
    // Site 3 still has its message in the test's own data. The empty list and the total of 0 are
    // the page's own bookkeeping after a successful clear.
    QTRY_COMPARE(p->rows()->rowCount(), 0);
    QTRY_COMPARE(p->countLine(), QString("共发现 0/0 个网站"));

    p = open();
    QVERIFY(p);
    QTRY_COMPARE(rowIds(p), (QList<int>{4, 3, 2, 1}));
    // Group chip: the picked group goes to this one site, and the card follows.
    clickSpot(p, 0, Spot::Group);
    // Node 1 is the group with id 2, the value expected in the request and on the card.
    pickNode(1);
    QVERIFY(waitFor(f->backend, "web.update"));
    const TestBackend::Request* u = last(f->backend, "web.update");
    QCOMPARE(listField(*u, "check_ids"), QList<QByteArray>{"4"});
    QCOMPARE(u->field("value"), QByteArray("2"));
    QCOMPARE(u->field("column"), QByteArray("gid"));
    QTRY_COMPARE(intOf(p->rows()->record(0), "gid"), 2);
    QTRY_VERIFY(!isOverlayShowing());
    // A running task: the stop icon asks, then stops this site only and drops its card.
    clickSpot(p, 2, Spot::Stop);
    QVERIFY(waitSheet("confirmDialog"));
    QCOMPARE(inSheet<TextView>("confirmMessage")->text(), QString("是否停止执行当前任务？"));
    click(inSheet<QPushButton>("confirmButton"));
    QVERIFY(waitFor(f->backend, "web.task.stop"));
    QCOMPARE(listField(*last(f->backend, "web.task.stop"), "check_ids"), QList<QByteArray>{"2"});
    QTRY_COMPARE(rowIds(p), (QList<int>{4, 3, 1}));
    // The card of a site with a message has no action bar; a task card offers no tick.
    QTRY_VERIFY(p->cards()->spotCentre(1, Spot::Edit).isNull());
    QTRY_VERIFY(!p->cards()->spotCentre(0, Spot::Edit).isNull());
}

// "管理后台" hands back the login it reset however it is closed: after Esc the card holds the new account, and
// the dialog opens on it again.
void SiteListTest::adminResetKeptWhenClosedByEscape()
{
    // The password is sealed with the session's key, as the reset reply's is below, so the dialog
    // has to open it before it can show plain text.
    fill(2, Json{{"app_base", "WordPress"}, {"a_user", "admin"}, {"a_pwd", signin::seal("secret1", f->key)}});
    SiteListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 2);
    clickSpot(p, 0, Spot::Admin);
    QVERIFY(waitSheet());
    auto* d = qobject_cast<SiteAdminLoginDialog*>(sheet());
    QVERIFY(d);
    auto* user = d->findChild<FormTextField*>("usernameField");
    QCOMPARE(user->text(), QString("admin"));
    uitest::typeInto(user, "boss");
    uitest::typeInto(d->findChild<FormTextField*>("passwordField"), "12345");
    // The list takes the new account from the "web" record in the reply, so that record has to be
    // complete and not just the two changed fields.
    Json web = siteListSite(2, Json{{"app_base", "WordPress"}, {"a_user", "boss"}, {"a_pwd", signin::seal("12345", f->key)}});
    f->backend.script("web.admin.reset", Json{{"code", 0}, {"msg", "ok"}, {"web", web}});
    QTest::mouseClick(d->findChild<QWidget*>("resetButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("重置成功"));
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(last(f->backend, "web.admin.reset")->field("a_user"), QByteArray("boss"));
    QWidget* focus = QApplication::focusWidget();
    // Escape goes to the focused widget if that is inside the dialog, as a real key press would,
    // and otherwise to the dialog itself.
    QTest::keyClick(focus && d->isAncestorOf(focus) ? focus : d, Qt::Key_Escape);
    QVERIFY(uitest::settle());
    QTRY_COMPARE(textOf(p->rows()->record(0), "a_user"), std::string("boss"));

    clickSpot(p, 0, Spot::Admin);
    QVERIFY(waitSheet());
    d = qobject_cast<SiteAdminLoginDialog*>(sheet());
    QVERIFY(d);
    QCOMPARE(d->findChild<FormTextField*>("usernameField")->text(), QString("boss"));
    // The password on show is the new one, so the record's sealed value was replaced along with
    // the user name.
    QTRY_COMPARE(d->findChild<FormTextField*>("passwordField")->text(), QString("12345"));
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(uitest::settle());
}

void SiteListTest::groupPickerShowsTheSitesGroup_data()
{
    QTest::addColumn<int>("gid");
    QTest::addColumn<QString>("chosen"); // the label drawn as chosen, empty for none
    QTest::newRow("default group") << 1 << "默认分组";
    QTest::newRow("another group") << 2 << "博客";
    // groups() has ids 1 and 2 only, so a site in group 9 has no row to mark.
    QTest::newRow("a group the list lacks") << 9 << "";
}

void SiteListTest::groupPickerShowsTheSitesGroup()
{
    QFETCH(int, gid);
    QFETCH(QString, chosen);
    fill(1, {{"gid", gid}});
    SiteListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE(rowIds(p), QList<int>{1});
    clickSpot(p, 0, Spot::Group);
    QTRY_VERIFY(sheet() && sheet()->findChild<QTreeWidget*>());
    auto* picker = qobject_cast<ListPickerDialog*>(sheet());
    QVERIFY(picker);
    // Both groups have to be listed before the selection is read; an empty tree would pass for
    // "none chosen".
    QTRY_COMPARE(picker->tree()->topLevelItemCount(), 2);
    QStringList drawnChosen;
    for (QTreeWidgetItem* node : picker->tree()->selectedItems())
        drawnChosen << node->text(0);
    QCOMPARE(drawnChosen, chosen.isEmpty() ? QStringList{} : QStringList{chosen});
    // Nor does the keyboard's current row pass for a choice.
    QTreeWidgetItem* current = picker->tree()->currentItem();
    // With no group to mark, a current row is allowed as long as it is not selected. Otherwise the
    // current row has to be the chosen one, so that the keyboard starts from it.
    QVERIFY(chosen.isEmpty() ? current == nullptr || !current->isSelected() : current && current->text(0) == chosen);
    picker->closeButton()->click();
    QTRY_VERIFY(!sheet());
    QVERIFY(uitest::settle());
    QVERIFY(uitest::settleRequests());
    // Closing the picker without a pick leaves the site's group alone. The requests are settled
    // first so that a late update would be counted.
    QCOMPARE(f->backend.count("web.update"), 0);
}

void SiteListTest::searchNeedsText()
{
    fill(3);
    SiteListPage* p = open();
    QVERIFY(p);
    click(role(p, "search"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入网站域名或标题"));
    QVERIFY(uitest::dismissOverlay());
    auto* field = p->findChild<FormTextField*>("siteSearch");
    // The field keeps its whole width (its right border was cut) and the icon sits inside its right end.
    QTRY_COMPARE(field->width(), 270);
    QVERIFY2(field->parentWidget()->rect().contains(field->geometry()), "the search field reaches past its box");
    QWidget* go = role(p, "search");
    // The icon's position is taken through global coordinates into those of the field, so the
    // check holds whatever widget the icon is a child of.
    const QRect icon(field->mapFromGlobal(go->mapToGlobal(QPoint(0, 0))), go->size());
    QVERIFY2(field->rect().contains(icon), qPrintable(QStringLiteral("icon %1,%2 %3x%4").arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())));
    field->lineEdit()->setFocus();
    uitest::typeText(field->lineEdit(), QStringLiteral("s2 com"));
    QCOMPARE(field->text(), QString("s2 com"));
    click(role(p, "search"));
    // The list may be sent under "keywords" or "keywords[]", and the wait accepts both. Until the
    // new search goes out, the last request is the one from opening the page, which has neither.
    QVERIFY(QTest::qWaitFor([&] { return last(f->backend, "web.search")->has("keywords") || last(f->backend, "web.search")->has("keywords[]"); }, 10000));
    // A new search starts again from the first page.
    QCOMPARE(last(f->backend, "web.search")->field("page"), QByteArray("1"));
    QCOMPARE(listField(*last(f->backend, "web.search"), "keywords"), (QList<QByteArray>{"s2", "com"}));
    QTRY_COMPARE(qtextOf(p->args(), "keyword"), QString("s2 com"));
}

// The rows cover a body that cannot be parsed, an HTTP error, containers and fields of wrong
// types, absent keys, a refusal code, and a reply that outlives its page.
void SiteListTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << 200 << 0;
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << 0;
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"total":"x","web_list":{"id":1}})") << 200 << 0;
    QTest::newRow("records of wrong types")
        << QByteArray(R"({"code":0,"total":3,"web_list":[7,null,{"id":"a","domain":5,"msg":[1],"status":"x"}]})") << 200 << 0;
    QTest::newRow("missing keys") << QByteArray(R"({"code":0})") << 200 << 0;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"登录已过期"})") << 200 << 0;
    QTest::newRow("slow reply while the page closes") << QByteArray(R"({"code":0,"total":1,"web_list":[{"id":1}]})")
                                                      << 200 << 400;
}

void SiteListTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    // Without the handler the scripted answers take over, and the list and the groups both get the
    // same bad reply.
    f->backend.handler = nullptr;
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delayMs;
    f->backend.script("web.search", a);
    f->backend.script("web.group.search", a);
    if (delayMs > 0) {
        f->window->nav->pushAndClear("/site/web");
        QVERIFY(waitFor(f->backend, "web.search"));
        // The list page is cleared from the stack while its request is still waiting for the 400
        // ms reply.
        f->window->nav->pushAndClear("/site/rsa");
        QVERIFY(uitest::settleRequests()); // the late reply arrives after the page has gone
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        return;
    }
    SiteListPage* p = f->open<SiteListPage>("/site/web");
    QVERIFY(p);
    QVERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    // Looks at the start of the body and the status only, so wrong types and missing keys count as
    // well formed and need not bring up a message. The status 500 row starts with code 0 too, but
    // its status rules it out.
    const bool wellFormed = body.startsWith("{\"code\":0") && status == 200;
    if (!wellFormed)
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    // Clicking around and ticking a refresh on whatever was stored does not crash.
    QVERIFY(tick(p));
    for (int i = 0; i < p->rows()->rowCount(); ++i)
        p->cards()->viewport()->repaint();
    QVERIFY(uitest::dismissOverlay());
    // Nothing is ticked, so this takes the path of an empty selection, on a page that may hold no
    // rows or odd records.
    click(role(p, "delete"));
    QVERIFY(uitest::dismissOverlay());
}

TV_TEST_MAIN(SiteListTest)
#include "test_site_list.moc"
