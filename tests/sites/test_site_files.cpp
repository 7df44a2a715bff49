// The site files page through its route: the root listing, moving down and back through the breadcrumb, a failed
// listing that keeps the directory shown, entries that are not offered for navigation, and bad replies.
#include "sites/SiteFilesPage.h"
#include "sites/SiteListPage.h"
#include "sites/SiteTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/SharedButtons.h"

#include <QLineEdit>
#include <QStackedWidget>
#include "support/TestMain.h"

using namespace sitetest;

namespace {

// Each expected path in the tests is this prefix plus "/name", and the breadcrumb shows what lies
// below it, so a listing of the root itself has no crumbs.
const char* const root = "/www/wwwroot/a.com";

// Route arguments for the page. The first domain and the title make the header "a.com - Shop",
// host_id goes out with each listing request, and id is what the delete request has to name.
Json site()
{
    return Json{{"id", 7}, {"host_id", 3}, {"path", root}, {"domain", Json::array({"a.com", "www.a.com"})},
                {"title", "Shop"}};
}

// Directories get "1 KB" too, so a "-" in the size column shows that the page replaced the value
// itself.
Json entry(const QString& name, bool dir)
{
    return Json{{"is_dir", dir}, {"name", name.toStdString()}, {"up_time", "2026-01-02 03:04"}, {"size", "1 KB"}};
}

Json listing(const Json& entries)
{
    return okReply(Json{{"file_list", entries}});
}

// Reads the names in row order and skips hidden rows. Visibility is taken relative to the page, so
// the result does not depend on whether the page's own ancestors are shown.
QStringList names(SiteFilesPage* p)
{
    QStringList out;
    for (QWidget* r : p->rows()->rows())
        if (r->isVisibleTo(p))
            out << r->findChild<TextView*>("fileName")->text();
    return out;
}

// A tappable crumb gets a trailing "*". Two levels down this gives {"wp-content*", "主题 目录"}: the
// parent can be tapped, the directory shown cannot. A hidden breadcrumb counts as no crumbs.
QStringList crumbs(SiteFilesPage* p)
{
    QStringList out;
    if (!p->breadcrumb()->isVisible())
        return out;
    for (TextView* t : p->breadcrumb()->findChildren<TextView*>())
        if (!t->isHidden() && t->property("role") == "crumb")
            out << t->text() + (t->isTappable() ? "*" : "");
    return out;
}

// Gives the first row with this name, hidden or not, and null when there is none. doubleClick()
// checks for null; tests that dereference the result first wait until the names are listed.
QWidget* row(SiteFilesPage* p, const QString& name)
{
    for (QWidget* r : p->rows()->rows())
        if (r->findChild<TextView*>("fileName")->text() == name)
            return r;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around each test
// and each data row. The request counts in the tests are exact, so they rely on starting from a
// new SignedIn every time.
class SiteFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;

    // Answers each listing by its path.
    void serveTree(QHash<QString, Json> tree)
    {
        // The tree is captured by value because requests arrive after serveTree() has returned.
        // Methods other than the listing get nullopt, which leaves them to answers set elsewhere,
        // such as the scripted web.delete reply.
        f->backend.handler = [tree](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "host.file.search")
                return std::nullopt;
            const QString path = QString::fromUtf8(r.field("path"));
            // A path missing from the tree fails, while a path mapped to an empty array is a
            // directory without files. Tests choose between the two by leaving a path out or
            // giving it an empty array.
            if (!tree.contains(path))
                return TestBackend::json(signin::failure(1, "目录不存在"));
            return TestBackend::json(listing(tree.value(path)));
        };
    }
    // Paths in the order they were asked for, repeats included. An unchanged size means that an
    // action sent no listing request.
    QStringList listedPaths() const
    {
        QStringList out;
        for (auto* r : all(f->backend, "host.file.search"))
            out << QString::fromUtf8(r->field("path"));
        return out;
    }
    // QVERIFY returns from this helper and not from the test that called it, so after a missing
    // row the test is marked failed but its next lines still run.
    void doubleClick(SiteFilesPage* p, const QString& name)
    {
        QWidget* r = row(p, name);
        QVERIFY(r);
        QTest::mouseDClick(r, Qt::LeftButton);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup() { f.reset(); }

    void rootListingAndHeader();
    void walksDownAndBackThroughTheBreadcrumb();
    void failedListingKeepsTheDirectoryShown();
    void unsafeNamesAreNotEntered_data();
    void unsafeNamesAreNotEntered();
    void refreshAsksForAFreshRead();
    void siteWithoutRootSaysWhy();
    void deleteGoesThroughTheSiteDeleteFlow();
    void spaceInTheDeleteQuestionsKeepsWhatIsThere();
    void badReplies_data();
    void badReplies();
};

void SiteFilesTest::rootListingAndHeader()
{
    serveTree({{root, Json::array({entry("wp-content", true), entry("index.php", false)})}});
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    QTRY_COMPARE(names(p), (QStringList{"wp-content", "index.php"}));
    QCOMPARE(p->scaffold()->titleView()->text(), QString("a.com - Shop"));
    const auto* r = last(f->backend, "host.file.search");
    QCOMPARE(r->field("host_id"), QByteArray("3"));
    QCOMPARE(r->field("path"), QByteArray(root));
    // Opening the page accepts a plain read; the refresh button is what sends "true".
    QCOMPARE(r->field("refresh"), QByteArray("false"));
    QVERIFY(crumbs(p).isEmpty());
    QCOMPARE(row(p, "wp-content")->findChild<TextView*>("fileSize")->text(), QString("-"));
    QCOMPARE(row(p, "index.php")->findChild<TextView*>("fileSize")->text(), QString("1 KB"));
    QCOMPARE(byRole(p, "deleteSite")->toolTip(), QString("删除网站"));
    QCOMPARE(byRole(p, "refresh")->toolTip(), QString("刷新目录"));
    // Let the first page finish loading before a second one is opened on top of it.
    QTRY_VERIFY(!isOverlayShowing());

    // A title equal to the domain shows once.
    Json same = site();
    same["title"] = "a.com";
    auto* q = f->open<SiteFilesPage>("/site/web_detail", same);
    QVERIFY(q);
    QTRY_COMPARE(q->scaffold()->titleView()->text(), QString("a.com"));
}

void SiteFilesTest::walksDownAndBackThroughTheBreadcrumb()
{
    // A QString copy is needed to build the paths: root is a char pointer, and adding a literal to
    // it would not compile.
    const QString r = root;
    serveTree({{r, Json::array({entry("wp-content", true), entry("index.php", false)})},
               {r + "/wp-content", Json::array({entry("主题 目录", true)})},
               {r + "/wp-content/主题 目录", Json::array()}});
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    QTRY_COMPARE(names(p).size(), 2);

    // A single tap does nothing; a file does not open.
    QTest::mouseClick(row(p, "wp-content"), Qt::LeftButton);
    doubleClick(p, "index.php");
    // Something that must not happen cannot be polled for, so this gives an unwanted request time
    // to arrive. The one path counted next is the root listing from opening the page.
    QTest::qWait(100);
    QCOMPARE(listedPaths().size(), 1);

    doubleClick(p, "wp-content");
    QTRY_COMPARE(names(p), QStringList{"主题 目录"});
    QTRY_COMPARE(crumbs(p), QStringList{"wp-content"});
    // Names with spaces and CJK go unchanged.
    doubleClick(p, "主题 目录");
    QTRY_COMPARE(p->currentPath(), r + "/wp-content/主题 目录");
    QTRY_VERIFY(p->findChild<EmptyPlaceholder*>("emptyDirectory")->isVisible());
    QCOMPARE(p->findChild<EmptyPlaceholder*>("emptyDirectory")->title(), QString("当前目录没有文件"));
    QTRY_COMPARE(crumbs(p), (QStringList{"wp-content*", "主题 目录"}));
    // A redraw keeps the crumbs it shows (the one under the pointer survives a refresh).
    const auto crumbWidgets = [p] {
        // Collects the widgets themselves, hidden ones included, so that the later comparison is
        // by pointer. Crumbs rebuilt with the same text would fail it.
        QList<TextView*> out;
        for (TextView* t : p->breadcrumb()->findChildren<TextView*>())
            if (t->property("role") == "crumb")
                out.append(t);
        return out;
    };
    const QList<TextView*> before = crumbWidgets();
    QTRY_VERIFY(!isOverlayShowing());
    // Counted once the navigation has settled. Three reads have been made by now, for the root and
    // two levels, so the refresh has to bring the count to exactly four.
    const int reads = f->backend.count("host.file.search");
    QTest::mouseClick(byRole(p, "refresh"), Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("host.file.search"), reads + 1);
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(crumbWidgets(), before);

    QVERIFY(tapText(p->breadcrumb(), "wp-content"));
    // Going back reads the directory again from the backend, so the path shows up a second time at
    // the end of the list.
    QTRY_COMPARE(listedPaths().last(), r + "/wp-content");
    QTRY_COMPARE(crumbs(p), QStringList{"wp-content"});

    QTest::mouseClick(byRole(p->breadcrumb(), "crumbRoot"), Qt::LeftButton);
    QTRY_COMPARE(listedPaths().last(), r);
    QTRY_VERIFY(crumbs(p).isEmpty());
    QTRY_COMPARE(names(p).size(), 2);
}

void SiteFilesTest::failedListingKeepsTheDirectoryShown()
{
    const QString r = root;
    // "themes" is listed as a directory but has no entry of its own in the tree, so opening it
    // draws the failure reply.
    serveTree({{r, Json::array({entry("gone", true), entry("wp-content", true)})},
               {r + "/wp-content", Json::array({entry("themes", true)})}});
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    QTRY_COMPARE(names(p).size(), 2);
    doubleClick(p, "wp-content");
    QTRY_COMPARE(names(p), QStringList{"themes"});
    doubleClick(p, "themes");
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("目录不存在"));
    // The message stays up; the path and breadcrumb still name the directory whose entries are shown.
    QTest::qWait(300);
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(p->currentPath(), r + "/wp-content");
    QCOMPARE(crumbs(p), QStringList{"wp-content"});
    QCOMPARE(names(p), QStringList{"themes"});
    QVERIFY(uitest::dismissOverlay());
    // So a retry asks for the same child again, not a path that was never listed.
    doubleClick(p, "themes");
    QTRY_COMPARE(listedPaths().last(), r + "/wp-content/themes");
}

// Each row is a directory name that would leave the current directory, name it again, or put a
// separator or control character into the path.
void SiteFilesTest::unsafeNamesAreNotEntered_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "..";
    QTest::newRow("self") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("slash") << "../../etc";
    QTest::newRow("absolute") << "/etc";
    QTest::newRow("backslash") << "a\\b";
    // The NUL is added as a QChar because a plain literal would be cut off at it when converted,
    // leaving just "a".
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
    QTest::newRow("CR") << "a\rb";
    QTest::newRow("LF") << "a\nb";
}

void SiteFilesTest::unsafeNamesAreNotEntered()
{
    QFETCH(QString, name);
    serveTree({{root, Json::array({entry(name, true), entry("ok", true)})}});
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    // The refused entry still gets a row, so both are counted. Rows follow the listing order:
    // index 0 is the name under test, index 1 is "ok".
    QTRY_COMPARE(p->rows()->count(), 2);
    QVERIFY(!SiteFilesPage::isNavigableName(name));
    QTest::mouseDClick(p->rows()->rows()[0], Qt::LeftButton);
    // The direct call goes past the row's click handling, so openSubdirectory() has to refuse the
    // name on its own.
    p->openSubdirectory(entry(name, true));
    QTest::qWait(100);
    QCOMPARE(listedPaths().size(), 1);
    // The same gesture on a good name does navigate, which shows that the silence before it was a
    // refusal and not a double click that never arrived.
    QTest::mouseDClick(p->rows()->rows()[1], Qt::LeftButton);
    QTRY_COMPARE(listedPaths().last(), QString(root) + "/ok");
}

void SiteFilesTest::refreshAsksForAFreshRead()
{
    const QString r = root;
    serveTree({{r, Json::array({entry("wp-content", true)})}, {r + "/wp-content", Json::array()}});
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    QTRY_COMPARE(names(p).size(), 1);
    doubleClick(p, "wp-content");
    QTRY_COMPARE(p->currentPath(), r + "/wp-content");
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(byRole(p, "refresh"), Qt::LeftButton);
    // Three reads: the root, the subdirectory, then the refresh. The third must carry "true" and
    // the path of the directory shown, while the two made by navigation carry "false".
    QTRY_COMPARE(f->backend.count("host.file.search"), 3);
    const auto* req = last(f->backend, "host.file.search");
    QCOMPARE(req->field("path"), (r + "/wp-content").toUtf8());
    QCOMPARE(req->field("refresh"), QByteArray("true"));
    for (auto* other : all(f->backend, "host.file.search").mid(0, 2))
        QCOMPARE(other->field("refresh"), QByteArray("false"));
}

// A site the backend gave no root has nothing to list: the page says why instead of calling the folder empty, and
// 刷新 does not ask for a path that is not there.
void SiteFilesTest::siteWithoutRootSaysWhy()
{
    serveTree({});
    Json bare = site();
    // The key is removed, not set to an empty string, so the page has to cope with an argument
    // that is absent.
    bare.erase("path");
    auto* p = f->open<SiteFilesPage>("/site/web_detail", bare);
    QVERIFY(p);
    auto* empty = p->findChild<EmptyPlaceholder*>("emptyDirectory");
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->title(), QString("此网站没有网站目录，无法查看文件"));
    QTest::mouseClick(byRole(p, "refresh"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("此网站没有网站目录，无法查看文件"));
    // Checked after the refresh message has appeared, so the zero covers both opening the page and
    // the click.
    QCOMPARE(f->backend.count("host.file.search"), 0);
}

// The page deletes through the list's three-way flow: the way asked, the typed seal, this one site only, then the
// whole list afresh.
// The keyboard starts on the way that destroys less: Space in the first question deletes only the local entry,
// and in the database question keeps the database.
void SiteFilesTest::spaceInTheDeleteQuestionsKeepsWhatIsThere()
{
    serveTree({{root, Json::array({entry("index.php", false)})}});
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    // Looked up again on each use because one question replaces another, and a kept pointer could
    // outlive its sheet. There may be no sheet for a moment in between, hence the null checks in
    // titled().
    auto sheet = [&] { return f->window->topSheet(); };
    auto titled = [&](const QString& t) {
        return sheet() && sheet()->findChild<TextView*>("confirmTitle")
            && sheet()->findChild<TextView*>("confirmTitle")->text() == t;
    };
    // The key goes to whatever holds the focus, as it would for a user, and not to a button picked
    // by the test.
    auto space = [] {
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    };
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(byRole(p, "deleteSite"), Qt::LeftButton);
    QTRY_VERIFY(titled("删除当前网站"));
    QTRY_COMPARE(QApplication::focusWidget(), sheet()->findChild<QPushButton*>("confirmButton"));
    space();
    QTRY_VERIFY(sheet() && sheet()->findChild<FormTextField*>("deleteConfirmField"));
    // The typed step repeats the chosen way, which shows that Space took the local-only choice and
    // not the one that also deletes on the server.
    QVERIFY(sheet()->findChild<TextView*>("deleteQuestion")->text().contains("网站(仅本地)"));
    // Escape leaves the flow before anything is sent, so the second pass starts again from the
    // first question.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet());

    QTest::mouseClick(byRole(p, "deleteSite"), Qt::LeftButton);
    QTRY_VERIFY(titled("删除当前网站"));
    // In this dialog cancelButton does not cancel: it picks the way that also deletes on the
    // server, which is why the database question follows.
    QTest::mouseClick(sheet()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(titled("删除数据库"));
    QTRY_COMPARE(QApplication::focusWidget(), sheet()->findChild<QPushButton*>("confirmButton"));
    QCOMPARE(sheet()->findChild<QPushButton*>("confirmButton")->text(), QString("保留数据库"));
    // Neither pass reached the final delete button, so no request may have gone out.
    QCOMPARE(f->backend.count("web.delete"), 0);
}

void SiteFilesTest::deleteGoesThroughTheSiteDeleteFlow()
{
    serveTree({{root, Json::array({entry("index.php", false)})}});
    f->backend.script("web.delete", TestBackend::json(okReply()));
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    QTest::mouseClick(byRole(p, "deleteSite"), Qt::LeftButton);
    auto sheet = [&] { return f->window->topSheet(); };
    QTRY_VERIFY(sheet() && sheet()->objectName() == "confirmDialog");
    QCOMPARE(sheet()->findChild<TextView*>("confirmTitle")->text(), QString("删除当前网站"));
    // "同时删除服务器", then keep the database.
    QTest::mouseClick(sheet()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(sheet() && sheet()->findChild<TextView*>("confirmTitle")
                && sheet()->findChild<TextView*>("confirmTitle")->text() == "删除数据库");
    // Here confirmButton means keeping the database, which is what del_db "false" checks in the
    // request below.
    QTest::mouseClick(sheet()->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTRY_VERIFY(sheet() && sheet()->findChild<FormTextField*>("deleteConfirmField"));
    auto* field = sheet()->findChild<FormTextField*>("deleteConfirmField");
    field->lineEdit()->setFocus();
    uitest::typeText(field->lineEdit(), QStringLiteral("确认删除"));
    QTest::mouseClick(sheet()->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
    // last() gives null until the request has been recorded, so this wait has to come before r is
    // dereferenced.
    QTRY_VERIFY(last(f->backend, "web.delete"));
    const auto* r = last(f->backend, "web.delete");
    QCOMPARE(r->field("check_all"), QByteArray("false"));
    QCOMPARE(r->field("del_web"), QByteArray("true"));
    QCOMPARE(r->field("del_db"), QByteArray("false"));
    // The ids may be sent under either field name. The two lists are joined and must hold a single
    // "7", so a second site, or the same id sent under both names, fails.
    QCOMPARE(r->values("check_ids[]") + r->values("check_ids"), QList<QByteArray>{"7"});
    QTRY_VERIFY(f->window->topAs<SiteListPage>());
    // The whole list, on its default tab: the files page holds no list filter to go back to.
    auto* list = f->window->topAs<SiteListPage>();
    // The list page is opened without a "tap" argument, so the "installed" in its request below is
    // the list's own default.
    QVERIFY(!json::has(list->args(), "tap"));
    QTRY_VERIFY(last(f->backend, "web.search"));
    QCOMPARE(last(f->backend, "web.search")->field("tap"), QByteArray("installed"));
}

void SiteFilesTest::badReplies_data()
{
    QTest::addColumn<int>("index");
    // A row carries just an index, and badReplies() calls badAnswers() again to look it up, so the
    // function has to return the same order each time. The extra row uses -1, which no real index
    // can be.
    for (int i = 0; i < badAnswers().size(); ++i)
        QTest::newRow(badAnswers()[i].first) << i;
    QTest::newRow("slow reply while the page closes") << -1;
}

void SiteFilesTest::badReplies()
{
    QFETCH(int, index);
    if (index < 0) {
        // The reply itself is a valid listing; what this row tests is the page closing before it
        // arrives. The early return also keeps -1 from being used as an index.
        f->backend.script("host.file.search", TestBackend::json(listing(Json::array({entry("x", true)})), 600));
        QVERIFY(leavesCleanly(*f, "/site/web_detail", site(), "host.file.search"));
        return;
    }
    f->backend.script("host.file.search", badAnswers()[index].second);
    auto* p = f->open<SiteFilesPage>("/site/web_detail", site());
    QVERIFY(p);
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    // An error message alone is not enough: no entry from a bad reply may remain in the page's
    // state.
    QVERIFY(p->state().files.empty());
}

// The test class is declared in this source file, so its moc output is included at the end, where
// the full class definition is already known.
TV_TEST_MAIN(SiteFilesTest)
#include "test_site_files.moc"
