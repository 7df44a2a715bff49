// Keyword libraries and keyword lists through their routes: cards and their progress, the task poll, start and
// stop, the settings through faked dialogs, adding keywords in chunks, ticks and bulk actions, the generation rule
// of reloads, the library's empty flag, and bad replies.
#include "libraries/AddKeywordsDialog.h"
#include "libraries/KeywordLibraryPage.h"
#include "libraries/KeywordListPage.h"
#include "libraries/LibraryWidgets.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "LibraryTestUtil.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include "support/TestMain.h"

using namespace libtest;
using signin::failure;

namespace {
// The plain record is a stopped library with no settings. Keys in extra replace or join it, so
// {{"auto_write", true}, {"day_written", 3}} turns the flag on and adds a progress count. script
// and publish are texts that hold JSON, not objects.
Json library(int id, const char* name, Json extra = Json::object())
{
    Json r = Json{{"id", id}, {"name", name}, {"auto_write", false}, {"script", ""}, {"publish", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}
const std::string kPublish = R"({"cron":{"open":true,"max":20}})";
Json keyword(int id, const char* name, int articles = 0)
{
    return Json{{"id", id}, {"name", name}, {"articles", articles}};
}
// total is given apart from count, so that a reply can be one page of a longer list:
// keywordPage(2000, 100, 300) holds ids 2000 to 2099 and says there are 300 keywords. The names
// are all "k"; tests tell these rows apart by id.
Json keywordPage(int from, int count, int total)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(keyword(from + i, "k"));
    return ok({{"keyword_list", list}, {"total", total}});
}
// A failed QVERIFY returns from this helper alone, so a missing widget marks the test as failed
// while the caller runs on to its next check. The click goes to a point near the top left corner,
// not to the centre that QTest takes by default.
void keywordPagesTap(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
}
} // namespace

// Each test function, and each data row, runs on its own signed-in window and backend: init builds
// them and cleanup drops them. Tests script the answers through say, drive the page, then read
// from f->backend what was sent. QTRY checks wait for coroutines and replies; plain checks are for
// what an earlier wait has settled.
class KeywordPagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    // Answers by method name; a later call for the same method replaces the earlier one. The first
    // hook is asked before them and returns nullopt to let a request through to the named answers.
    libtest::Answers say;
    DialogSheet* sheet() const { return f->window->topSheet(); }
    KeywordLibraryPage* openLibraries(const Json& list)
    {
        say("article.keyword.group.search", ok({{"group_list", list}}));
        say("article.keyword.group.task", ok({{"task_list", Json::object()}}));
        return f->open<KeywordLibraryPage>("/keyword");
    }
    KeywordListPage* openList(const Json& group, const Json& reply)
    {
        say("article.keyword.search", reply);
        return f->open<KeywordListPage>("/article/keyword/list", Json{{"group", group}});
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // The order matters: say is emptied so that nothing scripted for the case before leaks in, and
    // it is installed last because it needs the backend that the new SignedIn owns.
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        say = {};
        say.install(f->backend);
    }
    // Qt Test runs this after a failed case too. The result of the wait is dropped: after five
    // seconds the fixture goes anyway, and a timeout here does not count as a failure.
    void cleanup()
    {
        // A load still out would keep the one overlay on for the next case.
        (void)QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000);
        f.reset();
    }

    void cardsAndProgress();
    void taskPollSkipsWhileOutstanding();
    void toggleGuardsStartAndStop();
    void settingsThroughDialogs();
    void createRenameDelete();
    void emptyListStopsRunningLibrary();
    void collectLines_data();
    void collectLines();
    void addInChunksWithFailingChunk();
    void ticksAndBulkDelete();
    void emptyFlagOnlyForWholeLibrary();
    void reloadFromPageOneDropsStaleReplies();
    void countLineStaysWhileScrolled();
    void sidePanelAndSearchPage();
    void badReplies_data();
    void badReplies();
};

// libraries() keeps the order of the reply while cardFor takes an id, so libraries()[2] and
// cardFor(3) are the same library. The four records cover the default library, a plain one, a
// running one and a running one whose publish text breaks off inside an array.
void KeywordPagesTest::cardsAndProgress()
{
    Json running = library(3, "跑", {{"auto_write", true}, {"script", "{}"}, {"publish", kPublish}, {"day_written", 3}});
    Json broken = library(4, "坏", {{"auto_write", true}, {"script", "{}"}, {"publish", "[1,2"}, {"msg", "<b>x</b>"}});
    auto* p = openLibraries(Json::array({library(1, "默认"), library(2, "二"), running, broken}));
    QVERIFY(p);
    QTRY_COMPARE(p->cards().size(), 4);
    // The cards' controls are made by now: the default library has none to edit.
    QTRY_VERIFY(byRole(p->cardFor(2), "edit"));
    QVERIFY(!byRole(p->cardFor(1), "edit"));
    QTRY_COMPARE(textOf(p->libraries()[2], "written"), std::string("今日已完成3/20个关键词"));
    QTRY_COMPARE(p->cardFor(3)->findChild<TextView*>("writtenLine")->text(), QString("今日已完成3/20个关键词"));
    // A publish text that is not an object gives no progress line, and the page lives on.
    QVERIFY(KeywordLibraryPage::progressLine(p->libraries()[3]).isEmpty());
    QTRY_COMPARE(p->cardFor(4)->findChild<TextView*>("taskMessage")->text(), QString("<b>x</b>"));
    QTRY_VERIFY(p->taskTimer() && p->taskTimer()->isActive());
    QTRY_COMPARE(p->taskTimer()->interval(), 5000);
}

// A poll that is still out makes a second one return without a request. Both calls are launched
// back to back while the answer takes 300 milliseconds, so the count of one afterwards shows that
// the second was skipped.
void KeywordPagesTest::taskPollSkipsWhileOutstanding()
{
    auto* p = openLibraries(Json::array({library(2, "二"), library(5, "五")}));
    QVERIFY(p);
    // task_list is keyed by library id written as text. "5" is merged into the record with id 5,
    // which is libraries()[1]; "99" matches no record and is passed over; library 2 is not named
    // and so gains no day_written.
    say("article.keyword.group.task",
                      TestBackend::json(ok({{"task_list", Json{{"5", Json{{"msg", "写作中"}, {"day_written", 7}}},
                                                               {"99", Json{{"msg", "别的"}}}}}}), 300));
    launch(p->refreshKeywordTaskStatus());
    launch(p->refreshKeywordTaskStatus());
    QTRY_COMPARE(textOf(p->libraries()[1], "msg"), std::string("写作中"));
    QCOMPARE(f->backend.count("article.keyword.group.task"), 1);
    QTRY_COMPARE(intOf(p->libraries()[1], "day_written"), 7);
    QTRY_VERIFY(!json::has(p->libraries()[0], "day_written"));
    // Leaving the page while a poll is out: no crash, no timer left.
    launch(p->refreshKeywordTaskStatus());
    f->window->nav->pushAndClear("/");
    QVERIFY(uitest::settleRequests()); // the poll's reply reaches a page that has gone
}

// The toggle checks the writing settings first, then the publish settings, then asks for consent.
// Library 2 has neither, 3 has the first and 4 has both, so each gets one step further than the
// one before.
void KeywordPagesTest::toggleGuardsStartAndStop()
{
    auto* p = openLibraries(Json::array({library(2, "无设置"), library(3, "无发布", {{"script", "{}"}}),
                                         library(4, "可", {{"script", "{}"}, {"publish", kPublish}})}));
    QVERIFY(p);
    keywordPagesTap(byRole(p->cardFor(2), "toggle"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先配置写作设置"));
    QVERIFY(uitest::dismissOverlay());
    keywordPagesTap(byRole(p->cardFor(3), "toggle"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先配置发布设置"));
    QVERIFY(uitest::dismissOverlay());
    // Declining the statement sends nothing.
    keywordPagesTap(byRole(p->cardFor(4), "toggle"));
    QTRY_VERIFY(sheet());
    button(sheet(), "返回")->click();
    QTRY_VERIFY(!sheet());
    // A count of zero means something only after pending work has run out: the event loop and the
    // requests are both settled first, or a save about to be sent would be missed.
    QVERIFY(uitest::settle());
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.count("article.keyword.group.save"), 0);
    // Accepted: saved with auto_write on; "等待执行任务" until the poll says more.
    say("article.keyword.group.save",
                      ok({{"group", library(4, "可", {{"script", "{}"}, {"publish", kPublish}, {"auto_write", true}})}}));
    keywordPagesTap(byRole(p->cardFor(4), "toggle"));
    QTRY_VERIFY(sheet());
    button(sheet(), "已阅读并承诺承担责任")->click();
    QTRY_COMPARE(textOf(p->libraries()[2], "msg"), std::string("等待执行任务"));
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("auto_write"), QByteArray("true"));
    QTRY_COMPARE(static_cast<TextView*>(byRole(p->cardFor(4), "toggle"))->text(), QString("停止写发"));
    // A refused stop keeps it running.
    say("article.keyword.group.save", failure(3, "停止失败"));
    keywordPagesTap(byRole(p->cardFor(4), "toggle"));
    QTRY_VERIFY(sheet());
    // The stop sheet offers two ways to stop that differ in the clear_cache they send: this one
    // sends false, the other true. Waiting for the error text shows that the reply has been
    // handled, so the plain check of auto_write below reads the state after the refusal.
    button(sheet(), "仅停止写发")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("停止失败"));
    QVERIFY(boolOf(p->libraries()[2], "auto_write"));
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("clear_cache"), QByteArray("false"));
    QTRY_VERIFY(!sheet());
    QVERIFY(uitest::dismissOverlay());
    // Stop and clear the cache.
    say("article.keyword.group.save", ok({{"group", library(4, "可", {{"script", "{}"}, {"publish", kPublish}})}}));
    const int saves = f->backend.count("article.keyword.group.save");
    keywordPagesTap(byRole(p->cardFor(4), "toggle"));
    QTRY_VERIFY(sheet());
    button(sheet(), "停止并清理缓存")->click();
    QTRY_COMPARE(f->backend.count("article.keyword.group.save"), saves + 1);
    QTRY_VERIFY(!boolOf(p->libraries()[2], "auto_write"));
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("clear_cache"), QByteArray("true"));
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("auto_write"), QByteArray("false"));
    QTRY_COMPARE(textOf(p->libraries()[2], "msg"), std::string());
    QTRY_VERIFY(!sheet());
}

// The dialogs are replaced by coroutines that answer at once, so the test covers what the page
// does around them: the check before, the values handed in, the save sent and the record updated.
// Library 2 has no settings; library 3 has a script, but a publish text that is not JSON.
void KeywordPagesTest::settingsThroughDialogs()
{
    auto* p = openLibraries(Json::array({library(2, "二"), library(3, "三", {{"script", "{\"mode\":\"01\"}"}, {"publish", "oops"}})}));
    QVERIFY(p);
    // No writing settings yet: publishing is refused before any dialog.
    keywordPagesTap(byRole(p->cardFor(2), "publish"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先配置写作设置"));
    QVERIFY(uitest::dismissOverlay());

    QString gotScript;
    // The fake joins title and stored script with a bar, so "写作设置|" shows that an empty script was
    // handed in. It holds gotScript by reference and must be called only while this function runs.
    p->dialogs.showAiWritingSettingsDialog = [&gotScript](QWidget*, QString title, std::int64_t, QStringList,
                                                          QString script) -> QCoro::Task<std::optional<Json>> {
        gotScript = title + "|" + script;
        co_return Json{{"api_id", 9}, {"cate_keys", Json::array({"000001"})}, {"script", Json{{"mode", "02"}}}};
    };
    say("article.keyword.group.save", ok({{"group", library(2, "二", {{"api_id", 9}, {"script", "{\"mode\":\"02\"}"}})}}));
    keywordPagesTap(byRole(p->cardFor(2), "writing"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("写作设置成功"));
    QCOMPARE(gotScript, QString("写作设置|"));
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("script"), QByteArray(R"({"mode":"02"})"));
    QTRY_COMPARE(textOf(p->libraries()[0], "script"), std::string(R"({"mode":"02"})"));
    QVERIFY(uitest::dismissOverlay());

    // Publish settings: the stored text that is not an object opens the dialog with defaults.
    Json given;
    // The first answer has the timer off, which the page refuses without a request. The fake reads
    // the variable by reference, so after the change further down the later taps get max 12, and
    // day_total is sent as 12.
    Json answer = Json{{"cron", Json{{"open", false}, {"max", 5}}}};
    p->dialogs.showPublishSettingsDialog = [&given, &answer](QWidget*, Json values, bool require) -> QCoro::Task<std::optional<Json>> {
        given = Json{{"values", values}, {"require", require}};
        const Json copy = answer; // a copy: co_return may move from what it names
        co_return copy;
    };
    const int saves = f->backend.count("article.keyword.group.save");
    keywordPagesTap(byRole(p->cardFor(3), "publish"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请开启定时发布"));
    QCOMPARE(given["values"], Json::object());
    QVERIFY(boolOf(given, "require"));
    QCOMPARE(f->backend.count("article.keyword.group.save"), saves);
    QVERIFY(uitest::dismissOverlay());
    answer = Json{{"cron", Json{{"open", true}, {"max", 12}}}};
    say("article.keyword.group.save", failure(4, "请重置发布设置"));
    keywordPagesTap(byRole(p->cardFor(3), "publish"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请重置发布设置"));
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("day_total"), QByteArray("12"));
    QTRY_COMPARE(textOf(p->libraries()[1], "publish"), std::string());
    QVERIFY(uitest::dismissOverlay());
    // The reply has an empty group, so nothing in it can fill the record. The publish text must
    // then come from the dialog's answer, dumped to text.
    say("article.keyword.group.save", ok({{"group", Json::object()}}));
    const int before = f->backend.count("article.keyword.group.save");
    keywordPagesTap(byRole(p->cardFor(3), "publish"));
    QTRY_COMPARE(f->backend.count("article.keyword.group.save"), before + 1);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("发布设置成功"));
    QTRY_COMPARE(textOf(p->libraries()[1], "publish"), json::dump(answer));
}

// One dialog serves both uses: nullopt creates a library, an id edits that one and offers its
// deletion. A submit with no name keeps the sheet open, so field stays valid for the second try.
void KeywordPagesTest::createRenameDelete()
{
    auto* p = openLibraries(Json::array({library(2, "二")}));
    QVERIFY(p);
    say("article.keyword.group.save", ok({{"group", library(7, "新库")}}));
    p->findChild<QWidget*>("createButton")->setFocus();
    launch(p->showKeywordLibraryDialog(std::nullopt));
    QTRY_VERIFY(sheet());
    auto* field = sheet()->findChild<FormTextField*>("nameField");
    sheet()->findChild<QPushButton*>("submitButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入分组名称"));
    QVERIFY(uitest::dismissOverlay());
    type(field, "新库");
    sheet()->findChild<QPushButton*>("submitButton")->click();
    QTRY_VERIFY(!sheet());
    QTRY_COMPARE(int(p->libraries().size()), 2);
    QTRY_COMPARE(intOf(p->libraries()[1], "id"), 7);
    QCOMPARE(last(f->backend, "article.keyword.group.save")->field("name"), QByteArray("新库"));
    // Delete asks for the typed confirmation.
    say("article.keyword.group.delete", ok());
    launch(p->showKeywordLibraryDialog(2));
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("secondaryButton")->click();
    // The edit sheet gives way to the confirmation, and sheet() may be null in between; the name
    // check keeps the old sheet from passing for the new one.
    QTRY_VERIFY(sheet() && sheet()->objectName() == "typedDeleteConfirm");
    type(sheet()->findChild<FormTextField*>("deleteConfirmField"), "确认删除");
    button(sheet(), "删除")->click();
    QTRY_COMPARE(int(p->libraries().size()), 1);
    QCOMPARE(last(f->backend, "article.keyword.group.delete")->field("id"), QByteArray("2"));
}

// A list page hands its empty flag back when it closes, and the library page acts on it: a running
// library is marked as stopped, with a message. The page does this on its own records; the count
// of zero at the end shows that no save goes out.
void KeywordPagesTest::emptyListStopsRunningLibrary()
{
    Json running = library(3, "跑", {{"auto_write", true}, {"script", "{}"}, {"publish", kPublish}, {"msg", "写作中"}});
    auto* p = openLibraries(Json::array({running, library(4, "停")}));
    QVERIFY(p);
    say("article.keyword.search", ok({{"keyword_list", Json::array()}, {"total", 0}}));
    for (std::int64_t id : {4, 3}) {
        keywordPagesTap(p->cardFor(id)->findChild<TextView*>("libraryName"));
        QTRY_VERIFY(qobject_cast<KeywordListPage*>(f->window->top()));
        auto* list = qobject_cast<KeywordListPage*>(f->window->top());
        QTRY_VERIFY(list->emptyFlag());
        QTRY_VERIFY(!isOverlayShowing());
        list->scaffold()->goBack();
        QTRY_COMPARE(f->window->top(), static_cast<Page*>(p));
    }
    QTRY_COMPARE(OverlayLayer::currentText(), QString("跑 关键词库已清空，自动停止定时写发。"));
    QTRY_VERIFY(!boolOf(p->libraries()[0], "auto_write"));
    QTRY_COMPARE(textOf(p->libraries()[0], "msg"), std::string());
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.count("article.keyword.group.save"), 0);
}

// valid says whether a list comes back at all. An empty text gives none, while separators alone
// give a list with no lines: the parser tells nothing typed from nothing usable.
void KeywordPagesTest::collectLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << false << QStringList();
    QTest::newRow("full-width comma and line break") << "a，b\nc" << true << QStringList{"a", "b", "c"};
    QTest::newRow("only separators") << ",，\n\r\n" << true << QStringList();
    // Commas and line breaks split, bars do not: " a |b\r\nc｜d" gives two lines with their spaces
    // and bars kept. CR LF leaves no empty line between them.
    QTest::newRow("kept untrimmed") << " a |b\r\nc｜d" << true << QStringList{" a |b", "c｜d"};
}

void KeywordPagesTest::collectLines()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QStringList, lines);
    const auto got = AddKeywordsDialog::collectKeywordLines(text);
    QCOMPARE(bool(got), valid);
    if (got)
        QCOMPARE(*got, lines);
}

// The 250 lines go out as three requests of 100, 100 and 50. The second fails, the third is sent
// all the same, and the sheet closes with one error that joins the reply's text and the number of
// failed chunks.
void KeywordPagesTest::addInChunksWithFailingChunk()
{
    auto* p = openList(library(2, "二"), keywordPage(1, 1, 1));
    QVERIFY(p);
    int n = 0;
    say.first = [&n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "article.keyword.add")
            return std::nullopt;
        // n moves on for add requests alone, because other methods have returned above; the list's
        // own searches therefore do not shift which chunk fails.
        return TestBackend::json(++n == 2 ? failure(6, "第二批失败") : ok());
    };
    launch(p->addKeywords());
    QTRY_VERIFY(qobject_cast<AddKeywordsDialog*>(sheet()));
    auto* d = qobject_cast<AddKeywordsDialog*>(sheet());
    QStringList lines;
    for (int i = 1; i <= 250; ++i)
        lines << QString::number(i);
    d->field()->setText(lines.join("\n"));
    const int searches = f->backend.count("article.keyword.search");
    d->submitButton()->click();
    QTRY_VERIFY(!sheet());
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("第二批失败（1批关键词保存失败）"));
    QTRY_COMPARE(all(f->backend, "article.keyword.add").size(), 3);
    const auto adds = all(f->backend, "article.keyword.add");
    // Builds the expected values in descending order, since each chunk is sent with its last line
    // first: expect(1, 100) is 100, 99 and so on down to 1. The chunks themselves keep their
    // order.
    auto expect = [](int from, int to) {
        QList<QByteArray> v;
        for (int i = to; i >= from; --i)
            v << QByteArray::number(i);
        return v;
    };
    QCOMPARE(adds[0]->values("keywords"), expect(1, 100));
    QCOMPARE(adds[1]->values("keywords"), expect(101, 200));
    QCOMPARE(adds[2]->values("keywords"), expect(201, 250));
    QCOMPARE(adds[0]->field("gid"), QByteArray("2"));
    // The list starts over after the dialog.
    QTRY_COMPARE(f->backend.count("article.keyword.search"), searches + 1);
}

// A selection has two forms: a list of ticked ids, or all with a list of exceptions. This test
// sends the second form; emptyFlagOnlyForWholeLibrary sends the first.
void KeywordPagesTest::ticksAndBulkDelete()
{
    Json list = Json::array({keyword(1, "a"), keyword(2, "b"), keyword(3, "c")});
    auto* p = openList(library(2, "二"), ok({{"keyword_list", list}, {"total", 3}}));
    QVERIFY(p);
    // Nothing ticked: each bulk action refuses.
    for (const char* name : {"deleteButton", "countButton", "writeButton"}) {
        p->findChild<QPushButton*>(name)->click();
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择关键词"));
        QVERIFY(uitest::dismissOverlay());
    }
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.count("article.keyword.delete"), 0);
    // All, then one unticked: "全选" shows unticked and the selection names the exception.
    keywordPagesTap(p->allBox()->box());
    QTRY_VERIFY(p->allBox()->value());
    // Unticking row 2 turns "全选" off, ticking it again turns it back on, and the last untick
    // leaves the state that is sent: everything but id 2.
    keywordPagesTap(p->rowFor(2)->findChild<FormCheckbox*>("keywordBox")->box());
    QTRY_VERIFY(!p->allBox()->value());
    keywordPagesTap(p->rowFor(2)->findChild<FormCheckbox*>("keywordBox")->box());
    QTRY_VERIFY(p->allBox()->value());
    keywordPagesTap(p->rowFor(2)->findChild<FormCheckbox*>("keywordBox")->box());
    // A search typed but not applied changes nothing sent.
    type(p->searchField(), "未应用");
    say("article.keyword.delete", ok());
    p->findChild<QPushButton*>("deleteButton")->click();
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    // The scripted search would still answer with three rows, so one row left means that the page
    // takes the deleted ids 1 and 3 out of its list itself.
    QTRY_COMPARE(int(p->rows().size()), 1);
    const auto* del = last(f->backend, "article.keyword.delete");
    QCOMPARE(del->field("check_all"), QByteArray("true"));
    QCOMPARE(del->values("uncheck_ids"), QList<QByteArray>{"2"});
    QCOMPARE(del->field("keywords"), QByteArray());
    QTRY_COMPARE(intOf(p->rows()[0], "id"), 2);
    QTRY_COMPARE(p->total(), 1);
    // The ids named rows that are gone.
    QTRY_VERIFY(!p->selection().checkAll());
    QTRY_VERIFY(p->selection().uncheckIds().empty() && p->selection().checkIds().empty());
}

// An empty list means an empty library only when the page shows all of it. The first half opens
// with a search word and deletes the one match: total is 0, yet the flag stays off and the page
// result is false. The second half deletes the last keyword without a search word and gets true.
void KeywordPagesTest::emptyFlagOnlyForWholeLibrary()
{
    // A search result: deleting its last keyword says nothing about the library.
    say("article.keyword.search", ok({{"keyword_list", Json::array({keyword(1, "a")})}, {"total", 1}}));
    auto* p = f->open<KeywordListPage>("/article/keyword/list", Json{{"group", library(2, "二")}, {"keyword", "a"}});
    QVERIFY(p);
    say("article.keyword.delete", ok());
    keywordPagesTap(p->rowFor(1)->findChild<TextView*>("keywordName"));
    QTRY_VERIFY(p->sidePanel()->isVisible());
    keywordPagesTap(byRole(p->sidePanel(), "sideDelete"));
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_COMPARE(p->total(), 0);
    QVERIFY(uitest::settleRequests());
    QVERIFY(!p->emptyFlag());
    QTRY_COMPARE(p->pageResult(), Json(false));
    QTRY_VERIFY(!p->sidePanel()->isVisible());
    const auto* del = last(f->backend, "article.keyword.delete");
    QCOMPARE(del->values("check_ids"), QList<QByteArray>{"1"});
    QCOMPARE(del->field("check_all"), QByteArray("false"));
    // The whole library: the last keyword gone makes it empty.
    say("article.keyword.search", ok({{"keyword_list", Json::array({keyword(5, "z")})}, {"total", 1}}));
    p = f->open<KeywordListPage>("/article/keyword/list", Json{{"group", library(2, "二")}});
    QVERIFY(p);
    QVERIFY(!p->emptyFlag());
    keywordPagesTap(p->rowFor(5)->findChild<FormCheckbox*>("keywordBox")->box());
    p->findChild<QPushButton*>("deleteButton")->click();
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_VERIFY(p->emptyFlag());
    QTRY_COMPARE(p->pageResult(), Json(true));
}

// A reply that belongs to an older search is dropped. Page 2 is held back for 600 milliseconds
// while the new search answers at once, and the late page must not add its ids 2000 to 2099 to the
// single row 900.
void KeywordPagesTest::reloadFromPageOneDropsStaleReplies()
{
    say.first = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "article.keyword.search")
            return std::nullopt;
        if (r.field("keywords") == "新")
            return TestBackend::json(keywordPage(900, 1, 1));
        return TestBackend::json(keywordPage(r.field("page").toInt() * 1000, 100, 300), r.field("page") == "1" ? 0 : 600);
    };
    auto* p = f->open<KeywordListPage>("/article/keyword/list", Json{{"group", library(2, "二")}});
    QVERIFY(p);
    QTRY_COMPARE(int(p->rows().size()), 100);
    QScrollBar* bar = p->cards()->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(f->backend.count("article.keyword.search"), 2);
    QCOMPARE(last(f->backend, "article.keyword.search")->field("limit"), QByteArray("100"));
    type(p->searchField(), "新");
    p->findChild<QAbstractButton*>("searchButton")->click();
    QTRY_COMPARE(int(p->rows().size()), 1);
    QVERIFY(uitest::settleRequests()); // the late page 2 has come
    QCOMPARE(int(p->rows().size()), 1);
    QTRY_COMPARE(intOf(p->rows()[0], "id"), 900);
    QTRY_COMPARE(p->cards()->countLine()->text(), QString("共发现 1/1 个关键词"));
}

// The reply holds 60 rows of a total of 60, so reaching the end has nothing more to load, and the
// count must read the same halfway down and at the end.
void KeywordPagesTest::countLineStaysWhileScrolled()
{
    say("article.keyword.search", keywordPage(1, 60, 60));
    auto* p = f->open<KeywordListPage>("/article/keyword/list", Json{{"group", library(2, "二")}});
    QVERIFY(p);
    QTRY_COMPARE(int(p->rows().size()), 60);
    QScrollBar* bar = p->cards()->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    QTRY_VERIFY(p->cards()->countLine()->isVisible());
    // Down the list and at its end the count line is still there, with the same count.
    for (int at : {bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(at);
        QVERIFY(p->cards()->countLine()->isVisible());
        QCOMPARE(p->cards()->countLine()->text(), QString("共发现 60/60 个关键词"));
    }
}

// Names can hold several keywords parted by bars. The list shows the ASCII bar as a full-width
// one, while the title of the article page keeps the stored form a|b; writing splits at the bars.
void KeywordPagesTest::sidePanelAndSearchPage()
{
    Json list = Json::array({keyword(1, "a|b", 4), keyword(2, "c｜｜d")});
    auto* p = openList(library(2, "二"), ok({{"keyword_list", list}, {"total", 2}}));
    QVERIFY(p);
    QTRY_COMPARE(p->rowFor(1)->findChild<TextView*>("keywordName")->text(), QString("a｜b"));
    QTRY_COMPARE(static_cast<TextView*>(byRole(p->rowFor(1), "articleCount"))->text(), QString("4"));
    QTRY_VERIFY(static_cast<TextView*>(byRole(p->rowFor(2), "articleCount"))->text().isEmpty());
    Json got;
    // Returning nullopt stands for a closed dialog; got keeps the arguments. "c｜｜d" must arrive as
    // c and d, with the empty piece between the two bars dropped.
    p->dialogs.showAiWritingDialog = [&got](QWidget*, Json args) -> QCoro::Task<std::optional<Json>> {
        got = args;
        co_return std::nullopt;
    };
    keywordPagesTap(p->rowFor(2)->findChild<TextView*>("keywordName"));
    QTRY_VERIFY(p->sidePanel()->isVisible());
    QTRY_COMPARE(p->sidePanel()->findChild<TextView*>("sideName")->text(), QString("c｜｜d"));
    keywordPagesTap(byRole(p->sidePanel(), "sideWrite"));
    QTRY_COMPARE(got, Json(Json{{"keywords", Json::array({"c", "d"})}}));
    // Recount of the selected keyword.
    say("article.keyword.articles", ok({{"total", 6}}));
    keywordPagesTap(byRole(p->sidePanel(), "sideCount"));
    QTRY_COMPARE(intOf(p->rows()[1], "articles"), 6);
    QCOMPARE(last(f->backend, "article.keyword.articles")->values("check_ids"), QList<QByteArray>{"2"});
    QTRY_VERIFY(!isOverlayShowing());
    // The count of another row opens that row's articles.
    say("article.search", ok({{"article_list", Json::array()}, {"total", 0}}));
    keywordPagesTap(byRole(p->rowFor(1), "articleCount"));
    QTRY_VERIFY(f->window->top() != p);
    QTRY_COMPARE(f->window->top()->title(), QString("关键词：a|b"));

    // Over all libraries.
    say("article.keyword.search", keywordPage(1, 1, 1));
    // With no group the page searches over all libraries: gid is sent as 0, the word splits at the
    // space into x and y, and there is no add button, as there is no library to add to.
    auto* s = f->open<KeywordListPage>("/article/keyword/list", Json{{"keyword", "x y"}});
    QVERIFY(s);
    QTRY_COMPARE(s->title(), QString("搜索结果"));
    QVERIFY(!s->findChild<QWidget*>("addButton"));
    QCOMPARE(last(f->backend, "article.keyword.search")->field("gid"), QByteArray("0"));
    QCOMPARE(last(f->backend, "article.keyword.search")->values("keywords"), QList<QByteArray>({"x", "y"}));
}

void KeywordPagesTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0;
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << 0;
    // The keys are there but hold the wrong kind: a number among the groups, an id as text, a map
    // for the keyword list, a list for the task map. The code is 0, so nothing marks the reply as
    // failed and the page has to cope with the values.
    QTest::newRow("wrong types")
        << QByteArray(R"({"code":0,"group_list":[1,{"id":"x","publish":5,"auto_write":"y"}],"keyword_list":{"a":1},"total":"n","task_list":[]})")
        << 200 << 0;
    QTest::newRow("missing keys") << QByteArray(R"({"code":0})") << 200 << 0;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"授权已过期"})") << 200 << 0;
    QTest::newRow("slow while the page closes") << QByteArray(R"({"code":0})") << 200 << 800;
}

void KeywordPagesTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    for (const char* route : {"/keyword", "/article/keyword/list"}) {
        f->backend.resetScript();
        auto a = TestBackend::raw(body, "application/json", status);
        a.delayMs = delay;
        f->backend.script("article.keyword.group.search", a);
        f->backend.script("article.keyword.group.task", a);
        f->backend.script("article.keyword.search", a);
        Json args = Json{{"group", library(2, "二")}};
        // Read before the route opens, so that the slow case can wait until a request is really
        // out; leaving earlier would leave no reply to come late.
        const qsizetype sent = f->backend.requests.size();
        f->window->nav->pushAndClear(route, QString(route) == "/keyword" ? std::nullopt : std::optional<Json>(args));
        if (delay) {
            QVERIFY(QTest::qWaitFor([&] { return f->backend.requests.size() > sent; }, 10000));
            f->window->nav->pushAndClear("/");
            QVERIFY(uitest::settleRequests()); // the late replies arrive after the page has gone
        }
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        // A message is due unless the reply is a plain success. The status 500 row has code 0 in
        // its body but still needs one; missing keys and wrong types with status 200 do not.
        if (!delay && !(body.contains(R"("code":0)") && status == 200))
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
        // False for the list route and after the slow case, where the page has been left.
        // Otherwise the bad task reply is run through the poll at once, without waiting for the
        // timer.
        if (auto* p = qobject_cast<KeywordLibraryPage*>(f->window->top()))
            launch(p->refreshKeywordTaskStatus());
        QVERIFY(uitest::settleRequests());
        uitest::dismissOverlay();
    }
}

// The moc output for a class declared in a source file has to be included there, below the class;
// without it the class's meta-object would not link.
TV_TEST_MAIN(KeywordPagesTest)
#include "test_keyword_pages.moc"
