// The SEO push page and its log page through their routes, the site picker and the planning dialog through
// their sheets: task create, rename and start rules, the Bing settings without cookies kept in the page, the log
// pages with a stale reply dropped, the picker's selection and keyword rules, and the planning checks.
#include "sites/BulkSiteTextDialog.h"
#include "sites/HostSitePlanDialog.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "sites/SeoBingSettingsDialog.h"
#include "sites/SeoPushLogPage.h"
#include "sites/SeoPushPage.h"
#include "sites/SitePickerDialog.h"
#include "sites/SiteTestUtil.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/NameEditDialog.h"
#include "ui/SelectableText.h"
#include "ui/SharedButtons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include "support/TestMain.h"

using namespace sitetest;
using Result = std::optional<Json>;

namespace {

// Builds one task as the backend would send it, with no sites chosen, no Bing account and pushing
// off, so a test states only what differs. The keys of extra are laid over these defaults and may
// also add new ones, such as cookies.
Json task(int id, const char* name, Json extra = Json::object())
{
    Json t{{"id", id}, {"name", name}, {"auto_push", false}, {"bing_id", 0}, {"warn", false},
           {"web_filter", Json{{"check_all", false}, {"check_ids", Json::array()}}}, {"bing_web", 10},
           {"bing_article", 20}, {"link_prefix", ""}};
    // The overlay is shallow: a nested object replaces the default one whole. Passing web_filter
    // with only check_all leaves that task without a check_ids key.
    for (auto& [k, v] : extra.items())
        t[k] = v;
    return t;
}

// Makes count sites with consecutive ids starting at from. sites(1, 100) gives ids 1 to 100, the
// last one with the domain s100.com.
Json sites(int from, int count)
{
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back(Json{{"id", i}, {"title", "站" + std::to_string(i)},
                            {"domain", Json::array({"s" + std::to_string(i) + ".com"})}});
    return list;
}

} // namespace

// Each test drives real pages and sheets in a signed-in window against a scripted backend, then
// checks the requests sent, the overlay text and the page state. Page tests start from openPage or
// a pushed route. Dialog tests put a plain page up with owner, keep the returned task, act on the
// top sheet and collect the result through finishTask.
class SeoPushTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // The task of the page pushed by owner, held for the whole test instead of being dropped when
    // owner returns.
    std::optional<QCoro::Task<Json>> shown;

    // Takes the result out of a dialog's task once the dialog has closed. The task is moved from,
    // so it can be collected only once. A dialog that stays open for 10 seconds aborts the whole
    // test program.
    template <typename T> static T finishTask(QCoro::Task<T>& task)
    {
        // The wait has a limit because QCoro::waitFor has none: a dialog that never closes would
        // hang the run there.
        if (!QTest::qWaitFor([&] { return task.isReady(); }, 10000))
            qFatal("dialog task did not finish");
        return QCoro::waitFor(std::move(task));
    }
    // Opens the push page with the given tasks and returns it once there is one card per task, or
    // null if the route did not give this page.
    SeoPushPage* openPage(const Json& tasks)
    {
        // The reply has to be in place before the route opens, as the page loads its tasks from
        // it.
        f->backend.script("seo.search", okReply(Json{{"seo_list", tasks}}));
        auto* p = f->open<SeoPushPage>("/site/seo");
        // With an empty task list the count matches from the start, so this wait proves nothing
        // about the reply. A test of the empty page has to wait for its own sign of loading.
        if (p)
            QTest::qWaitFor([p, n = tasks.size()] { return size_t(p->cards()->count()) == n; }, 10000);
        return p;
    }
    // Gives the dialogs that are opened directly a visible page to belong to. Call it once per
    // test, since a second call replaces the held task of the first page.
    Page* owner()
    {
        auto* page = new signin::FramedPage;
        shown.emplace(f->window->nav->pushPage(page));
        QTest::qWaitFor([page] { return page->isVisible(); }, 10000);
        return page;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Qt Test runs this before each test function and before each data row, so scripts and request
    // counts start afresh and a test can compare them with absolute numbers.
    void init() { f = std::make_unique<signin::SignedIn>(); }
    // The order matters: the held task came from the window's navigator, which belongs to the
    // fixture, so it is released while the fixture still exists.
    void cleanup()
    {
        shown.reset();
        f.reset();
    }

    void createIgnoresAResultWithoutName();
    void startNeedsSitesThenBing();
    void bingSettingsKeepCookiesInTheDialogOnly();
    void bingNumbers_data();
    void bingNumbers();
    void accountFailureDoesNotOpenTheDialog();
    void logPagingDropsStaleReplies();
    void logKeepsPagingAfterTabSwitch();
    void logLinesShowWholeAndCopy();
    void pickerSelectAllWithExceptionsAndKeyword();
    void planChecks_data();
    void planChecks();
    void planExistenceCheck_data();
    void planExistenceCheck();
    void planBulkText();
};

// Walks through creating a task: the empty page, the name sheet, the save request, then the one
// new card.
void SeoPushTest::createIgnoresAResultWithoutName()
{
    auto* p = openPage(Json::array());
    QVERIFY(p);
    // The empty notice shows that the page has settled without tasks, which the card count of 0
    // alone could not tell.
    QTRY_VERIFY(p->findChild<QWidget*>("noTasks")->isVisible());
    f->backend.script("seo.save", okReply(Json{{"seo", task(5, "每日推送")}}));
    QTest::mouseClick(byRole(p, "addTask"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<NameEditDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<NameEditDialog*>(f->window->topSheet());
    d->nameField()->lineEdit()->setFocus();
    uitest::typeText(d->nameField()->lineEdit(), "每日推送");
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(p->cards()->count(), 1);
    const auto* r = last(f->backend, "seo.save");
    QCOMPARE(r->field("name"), QString("每日推送").toUtf8());
    // A task that does not exist yet is saved with id 0. Its real id, 5 here, comes from the
    // reply.
    QCOMPARE(r->field("id"), QByteArray("0"));
}

// The three tasks pass the start checks one step further each. Task 1 lacks both sites and Bing
// and is stopped for its sites, which fixes the order of the checks. Task 2 has check_all, which
// counts as a choice of sites even without ids, and is stopped for Bing. Task 3 has one site id
// and bing_id 9, so it starts.
void SeoPushTest::startNeedsSitesThenBing()
{
    auto* p = openPage(Json::array({task(1, "A"), task(2, "B", Json{{"web_filter", Json{{"check_all", true}}}}),
                                    task(3, "C", Json{{"web_filter", Json{{"check_ids", Json::array({4})}}}, {"bing_id", 9}})}));
    QVERIFY(p);
    auto start = p->toggleSeoPush(1);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先指定网站"));
    QVERIFY(uitest::dismissOverlay());
    auto second = p->toggleSeoPush(2);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先配置必应"));
    QVERIFY(uitest::dismissOverlay());
    // Counted before the third start: both refusals must come from the page itself, without a
    // request.
    QCOMPARE(f->backend.count("seo.save"), 0);
    f->backend.script("seo.save", okReply(Json{{"seo", task(3, "C", Json{{"auto_push", true}, {"bing_id", 9}})}}));
    auto third = p->toggleSeoPush(3);
    QTRY_COMPARE(f->backend.count("seo.save"), 1);
    // The request names the action with the word start, while tasks in replies and in the page
    // state hold auto_push as a boolean.
    QCOMPARE(last(f->backend, "seo.save")->field("auto_push"), QByteArray("start"));
    QTRY_VERIFY(boolOf(p->state().tasks[2], "auto_push"));
}

// Cookies reach the page by three ways: the task list, the account reply and the save reply. The
// state is checked after each of them, and the preferences at the end, while the dialog's field
// and the save request must still carry the value.
void SeoPushTest::bingSettingsKeepCookiesInTheDialogOnly()
{
    auto* p = openPage(Json::array({task(3, "C", Json{{"bing_id", 9}, {"cookies", "leaked"}})}));
    QVERIFY(p);
    QVERIFY(!json::find(p->state().tasks[0], "cookies"));
    f->backend.script("seo.account.get", okReply(Json{{"account", Json{{"username", "me@x.com"}, {"cookies", "SECRET=1"}}}}));
    f->backend.script("seo.save", okReply(Json{{"seo", task(3, "C", Json{{"bing_id", 9}, {"cookies", "SECRET=1"}})}}));
    auto run = p->openBingSettings(3);
    QTRY_VERIFY(qobject_cast<SeoBingSettingsDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<SeoBingSettingsDialog*>(f->window->topSheet());
    QTRY_COMPARE(d->findChild<FormTextField*>("cookiesField")->text(), QString("SECRET=1"));
    // The account reply has filled the dialog by now, so this shows that opening it did not write
    // the cookies back into the page's task.
    QVERIFY(!json::find(p->state().tasks[0], "cookies"));
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("seo.save"), 1);
    const auto* r = last(f->backend, "seo.save");
    QCOMPARE(r->field("cookies"), QByteArray("SECRET=1"));
    QCOMPARE(r->field("base"), QString("必应").toUtf8());
    // The number was not touched in the dialog: it is the bing_web default of 10 from task(), sent
    // under the name max_web.
    QCOMPARE(r->field("max_web"), QByteArray("10"));
    QCOMPARE(r->field("id"), QByteArray("3"));
    QTRY_VERIFY(!f->window->topSheet());
    // The save reply also contains cookies, so the task it updates has to be stripped again.
    QVERIFY(!json::find(p->state().tasks[0], "cookies"));
    QCOMPARE(AppGlobals::appPreferences->getText("cookies"), std::optional<QString>());
}

// The rows sit on the limits: a sum of 0 is refused, 101 is refused and 100 is still allowed. An
// empty message means that the numbers pass.
void SeoPushTest::bingNumbers_data()
{
    QTest::addColumn<int>("web");
    QTest::addColumn<int>("article");
    QTest::addColumn<QString>("message");
    QTest::newRow("0 and 0") << 0 << 0 << "首页日推和文章日推数不能同时为0";
    QTest::newRow("60 and 41") << 60 << 41 << "首页日推加文章日推数量不能大于100";
    QTest::newRow("60 and 40") << 60 << 40 << "";
}

// The dialog gets its account, cookies and both numbers from the task it is opened with, so
// pressing submit is enough to reach the number check.
void SeoPushTest::bingNumbers()
{
    QFETCH(int, web);
    QFETCH(int, article);
    QFETCH(QString, message);
    f->backend.script("seo.save", okReply(Json{{"seo", task(3, "C")}}));
    auto dialog = showSeoBingSettingsDialog(owner(), task(3, "C", Json{{"username", "me@x.com"}, {"cookies", "K=1"},
                                                                        {"bing_web", web}, {"bing_article", article}}));
    QTRY_VERIFY(qobject_cast<SeoBingSettingsDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<SeoBingSettingsDialog*>(f->window->topSheet());
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    if (message.isEmpty()) {
        const Result r = finishTask(dialog);
        QVERIFY(r);
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        // A refused pair must stop before the save request, although a good reply is scripted for
        // it.
        QCOMPARE(f->backend.count("seo.save"), 0);
    }
}

void SeoPushTest::accountFailureDoesNotOpenTheDialog()
{
    auto* p = openPage(Json::array({task(3, "C", Json{{"bing_id", 9}})}));
    QVERIFY(p);
    f->backend.script("seo.account.get", signin::failure(1, "账号不存在"));
    auto run = p->openBingSettings(3);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("账号不存在"));
    // A sheet that must not appear cannot be waited for, so this leaves it some time to show up
    // after the message.
    QTest::qWait(100);
    QVERIFY(!f->window->topSheet());
}

// Covers two ways a log page could go wrong: a reply that arrives after its tab was left, and a
// total that promises more lines than the backend delivers.
void SeoPushTest::logPagingDropsStaleReplies()
{
    Json page1 = Json::array();
    for (int i = 0; i < 20; ++i)
        page1.push_back(QString("2026-06-0%1 10:00  [info]  line %2").arg(1).arg(i).toStdString());
    f->backend.handler = [page1](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "seo.log.search")
            return std::nullopt;
        const QByteArray base = r.field("base");
        if (base == QString("必应").toUtf8())
            return TestBackend::json(okReply(Json{{"total", 1}, {"log_list", Json::array({"t  https://a.com/"})}}));
        // The run log answers slowly; page 2 has nothing although the total says more.
        if (r.field("page") == "1")
            return TestBackend::json(okReply(Json{{"total", 45}, {"log_list", page1}}), 400);
        return TestBackend::json(okReply(Json{{"total", 45}, {"log_list", Json::array()}}));
    };
    f->window->nav->pushAndClear("/site/seo_detail", task(3, "C"));
    auto* p = f->window->topAs<SeoPushLogPage>();
    QVERIFY(p);
    // The request for page 1 must already be out before the switch, otherwise there would be no
    // late reply to drop.
    QTRY_COMPARE(f->backend.count("seo.log.search"), 1);
    // A tab switch while page 1 of the run log is on its way: the late reply is dropped.
    auto sw = p->switchSeoLogTab("必应");
    QTRY_COMPARE(p->state().lines, QStringList{"t  https://a.com/"});
    // Longer than the 400 ms delay of the run log, so its reply has arrived by the next check and
    // could have overwritten the Bing line.
    QTest::qWait(600);
    QCOMPARE(p->state().lines, QStringList{"t  https://a.com/"});
    QCOMPARE(p->state().tab, QString("必应"));
    QTRY_COMPARE(p->countLine()->text(), QString("共发现 1 条记录"));
    QTRY_VERIFY(!isOverlayShowing());
    // Back on the run log: page 1, then one empty page 2, then nothing more.
    auto back = p->switchSeoLogTab("日志");
    QTRY_COMPARE(p->state().lines.size(), 20);
    // 20 of 45 lines are held, so the total alone would ask for more for ever. The empty page 2 is
    // what marks the log as finished.
    QTRY_VERIFY(p->state().exhausted);
    const int asked = f->backend.count("seo.log.search");
    p->loadMoreIfAtEnd();
    QTest::qWait(200);
    QCOMPARE(f->backend.count("seo.log.search"), asked);
    // A line is cut at its double spaces: the first part is one cell, the remaining parts are
    // joined without a gap into the second. Text without a double space gives no cells.
    QCOMPARE(SeoPushLogPage::cellsOf("a  [warning]  msg"), (QStringList{"a", "[warning]msg"}));
    QVERIFY(SeoPushLogPage::cellsOf("no double space").isEmpty());
}

// A log backend: each tab holds its lines and answers pages of 20.
decltype(TestBackend::handler) logBackend(QHash<QByteArray, QStringList> tabs)
{
    // The tabs are captured by value because the handler is called long after logBackend has
    // returned.
    return [tabs](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "seo.log.search")
            return std::nullopt;
        const QStringList lines = tabs.value(r.field("base"));
        // A missing or unreadable page number converts to 0 and is raised to 1, so it gets the
        // first page.
        const int page = qMax(1, r.field("page").toInt());
        Json list = Json::array();
        // Pages count from 1. With 61 lines page 4 starts at index 60 and holds one line; page 5
        // would start at 80 and come back empty, with the total still 61.
        for (int i = (page - 1) * 20; i < lines.size() && i < page * 20; ++i)
            list.push_back(lines[i].toStdString());
        return TestBackend::json(okReply(Json{{"total", lines.size()}, {"log_list", list}}));
    };
}

QStringList logLines(const QString& prefix, int n)
{
    QStringList out;
    // The first arg fills both places of %1 and the second fills %2. For i = 7 and the prefix run
    // the line is "10:07  [info]  run 07".
    for (int i = 0; i < n; ++i)
        out << QString("10:%1  [info]  %2 %1").arg(i, 2, 10, QChar('0')).arg(prefix);
    return out;
}

// Checks that paging works again after a tab change, both on its own while the end of the text is
// in view and by scrolling once the text is taller than the view.
void SeoPushTest::logKeepsPagingAfterTabSwitch()
{
    // The run log is taller than the view; the Bing tab's first page is shorter than it.
    f->backend.handler = logBackend({{"日志", logLines("run", 40)}, {QString("必应").toUtf8(), logLines("bing", 61)}});
    f->window->nav->pushAndClear("/site/seo_detail", task(3, "C"));
    auto* p = f->window->topAs<SeoPushLogPage>();
    QVERIFY(p);
    QTRY_COMPARE(p->state().lines.size(), 40);
    QTRY_VERIFY(!isOverlayShowing());
    QTRY_VERIFY(p->lineView()->verticalScrollBar()->maximum() > 0);
    auto sw = p->switchSeoLogTab("必应");
    QTRY_VERIFY(!p->state().lines.isEmpty() && p->state().lines[0].contains("bing"));
    // Its first page leaves the end in view: the next one is asked for without a scroll.
    QTRY_COMPARE(p->state().lines.size(), 40);
    QTRY_VERIFY(p->lineView()->verticalScrollBar()->maximum() > 0);
    QScrollBar* bar = p->lineView()->verticalScrollBar();
    // From 40 lines it takes two more pages, 60 and then 61. Each page makes the text longer and
    // moves the end away, so the bar is sent to the bottom again for each one. Ten rounds are an
    // upper limit against an endless loop.
    for (int i = 0; i < 10 && p->state().lines.size() < 61; ++i) {
        const qsizetype before = p->state().lines.size();
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QTest::qWaitFor([&] { return p->state().lines.size() > before; }, 3000);
    }
    QTRY_COMPARE(p->state().lines.size(), 61);
    QTRY_COMPARE(p->countLine()->text(), QString("共发现 61 条记录"));
    // Everything held: the end asks for nothing more.
    const int asked = f->backend.count("seo.log.search");
    // The bar goes to the top first, because a bar that already stands at its maximum reports no
    // change of value when sent there.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QTest::qWait(200);
    QCOMPARE(f->backend.count("seo.log.search"), asked);
}

// Three lines cover the layout: one too long for the view, one that has no cells and one short.
// The page state keeps all three, while the text view gets a block only for the two with cells.
void SeoPushTest::logLinesShowWholeAndCopy()
{
    const QString longRest = QString("https://example.com/") + QString("segment/").repeated(40) + "end";
    const QStringList lines{"10:00  [warning]  " + longRest, "no double space", "10:01  [info]  short"};
    f->backend.handler = logBackend({{"日志", lines}});
    f->window->nav->pushAndClear("/site/seo_detail", task(3, "C"));
    auto* p = f->window->topAs<SeoPushLogPage>();
    QVERIFY(p);
    QTRY_COMPARE(p->state().lines.size(), 3);
    SelectableText* view = p->lineView();
    QTRY_VERIFY(view->isVisible());
    // The long line wraps under its second cell instead of being cut; the line without two spaces shows nothing.
    QTRY_VERIFY(view->laidOutLines() > 2);
    QCOMPARE(view->document()->blockCount(), 2);
    const QTextBlock first = view->document()->firstBlock();
    QCOMPARE(first.text(), "10:00\t[warning]" + longRest);
    QVERIFY(first.layout()->lineCount() > 1);
    // A wrapped line has to start where the second cell starts, at the character after the tab,
    // and not at the left edge under the time.
    QCOMPARE(first.layout()->lineAt(1).x(), first.layout()->lineAt(0).cursorToX(first.text().indexOf('\t') + 1));
    // Red for the warning, grey for the rest.
    QTextCursor at(first);
    // charFormat describes the character before the cursor, so the cursor steps over the first
    // character to read its colour.
    at.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(at.charFormat().foreground().color(), QColor(0xEF, 0x53, 0x50));
    QTextCursor other(first.next());
    other.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(other.charFormat().foreground().color(), QColor(0xBD, 0xBD, 0xBD));
    // Selectable and copied whole.
    QGuiApplication::clipboard()->clear();
    // The click gives the view the focus before the key presses select and copy its text.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view->viewport(), Qt::Key_C, Qt::ControlModifier);
    // Wrapping is only layout: the copied text must hold the long part in one piece, without
    // breaks at the wrapped lines.
    QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(longRest));
    QVERIFY(QGuiApplication::clipboard()->text().contains("10:01\t[info]short"));
}

// Follows the picker from an empty choice to all sites with exceptions. The backend reports 250
// sites but lists only 100, so the selected count has to come from the total less the exceptions,
// not from the rows on screen.
void SeoPushTest::pickerSelectAllWithExceptionsAndKeyword()
{
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array({Json{{"id", 2}, {"name", "News"}}})}}));
    f->backend.script("web.search", okReply(Json{{"total", 250}, {"web_list", sites(1, 100)}}));
    auto dialog = showSitePickerDialog(owner(), Json());
    QTRY_VERIFY(qobject_cast<SitePickerDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<SitePickerDialog*>(f->window->topSheet());
    QTRY_VERIFY(!isOverlayShowing());
    // This points into the backend's request list, so it is read before the searches below add to
    // that list.
    const auto* first = last(f->backend, "web.search");
    QCOMPARE(first->field("limit"), QByteArray("100"));
    QCOMPARE(first->values("status"), QList<QByteArray>{"1"});
    // "全部网站" is group 0 on the wire, not an empty field.
    QCOMPARE(first->field("gid"), QByteArray("0"));
    QTRY_COMPARE(d->countLine()->text(), QString("共选中0个网站"));
    // Submitting with nothing selected only shows a message. The sheet stays open and the same
    // dialog goes on below.
    d->submitSitePicker();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择网站"));
    QVERIFY(uitest::dismissOverlay());
    // A search, then text typed but not searched: the filter keeps the searched keyword.
    d->searchField()->lineEdit()->setFocus();
    uitest::typeText(d->searchField()->lineEdit(), "shop");
    auto search = d->searchPickerSites();
    QTRY_COMPARE(last(f->backend, "web.search")->values("keywords"), QList<QByteArray>{"shop"});
    QTRY_VERIFY(!isOverlayShowing());
    uitest::typeText(d->searchField()->lineEdit(), "xyz");
    d->setCheckAll(true);
    QTRY_COMPARE(d->countLine()->text(), QString("共选中250个网站"));
    // While all sites are checked, a toggle makes a site an exception and a second toggle takes it
    // back: 250 less 3 is 247, and returning site 2 gives 248.
    for (int id : {1, 2, 3})
        d->toggleSite(id);
    QTRY_COMPARE(d->countLine()->text(), QString("共选中247个网站"));
    d->toggleSite(2);
    QTRY_COMPARE(d->countLine()->text(), QString("共选中248个网站"));
    d->submitSitePicker();
    const Result r = finishTask(dialog);
    QVERIFY(r);
    // The field holds more than shop by now, but the result must name the search that the
    // selection was made from.
    QCOMPARE(textOf(*r, "keyword"), std::string("shop"));
    QVERIFY(boolOf(*r, "check_all"));
    QCOMPARE(listOf(*r, "uncheck_ids"), Json::array({1, 3}));
}

// Each list entry is one planned row and may hold several domains, split at ASCII or full-width
// separators. A wildcard may not come first, rows are numbered from 1 in messages, and main
// domains are compared without regard to case. In the last row b.com is only the second domain of
// row 1, so it does not clash with row 2.
void SeoPushTest::planChecks_data()
{
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QString>("message"); // empty: passes to the existence check
    QTest::newRow("separators") << QStringList{"a.com；b.com，c.com"} << "";
    QTest::newRow("CJK") << QStringList{"x.中国"} << "";
    QTest::newRow("wildcard after") << QStringList{"a.com;*.a.com"} << "";
    QTest::newRow("wildcard first") << QStringList{"*.a.com;a.com"} << "网站1：主域名不能为泛解析，请将*.a.com域名置后";
    QTest::newRow("bad second row") << QStringList{"a.com", "-b.com"} << "网站2：域名 -b.com 格式不正确";
    QTest::newRow("blanks") << QStringList{"   "} << "请输入网站域名";
    QTest::newRow("only separators") << QStringList{"；,"} << "请输入网站域名";
    QTest::newRow("duplicate in other case") << QStringList{"Shop.com", "shop.COM"} << "域名「shop.COM」重复输入。";
    QTest::newRow("not duplicates") << QStringList{"a.com;b.com", "b.com"} << "";
}

void SeoPushTest::planChecks()
{
    QFETCH(QStringList, domains);
    QFETCH(QString, message);
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array()}}));
    // Code 1 is the answer for a domain that is not bound yet, so this failure is what lets a row
    // pass.
    f->backend.script("web.get", signin::failure(1, "网站不存在"));
    Json plan = Json::array();
    for (const QString& d : domains)
        plan.push_back(Json{{"domain", d.toStdString()}, {"title", ""}, {"gid", 1}});
    auto dialog = showHostSitePlanDialog(owner(), Json{{"id", 3}, {"name", "hk"}}, &plan);
    QTRY_VERIFY(qobject_cast<HostSitePlanDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<HostSitePlanDialog*>(f->window->topSheet());
    QTRY_VERIFY(d->isLoaded());
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    if (message.isEmpty()) {
        const Result r = finishTask(dialog);
        QVERIFY(r && r->size() == size_t(domains.size()));
        // One request goes out per row, not per domain: the separators case has three domains in
        // one row and asks once.
        QCOMPARE(f->backend.count("web.get"), domains.size());
        // The typed case stays in the row; the check goes lower-cased.
        for (const Json& row : *r)
            QVERIFY(!textOf(row, "domain").empty());
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        // The format and duplicate checks cover the whole plan before the first request, so a bad
        // second row also stops the check of the first.
        QCOMPARE(f->backend.count("web.get"), 0);
    }
}

// Only code 0 means that the domain is taken. Codes 101, 102 and -1 stop the plan with the
// backend's own message, and the other codes here, 1 and 7, let it pass. The replies are raw text
// because -1 arrives as a string, so the code has to be read in both forms.
void SeoPushTest::planExistenceCheck_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message"); // empty: passes
    QTest::newRow("bound") << QByteArray(R"({"code":0,"web":{"id":1}})") << "域名「shop.com」已存在，请不要重复绑定。";
    QTest::newRow("not bound") << QByteArray(R"({"code":1,"msg":"网站不存在"})") << "";
    QTest::newRow("other code") << QByteArray(R"({"code":7,"msg":"x"})") << "";
    QTest::newRow("101") << QByteArray(R"({"code":101,"msg":"服务器连接失败"})") << "服务器连接失败";
    QTest::newRow("102") << QByteArray(R"({"code":102,"msg":"验证失败"})") << "验证失败";
    QTest::newRow("-1") << QByteArray(R"({"code":"-1","msg":"网络错误"})") << "网络错误";
}

// Sends one row through the existence check. The domain is lower-cased for the request only, and
// the result returns it as typed.
void SeoPushTest::planExistenceCheck()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array()}}));
    f->backend.script("web.get", TestBackend::raw(reply, "application/json"));
    Json plan = Json::array({Json{{"domain", "Shop.com"}, {"title", ""}, {"gid", 1}}});
    auto dialog = showHostSitePlanDialog(owner(), Json{{"id", 3}, {"name", "hk"}}, &plan);
    QTRY_VERIFY(qobject_cast<HostSitePlanDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<HostSitePlanDialog*>(f->window->topSheet());
    QTRY_VERIFY(d->isLoaded());
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("web.get"), 1);
    QCOMPARE(last(f->backend, "web.get")->field("domain"), QByteArray("shop.com"));
    QCOMPARE(last(f->backend, "web.get")->field("host_id"), QByteArray("3"));
    if (message.isEmpty()) {
        const Result r = finishTask(dialog);
        QVERIFY(r);
        QCOMPARE(textOf((*r)[0], "domain"), std::string("Shop.com"));
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        // A stopped check leaves the sheet open, so the rows are not lost.
        QVERIFY(!d->isFinished());
    }
}

// Starts from an empty plan, which the dialog fills with one row while loading, then tries the
// bulk text parser, the text clean-up and cancelling.
void SeoPushTest::planBulkText()
{
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array({Json{{"id", 4}, {"name", "News"}}})}}));
    f->backend.script("app.group.pack.search", okReply(Json{{"app_pack_list", Json::array()}}));
    Json plan = Json::array();
    auto dialog = showHostSitePlanDialog(owner(), Json{{"id", 3}, {"name", "hk"}}, &plan, Json::array({5}));
    QTRY_VERIFY(qobject_cast<HostSitePlanDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<HostSitePlanDialog*>(f->window->topSheet());
    QTRY_VERIFY(d->isLoaded());
    // No packages: the row keeps "app_pack" {"id": 0}.
    QTRY_COMPARE(mapOf(d->rows()[0], "app_pack"), (Json{{"id", 0}}));
    QCOMPARE(plan.size(), size_t(1));
    // Five lines give four rows, as the blank one is skipped and the repeated a.com is kept. The
    // title in the first line counts as no title. News is found as group 4, while an empty,
    // missing or unknown group becomes 1.
    const Json rows = d->parsePlannedSiteText("A.com|网站标题|\n\na.com|Shop|News\nb.com\nc.com|T|None");
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(textOf(rows[0], "domain"), std::string("a.com"));
    QCOMPARE(textOf(rows[0], "title"), std::string());
    QCOMPARE(intOf(rows[0], "gid"), 1);
    QCOMPARE(intOf(rows[1], "gid"), 4);
    QCOMPARE(textOf(rows[2], "title"), std::string());
    QCOMPARE(intOf(rows[3], "gid"), 1);
    // The full-width bar becomes a plain one, and both kinds of carriage-return line ends become a
    // single newline.
    QCOMPARE(BulkSiteTextDialog::normalizeBulkSiteText("a.com｜T\r\nb.com\rc.com").value_or(""),
             QString("a.com|T\nb.com\nc.com"));
    // Text with nothing but blanks gives no value at all instead of an empty string.
    QVERIFY(!BulkSiteTextDialog::normalizeBulkSiteText("   "));
    // Parsing only returned rows and left the plan at one, so the second row comes from this call.
    d->addPlannedSiteRow();
    QCOMPARE(plan.size(), size_t(2)); // edits reach the caller's plan
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    // Cancelling ends the task with an empty result, which is how a caller tells it from a
    // submitted plan.
    QVERIFY(!finishTask(dialog));
}

TV_TEST_MAIN(SeoPushTest)
#include "test_seo_push.moc"
