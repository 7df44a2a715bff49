// Link groups and ad codes through their routes: the tile lists and the editors' results, the link rows saved row
// by row (a failing row, ids taken from the reload, removed ids cleared), the batch input, the ad templates with a
// fixed random source, the path rule of file replacements, the id a new code takes, and bad replies.
#include "libraries/AdCodeDetailPage.h"
#include "libraries/AdCodePage.h"
#include "libraries/AdCodeTemplates.h"
#include "libraries/LinkBatchDialog.h"
#include "libraries/LinkGroupDetailPage.h"
#include "libraries/LinkGroupPage.h"
#include "libraries/LibraryWidgets.h"
#include "libraries/PlacedSitesPane.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "support/DragOnto.h"
#include "support/PageFixture.h"
#include "LibraryTestUtil.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QtTest>
#include "support/TestMain.h"

using namespace libtest;
using signin::failure;

namespace {
// gid is 64 bits wide: group ids are made from date and time, and a value like 260101000000 does
// not fit a 32-bit int.
Json link(int id, std::int64_t gid, const char* txt, const char* href)
{
    return Json{{"id", id}, {"gid", gid}, {"txt", txt}, {"href", href}};
}
Json site(int id, const char* title)
{
    return Json{{"id", id}, {"title", title}, {"domain", Json::array({"a.com", "b.com"})}};
}
// Index 0 of text, image and link belongs to the left side and index 1 to the right. script starts
// as "old", so a generator that leaves the record alone is told apart from one that empties it.
Json adRecord(const char* base, Json text, Json image, Json links, const char* file = "")
{
    return Json{{"id", 0}, {"base", base}, {"setup", Json{{"text", text}, {"image", image}, {"link", links}, {"file", file}}},
                {"script", "old"}};
}
// Hands out the given numbers in order and 0 once they run out. The list sits behind a shared
// pointer because the function object may be copied: all copies then draw from one list, and no
// entry is handed out twice.
adcode::RandomSource fixedDraws(QList<int> draws)
{
    auto shared = std::make_shared<QList<int>>(std::move(draws));
    return [shared] { return shared->isEmpty() ? 0 : shared->takeFirst(); };
}
} // namespace

// A new signed-in window and backend serve each test function and each data row. Tests that make
// an editor close itself open it with pushOver or from its list page, so that there is a page
// beneath to return to.
class LinkAdPagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    libtest::Answers say;
    DialogSheet* sheet() const { return f->window->topSheet(); }
    // The editor pushed over the home page, as a list page pushes it, so that it can close.
    template <typename P> P* pushOver(const QString& route, const Json& args)
    {
        // Over a plain page: the home page's own start-up may clear the stack when its replies come late.
        launch([nav = f->window->nav]() -> QCoro::Task<> { co_await nav->pushPage(new signin::FramedPage); });
        launch([nav = f->window->nav, route, args]() -> QCoro::Task<> {
            std::optional<Json> given = args;
            co_await nav->push(route, given);
        });
        // The pushes above are launched, not awaited, so the page is found by watching the top of
        // the stack. After ten seconds without it the result is null, which callers check with
        // QVERIFY.
        if (!QTest::qWaitFor([this] { return qobject_cast<P*>(f->window->top()) != nullptr; }, 10000))
            return nullptr;
        auto* p = qobject_cast<P*>(f->window->top());
        // The page is handed out only once the loading overlay is gone; before that, a test could
        // work on an editor that does not have its data yet.
        if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 10000))
            return nullptr;
        return p;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        say = {};
        say.install(f->backend);
    }
    void cleanup()
    {
        // A load still out would keep the one overlay on for the next case.
        (void)QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000);
        f.reset();
    }

    void templates_data();
    void templates();
    void escaping_data();
    void escaping();
    void pathRule_data();
    void pathRule();
    void batchText_data();
    void batchText();
    void freeGroupId();
    void listsApplyEditorResults();
    void linkSaveLoopAndReload();
    void linkSitesAndDelete();
    void removedRowTakesItsErrorAlong();
    void batchFieldFitsItsDialog();
    void sitePaneKeepsNoCountBand();
    void sitePaneSearchIconOverTheField();
    void createButtonLabelThenIcon_data();
    void createButtonLabelThenIcon();
    void filePathHintWhole_data();
    void filePathHintWhole();
    void adImageZonesTakeOnlyFiles_data();
    void adImageZonesTakeOnlyFiles();
    void adEditorTypesAndInputs();
    void adSaveAdoptsIdAndChecks();
    void adSyncAndDelete();
    void badReplies_data();
    void badReplies();
};

// present lists fragments the script must hold, absent those it must not. "__" in absent catches a
// placeholder left unfilled. The ids follow from the draws 7 and 998 fixed in templates(): a
// sidebar uses the first, the couplet takes 7 for the left and 998 for the right.
void LinkAdPagesTest::templates_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const Json texts = Json::array({"他说\"好\"\n第二行", "it's"});
    QTest::newRow("left sidebar") << "左侧栏广告"
        << QStringList{R"(box.id = "left-ad-7";)", R"(img.src = "http://i/0.png";)", R"(img.title = "他说\"好\"\n第二行";)",
                       R"(window.open("http://l/0", "_blank");)", R"(box.style.left = "20px";)"}
        << QStringList{"__", "right-ad-", "box.style.right"};
    QTest::newRow("right sidebar") << "右侧栏广告"
        << QStringList{R"(box.id = "right-ad-7";)", R"(box.style.right = "20px";)"} << QStringList{"__", "box.style.left"};
    QTest::newRow("couplet") << "对联广告"
        << QStringList{R"(createAd("left", "left-ad-7", "http://l/0", "http://i/0.png", "他说\"好\"\n第二行");)",
                       R"(createAd("right", "right-ad-998", "http://l/1", "http://i/1.png", "it\'s");)"}
        << QStringList{"__"};
    // This row and the two after it have no template. Their empty present list tells templates()
    // to expect an empty script, so the "old" from adRecord must be gone.
    QTest::newRow("custom") << "自定义" << QStringList() << QStringList{"DOMContentLoaded"};
    QTest::newRow("file") << "替换文件" << QStringList() << QStringList{"DOMContentLoaded"};
    QTest::newRow("no type") << "" << QStringList() << QStringList{"DOMContentLoaded"};
}

void LinkAdPagesTest::templates()
{
    QFETCH(QString, base);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    Json r = adRecord(base.toUtf8().constData(), Json::array({"他说\"好\"\n第二行", "it's"}),
                      Json::array({"http://i/0.png", "http://i/1.png"}), Json::array({"http://l/0", "http://l/1"}));
    adcode::generateAdScript(r, fixedDraws({7, 998}));
    const QString script = qtextOf(r, "script");
    if (present.isEmpty())
        QVERIFY(script.isEmpty());
    for (const QString& p : present)
        QVERIFY2(script.contains(p), qPrintable(p));
    for (const QString& a : absent)
        QVERIFY2(!script.contains(a), qPrintable(a));
    // Every run draws new ids; nothing else changes.
    Json again = r;
    // The second run takes other numbers for the same record. Replacing the ids by "ID" lets the
    // rest be compared: left-ad-7 and left-ad-8 turn equal, while a difference elsewhere would
    // show.
    adcode::generateAdScript(again, fixedDraws({8, 3}));
    QString a = qtextOf(again, "script"), b = script;
    static const QRegularExpression ids(QStringLiteral("(left|right)-ad-\\d+"));
    QCOMPARE(a.replace(ids, "ID"), b.replace(ids, "ID"));
}

void LinkAdPagesTest::escaping_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("ordinary") << "广告 Ad 1-2_3" << "广告 Ad 1-2_3";
    QTest::newRow("quotes") << "a\"b'c" << "a\\\"b\\'c";
    QTest::newRow("backslash") << "a\\b" << "a\\\\b";
    QTest::newRow("line breaks") << "a\r\nb" << "a\\r\\nb";
    // Older JavaScript engines take these two characters as line ends, which would break off a
    // string literal, so they go in as escapes.
    QTest::newRow("separators") << QString("a") + QChar(0x2028) + QChar(0x2029) << "a\\u2028\\u2029";
    // An HTML parser ends a script at this tag even inside a string literal, so the less-than sign
    // is written as \x3C.
    QTest::newRow("script end") << "</script>" << "\\x3C/script>";
}

void LinkAdPagesTest::escaping()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(adcode::escapeJsString(in), out);
    // An ad text holding a placeholder still takes the link in its place.
    Json r = adRecord("左侧栏广告", Json::array({"见__link__", ""}), Json::array({"", ""}), Json::array({"http://x", ""}));
    adcode::generateAdScript(r, fixedDraws({1}));
    const QString expected = QStringLiteral("img.title = \"见http://x\";");
    QVERIFY(qtextOf(r, "script").contains(expected));
}

// The table spells out the path rule: a leading slash, then named segments parted by single
// slashes, with no .. segment, backslash, NUL or line break. Dots inside a name are fine, as in
// /a.b/c.min.js.
void LinkAdPagesTest::pathRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("file at the root") << "/index.php" << true;
    QTest::newRow("nested") << "/a/b/c.js" << true;
    QTest::newRow("dots in a name") << "/a.b/c.min.js" << true;
    QTest::newRow("relative") << "index.php" << false;
    QTest::newRow("root only") << "/" << false;
    QTest::newRow("parent") << "/../etc/passwd" << false;
    QTest::newRow("parent inside") << "/a/../../b" << false;
    QTest::newRow("backslash") << "/a\\b" << false;
    // Built from QChar(0), because a NUL inside a plain literal would end the text at "/a", and
    // the row would then test a path without it.
    QTest::newRow("NUL") << QString("/a") + QChar(0) + "b" << false;
    QTest::newRow("line break") << "/a\nb" << false;
    QTest::newRow("empty segment") << "//a" << false;
    QTest::newRow("trailing slash") << "/a/" << false;
}

void LinkAdPagesTest::pathRule()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(!adcode::checkReplaceFilePath(path).has_value(), accepted);
}

// The expected rows are packed in one string as txt=href, joined by semicolons. An empty line
// gives no row, a line without a bar gives an empty address, and what follows a second bar is
// dropped: a|b|c is a=b.
void LinkAdPagesTest::batchText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows"); // txt=href;...
    QTest::newRow("bar, empty line, no bar") << "词|http://a\n\n词2" << "词=http://a;词2=";
    QTest::newRow("full-width bar and CR LF") << "a｜b\r\nc|d" << "a=b;c=d";
    QTest::newRow("two bars") << "a|b|c" << "a=b";
    QTest::newRow("spaces kept") << " a | b " << " a = b ";
}

void LinkAdPagesTest::batchText()
{
    QFETCH(QString, text);
    QFETCH(QString, rows);
    QStringList got;
    const Json parsed = LinkBatchDialog::parseLinkBatchText(text, 77);
    for (const Json& r : parsed) {
        QCOMPARE(intOf(r, "gid"), 77);
        QCOMPARE(intOf(r, "id"), 0);
        got << qtextOf(r, "txt") + "=" + qtextOf(r, "href");
    }
    QCOMPARE(got.join(";"), rows);
}

void LinkAdPagesTest::freeGroupId()
{
    // The id has two digits each for year, month, day, hour, minute and second: 2026-03-04
    // 05:06:07 gives 260304050607.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(LinkGroupDetailPage::clockGroupId(at), 260304050607LL);
    // Counting goes up from the wanted id until one is free: the ids ending in 607 and 608 are
    // taken, so the result ends in 609. The next line keeps 5, because taken neighbours do not
    // matter.
    QCOMPARE(LinkGroupDetailPage::freeGroupId(260304050607LL, {260304050607LL, 260304050608LL}), 260304050609LL);
    QCOMPARE(LinkGroupDetailPage::freeGroupId(5, {4, 6}), 5);
    // A new group asks which ids are taken and takes the next free one.
    const std::int64_t now = LinkGroupDetailPage::clockGroupId(QDateTime::currentDateTime());
    say("code.link.search", ok({{"link_list", Json::array({link(1, now, "a", "b"), link(2, now + 1, "a", "b")})}}));
    auto* p = f->open<LinkGroupDetailPage>("/code/link_detail");
    QVERIFY(p);
    QCOMPARE(p->title(), QString("增加链接组"));
    // now was read before the page opened, so the page's own clock reading is the same or later.
    // With now and now + 1 taken, the first free id is now + 2, or a later one if the clock has
    // moved on; hence no test for equality.
    QTRY_VERIFY(p->linkGroupId() >= now + 2);
    // groupId stays 0 while nothing is stored; the id picked for the new group is kept apart in
    // linkGroupId and already given to the first row.
    QTRY_COMPARE(p->groupId(), 0);
    QTRY_COMPARE(intOf(p->rows()[0], "gid"), p->linkGroupId());
    QTRY_VERIFY(!p->findChild<QWidget*>("deleteButton"));
}

// An editor hands its result back through the page stack, and the list applies it to the rows it
// has: is_delete removes the tile, a record replaces the one at its place. Creation is different
// and reloads the list even when the editor closes unsaved.
void LinkAdPagesTest::listsApplyEditorResults()
{
    say("code.link.search", ok({{"link_list", Json::array({link(1, 260101000000LL, "a", "b"), link(2, 260202000000LL, "c", "d")})}}));
    say("code.link.relation", ok({{"web_list", Json::array()}, {"total", 0}}));
    auto* p = f->open<LinkGroupPage>("/code/link");
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 2);
    QTRY_COMPARE(p->tiles()[0]->findChild<TextView*>("tileText")->text(), QString("260101000000"));
    // Empty search refused.
    p->findChild<QAbstractButton*>("searchButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入网站域名或标题"));
    QVERIFY(uitest::dismissOverlay());
    launch(p->openEntry(0));
    QTRY_VERIFY(qobject_cast<LinkGroupDetailPage*>(f->window->top()));
    auto* editor = qobject_cast<LinkGroupDetailPage*>(f->window->top());
    QTRY_COMPARE(editor->groupId(), 260101000000LL);
    QTRY_COMPARE(last(f->backend, "code.link.search")->field("gid"), QByteArray("260101000000"));
    QTRY_VERIFY(!isOverlayShowing());
    // Pops with the deletion marker in place of a real deletion. The scripted list still holds
    // both groups, so a single tile shows that the list page dropped the other one itself.
    f->window->nav->pop(Json{{"is_delete", true}});
    QTRY_COMPARE(p->tiles().size(), 1);
    QTRY_COMPARE(intOf(p->rows()[0], "gid"), 260202000000LL);

    // Ad codes: a record back replaces the tile in place.
    say("code.web.search", ok({{"code_list", Json::array({Json{{"id", 4}, {"name", "甲"}}, Json{{"id", 5}, {"name", "乙"}}})}}));
    say("code.web.get", ok({{"item", Json{{"id", 4}, {"name", "甲"}, {"base", "自定义"}, {"script", "x"}}}}));
    say("code.web.relation", ok({{"web_list", Json::array()}, {"total", 0}}));
    auto* ads = f->open<AdCodePage>("/code/web");
    QVERIFY(ads);
    QTRY_COMPARE(ads->tiles()[1]->findChild<TextView*>("tileText")->text(), QString("乙"));
    launch(ads->openEntry(0));
    QTRY_VERIFY(qobject_cast<AdCodeDetailPage*>(f->window->top()));
    auto* adEditor = qobject_cast<AdCodeDetailPage*>(f->window->top());
    QTRY_COMPARE(textOf(adEditor->record(), "base"), std::string("自定义"));
    QTRY_VERIFY(!isOverlayShowing());
    adEditor->scaffold()->goBack();
    QTRY_COMPARE(f->window->top(), static_cast<Page*>(ads));
    QTRY_COMPARE(textOf(ads->rows()[0], "base"), std::string("自定义"));
    QTRY_COMPARE(textOf(ads->rows()[1], "name"), std::string("乙"));
    // Creating always reloads the list.
    const int loads = f->backend.count("code.web.search");
    ads->findChild<QPushButton*>("createButton")->click();
    QTRY_VERIFY(qobject_cast<AdCodeDetailPage*>(f->window->top()));
    f->window->top()->scaffold()->goBack();
    QTRY_COMPARE(f->backend.count("code.web.search"), loads + 1);
    QTRY_VERIFY(qobject_cast<AdCodePage*>(f->window->top()));
}

// The save checks the rows, sends them one by one, deletes the removed ids and loads the group
// again. The test goes through it twice: once with a row refused, once with all accepted, after
// the reload has given the new row its id.
void LinkAdPagesTest::linkSaveLoopAndReload()
{
    const std::int64_t gid = 260101000000LL;
    say("code.link.search", ok({{"link_list", Json::array({link(1, gid, "a", "http://a"), link(2, gid, "b", "http://b")})}}));
    say("code.link.relation", ok({{"web_list", Json::array()}, {"total", 0}}));
    auto* p = f->open<LinkGroupDetailPage>("/code/link_detail", Json{{"gid", gid}});
    QVERIFY(p);
    QCOMPARE(p->title(), QString("编辑链接组"));
    QTRY_COMPARE(p->rowEditors().size(), 2);
    QTRY_COMPARE(p->rowEditors()[1]->findChild<FormTextField*>("txtField")->text(), QString("b"));
    // Remove a stored row, add a new one; an empty address stops the save with its hint.
    p->removeLinkRow(0);
    QTRY_COMPARE(p->rowEditors().size(), 1);
    QTRY_COMPARE(p->rowEditors()[0]->findChild<FormTextField*>("txtField")->text(), QString("b"));
    // Id 1 was stored, so its removal has to reach the backend with the next save and is
    // remembered here until then.
    QTRY_COMPARE(p->removedIds(), std::vector<std::int64_t>{1});
    p->findChild<QWidget*>("addRowButton");
    p->addLinkRowAndScroll();
    QTRY_COMPARE(p->rowEditors().size(), 2);
    type(p->rowEditors()[1]->findChild<FormTextField*>("txtField"), "新");
    p->findChild<QPushButton*>("saveButton")->click();
    // Rows are counted from 1 in the message: the new row at index 1 is 关键词2. The first row is
    // complete, yet no save has gone out, so the rows are checked before the first request.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入关键词2的链接地址"));
    QCOMPARE(f->backend.count("code.link.save"), 0);
    QVERIFY(uitest::dismissOverlay());
    type(p->rowEditors()[1]->findChild<FormTextField*>("hrefField"), "http://n");
    // The stored row is refused; the new one is stored; the reload gives its id.
    say.first = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        // Stored row 2 alone is refused. The request with id 0 falls through, which lets the test
        // see that the loop carries on after a failure.
        if (r.method() == "code.link.save" && r.field("id") == "2")
            return TestBackend::json(failure(3, "链接无效"));
        return std::nullopt;
    };
    say("code.link.delete", ok());
    // Set before the save, because the page loads the group again after saving. Taking id 9 for
    // the new link from this reply is what turns its next save into an update.
    say("code.link.search", ok({{"link_list", Json::array({link(2, gid, "b", "http://b"), link(9, gid, "新", "http://n")})}}));
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("链接无效（1项保存失败）"));
    QTRY_COMPARE(all(f->backend, "code.link.save").size(), 2);
    const auto saves = all(f->backend, "code.link.save");
    QCOMPARE(saves[1]->field("id"), QByteArray("0"));
    QCOMPARE(saves[1]->field("gid"), QByteArray("260101000000"));
    QTRY_VERIFY(last(f->backend, "code.link.delete"));
    // The removed id goes out although a row was refused, and it is cleared afterwards; if it were
    // kept, the next save would send it again.
    QCOMPARE(last(f->backend, "code.link.delete")->values("link_ids"), QList<QByteArray>{"1"});
    QTRY_VERIFY(p->removedIds().empty());
    QTRY_COMPARE(int(p->rows().size()), 2);
    QTRY_COMPARE(intOf(p->rows()[1], "id"), 9);
    QVERIFY(uitest::dismissOverlay());
    // A second save updates, stores nothing twice and deletes nothing again.
    say.first = nullptr;
    say("code.link.save", ok());
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("保存成功"));
    // Two saves come from the first round and two from this one. again[3] is the row that was new:
    // it now carries id 9 instead of 0, so no second copy is stored.
    QTRY_COMPARE(all(f->backend, "code.link.save").size(), 4);
    const auto again = all(f->backend, "code.link.save");
    QCOMPARE(again[3]->field("id"), QByteArray("9"));
    QCOMPARE(f->backend.count("code.link.delete"), 1);
}

// code.link.delete serves two purposes told apart by web_id: 3 takes the group off that site, 0
// deletes the group itself. link_ids stays empty in the second case, unlike the removal of a row
// in linkSaveLoopAndReload.
void LinkAdPagesTest::linkSitesAndDelete()
{
    const std::int64_t gid = 260101000000LL;
    say("code.link.search", ok({{"link_list", Json::array({link(1, gid, "a", "http://a")})}}));
    say("code.link.relation", ok({{"web_list", Json::array({site(3, "站三"), site(4, "站四")})}, {"total", 2}}));
    auto* p = pushOver<LinkGroupDetailPage>("/code/link_detail", Json{{"gid", gid}});
    QVERIFY(p);
    PlacedSitesPane* pane = p->sitePane();
    QTRY_COMPARE(pane->cells().size(), 2);
    QTRY_COMPARE(pane->countLine()->text(), QString("当前链接组已插入2个网站"));
    QCOMPARE(last(f->backend, "code.link.relation")->field("link_gid"), QByteArray("260101000000"));
    // Take the group off one site.
    say("code.link.delete", ok());
    launch(pane->removeFromSite(3));
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    // The scripted relation still lists two sites, so the pane itself takes away the cell and
    // lowers the number in the text.
    QTRY_COMPARE(pane->cells().size(), 1);
    QTRY_COMPARE(pane->countLine()->text(), QString("当前链接组已插入1个网站"));
    QCOMPARE(last(f->backend, "code.link.delete")->field("web_id"), QByteArray("3"));
    QTRY_VERIFY(!isOverlayShowing());
    // A refused group deletion keeps the question open; then it goes and hands back the marker.
    say("code.link.delete", failure(2, "删除失败"));
    launch(p->deleteLinkGroup());
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败"));
    QVERIFY(sheet());
    QVERIFY(uitest::dismissOverlay());
    say("code.link.delete", ok());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_VERIFY(f->window->top() != p);
    QCOMPARE(last(f->backend, "code.link.delete")->field("web_id"), QByteArray("0"));
    QVERIFY(last(f->backend, "code.link.delete")->values("link_ids").isEmpty());
}

// Row 1 has no keyword, so the save marks its field as wrong. After its removal the first field
// shows row 2, and the mark must not stay behind at that position.
void LinkAdPagesTest::removedRowTakesItsErrorAlong()
{
    const std::int64_t gid = 260101000000LL;
    say("code.link.search", ok({{"link_list", Json::array({link(1, gid, "", "http://a"), link(2, gid, "b", "http://b")})}}));
    say("code.link.relation", ok({{"web_list", Json::array()}, {"total", 0}}));
    auto* p = pushOver<LinkGroupDetailPage>("/code/link_detail", Json{{"gid", gid}});
    QVERIFY(p);
    QTRY_COMPARE(p->rowEditors().size(), 2);
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入关键词1"));
    QVERIFY(uitest::dismissOverlay());
    auto txtOf = [p](int i) { return p->rowEditors()[i]->findChild<FormTextField*>("txtField"); };
    QVERIFY(txtOf(0)->hasError());
    QWidget* remove = nullptr;
    for (QWidget* w : p->rowEditors()[0]->findChildren<QWidget*>())
        if (w->property("role").toString() == "removeRow")
            remove = w;
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QTRY_COMPARE(p->rowEditors().size(), 1);
    QTRY_COMPARE(txtOf(0)->text(), QString("b"));
    // The field now holds row 2, which is fine: no red border from the row that left.
    QVERIFY(!txtOf(0)->hasError());
}

// The dialog is opened on its own over the page on top, and its task is kept: it must be ready
// once finish has run. Box and button are both mapped into the field's parent, so that their
// positions can be compared.
void LinkAdPagesTest::batchFieldFitsItsDialog()
{
    auto task = showLinkBatchDialog(f->window->top(), 9);
    QTRY_VERIFY(qobject_cast<LinkBatchDialog*>(sheet()));
    auto* d = qobject_cast<LinkBatchDialog*>(sheet());
    auto* field = d->findChild<FormTextField*>("batchField");
    QWidget* edit = field->textEdit();
    QWidget* body = field->parentWidget();
    QWidget* submit = d->findChild<QPushButton*>("submitButton");
    QTRY_VERIFY(edit->isVisible());
    // The whole box, its lower border too, lies inside the body and above the buttons.
    const QRect box(edit->mapTo(body, QPoint(0, 0)), edit->size());
    QVERIFY2(box.bottom() < submit->mapTo(body, QPoint(0, 0)).y(), qPrintable(QString::number(box.bottom())));
    QVERIFY(body->rect().contains(box));
    QVERIFY(box.height() > 300);
    d->finish(std::nullopt);
    QTRY_VERIFY(task.isReady());
}

// Thirty sites are more than the pane can show, so there is something to scroll. The band of the
// card list must stay hidden from the start, and scrolling to the end and back must not bring it
// up.
void LinkAdPagesTest::sitePaneKeepsNoCountBand()
{
    const std::int64_t gid = 260101000000LL;
    Json sites = Json::array();
    for (int i = 1; i <= 30; ++i)
        sites.push_back(site(i, "站"));
    say("code.link.search", ok({{"link_list", Json::array({link(1, gid, "a", "http://a")})}}));
    say("code.link.relation", ok({{"web_list", sites}, {"total", 30}}));
    auto* p = pushOver<LinkGroupDetailPage>("/code/link_detail", Json{{"gid", gid}});
    QVERIFY(p);
    PlacedSitesPane* pane = p->sitePane();
    QTRY_COMPARE(pane->cells().size(), 30);
    QWidget* band = pane->cards()->band();
    QVERIFY(!band->isVisibleTo(pane));
    // Scrolled down and back to the top: still no empty band.
    QScrollBar* bar = pane->cards()->findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 20);
    bar->setValue(bar->maximum());
    bar->setValue(0);
    QVERIFY(!band->isVisibleTo(pane));
}

void LinkAdPagesTest::sitePaneSearchIconOverTheField()
{
    const std::int64_t gid = 260101000000LL;
    say("code.link.search", ok({{"link_list", Json::array({link(1, gid, "a", "http://a")})}}));
    say("code.link.relation", ok({{"web_list", Json::array({site(1, "站")})}, {"total", 1}}));
    auto* p = pushOver<LinkGroupDetailPage>("/code/link_detail", Json{{"gid", gid}});
    QVERIFY(p);
    PlacedSitesPane* pane = p->sitePane();
    QTRY_COMPARE(pane->cells().size(), 1);
    auto* field = pane->findChild<FormTextField*>("siteSearchField");
    auto* button = pane->findChild<QWidget*>("siteSearchButton");
    QVERIFY(field && button);
    QTRY_VERIFY(button->isVisible());
    // Over the field's right end, inside its border; the typed text stops short of it.
    QLineEdit* line = field->lineEdit();
    // Both rectangles are mapped into the pane, since their own coordinates are not comparable.
    // The field's box is then shrunk by one pixel on each side to leave its border out.
    const QRect box(line->mapTo(pane, QPoint(0, 0)), line->size());
    const QRect icon(button->mapTo(pane, QPoint(0, 0)), button->size());
    QVERIFY(box.adjusted(1, 1, -1, -1).contains(icon));
    QVERIFY(box.right() - icon.right() <= 12);
    // The right end of the text area is the contents rectangle less the right text margin, in the
    // line edit's own coordinates; adding box.left() brings it into the pane's, where the icon's
    // left edge is measured.
    QVERIFY(box.left() + line->contentsRect().right() - line->textMargins().right() < icon.left());
    // It still searches.
    uitest::typeInto(field, "站");
    const int asked = f->backend.count("code.link.relation");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("code.link.relation"), asked + 1);
}

void LinkAdPagesTest::createButtonLabelThenIcon_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("link groups") << "/code/link" << "新增链接组";
    QTest::newRow("ad codes") << "/code/web" << "新增代码";
}

void LinkAdPagesTest::createButtonLabelThenIcon()
{
    QFETCH(QString, route);
    QFETCH(QString, tooltip);
    say("code.link.search", ok({{"link_list", Json::array()}}));
    say("code.web.search", ok({{"code_list", Json::array()}}));
    Page* p = route == "/code/link" ? static_cast<Page*>(f->open<LinkGroupPage>(route)) : f->open<AdCodePage>(route);
    QVERIFY(p);
    auto* create = p->findChild<QPushButton*>("createButton");
    QVERIFY(create);
    // The bold label "新增", then its icon (drawn after the label).
    QCOMPARE(create->text(), QString("新增"));
    QVERIFY(!create->icon().isNull());
    QVERIFY(create->font().bold());
    // A push button draws its icon in front of the label; right-to-left direction swaps the two
    // without changing the text.
    QCOMPARE(create->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(create->toolTip(), tooltip);
}

void LinkAdPagesTest::filePathHintWhole_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("default window") << QSize(1024, 750);
    QTest::newRow("wide window") << QSize(1920, 1000);
}

void LinkAdPagesTest::filePathHintWhole()
{
    QFETCH(QSize, window);
    // The application's own font and sheet: the hint is measured as the user sees it.
    const QFont font = QApplication::font();
    const QString sheet = qApp->styleSheet();
    QFont look = font;
    look.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    look.setPixelSize(14);
    QApplication::setFont(look);
    qApp->setStyleSheet(st::applicationStyleSheet());
    // Font and style sheet belong to the whole application. The guard puts them back also when a
    // failed check returns early; otherwise later tests would be measured with this look.
    auto restore = qScopeGuard([&] {
        qApp->setStyleSheet(sheet);
        QApplication::setFont(font);
    });
    f->window->root->resize(window);
    auto* p = f->open<AdCodeDetailPage>("/code/web_detail");
    QVERIFY(p);
    QTRY_VERIFY(p->typeBox("替换文件"));
    QTest::mouseClick(p->typeBox("替换文件")->box(), Qt::LeftButton);
    QLineEdit* e = p->fileField()->lineEdit();
    QTRY_VERIFY(e->isVisible());
    QCOMPARE(e->placeholderText(), QString("相对于网站根目录的文件路径，以/开头。比如：/index.php"));
    const QMargins m = e->textMargins();
    // The hint must fit between the text margins with four pixels to spare. The check is retried
    // because the layout may not have its final width yet.
    QTRY_VERIFY(e->fontMetrics().horizontalAdvance(e->placeholderText()) <= e->contentsRect().width() - m.left() - m.right() - 4);
}

void LinkAdPagesTest::adImageZonesTakeOnlyFiles_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<uitest::Carried>("carried");
    QTest::addColumn<bool>("taken");
    for (int zone : {0, 1}) {
        const QByteArray at = zone == 0 ? "left zone, " : "right zone, ";
        QTest::newRow(at + "a piece of text") << zone << uitest::Carried::Text << false;
        QTest::newRow(at + "a web address") << zone << uitest::Carried::WebAddress << false;
        QTest::newRow(at + "a local file") << zone << uitest::Carried::LocalFile << true;
    }
}

// The couplet type is picked because it shows both image zones, so index 1 is visible too. A drag
// that is taken ends with leave, which clears the highlight; one that is not taken is dropped
// anyway, and must cause no upload and no message.
void LinkAdPagesTest::adImageZonesTakeOnlyFiles()
{
    QFETCH(int, zone);
    QFETCH(uitest::Carried, carried);
    QFETCH(bool, taken);
    auto* p = f->open<AdCodeDetailPage>("/code/web_detail");
    QVERIFY(p);
    QTRY_VERIFY(p->typeBox("对联广告"));
    QTest::mouseClick(p->typeBox("对联广告")->box(), Qt::LeftButton);
    AdImageZone* z = p->imageZone(zone);
    QTRY_VERIFY(z->isVisible());
    // Only a drag with a file lights the zone up; the others leave it grey and drop nothing.
    uitest::DragOnto drag(z, carried, QStringLiteral("/tmp/ad.png"));
    QCOMPARE(drag.enter(), taken);
    QCOMPARE(z->isHover(), taken);
    if (taken) {
        drag.leave();
        QVERIFY(!z->isHover());
        return;
    }
    drag.drop();
    QVERIFY(!z->isHover());
    QCOMPARE(f->backend.count("image.upload"), 0);
    QVERIFY(!isOverlayShowing());
}

// The type decides who owns the script: for the sidebar and couplet types it is generated from the
// inputs, for the custom and file types it is the user's text, and the other inputs leave it
// alone. One editor is moved through the types in turn, so each step starts from the state the
// last one left.
void LinkAdPagesTest::adEditorTypesAndInputs()
{
    auto* p = f->open<AdCodeDetailPage>("/code/web_detail");
    QVERIFY(p);
    p->setRandomSource(fixedDraws({5, 6, 7, 8, 9, 10, 11, 12}));
    QTRY_COMPARE(p->title(), QString("增加代码"));
    QTRY_VERIFY(p->typeBox("左侧栏广告")->value());
    QTRY_VERIFY(p->typeBox("替换文件")->isVisible());
    QTRY_VERIFY(p->codeField()->text().contains("left-ad-"));
    QTRY_VERIFY(!p->findChild<QWidget*>("deleteButton")->isVisible());
    // A quote in the title has to come out escaped: 买" becomes 买\" inside the script's string
    // literal.
    type(p->textField(0), "买\"");
    const QString expected = QStringLiteral("img.title = \"买\\\"\";");
    QTRY_VERIFY(p->codeField()->text().contains(expected));
    // Custom: the script is the user's own and input edits leave it.
    QTest::mouseClick(p->typeBox("自定义")->box(), Qt::LeftButton);
    QTRY_COMPARE(textOf(p->record(), "base"), std::string("自定义"));
    QTRY_VERIFY(p->codeField()->text().isEmpty());
    QTRY_VERIFY(!p->textField(0)->isVisible());
    type(p->codeField(), "alert(1)");
    QTRY_COMPARE(textOf(p->record(), "script"), std::string("alert(1)"));
    // File replacement: editing the path never empties the content.
    QTest::mouseClick(p->typeBox("替换文件")->box(), Qt::LeftButton);
    QTRY_VERIFY(p->fileField()->isVisible());
    type(p->codeField(), "<?php echo 1;");
    type(p->fileField(), "/index.php");
    QTRY_COMPARE(textOf(p->record(), "script"), std::string("<?php echo 1;"));
    QTRY_COMPARE(textOf(mapOf(p->record(), "setup"), "file"), std::string("/index.php"));
    // Unticking leaves no type.
    QTest::mouseClick(p->typeBox("替换文件")->box(), Qt::LeftButton);
    QTRY_COMPARE(textOf(p->record(), "base"), std::string());
    // Couplet shows both sides.
    QTest::mouseClick(p->typeBox("对联广告")->box(), Qt::LeftButton);
    QTRY_VERIFY(p->textField(1)->isVisible());
    QTRY_COMPARE(p->imageZone(0)->hint(), QString("将左侧广告图拖拽到这里"));
    QTRY_COMPARE(p->imageZone(1)->hint(), QString("将右侧广告图拖拽到这里"));
    // Two files refused; one uploaded becomes the image.
    launch(p->uploadAdImage(0, {"/tmp/a.png", "/tmp/b.png"}));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请拖拽单张图片到此处"));
    QVERIFY(uitest::dismissOverlay());
    say("image.url.get", ok({{"url", "http://127.0.0.1:1/files/images/x.png"}}));
    // Zone 1 is the right side. The address from the reply goes into both the zone and the
    // generated script.
    launch(p->uploadAdImage(1, {"/tmp/c.png"}));
    QTRY_COMPARE(p->imageZone(1)->address(), QString("http://127.0.0.1:1/files/images/x.png"));
    QCOMPARE(last(f->backend, "image.url.get")->field("image_path"), QByteArray("/tmp/c.png"));
    QTRY_VERIFY(p->codeField()->text().contains("http://127.0.0.1:1/files/images/x.png"));
}

// The checks come before the request: a sidebar without an image and a path with .. are both
// refused with nothing sent. The first accepted save goes out with id 0; the editor takes 31 from
// the reply, and the next save sends 31, so it updates the code instead of adding one.
void LinkAdPagesTest::adSaveAdoptsIdAndChecks()
{
    auto* p = f->open<AdCodeDetailPage>("/code/web_detail");
    QVERIFY(p);
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请上传广告图"));
    QVERIFY(uitest::dismissOverlay());
    QTest::mouseClick(p->typeBox("替换文件")->box(), Qt::LeftButton);
    type(p->fileField(), "/../x.php");
    type(p->codeField(), "x");
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("文件路径不能包含.."));
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(f->backend.count("code.web.save"), 0);
    type(p->fileField(), "/a.php");
    say("code.web.save", ok({{"item", Json{{"id", 31}, {"base", "替换文件"}, {"name", "替换/a.php"}}}}));
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("保存成功"));
    QCOMPARE(last(f->backend, "code.web.save")->field("id"), QByteArray("0"));
    QCOMPARE(Json::parse(last(f->backend, "code.web.save")->field("setup").toStdString())["file"], Json("/a.php"));
    QTRY_COMPARE(p->codeId(), 31);
    QTRY_COMPARE(p->scaffold()->titleView()->text(), QString("编辑代码"));
    QTRY_COMPARE(textOf(p->record(), "name"), std::string("替换/a.php"));
    QVERIFY(uitest::dismissOverlay());
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_COMPARE(f->backend.count("code.web.save"), 2);
    QCOMPARE(last(f->backend, "code.web.save")->field("id"), QByteArray("31"));
}

// When the code sits on a site, the save asks first. A refusal leaves sheet and editor open, a
// success closes both. setup comes as JSON text in this reply, while adRecord builds it as an
// object.
void LinkAdPagesTest::adSyncAndDelete()
{
    Json item = Json{{"id", 8}, {"name", "侧栏"}, {"base", "左侧栏广告"}, {"script", "stored"},
                     {"setup", R"({"text":["t",""],"image":["http://i",""],"link":["http://l",""],"file":""})"}};
    say("code.web.get", ok({{"item", item}}));
    say("code.web.relation", ok({{"web_list", Json::array({site(3, "站三")})}, {"total", 1}}));
    auto* p = pushOver<AdCodeDetailPage>("/code/web_detail", Json{{"code_id", 8}});
    QVERIFY(p);
    QTRY_COMPARE(p->codeField()->text(), QString("stored"));
    QTRY_VERIFY(!p->typeBox("替换文件")->isVisible());
    QTRY_COMPARE(p->textField(0)->text(), QString("t"));
    // On a site: asks, and a refused save keeps the question open.
    say("code.web.save", failure(4, "同步失败"));
    p->findChild<QPushButton*>("saveButton")->click();
    QTRY_VERIFY(sheet());
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("同步失败"));
    QVERIFY(sheet());
    QVERIFY(uitest::dismissOverlay());
    say("code.web.save", ok({{"item", Json{{"id", 8}, {"base", "左侧栏广告"}, {"name", "侧栏"}}}}));
    say("web.search", ok({{"web_list", Json::array()}, {"total", 0}}));
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_VERIFY(f->window->top() != p);
    QTRY_VERIFY(!sheet());

    // Deleting a code hands back the marker.
    QTRY_VERIFY(!isOverlayShowing());
    say("code.web.delete", ok());
    // The answers for get and relation from above still stand, so the editor opens with the same
    // code. pushOver puts a page beneath it again, because the deletion closes the editor.
    p = pushOver<AdCodeDetailPage>("/code/web_detail", Json{{"code_id", 8}});
    QVERIFY(p);
    launch(p->confirmDeleteAdCode());
    QTRY_VERIFY(sheet());
    QCOMPARE(sheet()->findChild<TextView*>("confirmMessage")->text(), QString("删除代码并从已插入网站移除当前代码？"));
    sheet()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_VERIFY(f->window->top() != p);
    QCOMPARE(last(f->backend, "code.web.delete")->field("id"), QByteArray("8"));
}

void LinkAdPagesTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0;
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << 0;
    // The lists hold numbers or are one, setup is an array and base a number, yet code 0 reports
    // success. The pages have to drop or replace such values themselves.
    QTest::newRow("wrong types")
        << QByteArray(R"({"code":0,"link_list":[1,{"gid":"x"}],"code_list":7,"item":{"setup":[1],"base":3},"web_list":[2],"total":"n"})")
        << 200 << 0;
    QTest::newRow("missing keys") << QByteArray(R"({"code":0})") << 200 << 0;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"授权已过期"})") << 200 << 0;
    QTest::newRow("slow while the page closes") << QByteArray(R"({"code":0})") << 200 << 800;
}

// The same reply is scripted for five load methods, whichever of them a route uses. Null arguments
// open a route without any; the two editors get an id, so that they load a stored entry instead of
// starting a new one.
void LinkAdPagesTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    const QList<QPair<const char*, Json>> routes{{"/code/link", Json()}, {"/code/web", Json()},
                                                 {"/code/link_detail", Json{{"gid", 5}}}, {"/code/web_detail", Json{{"code_id", 5}}}};
    for (const auto& [route, args] : routes) {
        f->backend.resetScript();
        auto a = TestBackend::raw(body, "application/json", status);
        a.delayMs = delay;
        for (const char* m : {"code.link.search", "code.web.search", "code.link.relation", "code.web.relation", "code.web.get"})
            f->backend.script(m, a);
        f->window->nav->pushAndClear(route, args.is_null() ? std::nullopt : std::optional<Json>(args));
        if (delay) {
            // A short wait lets the requests go out before the page is left. The second wait, 800
            // plus 200 milliseconds, lets the delayed replies arrive while another page is up.
            QTest::qWait(100);
            f->window->nav->pushAndClear("/");
            QTest::qWait(delay + 200);
        }
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        // An error text is due for the body that is not JSON, for status 500 and for code 17. The
        // status 500 row has code 0 in its body, so body and status are both looked at.
        if (!delay && !(body.contains(R"("code":0)") && status == 200))
            QTRY_VERIFY2(!OverlayLayer::currentText().isEmpty(), route);
        uitest::dismissOverlay();
    }
}

// Moc handles the Q_OBJECT class of this source file separately, so its output is included after
// the class; the class's meta-object would be undefined at link time without it.
TV_TEST_MAIN(LinkAdPagesTest)
#include "test_link_ad_pages.moc"
