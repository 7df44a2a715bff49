// The publish task page through its route: message keys, the status area table, live messages every 2 s (one poll
// at a time, none after the page is gone), tabs and search, retry one and all, confirmations of row and bulk
// actions, the selection after a bulk delete, the generation rule of reloads, the row's layout at the default
// window (whole send time, tick area, the bottom bar clear of the list), paging after a shorter list, and bad
// replies.
#include "articles/ArticleEditPage.h"
#include "articles/ArticleListPage.h"
#include "articles/PublishTaskPage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "AnswerTable.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include "support/TestMain.h"

using signin::failure;

#include "support/JsonTestTypes.h"

namespace {

// Takes its argument by value, so the caller's object stays as it was. "code" and "msg" are
// written last and replace the same keys in extra.
Json publishTasksOk(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}

// The two times differ in more than the year: this one has a space between date and time, the
// other a "T", so tests that use both cover both spellings. Being far from today, they stay due
// and not due whenever the tests run.
const QString kPast = QStringLiteral("2020-01-01 08:00:00");
const QString kFuture = QStringLiteral("2999-01-01T08:00:00");

// One task as the server lists it. In these tests status -1 is failed, 0 waiting and 1 published.
// article_id follows the id (task 2 has article 72), while gid and title are the same throughout,
// so tasks of one list still get different message keys. Translation, image and code settings are
// off, and tests that need tags switch them on.
Json task(int id, int status = 0, const char* msg = "", const QString& when = kFuture)
{
    return Json{{"id", id},          {"gid", 3},         {"title", "任务_1234"}, {"article_id", 70 + id},
                {"article_title", "文章" + std::to_string(id)}, {"web_domain", "a.com"},
                {"send_time", when.toStdString()}, {"status", status}, {"msg", msg}, {"trans_name", ""},
                {"img_every", 0}, {"img_replace", false}, {"code_every", 0}};
}

// Waiting tasks 1 to n.
Json tasksUpTo(int n)
{
    // An explicit array, so that n = 0 gives an empty list and not null.
    Json out = Json::array();
    for (int i = 1; i <= n; ++i)
        out.push_back(task(i));
    return out;
}

// total is given apart from the list, because a page may hold fewer tasks than the server has: 20
// tasks with total 40 leave a second page to ask for.
Json pageOf(const Json& tasks, int total)
{
    return publishTasksOk({{"publish_list", tasks}, {"total", total}});
}

// Searches from the newest request back, so earlier calls of the same method don't hide the latest
// one. Gives nullptr when the method was never requested. The pointer leads into the backend's own
// list, so read it before further requests can come in.
const TestBackend::Request* publishTasksLast(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

// The first button whose text matches exactly, hidden ones included, or nullptr.
QPushButton* publishTasksButtonIn(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Finds a button by its "role" property, so the lookup doesn't depend on its label. Hidden buttons
// are found too, which lets a test check that one is there but not shown.
QAbstractButton* roleIn(QWidget* w, const char* role)
{
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->property("role").toString() == role)
            return b;
    return nullptr;
}

// Reads the text even while the label is hidden, so an empty string means that no message is set.
// The row must have a "taskMessage" child.
QString messageOf(QWidget* row) { return row->findChild<TextView*>("taskMessage")->text(); }

// What a row draws of the text that starts with prefix, ellipsis included.
QString drawnText(QWidget* row, const QString& prefix)
{
    // Goes by the drawn lines and not by text(), which would give the full string even where the
    // row cuts it short. What stands before the prefix on the same line is dropped, and a prefix
    // that is nowhere drawn gives an empty string.
    for (TextView* t : row->findChildren<TextView*>())
        for (const QString& line : t->drawnLines())
            if (line.contains(prefix))
                return line.mid(line.indexOf(prefix));
    return {};
}

// A click where a user's would land: on the innermost widget under the point.
void clickAt(QWidget* root, const QPoint& at)
{
    // childAt() gives nullptr where no child lies under the point, and then the root itself takes
    // the click. Sending every click straight to the root would pass over the child that would
    // really receive it.
    QWidget* target = root->childAt(at);
    if (!target)
        target = root;
    // mouseClick() expects a position in the target's own coordinates, hence the mapping from
    // root.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, at));
}

// Pixels of a widget as shown that are clearly darker than the white around them (text, marks).
int darkPixels(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int n = 0;
    // White has a grey value of 255, so 128 leaves out pale borders and faint smoothing. The image
    // is in device pixels and the count grows with the screen scale, so compare it only with a low
    // bound.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

} // namespace

// Each test function, and each row of its _data table, gets a new signed-in window and test
// backend from init() and loses them in cleanup(). A test sets the replies first, then opens the
// page through its route or the menu, acts on its widgets, and checks three things: the requests
// the backend recorded, the page's state() and what the rows show. Replies may be changed while
// the page is open, which is how reloads and later polls get new data. Replies arrive through the
// event loop, so results are awaited with QTRY_ checks.
class PublishTasksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    AnswerTable answers; // a later answer replaces the earlier one
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    // For replies that need more than a body: a delay, an HTTP status or a failure code.
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }
    // The confirmation now open, or nullptr. Tests use the nullptr both to wait for a sheet to
    // close and to show that none was opened.
    DialogSheet* sheet() const { return f->window->topSheet(); }

    // Through the rail and the sub-menu, as a user opens it: the sub-menu panel takes its room beside the page.
    PublishTaskPage* openFromMenu(const Json& tasks, int total)
    {
        // Both replies must be in place before the page opens, since it asks for its list and its
        // log by itself.
        answer("article.publish.search", pageOf(tasks, total));
        answer("article.publish.log", publishTasksOk({{"cron_msg", Json::object()}}));
        Page* start = f->open("/setting/admin");
        if (!start)
            return nullptr;
        // The third rail entry leads to the article list, whose sub-menu holds the publish tasks.
        // The index depends on the order of the rail.
        QWidget* library = start->findChild<SideNavigation*>()->railEntries()[2];
        QTest::mouseClick(library, Qt::LeftButton, {}, library->rect().center());
        if (!QTest::qWaitFor([this] { return f->window->topAs<ArticleListPage>(); }, 10000))
            return nullptr;
        Page* list = f->window->top();
        // The page counts as open before its loading overlay has gone, so the next click waits for
        // that.
        if (!QTest::qWaitFor([] { return !isOverlayShowing(); }, 10000))
            return nullptr;
        QWidget* entry = nullptr;
        for (SubMenuRow* r : list->findChild<SideNavigation*>()->subMenuRows())
            if (r->text() == QStringLiteral("发布任务"))
                entry = r;
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        if (!QTest::qWaitFor([this] { return f->window->topAs<PublishTaskPage>(); }, 10000))
            return nullptr;
        auto* p = f->window->topAs<PublishTaskPage>();
        // Callers measure positions and drawn text, so the page is handed over only once it is
        // visible and no overlay lies over it.
        if (!QTest::qWaitFor([p] { return p->isVisible() && !isOverlayShowing(); }, 10000))
            return nullptr;
        return p;
    }

    // Opens the route directly, without the sub-menu panel, for tests that don't depend on the
    // page's width. live maps message keys to texts, as the log reply does; args are the route's
    // arguments, such as gid and title.
    PublishTaskPage* openWith(const Json& tasks, int total, const Json& live = Json::object(),
                              std::optional<Json> args = std::nullopt)
    {
        answer("article.publish.search", pageOf(tasks, total));
        answer("article.publish.log", publishTasksOk({{"cron_msg", live}}));
        return f->open<PublishTaskPage>("/article/publish", args);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // The backend belongs to the new SignedIn, so that is made first. The table is emptied before
    // it is installed, so no reply set by an earlier test is left in it.
    void init() { f = std::make_unique<signin::SignedIn>();
        answers.clear();
        answers.install(f->backend);
    }
    // Destroys the window and its backend after each run, so a poll timer of one test can't go on
    // into the next.
    void cleanup() { f.reset(); }

    void messageKey();
    void statusArea_data();
    void statusArea();
    void liveMessagesEveryTwoSeconds();
    void tabsSearchAndGroup();
    void retryOneAndAll();
    void rowActionsAskFirst_data();
    void rowActionsAskFirst();
    void bulkDeleteCleansTheSelection();
    void resetDropsAStaleNextPage();
    void rowShowsTheWholeSendTime();
    void tapsOnARow_data();
    void tapsOnARow();
    void bottomBarLiesBelowTheList();
    void shorterListAsksForTheNextPage_data();
    void shorterListAsksForTheNextPage();
    void badReplies_data();
    void badReplies();
};

void PublishTasksTest::messageKey()
{
    const Json t{{"id", 5}, {"title", "任务_1234"}, {"article_id", 77}};
    // The expected key is worked out here by hand: id, title and article_id joined with "_", as
    // UTF-8, through MD5, then the first 16 of the 32 hex digits. The title has an underscore of
    // its own and non-ASCII letters, so a change of separator or encoding would show.
    const QByteArray digest = QCryptographicHash::hash(QStringLiteral("5_任务_1234_77").toUtf8(), QCryptographicHash::Md5).toHex();
    QCOMPARE(PublishTaskPage::messageKey(t), QString::fromLatin1(digest.left(16)));
    QCOMPARE(PublishTaskPage::messageKey(t).size(), 16);
}

void PublishTasksTest::statusArea_data()
{
    QTest::addColumn<Json>("task");
    QTest::addColumn<QString>("live"); // "" none
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("mark"); // "doneMark", "errorMark", "taskSpinner" or "" (tags)
    // Whether the retry button is shown and the message can be tapped; the two go together.
    QTest::addColumn<bool>("actions");
    // A waiting task whose time has come gets a standard text and the spinner, although neither
    // the task nor the log has a message.
    QTest::newRow("due without message") << task(1, 0, "", kPast) << "" << "准备发布文章到网站" << "taskSpinner" << false;
    QTest::newRow("not yet due") << task(1) << "" << "" << "" << false;
    // A time that can't be read counts as not due, so the row shows its tags and no spinner.
    QTest::newRow("unreadable time is not due") << task(1, 0, "", "明天") << "" << "" << "" << false;
    // Status 1 wins over a live message that still speaks of publishing.
    QTest::newRow("published whatever the log says") << task(1, 1) << "正在发布" << "发布完成" << "doneMark" << false;
    // Status -1 alone gives the error mark but no actions; those need a text that starts as an
    // error, as the next row has.
    QTest::newRow("failed without error text") << task(1, -1, "网站关闭") << "" << "网站关闭" << "errorMark" << false;
    // The status is still 0 here, so the text alone brings the error mark and the actions.
    QTest::newRow("error text offers actions") << task(1, 0) << "error: timeout" << "error: timeout" << "errorMark" << true;
    QTest::newRow("live message") << task(1, 0, "", kPast) << "正在连接" << "正在连接" << "taskSpinner" << false;
}

void PublishTasksTest::statusArea()
{
    QFETCH(Json, task);
    QFETCH(QString, live);
    QFETCH(QString, message);
    QFETCH(QString, mark);
    QFETCH(bool, actions);
    Json messages = Json::object();
    // The entry is stored under the page's own messageKey(), the key it looks up for the row. With
    // an empty live text the log reply has no entry at all, which differs from an entry with an
    // empty text.
    if (!live.isEmpty())
        messages[PublishTaskPage::messageKey(task).toStdString()] = live.toStdString();
    // Gives every case one tag to show. The name isn't part of the message key, so setting it
    // after the key was made does no harm.
    task["trans_name"] = "百度翻译";
    auto* p = openWith(Json::array({task}), 1, messages);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QWidget* row = p->rowWidgets()[0];
    QTRY_COMPARE(messageOf(row), message);
    // Exactly the named mark may show; with an empty name all three must be hidden.
    // isVisibleTo(row) leaves aside whether the row itself is on screen.
    for (const char* m : {"doneMark", "errorMark", "taskSpinner"})
        QTRY_COMPARE(row->findChild<QWidget*>(m)->isVisibleTo(row), mark == m);
    QTRY_COMPARE(row->findChild<TextView*>("taskMessage")->isVisibleTo(row), !message.isEmpty());
    // Without a message the tags take the status area. Only translation is set in the task, so
    // "翻译" must be the only visible one.
    if (message.isEmpty()) {
        QStringList tags;
        for (QLabel* l : row->findChildren<QLabel*>("taskTag"))
            if (l->isVisibleTo(row))
                tags << l->text();
        QCOMPARE(tags, QStringList{"翻译"});
    }
    QTRY_COMPARE(roleIn(row, "retry")->isVisibleTo(row), actions);
    QTRY_COMPARE(row->findChild<TextView*>("taskMessage")->isTappable(), actions);
    // "重试" shows a retry glyph, not the copy glyph of the message beside it, which copies itself.
    auto* retry = qobject_cast<IconButton*>(roleIn(row, "retry"));
    QVERIFY(retry && icons::find(retry->iconCode()));
    QCOMPARE(QString::fromLatin1(icons::find(retry->iconCode())->name), QString("refresh"));
}

void PublishTasksTest::liveMessagesEveryTwoSeconds()
{
    const Json t = task(1, 0, "", kPast);
    const std::string key = PublishTaskPage::messageKey(t).toStdString();
    // A log reply slower than the period: never two polls at once.
    answer("article.publish.search", pageOf(Json::array({t}), 1));
    answer("article.publish.log", TestBackend::json(publishTasksOk({{"cron_msg", {{key, "第一步"}}}})));
    auto* p = f->open<PublishTaskPage>("/article/publish");
    QVERIFY(p);
    // The first message has to come from the poll made on opening or from an early tick; the tests
    // below then change the reply under the running timer.
    QTRY_COMPARE(messageOf(p->rowWidgets()[0]), QString("第一步"));
    QCOMPARE(p->logTimer()->interval(), 2000);
    QVERIFY(p->logTimer()->isActive());
    // Counted before the slow reply is set, so any higher count means a further poll has gone out.
    const int polled = f->backend.count("article.publish.log");
    answer("article.publish.log", TestBackend::json(publishTasksOk({{"cron_msg", {{key, "第二步"}}}}), 4500));
    // The slow poll goes out with the next tick; while it is under way no other one does.
    QTRY_VERIFY_WITH_TIMEOUT(f->backend.count("article.publish.log") > polled, 10000);
    const int during = f->backend.count("article.publish.log");
    // Longer than one 2000 ms period, so at least one tick falls into the wait, yet shorter than
    // the 4500 ms reply, so the poll is still open. A timer that didn't look at the open poll
    // would raise the count here.
    QTest::qWait(2100);
    QCOMPARE(f->backend.count("article.publish.log"), during);
    // The slow reply must still be used when it arrives, and not be dropped because ticks have
    // passed meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(messageOf(p->rowWidgets()[0]), QString("第二步"), 15000);
    // A failed poll keeps the messages.
    answer("article.publish.log", failure(9, "坏了"));
    const int before = f->backend.count("article.publish.log");
    QTRY_VERIFY_WITH_TIMEOUT(f->backend.count("article.publish.log") > before, 10000);
    // The count rises when the request arrives, so the failed reply needs a moment to reach the
    // page before the message is checked.
    QTest::qWait(100);
    QCOMPARE(messageOf(p->rowWidgets()[0]), QString("第二步"));
    // Polls run unasked in the background, so a failed one must not put an error over the page.
    QVERIFY(!isOverlayShowing());
    // Gone: no more polls.
    f->window->nav->pushAndClear("/setting/admin");
    // Lets the old page go before the count is taken. The wait of 2500 ms after it covers a full
    // period, so a timer still running would be caught.
    QTest::qWait(100);
    const int after = f->backend.count("article.publish.log");
    QTest::qWait(2500);
    QCOMPARE(f->backend.count("article.publish.log"), after);
}

void PublishTasksTest::tabsSearchAndGroup()
{
    auto* p = openWith(Json::array({task(1)}), 1, Json::object(), Json{{"gid", 3}, {"title", "任务_1234"}});
    QVERIFY(p);
    QCOMPARE(p->scaffold()->titleView()->text(), QString("任务_1234"));
    const auto* r = publishTasksLast(f->backend, "article.publish.search");
    QCOMPARE(r->field("gid"), QByteArray("3"));
    // The first tab covers failed and waiting tasks, sent as the same field twice and in this
    // order.
    QCOMPARE(r->values("status"), (QList<QByteArray>{"-1", "0"}));
    QCOMPARE(r->field("limit"), QByteArray("20"));
    QCOMPARE(p->findChild<TextView*>("countLine")->text(), QString("共发现 1/1 个任务"));
    // Typed but not searched: the bulk actions keep the old filter.
    uitest::typeText(p->searchField()->input(), "a.com");
    // listFilter holds the filter of the list on show. If it followed the typing, a bulk action
    // could reach tasks that the user doesn't see.
    QVERIFY(p->state().listFilter.isEmpty());
    p->findChild<QPushButton*>("doneTab")->click();
    QTRY_COMPARE(publishTasksLast(f->backend, "article.publish.search")->values("status"), QList<QByteArray>{"1"});
    // Changing the tab loads a new list, and that load does take up the typed word, starting from
    // page 1.
    QCOMPARE(publishTasksLast(f->backend, "article.publish.search")->values("keywords"), QList<QByteArray>{"a.com"});
    QCOMPARE(publishTasksLast(f->backend, "article.publish.search")->field("page"), QByteArray("1"));
    QTRY_COMPARE(p->findChild<QPushButton*>("bulkDelete")->text(), QString("删除日志"));
    QTRY_VERIFY(!p->findChild<QPushButton*>("retryAll")->isVisible());
    QTRY_VERIFY(!isOverlayShowing());
    // An empty search sends one empty word.
    p->searchField()->lineEdit()->setFocus();
    // Emptied with the keyboard, as a user would do it, so the field's own edit handling runs.
    p->searchField()->lineEdit()->selectAll();
    QTest::keyClick(p->searchField()->lineEdit(), Qt::Key_Backspace);
    static_cast<QAbstractButton*>(p->findChild<QWidget*>("searchButton"))->click();
    // One empty value, not a missing field: values() would give an empty list if "keywords"
    // weren't sent.
    QTRY_COMPARE(publishTasksLast(f->backend, "article.publish.search")->values("keywords"), QList<QByteArray>{""});
    QTRY_VERIFY(!isOverlayShowing());
    // The task name opens its group's page.
    auto* link = p->rowWidgets()[0]->findChild<TextView*>("groupLink");
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    // Both pages have the same type, so the comparison with p is what shows that a new one was
    // opened.
    QTRY_VERIFY(f->window->topAs<PublishTaskPage>() && f->window->topAs<PublishTaskPage>() != p);
    QCOMPARE(intOf(f->window->topAs<PublishTaskPage>()->args(), "gid"), 3);
}

void PublishTasksTest::retryOneAndAll()
{
    // Only task 1 carries an error text, which is what makes its row's retry button available.
    auto* p = openWith(Json::array({task(1, -1, "error: x"), task(2)}), 2);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 2);
    answer("article.publish.retry", publishTasksOk());
    roleIn(p->rowFor(1), "retry")->click();
    QTRY_COMPARE(f->backend.count("article.publish.retry"), 1);
    QCOMPARE(publishTasksLast(f->backend, "article.publish.retry")->field("publish_id"), QByteArray("1"));
    // The search reply still lists task 1 with status -1, so the 0 can only come from the page
    // changing its own row. A reload would bring the failure back.
    QTRY_COMPARE(intOf(p->state().rows[0], "status"), 0);
    // Empty, not the standard text of a due task, because its send time lies in the future.
    QTRY_COMPARE(messageOf(p->rowFor(1)), QString());
    // All failed: publish_id 0, the first page again, the messages emptied.
    answer("article.publish.search", pageOf(Json::array({task(2)}), 1));
    QTRY_VERIFY(!isOverlayShowing());
    // Taken once the overlay is gone, so that exactly one more search can be asked for below.
    const int loads = f->backend.count("article.publish.search");
    p->findChild<QPushButton*>("retryAll")->click();
    QTRY_COMPARE(f->backend.count("article.publish.search"), loads + 1);
    QCOMPARE(publishTasksLast(f->backend, "article.publish.retry")->field("publish_id"), QByteArray("0"));
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QTRY_VERIFY(!isOverlayShowing());
    answer("article.publish.retry", failure(3, "重试太频繁"));
    p->findChild<QPushButton*>("retryAll")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("重试太频繁"));
}

void PublishTasksTest::rowActionsAskFirst_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("title");
    // Both actions use the same request and differ only in this flag: false deletes the task, true
    // puts its article back among the drafts.
    QTest::addColumn<QByteArray>("draft");
    QTest::newRow("删除任务") << "delete" << "删除任务" << QByteArray("false");
    QTest::newRow("放回草稿") << "draft" << "放回草稿" << QByteArray("true");
}

void PublishTasksTest::rowActionsAskFirst()
{
    QFETCH(QString, role);
    QFETCH(QString, title);
    QFETCH(QByteArray, draft);
    auto* p = openWith(Json::array({task(1, -1, "error: x"), task(2)}), 2);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 2);
    answer("article.publish.delete", publishTasksOk());
    // Declined: nothing sent.
    roleIn(p->rowFor(1), role.toUtf8().constData())->click();
    // Until the sheet is answered nothing may be sent; the count of 0 after "取消" checks it.
    QTRY_VERIFY(sheet());
    QVERIFY(sheet()->findChildren<TextView*>().size() > 0);
    publishTasksButtonIn(sheet(), "取消")->click();
    QTRY_VERIFY(!sheet());
    QCOMPARE(f->backend.count("article.publish.delete"), 0);
    roleIn(p->rowFor(1), role.toUtf8().constData())->click();
    QTRY_VERIFY(sheet());
    bool titled = false;
    for (TextView* t : sheet()->findChildren<TextView*>())
        titled = titled || t->text() == title;
    QVERIFY(titled);
    publishTasksButtonIn(sheet(), "确定")->click();
    QTRY_COMPARE(f->backend.count("article.publish.delete"), 1);
    const auto* r = publishTasksLast(f->backend, "article.publish.delete");
    QCOMPARE(r->values("check_ids"), QList<QByteArray>{"1"});
    QCOMPARE(r->field("check_all"), QByteArray("false"));
    // The page was opened without a group, which is sent as 0.
    QCOMPARE(r->field("gid"), QByteArray("0"));
    QCOMPARE(r->field("draft"), draft);
    // The search reply still holds both tasks, so the row leaves through the page's own change.
    // The total goes along: 2 less 1 is 1.
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QTRY_COMPARE(p->state().paging.total(), 1);
}

void PublishTasksTest::bulkDeleteCleansTheSelection()
{
    const Json tasks = tasksUpTo(5);
    // Five tasks are loaded of eight, so "all" covers more than the rows on show.
    auto* p = openWith(tasks, 8);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 5);
    // Nothing chosen: refused before asking.
    p->findChild<QPushButton*>("bulkDelete")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择任务"));
    QVERIFY(!sheet());
    QVERIFY(uitest::dismissOverlay());
    // All but two: the others leave, total follows.
    p->setCheckAll(true);
    p->toggleRow(task(2));
    p->toggleRow(task(4));
    // A single exception is enough to take the tick from the "全选" box.
    QVERIFY(!p->findChild<FormCheckbox*>("checkAll")->value());
    answer("article.publish.delete", publishTasksOk());
    p->findChild<QPushButton*>("bulkDelete")->click();
    QTRY_VERIFY(sheet());
    publishTasksButtonIn(sheet(), "确定")->click();
    // Tasks 1, 3 and 5 leave, and the exceptions 2 and 4 stay.
    QTRY_COMPARE(p->rowWidgets().size(), 2);
    const auto* r = publishTasksLast(f->backend, "article.publish.delete");
    QCOMPARE(r->field("check_all"), QByteArray("true"));
    // The server gets "all" plus the exceptions, with the tab's statuses as the limit, because the
    // page has no ids for tasks it hasn't loaded.
    QCOMPARE(r->values("uncheck_ids"), (QList<QByteArray>{"2", "4"}));
    QCOMPARE(r->values("status"), (QList<QByteArray>{"-1", "0"}));
    QCOMPARE(r->field("draft"), QByteArray("false"));
    // The total goes down by the three rows removed: 8 - 3 = 5.
    QTRY_COMPARE(p->state().paging.total(), 5);
    QTRY_VERIFY(!isOverlayShowing());
    // Ticked rows removed leave no ticks behind.
    p->setCheckAll(false);
    p->toggleRow(task(2));
    p->findChild<QPushButton*>("bulkDraft")->click();
    QTRY_VERIFY(sheet());
    publishTasksButtonIn(sheet(), "确定")->click();
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QCOMPARE(publishTasksLast(f->backend, "article.publish.delete")->field("draft"), QByteArray("true"));
    // An id left in the selection after its row has gone would be sent along with the next bulk
    // action.
    QTRY_VERIFY(p->state().selection.isEmpty());
}

void PublishTasksTest::resetDropsAStaleNextPage()
{
    Json reply = pageOf(tasksUpTo(20), 40);
    // The reply depends on the page asked for, so a handler is set in place of one fixed answer
    // per method. It holds reply by reference, which lets the test swap the first page's content
    // later on.
    f->backend.handler = [&reply](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "article.publish.search")
            return std::nullopt;
        // The second page takes 600 ms, long enough to change the tab while it is still on its
        // way. Task 99 marks it, should it turn up in the wrong list.
        if (r.field("page") == "2")
            return TestBackend::json(pageOf(Json::array({task(99)}), 40), 600);
        return TestBackend::json(reply);
    };
    auto* p = f->open<PublishTaskPage>("/article/publish");
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 20);
    QScrollBar* bar = p->findChild<QScrollArea*>()->verticalScrollBar();
    // A maximum above 0 means the list is longer than its view. Without that, moving to the end
    // would change nothing and ask for no page.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(p->state().paging.busy()); // the next page is on its way
    // Swapped before the click, because the new tab's load is answered from it.
    reply = pageOf(Json::array({task(50, 1)}), 1);
    p->findChild<QPushButton*>("doneTab")->click();
    QTRY_COMPARE(p->state().rows.size(), size_t(1));
    QCOMPARE(intOf(p->state().rows[0], "id"), 50);
    // Still so once the stale next page has come back.
    QTest::qWait(900);
    QCOMPARE(p->state().rows.size(), size_t(1));
    QCOMPARE(intOf(p->state().rows[0], "id"), 50);
}

void PublishTasksTest::rowShowsTheWholeSendTime()
{
    Json tasks = Json::array();
    for (int i = 1; i <= 3; ++i) {
        // Everything that competes for width comes together: a time with seconds, a long domain
        // and the tags for translation, images and code.
        Json t = task(i, 0, "", "2026-12-16 12:30:45");
        t["web_domain"] = "www.example-shop-online.com";
        t["trans_name"] = "百度翻译";
        t["img_every"] = 2;
        t["code_every"] = 3;
        tasks.push_back(t);
    }
    // The second row shows a long error with its action buttons in place of the tags, the other
    // layout the time has to fit into.
    tasks[1]["msg"] = "error: 网站登录失败，请检查网站后台地址和密码";
    tasks[1]["status"] = -1;
    // Opened through the menu because the sub-menu panel narrows the page, which is where a cut
    // time would show.
    auto* p = openFromMenu(tasks, 3);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 3);
    for (QWidget* row : p->rowWidgets()) {
        QTRY_COMPARE(drawnText(row, "发布时间："), QString("发布时间：2026-12-16 12:30:45"));
        // The site shows its start at least.
        QVERIFY2(drawnText(row, "发布至：").size() > QString("发布至：www.").size(), qPrintable(drawnText(row, "发布至：")));
    }
}

void PublishTasksTest::tapsOnARow_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("toggles"); // else the editor opens
    QTest::newRow("the box") << "box" << true;
    QTest::newRow("left of the box") << "left" << true;
    QTest::newRow("above the box") << "above" << true;
    QTest::newRow("below the box") << "below" << true;
    QTest::newRow("right beside the box") << "right" << true;
    QTest::newRow("the title") << "title" << false;
    QTest::newRow("the site and time") << "site" << false;
    QTest::newRow("the status area") << "status" << false;
}

void PublishTasksTest::tapsOnARow()
{
    QFETCH(QString, where);
    QFETCH(bool, toggles);
    // Two rows, and the taps go to the second, so a tap that always acted on the first row would
    // fail.
    auto* p = openFromMenu(Json::array({task(1), task(2)}), 2);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 2);
    QWidget* row = p->rowFor(2);
    QWidget* box = row->findChild<QWidget*>("rowTick");
    // In the row's coordinates, like every tap point below.
    const QRect tick(box->mapTo(row, QPoint(0, 0)), box->size());
    QPoint at;
    if (where == "box")
        at = tick.center();
    else if (where == "left")
        at = QPoint(3, tick.center().y());
    else if (where == "above")
        at = QPoint(tick.center().x(), 3);
    else if (where == "below")
        at = QPoint(tick.center().x(), row->height() - 4);
    else if (where == "right")
        at = QPoint(tick.right() + 4, tick.center().y());
    else {
        QWidget* w = row->findChild<QWidget*>(where == "title" ? "articleTitle" : "taskTag");
        // The tag only leads to its parent, the status area. For "site" the tag found first is
        // replaced by the text that starts with "发布至：".
        if (where == "status")
            w = w->parentWidget();
        if (where == "site")
            for (TextView* t : row->findChildren<TextView*>())
                if (t->text().startsWith("发布至："))
                    w = t;
        QVERIFY(w && w->isVisible());
        at = w->mapTo(row, w->rect().center());
    }
    clickAt(row, at);
    if (toggles) {
        QTRY_VERIFY(p->state().selection.isSelected(task(2)));
        QVERIFY(row->findChild<FormCheckbox*>("rowTick")->value());
        // Had the tap also reached the row, the editor would now lie on top.
        QCOMPARE(f->window->top(), p);
        // And back.
        clickAt(row, at);
        QTRY_VERIFY(!p->state().selection.isSelected(task(2)));
        QVERIFY(!row->findChild<FormCheckbox*>("rowTick")->value());
    } else {
        QTRY_VERIFY(f->window->topAs<ArticleEditPage>());
        // Opening the editor must not tick the row as well.
        QVERIFY(!p->state().selection.isSelected(task(2)));
    }
}

void PublishTasksTest::bottomBarLiesBelowTheList()
{
    const Json tasks = tasksUpTo(20);
    auto* p = openFromMenu(tasks, 20);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 20);
    QWidget* bar = p->findChild<QWidget*>("bulkBar");
    QVERIFY(bar && bar->isVisible());
    // The bar and the list's viewport are both mapped to the page, since rectangles of different
    // parents can't be compared.
    const QRect barRect(bar->mapTo(p, QPoint(0, 0)), bar->size());
    auto* area = p->findChild<QScrollArea*>();
    QScrollBar* sb = area->verticalScrollBar();
    QTRY_VERIFY(sb->maximum() > 0);
    // Nothing of the list lies under the bar, so the bar shows only itself, and the last row scrolls clear of it.
    const QRect view(area->viewport()->mapTo(p, QPoint(0, 0)), area->viewport()->size());
    QVERIFY2(!view.intersects(barRect), qPrintable(QString("list %1..%2, bar from %3").arg(view.top()).arg(view.bottom()).arg(barRect.top())));
    sb->triggerAction(QAbstractSlider::SliderToMaximum);
    QWidget* lastRow = p->rowWidgets().last();
    // At the end of the scroll range the last row must end at or above the bar's top edge; the
    // next check sees that its top is in view too.
    QTRY_VERIFY(lastRow->mapTo(p, QPoint(0, lastRow->height())).y() <= barRect.top());
    QVERIFY(lastRow->mapTo(p, QPoint(0, 0)).y() >= view.top());
    // The bar's own face: white under its controls; its "全选" and buttons are drawn.
    const QImage face = bar->grab().toImage();
    // The middle of the bar is free of controls, so the pixel there is the bar's own background.
    QCOMPARE(QColor(face.pixel(face.width() / 2, face.height() / 2)), QColor(Qt::white));
    QVERIFY(darkPixels(bar) > 20);
    // The tab left for "已发布" keeps a readable label.
    QWidget* pending = p->findChild<QPushButton*>("pendingTab");
    QTest::mouseClick(p->findChild<QPushButton*>("doneTab"), Qt::LeftButton);
    QTRY_COMPARE(p->state().tab, 1);
    QTRY_VERIFY(!isOverlayShowing());
    // On the tab that is no longer chosen the label could turn white on white; dark pixels show
    // that it is still drawn.
    QTRY_VERIFY(darkPixels(pending) > 20);
}

void PublishTasksTest::shorterListAsksForTheNextPage_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("search") << "search";
}

void PublishTasksTest::shorterListAsksForTheNextPage()
{
    QFETCH(QString, how);
    // A long first list (40 tasks, the end out of view); then a list of 4 in pages of 2, all of it in view.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() == "article.publish.log")
            return TestBackend::json(publishTasksOk({{"cron_msg", Json::object()}}));
        if (r.method() != "article.publish.search")
            return std::nullopt;
        const int page = r.field("page").toInt();
        // Either change gives the shorter list, the tab through status 1 or the search through its
        // word, so one handler serves both data rows.
        const bool shorter = r.values("status") == QList<QByteArray>{"1"} || r.values("keywords") == QList<QByteArray>{"b.com"};
        Json list = Json::array();
        const int size = shorter ? 2 : 20;
        const int total = shorter ? 4 : 40;
        // Page 2 of the shorter list starts at (2 - 1) * 2 + 1 = 3 and stops at the total of 4,
        // giving tasks 103 and 104. The added 100 keeps its ids apart from those of the long list.
        // A page past the end is empty.
        for (int i = 1; i <= size && (page - 1) * size + i <= total; ++i)
            list.push_back(task((shorter ? 100 : 0) + (page - 1) * size + i));
        return TestBackend::json(pageOf(list, total));
    };
    auto* p = f->open<PublishTaskPage>("/article/publish");
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 20);
    QScrollBar* sb = p->findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY(sb->maximum() > 0);
    // Gives a second request time to go out if the page wrongly asked for more on its own.
    QTest::qWait(200);
    QCOMPARE(f->backend.count("article.publish.search"), 1); // its end is not in view
    if (how == "tab") {
        QTest::mouseClick(p->findChild<QPushButton*>("doneTab"), Qt::LeftButton);
    } else {
        uitest::typeText(p->searchField()->input(), "b.com");
        auto* go = p->findChild<QWidget*>("searchButton");
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
    }
    // The shorter list shows its end: its next page is asked for.
    QTRY_COMPARE_WITH_TIMEOUT(p->rowWidgets().size(), 4, 10000);
    // One search for the long list and two for the shorter one. With 4 of 4 tasks loaded no
    // further page may be asked for.
    QCOMPARE(f->backend.count("article.publish.search"), 3);
    QCOMPARE(publishTasksLast(f->backend, "article.publish.search")->field("page"), QByteArray("2"));
    QTRY_VERIFY(!isOverlayShowing());
}

void PublishTasksTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    // Whether the reply must end in an error overlay; if not, the page just stays empty.
    QTest::addColumn<bool>("message");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0 << true;
    // The body alone would pass as a good reply, so the HTTP status has to be looked at too.
    QTest::newRow("status 500") << QByteArray(R"({"code":0,"publish_list":[]})") << 500 << 0 << true;
    // The code is good, so no error is shown, but none of the three entries is a usable task and
    // no row may come of them.
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"publish_list":[{"id":"x","status":[]},5,null],"total":"many"})")
                                 << 200 << 0 << false;
    // A reply without "code" must not pass for success.
    QTest::newRow("missing keys") << QByteArray("{}") << 200 << 0 << true;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"请重新初始化"})") << 200 << 0 << true;
    QTest::newRow("slow reply while the page closes") << QByteArray(R"({"code":0,"publish_list":[]})") << 200 << 800
                                                      << false;
}

void PublishTasksTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    QFETCH(bool, message);
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delay;
    answer("article.publish.search", a);
    answer("article.publish.log", TestBackend::raw(body, "application/json", status));
    if (delay > 0) {
        // Navigates directly and waits only for the request, so the page can be left while its
        // reply is still 800 ms away.
        f->window->nav->pushAndClear("/article/publish");
        QTRY_COMPARE(f->backend.count("article.publish.search"), 1);
        f->window->nav->pushAndClear("/setting/admin");
        // By now the reply has come back to a page that is gone. It must do no harm, and no
        // loading overlay may stay behind.
        QTest::qWait(delay + 300);
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        const int polls = f->backend.count("article.publish.log");
        // More than one 2000 ms period, so a poll timer that outlived the page would raise the
        // count.
        QTest::qWait(2300);
        QCOMPARE(f->backend.count("article.publish.log"), polls);
        return;
    }
    auto* p = f->open<PublishTaskPage>("/article/publish");
    QVERIFY(p);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QVERIFY(!OverlayLayer::currentText().isEmpty());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    QCOMPARE(p->rowWidgets().size(), 0);
}

// The test class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included at
// the end here; without it the class would lack its meta-object code.
TV_TEST_MAIN(PublishTasksTest)
#include "test_publish_tasks.moc"
