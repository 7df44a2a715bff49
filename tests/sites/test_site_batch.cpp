// The batch SQL and TDK pages through their routes: the selection they send, the script parts and TDK batches,
// a failure in the middle of a run, the refusals (blank text, no selection, wrong drops), and bad replies.
#include "sites/BatchRun.h"
#include "sites/SiteSqlRunPage.h"
#include "sites/SiteTdkRunPage.h"
#include "sites/SiteTestUtil.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "support/DragOnto.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include "support/TestMain.h"

using namespace sitetest;

namespace {

// Builds the selection a page is opened with, in one of two shapes. With all true, check_all is
// set and only uncheck_ids is filled (9 is the exception); with all false, only check_ids is
// filled (4 and 5). Because one list stays empty, a test can tell which of the two the page sent.
Json selectionArgs(bool all = true)
{
    // The keyword holds a space on purpose: "shop a" has to reach the backend as two separate
    // values.
    Json a{{"tap", "installed"}, {"gid", 2}, {"keyword", "shop a"}, {"check_all", all},
           {"check_ids", all ? Json::array() : Json::array({4, 5})}, {"uncheck_ids", all ? Json::array({9}) : Json::array()},
           {"arg", Json{{"gid", 2}, {"tap", "installed"}}}};
    return a;
}

Json makeReply(const Json& domains, const char* script = "")
{
    return okReply(Json{{"domain_list", domains}, {"script", script}});
}

void setBoxText(ScriptBox* box, const QString& text)
{
    // The text is replaced in one go rather than typed key by key, so blank lines and line feeds
    // reach the page exactly as the test wrote them.
    box->textEdit()->setFocus();
    box->textEdit()->setPlainText(text); // an edit as the user makes it: the change signal runs
}

// Names the page in front by its meta-object class. Tests compare this name to tell "still on the
// page" from "back on the list" without keeping a pointer to a page that may have closed. It is
// empty when no page is up.
QString topClass(signin::SignedIn& f)
{
    return f.window->top() ? QString::fromLatin1(f.window->top()->metaObject()->className()) : QString();
}

} // namespace

// Tests for both batch pages, which share one pattern. Replies are scripted on the fake backend
// first, because the page sends its request while it opens; then the page is opened through its
// route, the box is filled, run is clicked and the confirmation is answered. The outcome is read
// from the requests the backend recorded, the overlay's message and the class of the page in
// front. Where a method has several scripted replies, they are used in the order they were added.
class SiteBatchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;

    void confirmTop(bool yes)
    {
        // The question appears some time after the click on run, so the helper waits for it by
        // object name before looking for its buttons. A timeout ends only this helper; the calling
        // test goes on to its next line.
        QTRY_VERIFY(f->window->topSheet() && f->window->topSheet()->objectName() == "confirmDialog");
        QTest::mouseClick(f->window->topSheet()->findChild<QPushButton*>(yes ? "confirmButton" : "cancelButton"),
                          Qt::LeftButton);
    }
    // Joins the texts in the sheet with "|", so a single comparison checks the wording and also
    // that no further line is shown. A sheet must already be up: the pointer is used without a
    // check, so callers wait for it first.
    QString confirmText() const
    {
        QStringList out;
        for (TextView* t : f->window->topSheet()->findChildren<TextView*>())
            out << t->text();
        return out.join("|");
    }
    SiteSqlRunPage* openSql(const Json& args = selectionArgs())
    {
        return f->open<SiteSqlRunPage>("/site/web_run_sql", args);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Qt Test calls init and cleanup around each data row as well as each plain test, so request
    // counts start from zero for every row.
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup() { f.reset(); }

    void sqlOpensWithTheListsSelection();
    void sqlModeSwitchAndTemplate();
    // Qt Test finds a table by its name: the slot with the _data suffix feeds the test of the same
    // name, and both must stay private slots to be picked up.
    void sqlPartsAndTheirSplit_data();
    void sqlPartsAndTheirSplit();
    void sqlFailureInTheMiddleTakesSentPartsOut();
    void sqlRefusals();
    void sqlDrops_data();
    void sqlDrops();
    void sqlZoneTakesOnlyFiles_data();
    void sqlZoneTakesOnlyFiles();
    void tdkBatchesOf100_data();
    void tdkBatchesOf100();
    void tdkMalformedLines_data();
    void tdkMalformedLines();
    void tdkRefusalsAndFailedBatch();
    void tdkQuestionHasNoCount();
    void tdkBoxFitsTheWindow_data();
    void tdkBoxFitsTheWindow();
    void badReplies_data();
    void badReplies();
};

void SiteBatchTest::sqlOpensWithTheListsSelection()
{
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com", "b.com"})));
    auto* p = openSql();
    QVERIFY(p);
    const auto* r = last(f->backend, "web.sql.make");
    QCOMPARE(r->field("tap"), QByteArray("installed"));
    QCOMPARE(r->field("gid"), QByteArray("2"));
    // The keyword "shop a" was split at its space and goes out as a repeated field.
    QCOMPARE(r->values("keywords"), (QList<QByteArray>{"shop", "a"}));
    QCOMPARE(r->field("check_all"), QByteArray("true"));
    QCOMPARE(r->values("uncheck_ids"), QList<QByteArray>{"9"});
    // Presence matters here, not just content. With check_all on, check_ids has to be left out
    // altogether, while script is sent even though nothing has been typed yet.
    QVERIFY(!r->has("check_ids"));
    QVERIFY(r->has("script"));
    // The number comes from the two domains in the reply, and the ending of the line tells the
    // mode: a page opens with one script for all sites.
    QTRY_COMPARE(p->countLine()->text(), QString("已选2个网站，统一执行脚本"));
    QCOMPARE(p->scaffold()->titleView()->text(), QString("执行SQL"));
    QCOMPARE(byRole(p, "run")->toolTip(), QString("执行SQL脚本"));
    QTRY_VERIFY(p->scriptBox()->textEdit()->placeholderText().startsWith("请输入需要批量执行的sql语句"));
    QTRY_VERIFY(!isOverlayShowing());
}

void SiteBatchTest::sqlModeSwitchAndTemplate()
{
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com"})));
    // The second reply answers the request that the mode switch makes; unlike the first, it brings
    // a script.
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com"}), "-- a.com\n"));
    auto* p = openSql();
    QVERIFY(p);
    setBoxText(p->scriptBox(), "typed;");
    QTest::mouseClick(p->allSameBox()->box(), Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("web.sql.make"), 2);
    // The typed text is not sent along when the mode changes. It is then replaced by the script
    // from the reply, so "typed;" is gone from the box.
    QCOMPARE(last(f->backend, "web.sql.make")->field("script"), QByteArray());
    QTRY_COMPARE(p->scriptBox()->text(), QString("-- a.com\n"));
    QTRY_COMPARE(p->countLine()->text(), QString("已选1个网站，分别执行脚本"));
    QTRY_VERIFY(p->scriptBox()->textEdit()->placeholderText().startsWith("请输入sql语句一行一条"));
    QTRY_VERIFY(!isOverlayShowing());
    // Back to "统一": the box empties.
    QTest::mouseClick(p->allSameBox()->box(), Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("web.sql.make"), 3);
    QTRY_VERIFY(!isOverlayShowing());
    QTRY_COMPARE(p->scriptBox()->text(), QString());

    // The template goes out with the domain list.
    f->backend.script("web.sql.excel.demo", okReply(Json{{"excel_path", "/tmp/sql_demo.csv"}}));
    QTest::mouseClick(p->findChild<QWidget*>("downloadTemplate"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已保存至 /tmp/sql_demo.csv"));
    // A success message that stays ten seconds, long enough to read the path.
    QCOMPARE(OverlayLayer::currentForm(), QString("success"));
    // Three seconds are enough to catch a message with a short life, without sitting through the
    // full ten.
    QTest::qWait(3000);
    QCOMPARE(OverlayLayer::currentForm(), QString("success"));
    // The list sent is the one the page got from the backend, not the ids of the selection.
    QCOMPARE(last(f->backend, "web.sql.excel.demo")->values("domain_list"), QList<QByteArray>{"a.com"});
}

void SiteBatchTest::sqlPartsAndTheirSplit_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("parts");
    // A single line feed does not cut: both statements travel in one part. Only two line feeds in
    // a row separate parts.
    QTest::newRow("one part") << "update a;\nupdate b;" << QStringList{"update a;\nupdate b;"};
    QTest::newRow("three blocks") << "a;\n\nb;\n\nc;" << QStringList{"a;", "b;", "c;"};
    // The first two line feeds are the cut and the third stays at the head of the next part,
    // giving "\nb;". Parts are therefore sent untrimmed.
    QTest::newRow("three line feeds") << "a;\n\n\nb;" << QStringList{"a;", "\nb;"};
    QTest::newRow("trailing blank line") << "a;\n\n" << QStringList{"a;"};
    // Cutting gives "a;", two spaces and "b;". The middle piece is blank and is left out instead
    // of being sent as an empty script.
    QTest::newRow("blank block skipped") << "a;\n\n  \n\nb;" << QStringList{"a;", "b;"};
}

void SiteBatchTest::sqlPartsAndTheirSplit()
{
    QFETCH(QString, script);
    QFETCH(QStringList, parts);
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com", "b.com"})));
    f->backend.script("web.sql.run", okReply());
    auto* p = openSql();
    QVERIFY(p);
    setBoxText(p->scriptBox(), script);
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    QTRY_VERIFY(f->window->topSheet());
    // The question as the page has it, with no count line (a count of the loaded domains is not the selection's).
    QTRY_COMPARE(confirmText(), QString("运行脚本|请认真检查SQL脚本，此操作不可撤回！"));
    confirmTop(true);
    // The page goes back to the list only after the last part was accepted, so this wait also
    // makes sure the requests read below are complete.
    QTRY_COMPARE(topClass(*f), QString("SiteListPage"));
    QStringList sent;
    // Each part goes out as a request of its own and must repeat the mode and the selection, since
    // the backend gets nothing else that ties the parts together.
    for (auto* r : all(f->backend, "web.sql.run")) {
        sent << QString::fromUtf8(r->field("script"));
        QCOMPARE(r->field("all_same"), QByteArray("true"));
        QCOMPARE(r->field("check_all"), QByteArray("true"));
    }
    QCOMPARE(sent, parts);
}

void SiteBatchTest::sqlFailureInTheMiddleTakesSentPartsOut()
{
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com"})));
    f->backend.script("web.sql.run", okReply());
    // The replies line up with the parts: "a;" is accepted, "b;" is refused, and the third reply
    // is left for the retry.
    f->backend.script("web.sql.run", signin::failure(1, "数据库连接失败"));
    f->backend.script("web.sql.run", okReply());
    auto* p = openSql();
    QVERIFY(p);
    setBoxText(p->scriptBox(), "a;\n\nb;\n\nc;");
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    confirmTop(true);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("数据库连接失败（前 1 段已提交）"));
    // Two requests, not three: the run stops at the refused part and "c;" is not tried.
    QCOMPARE(f->backend.count("web.sql.run"), 2);
    QCOMPARE(topClass(*f), QString("SiteSqlRunPage"));
    // The refused part stays in the box together with the ones after it, joined again by a blank
    // line so that the next run cuts them in the same places.
    QTRY_COMPARE(p->scriptBox()->text(), QString("b;\n\nc;"));
    QVERIFY(uitest::dismissOverlay());
    // The retry sends what was not run yet, nothing twice.
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    confirmTop(true);
    QTRY_COMPARE(topClass(*f), QString("SiteListPage"));
    QStringList sent;
    for (auto* r : all(f->backend, "web.sql.run"))
        sent << QString::fromUtf8(r->field("script"));
    // "b;" appears twice because its first attempt was refused; "a;" and "c;" were accepted once
    // and appear once.
    QCOMPARE(sent, (QStringList{"a;", "b;", "b;", "c;"}));
}

void SiteBatchTest::sqlRefusals()
{
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com"})));
    auto* p = openSql();
    QVERIFY(p);
    // Only blanks and line feeds.
    setBoxText(p->scriptBox(), " \n\n \n");
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入执行脚本"));
    QVERIFY(!f->window->topSheet());
    QVERIFY(uitest::dismissOverlay());
    // A cancelled confirmation sends nothing.
    setBoxText(p->scriptBox(), "a;");
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    confirmTop(false);
    // There is no event to wait for when nothing should happen, so a short pause gives a wrongly
    // sent request time to show up in the count.
    QTest::qWait(100);
    QCOMPARE(f->backend.count("web.sql.run"), 0);

    // Opened without a selection: nothing runs.
    auto* none = f->open<SiteSqlRunPage>("/site/web_run_sql", Json::object());
    QVERIFY(none);
    QTRY_VERIFY(!isOverlayShowing());
    // A real script is typed so that the refusal can only be about the missing selection and not
    // about blank text.
    setBoxText(none->scriptBox(), "a;");
    QTest::mouseClick(byRole(none, "run"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先在网站列表勾选需要执行的网站"));
    QVERIFY(!f->window->topSheet());
    QCOMPARE(f->backend.count("web.sql.run"), 0);
    // Exceptions alone are no selection: uncheck_ids has a meaning only together with check_all.
    // The next line shows the opposite case, where check_all is off but two ids are checked.
    QVERIFY(!batchrun::hasSelection(Json{{"check_all", false}, {"uncheck_ids", Json::array({1})}}));
    QVERIFY(batchrun::hasSelection(selectionArgs(false)));
}

// The drop is judged by the path's text, so none of these files has to exist. The extension must
// be xlsx in either case, and the number of files is limited to one.
void SiteBatchTest::sqlDrops_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("xlsx") << QStringList{"/tmp/s.xlsx"} << "";
    QTest::newRow("XLSX in capitals") << QStringList{"/tmp/S.XLSX"} << "";
    QTest::newRow("windows path") << QStringList{"C:\\data\\s.xlsx"} << "";
    QTest::newRow("xls") << QStringList{"/tmp/s.xls"} << "请检查EXCEL文档类型是否正确";
    QTest::newRow("csv") << QStringList{"/tmp/s.csv"} << "请检查EXCEL文档类型是否正确";
    QTest::newRow("name too short") << QStringList{"/tmp/xls"} << "请检查EXCEL文档类型是否正确";
    QTest::newRow("two files") << QStringList{"/tmp/a.xlsx", "/tmp/b.xlsx"} << "每次最多只能导入一个文档";
}

void SiteBatchTest::sqlDrops()
{
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com"})));
    f->backend.script("web.sql.excel.make", okReply(Json{{"script", "-- a.com\nupdate x;"}}));
    auto* p = openSql();
    QVERIFY(p);
    // The paths are handed straight to the page, without a drag, to test the checks on their own;
    // the drag has its own test below.
    auto drop = p->makeSqlFromExcel(files);
    if (message.isEmpty()) {
        QTRY_COMPARE(p->scriptBox()->text(), QString("-- a.com\nupdate x;"));
        QCOMPARE(last(f->backend, "web.sql.excel.make")->field("excel_path"), files[0].toUtf8());
        // A script made from a table is written per site, so accepting one also takes the page out
        // of the mode with one script for all.
        QTRY_VERIFY(!p->allSameBox()->value());
        QTRY_VERIFY(p->countLine()->text().endsWith("分别执行脚本"));
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        QCOMPARE(f->backend.count("web.sql.excel.make"), 0);
    }
}

void SiteBatchTest::sqlZoneTakesOnlyFiles_data()
{
    QTest::addColumn<uitest::Carried>("carried");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a piece of text") << uitest::Carried::Text << false;
    QTest::newRow("a web address") << uitest::Carried::WebAddress << false;
    QTest::newRow("a local file") << uitest::Carried::LocalFile << true;
}

void SiteBatchTest::sqlZoneTakesOnlyFiles()
{
    QFETCH(uitest::Carried, carried);
    QFETCH(bool, taken);
    f->backend.script("web.sql.make", makeReply(Json::array({"a.com"})));
    f->backend.script("web.sql.excel.make", okReply(Json{{"script", "-- a.com\nupdate x;"}}));
    auto* p = openSql();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    // Only a drag with a file lights the zone up, and only its drop makes a script.
    uitest::DragOnto drag(p->dropZone(), carried, QStringLiteral("/tmp/s.xlsx"));
    QCOMPARE(drag.enter(), taken);
    QCOMPARE(p->state().dropHover, taken);
    // The drop is delivered even after a refused enter. The highlight must be off afterwards in
    // both cases, and a refused one passes silently, without a message or a request.
    drag.drop();
    QVERIFY(!p->state().dropHover);
    if (taken) {
        QTRY_COMPARE(p->scriptBox()->text(), QString("-- a.com\nupdate x;"));
        QCOMPARE(last(f->backend, "web.sql.excel.make")->field("excel_path"), QByteArray("/tmp/s.xlsx"));
    } else {
        QCOMPARE(f->backend.count("web.sql.excel.make"), 0);
        QVERIFY(!isOverlayShowing());
    }
}

void SiteBatchTest::tdkBatchesOf100_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("batches");
    // Lines are sent in hundreds with the rest last: 250 gives 100, 100 and 50. The next rows
    // guard the border: exactly 100 must not be followed by an empty batch, and 101 leaves a batch
    // of one.
    QTest::newRow("250") << 250 << QList<int>{100, 100, 50};
    QTest::newRow("100") << 100 << QList<int>{100};
    QTest::newRow("101") << 101 << QList<int>{100, 1};
    QTest::newRow("3") << 3 << QList<int>{3};
}

void SiteBatchTest::tdkBatchesOf100()
{
    QFETCH(int, lines);
    QFETCH(QList<int>, batches);
    Json list = Json::array();
    for (int i = 0; i < lines; ++i)
        list.push_back(QString("s%1.com||T||S||K||D").arg(i).toStdString());
    f->backend.script("web.tdk.make", okReply(Json{{"tdk_list", list}}));
    f->backend.script("web.tdk.run", okReply());
    auto* p = f->open<SiteTdkRunPage>("/site/web_run_tdk", selectionArgs(false));
    QVERIFY(p);
    QTRY_COMPARE(p->countLine()->text(),
                 QString("已选%1个网站，格式：xxx.com||网站标题||网站副标题||网站关键词||网站描述").arg(lines));
    QCOMPARE(last(f->backend, "web.tdk.make")->values("check_ids"), (QList<QByteArray>{"4", "5"}));
    // Blank lines in between and at the end are not sent and hold nothing back.
    setBoxText(p->tdkBox(), p->tdkBox()->text().replace("\ns1.com", "\n\ns1.com") + "\n\n");
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    QTRY_VERIFY(f->window->topSheet());
    QTRY_VERIFY(confirmText().contains("请认真检查网站TDK，此操作不可撤回！"));
    confirmTop(true);
    QTRY_COMPARE(topClass(*f), QString("SiteListPage"));
    QList<int> sizes;
    // This counter runs on from batch to batch, so a line that is lost, doubled or out of order at
    // a border fails the comparison.
    int n = 0;
    for (auto* r : all(f->backend, "web.tdk.run")) {
        const auto values = r->values("tdk_list");
        sizes << int(values.size());
        for (const QByteArray& v : values)
            QCOMPARE(v, QString("s%1.com||T||S||K||D").arg(n++).toUtf8());
    }
    QCOMPARE(sizes, batches);
}

void SiteBatchTest::tdkMalformedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: passes
    // A line needs exactly five fields, that is four "||" separators; four fields and six are both
    // refused. The message counts lines from zero.
    QTest::newRow("first line bad") << "a.com||T||S||K\nb.com||T||S||K||D"
                                    << "第0行:a.com||T||S||K设置出错请检查后重试！";
    QTest::newRow("six fields") << "a.com||T||S||K||D\nb.com||T||S||K||D||E"
                                << "第1行:b.com||T||S||K||D||E设置出错请检查后重试！";
    // The blank first line is passed over but still counted, so the faulty line is reported as 1.
    // In the row below, a field between two separators may be empty, since only the number of
    // fields is checked.
    QTest::newRow("domain only") << "\nb.com" << "第1行:b.com设置出错请检查后重试！";
    QTest::newRow("empty field passes") << "a.com||T||||K||D" << "";
}

void SiteBatchTest::tdkMalformedLines()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The rule is tried first on its own, without a page. No finding becomes an empty string here,
    // which is how the table marks a text that passes.
    const auto found = SiteTdkRunPage::findMalformedLine(text.split('\n'));
    QCOMPARE(found.value_or(QString()), message);
    if (message.isEmpty())
        return;
    f->backend.script("web.tdk.make", okReply(Json{{"tdk_list", Json::array()}}));
    auto* p = f->open<SiteTdkRunPage>("/site/web_run_tdk", selectionArgs());
    QVERIFY(p);
    setBoxText(p->tdkBox(), text);
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    confirmTop(true);
    // Unlike blank text, a malformed line is reported only after the question was confirmed.
    // Nothing is sent then, not even the correct line before the faulty one.
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QCOMPARE(f->backend.count("web.tdk.run"), 0);
}

void SiteBatchTest::tdkRefusalsAndFailedBatch()
{
    Json list = Json::array();
    // 150 lines make two batches. The first is refused, so a count of one request shows that the
    // second was not sent.
    for (int i = 0; i < 150; ++i)
        list.push_back(QString("s%1.com||T||S||K||D").arg(i).toStdString());
    f->backend.script("web.tdk.make", okReply(Json{{"tdk_list", list}}));
    f->backend.script("web.tdk.run", signin::failure(1, "没有匹配的网站"));
    auto* p = f->open<SiteTdkRunPage>("/site/web_run_tdk", selectionArgs());
    QVERIFY(p);
    QTRY_VERIFY(!p->tdkBox()->text().isEmpty());
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    confirmTop(true);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("没有匹配的网站"));
    QCOMPARE(f->backend.count("web.tdk.run"), 1);
    QCOMPARE(topClass(*f), QString("SiteTdkRunPage"));
    QVERIFY(uitest::dismissOverlay());

    setBoxText(p->tdkBox(), "\n \n");
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入执行脚本"));
    QVERIFY(uitest::dismissOverlay());

    auto* none = f->open<SiteTdkRunPage>("/site/web_run_tdk", Json::object());
    QVERIFY(none);
    QTRY_VERIFY(!isOverlayShowing());
    setBoxText(none->tdkBox(), "a.com||T||S||K||D");
    QTest::mouseClick(byRole(none, "run"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先在网站列表勾选需要设置的网站"));
    // Still the one request from the first half of the test: neither the blank text nor the page
    // without a selection added another.
    QCOMPARE(f->backend.count("web.tdk.run"), 1);
}

void SiteBatchTest::tdkQuestionHasNoCount()
{
    // The list was made for 3 sites, the user pastes 5 lines: the question claims no number.
    Json list = Json::array();
    for (int i = 0; i < 3; ++i)
        list.push_back(QString("s%1.com||T||S||K||D").arg(i).toStdString());
    f->backend.script("web.tdk.make", okReply(Json{{"tdk_list", list}}));
    f->backend.script("web.tdk.run", okReply());
    auto* p = f->open<SiteTdkRunPage>("/site/web_run_tdk", selectionArgs(false));
    QVERIFY(p);
    QTRY_VERIFY(!p->tdkBox()->text().isEmpty());
    QStringList lines;
    for (int i = 0; i < 5; ++i)
        lines << QString("n%1.com||T||S||K||D").arg(i);
    setBoxText(p->tdkBox(), lines.join('\n'));
    QTest::mouseClick(byRole(p, "run"), Qt::LeftButton);
    QTRY_VERIFY(f->window->topSheet() && f->window->topSheet()->objectName() == "confirmDialog");
    QCOMPARE(confirmText(), QString("运行脚本|请认真检查网站TDK，此操作不可撤回！"));
    confirmTop(true);
    QTRY_COMPARE(topClass(*f), QString("SiteListPage"));
    // The text in the box decides what is sent, not the list it was filled with: five values go
    // out although the reply held three.
    QCOMPARE(last(f->backend, "web.tdk.run")->values("tdk_list").size(), 5);
}

void SiteBatchTest::tdkBoxFitsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("allLines"); // the box shows its 30 lines: 1, fewer: 0, as the font's line height allows: -1
    QTest::newRow("1024x750") << QSize(1024, 750) << -1;
    QTest::newRow("1024x550") << QSize(1024, 550) << 0;
    QTest::newRow("1920x1000") << QSize(1920, 1000) << 1;
}

void SiteBatchTest::tdkBoxFitsTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(int, allLines);
    Json list = Json::array();
    // Forty lines are more than the box shows at its full height, and a title of 120 wide
    // characters makes each line overflow sideways, so the horizontal scroll bar has to appear at
    // the widest size too.
    for (int i = 0; i < 40; ++i)
        list.push_back(QString("s%1.com||%2||S||K||D").arg(i).arg(QString(120, QChar(0x6807))).toStdString());
    f->backend.script("web.tdk.make", okReply(Json{{"tdk_list", list}}));
    // The size is set before the page opens, so the page is laid out for it from the start.
    f->window->root->resize(size);
    auto* p = f->open<SiteTdkRunPage>("/site/web_run_tdk", selectionArgs(false));
    QVERIFY(p);
    QTRY_VERIFY(!p->tdkBox()->text().isEmpty());
    QWidget* root = f->window->root.get();
    QPlainTextEdit* edit = p->tdkBox()->textEdit();
    TextView* count = p->countLine();
    // The box's bottom edge, its sideways scroll bar and the line under it lie inside the window.
    const auto inWindow = [root](QWidget* w) {
        return w->isVisible() && root->rect().contains(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
    };
    QTRY_VERIFY(inWindow(edit));
    QTRY_VERIFY(edit->horizontalScrollBar()->isVisible());
    QVERIFY(inWindow(edit->horizontalScrollBar()));
    QVERIFY(inWindow(count));
    QVERIFY(count->mapTo(root, QPoint(0, 0)).y() >= edit->mapTo(root, QPoint(0, edit->height())).y());
    // Thirty lines when the room is there, and never fewer than eight.
    const int lineHeight = QFontMetrics(edit->font()).lineSpacing();
    QVERIFY(edit->height() >= 8 * lineHeight);
    if (allLines >= 0)
        QCOMPARE(edit->height() >= 30 * lineHeight, allLines == 1);
}

void SiteBatchTest::badReplies_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("index");
    for (const char* route : {"/site/web_run_sql", "/site/web_run_tdk"}) {
        // The table carries the index into the shared list of bad answers, and -1 stands for the
        // slow reply, which is a different kind of case and takes its own branch in the test.
        for (int i = 0; i < badAnswers().size(); ++i)
            QTest::newRow(qPrintable(QString(route) + ": " + badAnswers()[i].first)) << QString(route) << i;
        QTest::newRow(qPrintable(QString(route) + ": slow reply while the page closes")) << QString(route) << -1;
    }
}

void SiteBatchTest::badReplies()
{
    QFETCH(QString, route);
    QFETCH(int, index);
    const QByteArray method = route.endsWith("sql") ? "web.sql.make" : "web.tdk.make";
    if (index < 0) {
        // The reply is held back so that it is still on its way when the page closes.
        f->backend.script(method, TestBackend::json(makeReply(Json::array({"a.com"})), 600));
        QVERIFY(leavesCleanly(*f, route, selectionArgs(), method));
        return;
    }
    f->backend.script(method, badAnswers()[index].second);
    auto* p = f->open(route, selectionArgs());
    QVERIFY(p);
    // The wording depends on the bad answer, so it is not compared. What counts is that loading
    // ends and that a message with some text is left for the user.
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    QTRY_VERIFY(!OverlayLayer::currentForm().isEmpty());
    QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
}

// The include below belongs with this line: the test class is declared in a .cpp file, so the code
// moc generates for Q_OBJECT has to be compiled in here.
TV_TEST_MAIN(SiteBatchTest)
#include "test_site_batch.moc"
