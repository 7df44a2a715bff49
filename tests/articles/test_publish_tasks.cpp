// The publish task page through its route: message keys, the status area table, live messages every 2 s (one poll
// at a time, none after the page is gone), tabs and search, retry one and all, confirmations of row and bulk
// actions, the selection after a bulk delete, the generation rule of reloads, and bad replies.
#include "articles/PublishTaskPage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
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

Q_DECLARE_METATYPE(Json)

namespace {

Json ok(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}

const QString kPast = QStringLiteral("2020-01-01 08:00:00");
const QString kFuture = QStringLiteral("2999-01-01T08:00:00");

Json task(int id, int status = 0, const char* msg = "", const QString& when = kFuture)
{
    return Json{{"id", id},          {"gid", 3},         {"title", "任务_1234"}, {"article_id", 70 + id},
                {"article_title", "文章" + std::to_string(id)}, {"web_domain", "a.com"},
                {"send_time", when.toStdString()}, {"status", status}, {"msg", msg}, {"trans_name", ""},
                {"img_every", 0}, {"img_replace", false}, {"code_every", 0}};
}

Json pageOf(const Json& tasks, int total)
{
    return ok({{"publish_list", tasks}, {"total", total}});
}

const TestBackend::Request* last(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

QPushButton* buttonIn(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QAbstractButton* roleIn(QWidget* w, const char* role)
{
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->property("role").toString() == role)
            return b;
    return nullptr;
}

QString messageOf(QWidget* row) { return row->findChild<TextView*>("taskMessage")->text(); }

} // namespace

class PublishTasksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    AnswerTable answers; // a later answer replaces the earlier one
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }
    DialogSheet* sheet() const { return f->window->topSheet(); }

    PublishTaskPage* openWith(const Json& tasks, int total, const Json& live = Json::object(),
                              std::optional<Json> args = std::nullopt)
    {
        answer("article.publish.search", pageOf(tasks, total));
        answer("article.publish.log", ok({{"cron_msg", live}}));
        return f->open<PublishTaskPage>("/article/publish", args);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>();
        answers.clear();
        answers.install(f->backend);
    }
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
    void badReplies_data();
    void badReplies();
};

void PublishTasksTest::messageKey()
{
    const Json t{{"id", 5}, {"title", "任务_1234"}, {"article_id", 77}};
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
    QTest::addColumn<bool>("actions");
    QTest::newRow("due without message") << task(1, 0, "", kPast) << "" << "准备发布文章到网站" << "taskSpinner" << false;
    QTest::newRow("not yet due") << task(1) << "" << "" << "" << false;
    QTest::newRow("unreadable time is not due") << task(1, 0, "", "明天") << "" << "" << "" << false;
    QTest::newRow("published whatever the log says") << task(1, 1) << "正在发布" << "发布完成" << "doneMark" << false;
    QTest::newRow("failed without error text") << task(1, -1, "网站关闭") << "" << "网站关闭" << "errorMark" << false;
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
    if (!live.isEmpty())
        messages[PublishTaskPage::messageKey(task).toStdString()] = live.toStdString();
    task["trans_name"] = "百度翻译";
    auto* p = openWith(Json::array({task}), 1, messages);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QWidget* row = p->rowWidgets()[0];
    QTRY_COMPARE(messageOf(row), message);
    for (const char* m : {"doneMark", "errorMark", "taskSpinner"})
        QTRY_COMPARE(row->findChild<QWidget*>(m)->isVisibleTo(row), mark == m);
    QTRY_COMPARE(row->findChild<TextView*>("taskMessage")->isVisibleTo(row), !message.isEmpty());
    if (message.isEmpty()) {
        QStringList tags;
        for (QLabel* l : row->findChildren<QLabel*>("taskTag"))
            if (l->isVisibleTo(row))
                tags << l->text();
        QCOMPARE(tags, QStringList{"翻译"});
    }
    QTRY_COMPARE(roleIn(row, "retry")->isVisibleTo(row), actions);
    QTRY_COMPARE(row->findChild<TextView*>("taskMessage")->isTappable(), actions);
}

void PublishTasksTest::liveMessagesEveryTwoSeconds()
{
    const Json t = task(1, 0, "", kPast);
    const std::string key = PublishTaskPage::messageKey(t).toStdString();
    // A log reply slower than the period: never two polls at once.
    answer("article.publish.search", pageOf(Json::array({t}), 1));
    answer("article.publish.log", TestBackend::json(ok({{"cron_msg", {{key, "第一步"}}}})));
    auto* p = f->open<PublishTaskPage>("/article/publish");
    QVERIFY(p);
    QTRY_COMPARE(messageOf(p->rowWidgets()[0]), QString("第一步"));
    QCOMPARE(p->logTimer()->interval(), 2000);
    QVERIFY(p->logTimer()->isActive());
    const int polled = f->backend.count("article.publish.log");
    answer("article.publish.log", TestBackend::json(ok({{"cron_msg", {{key, "第二步"}}}}), 4500));
    // The slow poll goes out with the next tick; while it is under way no other one does.
    QTRY_VERIFY_WITH_TIMEOUT(f->backend.count("article.publish.log") > polled, 10000);
    const int during = f->backend.count("article.publish.log");
    QTest::qWait(2100);
    QCOMPARE(f->backend.count("article.publish.log"), during);
    QTRY_COMPARE_WITH_TIMEOUT(messageOf(p->rowWidgets()[0]), QString("第二步"), 15000);
    // A failed poll keeps the messages.
    answer("article.publish.log", failure(9, "坏了"));
    const int before = f->backend.count("article.publish.log");
    QTRY_VERIFY_WITH_TIMEOUT(f->backend.count("article.publish.log") > before, 10000);
    QTest::qWait(100);
    QCOMPARE(messageOf(p->rowWidgets()[0]), QString("第二步"));
    QVERIFY(!isOverlayShowing());
    // Gone: no more polls.
    f->window->nav->pushAndClear("/setting/admin");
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
    const auto* r = last(f->backend, "article.publish.search");
    QCOMPARE(r->field("gid"), QByteArray("3"));
    QCOMPARE(r->values("status"), (QList<QByteArray>{"-1", "0"}));
    QCOMPARE(r->field("limit"), QByteArray("20"));
    QCOMPARE(p->findChild<TextView*>("countLine")->text(), QString("共发现 1/1 个任务"));
    // Typed but not searched: the bulk actions keep the old filter.
    uitest::typeText(p->searchField()->input(), "a.com");
    QVERIFY(p->state().listFilter.isEmpty());
    p->findChild<QPushButton*>("doneTab")->click();
    QTRY_COMPARE(last(f->backend, "article.publish.search")->values("status"), QList<QByteArray>{"1"});
    QCOMPARE(last(f->backend, "article.publish.search")->values("keywords"), QList<QByteArray>{"a.com"});
    QCOMPARE(last(f->backend, "article.publish.search")->field("page"), QByteArray("1"));
    QTRY_COMPARE(p->findChild<QPushButton*>("bulkDelete")->text(), QString("删除日志"));
    QTRY_VERIFY(!p->findChild<QPushButton*>("retryAll")->isVisible());
    QTRY_VERIFY(!isOverlayShowing());
    // An empty search sends one empty word.
    p->searchField()->lineEdit()->setFocus();
    p->searchField()->lineEdit()->selectAll();
    QTest::keyClick(p->searchField()->lineEdit(), Qt::Key_Backspace);
    static_cast<QAbstractButton*>(p->findChild<QWidget*>("searchButton"))->click();
    QTRY_COMPARE(last(f->backend, "article.publish.search")->values("keywords"), QList<QByteArray>{""});
    QTRY_VERIFY(!isOverlayShowing());
    // The task name opens its group's page.
    auto* link = p->rowWidgets()[0]->findChild<TextView*>("groupLink");
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QTRY_VERIFY(f->window->topAs<PublishTaskPage>() && f->window->topAs<PublishTaskPage>() != p);
    QCOMPARE(intOf(f->window->topAs<PublishTaskPage>()->args(), "gid"), 3);
}

void PublishTasksTest::retryOneAndAll()
{
    auto* p = openWith(Json::array({task(1, -1, "error: x"), task(2)}), 2);
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 2);
    answer("article.publish.retry", ok());
    roleIn(p->rowFor(1), "retry")->click();
    QTRY_COMPARE(f->backend.count("article.publish.retry"), 1);
    QCOMPARE(last(f->backend, "article.publish.retry")->field("publish_id"), QByteArray("1"));
    QTRY_COMPARE(intOf(p->state().rows[0], "status"), 0);
    QTRY_COMPARE(messageOf(p->rowFor(1)), QString());
    // All failed: publish_id 0, the first page again, the messages emptied.
    answer("article.publish.search", pageOf(Json::array({task(2)}), 1));
    QTRY_VERIFY(!isOverlayShowing());
    const int loads = f->backend.count("article.publish.search");
    p->findChild<QPushButton*>("retryAll")->click();
    QTRY_COMPARE(f->backend.count("article.publish.search"), loads + 1);
    QCOMPARE(last(f->backend, "article.publish.retry")->field("publish_id"), QByteArray("0"));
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
    answer("article.publish.delete", ok());
    // Declined: nothing sent.
    roleIn(p->rowFor(1), role.toUtf8().constData())->click();
    QTRY_VERIFY(sheet());
    QVERIFY(sheet()->findChildren<TextView*>().size() > 0);
    buttonIn(sheet(), "取消")->click();
    QTRY_VERIFY(!sheet());
    QCOMPARE(f->backend.count("article.publish.delete"), 0);
    roleIn(p->rowFor(1), role.toUtf8().constData())->click();
    QTRY_VERIFY(sheet());
    bool titled = false;
    for (TextView* t : sheet()->findChildren<TextView*>())
        titled = titled || t->text() == title;
    QVERIFY(titled);
    buttonIn(sheet(), "确定")->click();
    QTRY_COMPARE(f->backend.count("article.publish.delete"), 1);
    const auto* r = last(f->backend, "article.publish.delete");
    QCOMPARE(r->values("check_ids"), QList<QByteArray>{"1"});
    QCOMPARE(r->field("check_all"), QByteArray("false"));
    QCOMPARE(r->field("gid"), QByteArray("0"));
    QCOMPARE(r->field("draft"), draft);
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QTRY_COMPARE(p->state().total, 1);
}

void PublishTasksTest::bulkDeleteCleansTheSelection()
{
    Json tasks = Json::array();
    for (int i = 1; i <= 5; ++i)
        tasks.push_back(task(i));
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
    QVERIFY(!p->findChild<FormCheckbox*>("checkAll")->value());
    answer("article.publish.delete", ok());
    p->findChild<QPushButton*>("bulkDelete")->click();
    QTRY_VERIFY(sheet());
    buttonIn(sheet(), "确定")->click();
    QTRY_COMPARE(p->rowWidgets().size(), 2);
    const auto* r = last(f->backend, "article.publish.delete");
    QCOMPARE(r->field("check_all"), QByteArray("true"));
    QCOMPARE(r->values("uncheck_ids"), (QList<QByteArray>{"2", "4"}));
    QCOMPARE(r->values("status"), (QList<QByteArray>{"-1", "0"}));
    QCOMPARE(r->field("draft"), QByteArray("false"));
    QTRY_COMPARE(p->state().total, 5);
    QTRY_VERIFY(!isOverlayShowing());
    // Ticked rows removed leave no ticks behind.
    p->setCheckAll(false);
    p->toggleRow(task(2));
    p->findChild<QPushButton*>("bulkDraft")->click();
    QTRY_VERIFY(sheet());
    buttonIn(sheet(), "确定")->click();
    QTRY_COMPARE(p->rowWidgets().size(), 1);
    QCOMPARE(last(f->backend, "article.publish.delete")->field("draft"), QByteArray("true"));
    QTRY_VERIFY(p->state().selection.isEmpty());
}

void PublishTasksTest::resetDropsAStaleNextPage()
{
    Json first = Json::array();
    for (int i = 1; i <= 20; ++i)
        first.push_back(task(i));
    Json reply = pageOf(first, 40);
    f->backend.handler = [&reply](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "article.publish.search")
            return std::nullopt;
        if (r.field("page") == "2")
            return TestBackend::json(pageOf(Json::array({task(99)}), 40), 600);
        return TestBackend::json(reply);
    };
    auto* p = f->open<PublishTaskPage>("/article/publish");
    QVERIFY(p);
    QTRY_COMPARE(p->rowWidgets().size(), 20);
    QScrollBar* bar = p->findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(p->state().busy); // the next page is on its way
    reply = pageOf(Json::array({task(50, 1)}), 1);
    p->findChild<QPushButton*>("doneTab")->click();
    QTRY_COMPARE(p->state().rows.size(), size_t(1));
    QCOMPARE(intOf(p->state().rows[0], "id"), 50);
    // Still so once the stale next page has come back.
    QTest::qWait(900);
    QCOMPARE(p->state().rows.size(), size_t(1));
    QCOMPARE(intOf(p->state().rows[0], "id"), 50);
}

void PublishTasksTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("message");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0 << true;
    QTest::newRow("status 500") << QByteArray(R"({"code":0,"publish_list":[]})") << 500 << 0 << true;
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"publish_list":[{"id":"x","status":[]},5,null],"total":"many"})")
                                 << 200 << 0 << false;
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
        f->window->nav->pushAndClear("/article/publish");
        QTRY_COMPARE(f->backend.count("article.publish.search"), 1);
        f->window->nav->pushAndClear("/setting/admin");
        QTest::qWait(delay + 300);
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        const int polls = f->backend.count("article.publish.log");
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

TV_TEST_MAIN(PublishTasksTest)
#include "test_publish_tasks.moc"
