// Code groups and code lists through their routes: group tiles, adding codes, saving a row, the priority box
// (refused and accepted) and the row's corners, the generation rule of reloads, paging a list that does not fill
// its view, and bad replies.
#include "libraries/CodeGroupPage.h"
#include "libraries/CodeInputDialog.h"
#include "libraries/CodeListPage.h"
#include "libraries/LibraryWidgets.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include "support/TestMain.h"

using signin::failure;
using uitest::type;

namespace {
// The caller's own keys stay, but "code" and "msg" are written last, so an extra that carries
// either one loses it. That makes this fit for accepted replies only; a refusal is built with
// failure().
Json codePagesOk(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}
Json code(int id, const char* content, int sort = 0)
{
    return Json{{"id", id}, {"content", content}, {"sort", sort}};
}
// The ids run upwards from the first argument, so a test can tell from an id which request a code
// came from. The total is passed on as given and not checked against the count: codePage(100, 20,
// 60) holds ids 100 to 119 and tells the page that 40 more remain. A count of zero or below gives
// an empty list.
Json codePage(int from, int count, int total)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(code(from + i, "<b>x</b>"));
    return codePagesOk({{"code_list", list}, {"total", total}});
}
// Walks the requests backwards, so the newest one wins when a method was called several times. The
// result points into the backend's own record and is null until such a request has come in.
// Callers therefore first wait for the request, or for an effect that only its reply can have, and
// read the fields at once.
const TestBackend::Request* codePagesLast(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}
// Searches children at every depth and takes hidden widgets too. A widget without the property
// yields an empty string and so does not match.
QWidget* codePagesByRole(QWidget* w, const char* role)
{
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->property("role").toString() == role)
            return c;
    return nullptr;
}
} // namespace

// Every test function, and every row of a data-driven one, runs between its own init() and
// cleanup(), so the window, the backend's replies and its request record never carry over. Only
// the isolation of the environment is done once, before the first fixture is built.
class CodePagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    DialogSheet* sheet() const { return f->window->topSheet(); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup() { f.reset(); }

    void groupsAndSearchWithoutGroup();
    void addSeveralCodes();
    void saveAndPriority();
    void rowCornersLeaveTheTextClear();
    void reloadFromPageOneDropsStaleReplies();
    void shortListAsksForTheNextPage_data();
    void shortListAsksForTheNextPage();
    void badReplies_data();
    void badReplies();
};

void CodePagesTest::groupsAndSearchWithoutGroup()
{
    // Both replies are set before the page opens, since opening it already sends the group search
    // and the click sends the code search.
    f->backend.script("code.group.search", codePagesOk({{"group_list", Json::array({Json{{"id", 2}, {"name", "广告"}}})}}));
    f->backend.script("code.search", codePage(1, 0, 0));
    auto* p = f->open<CodeGroupPage>("/code");
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 1);
    p->findChild<QAbstractButton*>("searchButton")->click();
    QTRY_VERIFY(qobject_cast<CodeListPage*>(f->window->top()));
    auto* list = qobject_cast<CodeListPage*>(f->window->top());
    QTRY_COMPARE(list->title(), QString("搜索结果"));
    // With no group chosen there is nothing to add a code to, so the list must come without its
    // add button and send gid 0.
    QVERIFY(!list->findChild<QWidget*>("addButton"));
    QTRY_VERIFY(codePagesLast(f->backend, "code.search"));
    QCOMPARE(codePagesLast(f->backend, "code.search")->field("gid"), QByteArray("0"));
}

void CodePagesTest::addSeveralCodes()
{
    f->backend.script("code.search", codePagesOk({{"code_list", Json::array({code(1, "<i>a</i>")})}, {"total", 1}}));
    auto* p = f->open<CodeListPage>("/article/code/list", Json{{"group", Json{{"id", 2}, {"name", "广告"}}}});
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    for (int i = 0; i < 2; ++i) {
        // Drops the replies of the round before, so that the second add is answered with id 11 and
        // not again with id 10.
        f->backend.resetScript();
        f->backend.script("code.add", codePagesOk({{"code_list", Json::array({code(10 + i, "<p>n</p>")})}}));
        // The call returns while the add is still waiting for its dialog, which lets the lines
        // below fill in and submit the sheet.
        launch(p->addEnteredCodes());
        QTRY_VERIFY(qobject_cast<CodeInputDialog*>(sheet()));
        auto* d = qobject_cast<CodeInputDialog*>(sheet());
        // The blanks around the text are deliberate: the request checked at the end must carry it
        // trimmed.
        type(d->field(), "  <p>n</p> ");
        d->submitButton()->click();
        QTRY_VERIFY(!sheet());
        // The sheet closes before the page has sent and handled the add.
        QTRY_COMPARE(int(p->codes().size()), 2 + i);
        QTRY_VERIFY(!isOverlayShowing());
    }
    QTRY_COMPARE(int(p->codes().size()), 3);
    // New codes go to the top: id 10 is added first, then 11, which leaves 11, 10, 1.
    QTRY_COMPARE(intOf(p->codes()[0], "id"), 11);
    // The add replies carry no total and the search said 1, so 3 can only come from the page
    // counting its own additions.
    QTRY_COMPARE(p->total(), 3);
    QCOMPARE(codePagesLast(f->backend, "code.add")->values("content_list"), QList<QByteArray>({"<p>n</p>"}));
    QCOMPARE(codePagesLast(f->backend, "code.add")->field("gid"), QByteArray("2"));
    QTRY_COMPARE(p->cards()->countLine()->text(), QString("共发现 3 条代码"));
}

void CodePagesTest::saveAndPriority()
{
    f->backend.script("code.search", codePagesOk({{"code_list", Json::array({code(1, "<i>a</i>")})}, {"total", 1}}));
    auto* p = f->open<CodeListPage>("/article/code/list", Json{{"group", Json{{"id", 2}, {"name", "广告"}}}});
    QVERIFY(p);
    QTRY_COMPARE(p->rows().size(), 1);
    QWidget* row = p->rows()[0];
    auto* box = row->findChild<FormCheckbox*>("priorityBox");
    QVERIFY(!box->value());
    // Refused: the box goes back to what the backend has.
    f->backend.resetScript();
    // Reset first, then script, so that the next update meets this refusal and nothing left from
    // opening the page.
    f->backend.script("code.update", failure(5, "不允许"));
    QTest::mouseClick(box->box(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("不允许"));
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    // Ticking the box sends sort 9999 although the refusal then leaves the stored value at 0.
    QCOMPARE(codePagesLast(f->backend, "code.update")->field("sort"), QByteArray("9999"));
    QTRY_VERIFY(!box->value());
    QTRY_COMPARE(intOf(p->codes()[0], "sort"), 0);
    // The notice must be gone before the second attempt, or the later waits on the overlay would
    // see the old one.
    QVERIFY(uitest::dismissOverlay());
    // Accepted: stored; a later save carries sort 9999 and the new text.
    f->backend.resetScript();
    // Set once for two updates: the tick below and the save after it.
    f->backend.script("code.update", codePagesOk());
    QTest::mouseClick(box->box(), Qt::LeftButton);
    QTRY_COMPARE(intOf(p->codes()[0], "sort"), 9999);
    QTRY_VERIFY(box->value());
    QTRY_VERIFY(!isOverlayShowing());
    type(row->findChild<FormTextField*>("codeField"), "<u>b</u>");
    static_cast<QAbstractButton*>(codePagesByRole(row, "saveCode"))->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已保存"));
    QCOMPARE(codePagesLast(f->backend, "code.update")->field("content"), QByteArray("<u>b</u>"));
    // Only the text was edited since the tick, so this shows that a save takes the sort from the
    // stored code and does not fall back to 0.
    QCOMPARE(codePagesLast(f->backend, "code.update")->field("sort"), QByteArray("9999"));
    QTRY_COMPARE(textOf(p->codes()[0], "content"), std::string("<u>b</u>"));
}

// "优先插入" and the corner icons sit beside the code's text and its scroll bar, not on them.
void CodePagesTest::rowCornersLeaveTheTextClear()
{
    // Twenty long lines make the text taller than its field, so the scroll bar shows and takes its
    // share of the width. Both places of %1 are filled by the single arg() call.
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QString("<div class=\"ad-%1\">line %1 of a code long enough to reach the right edge of the row</div>").arg(i);
    const std::string text = lines.join('\n').toStdString();
    f->backend.script("code.search", codePagesOk({{"code_list", Json::array({code(1, text.c_str())})}, {"total", 1}}));
    auto* p = f->open<CodeListPage>("/article/code/list", Json{{"group", Json{{"id", 2}, {"name", "广告"}}}});
    QVERIFY(p);
    QTRY_COMPARE_WITH_TIMEOUT(p->rows().size(), 1, 10000);
    QWidget* row = p->rows()[0];
    QPlainTextEdit* edit = row->findChild<FormTextField*>("codeField")->textEdit();
    QScrollBar* bar = edit->verticalScrollBar();
    // The geometry is read only once the bar is visible, because its appearance narrows the text
    // area.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 10000);
    // Widgets at different depths have different origins; mapping all of them to the row makes
    // their rectangles comparable.
    const auto inRow = [row](QWidget* w) { return QRect(w->mapTo(row, QPoint(0, 0)), w->size()); };
    // The viewport is the text area alone, without frame or scroll bar, which is why the bar is
    // checked separately.
    const QRect textArea = inRow(edit->viewport());
    // Still room for several lines of code.
    QVERIFY2(textArea.height() >= 3 * edit->fontMetrics().lineSpacing(), qPrintable(QString::number(textArea.height())));
    const QRect barArea = inRow(bar);
    // Measures the widget that holds the box rather than the box itself, so everything laid out in
    // that holder must keep clear too.
    const QRect priority = inRow(row->findChild<FormCheckbox*>("priorityBox")->parentWidget());
    QVERIFY(row->rect().contains(priority));
    QVERIFY2(!priority.intersects(textArea), qPrintable(QString("box %1,%2 %3x%4 text bottom %5")
        .arg(priority.x()).arg(priority.y()).arg(priority.width()).arg(priority.height()).arg(textArea.bottom())));
    QVERIFY(!priority.intersects(barArea));
    for (const char* role : {"saveCode", "deleteCode"}) {
        const QRect icon = inRow(codePagesByRole(row, role));
        QVERIFY(row->rect().contains(icon));
        QVERIFY2(!icon.intersects(textArea), role);
        QVERIFY2(!icon.intersects(barArea), role);
    }
}

void CodePagesTest::reloadFromPageOneDropsStaleReplies()
{
    // Page 1 is answered at once with ids 100 to 119, later pages only after 600 ms, and the new
    // keyword at once with the single id 900. The order of arrival is thus fixed: the search
    // result comes before the reply for page 2, which was asked for earlier.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "code.search")
            return std::nullopt;
        if (r.field("keyword") == "新 词")
            return TestBackend::json(codePage(900, 1, 1));
        return TestBackend::json(codePage(r.field("page").toInt() * 100, 20, 60), r.field("page") == "1" ? 0 : 600);
    };
    auto* p = f->open<CodeListPage>("/article/code/list", Json{{"group", Json{{"id", 2}, {"name", "广告"}}}});
    QVERIFY(p);
    QTRY_COMPARE(int(p->codes().size()), 20);
    QTest::qWait(50);
    QScrollBar* bar = p->cards()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Waits until page 2 has been requested, so that its reply is still on the way when the search
    // starts the list again.
    QTRY_COMPARE(f->backend.count("code.search"), 2);
    type(p->searchField(), "新 词");
    p->findChild<QAbstractButton*>("searchButton")->click();
    QTRY_COMPARE(int(p->codes().size()), 1);
    // Longer than the 600 ms delay, so the old reply has had time to arrive. Had it been appended,
    // the list would hold 21 codes. The count after it is compared without retrying, since a retry
    // could not show anything more.
    QTest::qWait(800);
    QCOMPARE(int(p->codes().size()), 1);
    QTRY_COMPARE(intOf(p->codes()[0], "id"), 900);
    QTRY_COMPARE(p->total(), 1);
}

void CodePagesTest::shortListAsksForTheNextPage_data()
{
    QTest::addColumn<QString>("change");
    // The number of codes the list must end with, which also selects the expected pages at the end
    // of the test.
    QTest::addColumn<int>("codes");
    QTest::newRow("first page shorter than the view") << "" << 5;
    QTest::newRow("search from a long list") << "search" << 5;
    QTest::newRow("window widened to more columns") << "widen" << 12;
}

// A list that leaves the loading cell in view asks for its next page without a scroll, page by page to the last:
// after its first page, after a search, after the window grew; a list that fills the view waits for a scroll.
void CodePagesTest::shortListAsksForTheNextPage()
{
    QFETCH(QString, change);
    QFETCH(int, codes);
    // A short list is two codes a page, five in all (the search's "短", or the first list); the long one is 300
    // codes, thirty a page, before the search, or twelve, six a page, before the window grows.
    const bool search = change == "search";
    // The captures are copies because the handler stays in the backend until cleanup(), after this
    // function's locals are gone.
    f->backend.handler = [change, search](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "code.search")
            return std::nullopt;
        const int page = r.field("page").toInt();
        const bool shortList = change.isEmpty() || !r.field("keyword").isEmpty();
        const int size = shortList ? 2 : search ? 30 : 6, total = shortList ? 5 : search ? 300 : 12;
        // The last page is cut to what is left: page 3 of the short list starts at id 5 and holds
        // min(2, 5 - 4) = 1 code. A page past the end would come back empty.
        return TestBackend::json(codePage(1 + (page - 1) * size, std::min(size, total - (page - 1) * size), total));
    };
    if (change == "widen")
        f->window->root->resize(700, 750); // one column: six codes reach below the view
    auto* p = f->open<CodeListPage>("/article/code/list", Json{{"group", Json{{"id", 2}, {"name", "广告"}}}});
    QVERIFY(p);
    if (!change.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(int(p->codes().size()), search ? 30 : 6, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 10000);
        // Gives a wrong request time to show up; a list that fills its view must still stand at
        // one search after this pause.
        QTest::qWait(200);
        QCOMPARE(f->backend.count("code.search"), 1);
        if (search) {
            type(p->searchField(), "短");
            p->findChild<QAbstractButton*>("searchButton")->click();
        } else {
            f->window->root->resize(1700, 750);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(p->codes().size()), codes, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!p->cards()->loadingCell()->isVisible(), 10000);
    // The same pause after the last page, to catch a request for a page beyond it.
    QTest::qWait(200);
    QStringList pages;
    for (const auto& r : f->backend.requests)
        if (r.method() == "code.search" && (!search || !r.field("keyword").isEmpty()))
            pages << QString::fromUtf8(r.field("page"));
    // Five codes in pages of two take three requests (2 + 2 + 1), twelve in pages of six take two.
    // The exact list also rules out repeated or skipped pages.
    QCOMPARE(pages, codes == 5 ? (QStringList{"1", "2", "3"}) : (QStringList{"1", "2"}));
}

void CodePagesTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0;
    // The body alone would pass as a success, so the status has to be what makes it fail.
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << 0;
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"group_list":7,"code_list":[1,{"id":"x","sort":"s"}],"total":"n"})") << 200 << 0;
    QTest::newRow("missing keys") << QByteArray(R"({"code":0})") << 200 << 0;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"授权已过期"})") << 200 << 0;
    QTest::newRow("slow while the page closes") << QByteArray(R"({"code":0})") << 200 << 800;
}

void CodePagesTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    for (const char* route : {"/code", "/article/code/list"}) {
        f->backend.resetScript();
        auto a = TestBackend::raw(body, "application/json", status);
        a.delayMs = delay;
        // Both methods get the same answer, so the loop need not know which of them a route calls.
        f->backend.script("code.group.search", a);
        f->backend.script("code.search", a);
        Json args = Json{{"group", Json{{"id", 2}, {"name", "广告"}}}};
        f->window->nav->pushAndClear(route, QString(route) == "/code" ? std::nullopt : std::optional<Json>(args));
        // The page gets 100 ms to send its request and is then replaced. The wait of 1000 ms
        // outlasts the 800 ms delay, so the reply arrives when its page is no longer there.
        if (delay) {
            QTest::qWait(100);
            f->window->nav->pushAndClear("/");
            QTest::qWait(delay + 200);
        }
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        // Replies with code 0 and status 200 but missing or mistyped keys need only end the
        // loading state; the user must be told something for the non-JSON body, status 500 and
        // code 17.
        if (!delay && !(body.contains(R"("code":0)") && status == 200))
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
        // Clears the message so that the second route cannot pass on the text left by the first.
        uitest::dismissOverlay();
    }
}

TV_TEST_MAIN(CodePagesTest)
#include "test_code_pages.moc"
