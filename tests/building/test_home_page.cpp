// The home page through its route against the test backend: the lists load only after a signed-in check, the
// three sections, the agreement once per version (declining exits), importing and deleting local packages as
// the main administrator and not as anybody else, the delayed scroll, and bad replies.
#include "building/HomePage.h"
#include "building/InstallPage.h"
#include "building/PackageTiles.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "BuildingTestUtil.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include "account/UpdateDialog.h"
#include "ui/FramedBox.h"
#include "support/TestMain.h"

using namespace buildingtest;

// Each case gets a fresh window and backend, scripts the replies, opens "/" and reads the result
// from the widgets and the recorded requests. The order matters: preferences, configuration and
// replies are set before openHome(), because the page sends its requests while it loads. QTRY
// checks poll for something that will appear; where nothing may happen, a fixed wait comes first,
// since such a check would pass at once.
class HomePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Records addresses instead of opening a browser. It outlives the per-case fixture, so init()
    // empties its list; otherwise the counts in howToLinkAndItsAddress() would include earlier
    // cases.
    signin::RecordingLauncher launcher;

    // The reply is built with the fixture's key, so this can run only after init() has made f. The
    // first argument of authReply stays 1 here; the signed-out case passes 0 itself.
    void scriptSignIn(int adminId = 1)
    {
        f->backend.script("admin.auth", signin::authReply(1, signin::admin(adminId), f->key));
    }
    // Scripts all three lists together because one load of the page asks for all three. Only the
    // agent reply also carries a count, taken from the array: packages(50, "a") gives 50.
    void scriptLists(const Json& basic, const Json& agent, const Json& packs)
    {
        f->backend.script("app.basic.search", listReply("app_list", basic));
        f->backend.script("app.agent.search", listReply("app_list", agent, std::int64_t(agent.size())));
        f->backend.script("app.pack.search", listReply("app_pack_list", packs));
    }
    // Stores the running version as agreed, so that no agreement sheet comes up over the page.
    // Cases about the agreement set or remove this key themselves instead.
    void agree() { AppGlobals::appPreferences->setText("agree", AppGlobals::appVersion); }
    // Gives null both when the route did not yield a HomePage and when the page has not finished
    // loading within 10 seconds, so callers verify the pointer before using it. Loaded does not
    // mean that the overlay is gone: cases that click wait for that separately.
    HomePage* openHome(std::optional<Json> args = std::nullopt)
    {
        auto* p = f->open<HomePage>("/", std::move(args));
        if (p && !QTest::qWaitFor([p] { return p->isLoaded(); }, 10000))
            return nullptr;
        return p;
    }
    // qobject_cast gives null for a sheet of another type as well as for none, so this can be
    // polled until an AlertSheet is on top. The update offer is looked up through topSheet()
    // instead.
    AlertSheet* sheet() const { return qobject_cast<AlertSheet*>(f->window->topSheet()); }
    // Turns a grid into its texts in display order, so one comparison checks both content and
    // order. Brackets mark tiles that are neither packages nor start tiles. The last branch takes
    // whatever is left to be a link tile and uses its linkText child unchecked, so a new kind of
    // tile needs its own branch before it.
    static QStringList labels(PackageTileGrid* g)
    {
        QStringList out;
        for (QWidget* w : g->rows()) {
            if (auto* pc = qobject_cast<PackageCell*>(w))
                out << pc->findChild<TextView*>("packageName")->text();
            else if (auto* t = w->findChild<TextView*>("startLabel"))
                out << t->text();
            else if (qobject_cast<DropZone*>(w))
                out << "[drop]";
            else
                out << "[" + w->findChild<TextView*>("linkText")->text() + "]";
        }
        return out;
    }
    // Sends the enter event before the drop, as a real drag would. sendEvent() returns only after
    // the target has handled the event, so the mime data on the stack lives long enough and
    // callers can check the hover state straight away.
    static void drop(QWidget* target, const QStringList& paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropEv(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEv);
    }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        platform::plugins().urlLauncher = &launcher;
    }
    // The plugin table holds a plain pointer to a member of this object, so it is cleared before
    // the object goes away.
    void cleanupTestCase() { platform::plugins().urlLauncher = nullptr; }
    // Qt Test calls this before every test function and again for every data row, so changes to
    // the window or the scripted replies do not carry over. The site_url given here is the base of
    // the how-to address.
    void init()
    {
        f = std::make_unique<signin::SignedIn>(Json{{"site_url", "https://maker.example/"}});
        launcher.launched.clear();
    }
    void cleanup() { f.reset(); }

    void listsLoadOnlyAfterASignedInCheck();
    void sectionsInOrder();
    void emptyListsHideTheirSections_data();
    void emptyListsHideTheirSections();
    void tilesOpenTheirRoutes();
    void agreementOncePerVersion();
    void decliningTheAgreementExits();
    void updateOfferComesBeforeTheAgreement();
    void importByDrop_data();
    void importByDrop();
    void onlyTheMainAdministratorImports_data();
    void onlyTheMainAdministratorImports();
    void deleteAsksThenReloads();
    void howToLinkAndItsAddress();
    void scrollsToLocalPackagesOnlyWhenAsked_data();
    void scrollsToLocalPackagesOnlyWhenAsked();
    void badReplies_data();
    void badReplies();
    void slowReplyWhileThePageCloses();
};

// Runs in two phases on one window: signed out, then signed in. The lists are scripted in the
// first phase too, so the zero counts come from the page not asking and not from a lack of
// replies.
void HomePageTest::listsLoadOnlyAfterASignedInCheck()
{
    agree();
    // Nobody signed in: the login page, and no list is asked for.
    f->backend.script("admin.auth", signin::authReply(0, signin::admin(0), f->key));
    scriptLists(packages(2, "b"), packages(3, "a"), packages(1, "l"));
    f->window->nav->pushAndClear("/");
    QTRY_VERIFY(f->window->top() && QString(f->window->top()->metaObject()->className()) == "LoginPage");
    QTest::qWait(100);
    QCOMPARE(f->backend.count("app.basic.search"), 0);
    QCOMPARE(f->backend.count("app.pack.search"), 0);

    // The signed-out answer has to be dropped before the signed-in one is scripted, or the second
    // visit could still be given the first answer.
    f->backend.resetScript();
    scriptSignIn();
    scriptLists(packages(2, "b"), packages(3, "a"), packages(1, "l"));
    HomePage* p = openHome();
    QVERIFY(p);
    const QList<QByteArray> m = f->backend.methods();
    // The last index picks the newest check, whatever the signed-out phase left in the log. Since
    // each list's last request must come after it, no further check may follow the lists either.
    const qsizetype auth = m.lastIndexOf("admin.auth");
    QVERIFY(auth >= 0);
    for (const char* name : {"app.basic.search", "app.agent.search", "app.pack.search"})
        QVERIFY2(m.lastIndexOf(name) > auth, name);
    const auto& agent = f->backend.requests[m.lastIndexOf("app.agent.search")];
    QCOMPARE(agent.field("re_index"), QByteArray("true"));
    QCOMPARE(agent.field("page"), QByteArray("1"));
    QCOMPARE(agent.field("page_size"), QByteArray("50"));
    QVERIFY(!agent.has("cid_list"));
    QTRY_VERIFY(!isOverlayShowing());
    QTRY_VERIFY(!p->scaffold()->backButton()->isVisible());
}

// Tile counts include the fixed tiles: 2 basic packages give 4 start tiles (AI first, random
// last), 50 online packages give 51 with the link, and 3 local ones give 4 behind the drop zone.
void HomePageTest::sectionsInOrder()
{
    agree();
    scriptSignIn();
    scriptLists(packages(2, "b"), packages(50, "a"), packages(3, "l"));
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_COMPARE(labels(p->startGrid()), (QStringList{"AI智能建站", "安装b 0", "安装b 1", "安装随机站包"}));
    // Tiles past the view are made on demand.
    QTRY_COMPARE(p->onlineGrid()->rows().size(), 51);
    QTRY_COMPARE(labels(p->onlineGrid()).last(), QString("[查看更多站包 >>]"));
    QTRY_COMPARE(labels(p->localGrid()), (QStringList{"[drop]", "l 0", "l 1", "l 2"}));
    // Badges only for a version; the placeholder for an empty picture.
    auto* second = qobject_cast<PackageCell*>(p->localGrid()->rows()[2]);
    // Row 2 is "l 1", because the drop zone takes row 0. It has a version, while "l 0" in row 1
    // has none and so must show an empty badge.
    QTRY_COMPARE(second->versionBadge(), QString("v1.0.1"));
    QTRY_COMPARE(qobject_cast<PackageCell*>(p->localGrid()->rows()[1])->versionBadge(), QString());
    QTRY_VERIFY(second->picture()->showsPlaceholder());
    // Tiles keep to their maximum width and shape.
    for (QWidget* w : p->onlineGrid()->rows()) {
        QTRY_VERIFY(w->width() <= 260);
        // One pixel of difference is allowed, so that rounding when the width is shared out does
        // not fail the square shape.
        QTRY_VERIFY(qAbs(w->width() - w->height()) <= 1);
    }
    for (QWidget* w : p->startGrid()->rows()) {
        QTRY_VERIFY(w->width() <= 170);
        // The tile's box fills its cell up to 180 wide and stands 150 high, whatever the picture's size.
        auto* box = w->findChild<FramedBox*>();
        QVERIFY(box);
        // Cells were just held to 170, so qMin gives the cell's own width here: a cell of 170
        // needs a box of 170.
        QTRY_COMPARE(box->width(), qMin(180, w->width()));
        QCOMPARE(box->height(), 150);
    }
    // The sections come top to bottom.
    QTRY_VERIFY(p->startSection()->y() < p->onlineSection()->y());
    QTRY_VERIFY(p->onlineSection()->y() < p->localSection()->y());
}

void HomePageTest::emptyListsHideTheirSections_data()
{
    QTest::addColumn<int>("basic");
    QTest::addColumn<int>("agent");
    QTest::addColumn<bool>("startShown");
    QTest::addColumn<bool>("onlineShown");
    QTest::newRow("no basic packages: no AI or random tile either") << 0 << 2 << false << true;
    QTest::newRow("no online packages: no heading, link or grid") << 1 << 0 << true << false;
    QTest::newRow("nothing") << 0 << 0 << false << false;
}

// The two upper sections depend on different lists: the start section on the basic packages alone,
// the online one on the agent list alone. The local list is empty in every row, yet its section
// stays, because the main administrator still has the drop zone there.
void HomePageTest::emptyListsHideTheirSections()
{
    QFETCH(int, basic);
    QFETCH(int, agent);
    QFETCH(bool, startShown);
    QFETCH(bool, onlineShown);
    agree();
    scriptSignIn();
    scriptLists(packages(basic, "b"), packages(agent, "a"), Json::array());
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_COMPARE(p->startSection()->isVisible(), startShown);
    QTRY_COMPARE(p->onlineSection()->isVisible(), onlineShown);
    QTRY_VERIFY(p->localSection()->isVisible());
    QTRY_COMPARE(labels(p->localGrid()), QStringList{"[drop]"});
}

void HomePageTest::tilesOpenTheirRoutes()
{
    agree();
    scriptSignIn();
    // The extra key is one the page has no use for; finding it again in the install page's
    // arguments shows that the whole entry is handed over, not a selection of fields.
    Json basic = packages(1, "b");
    basic[0]["extra"] = "kept";
    scriptLists(basic, packages(2, "a"), packages(1, "l"));
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    auto topName = [&] { return QString(f->window->top()->metaObject()->className()); };

    // Row 0 is the AI tile, so the only basic package is row 1. After each visit the case pops
    // back, and it waits for the home page where the next click would otherwise come too early.
    click(p->startGrid()->rows()[1]);
    QTRY_COMPARE(topName(), QString("InstallPage"));
    QCOMPARE(json::q(json::dump(f->window->topAs<InstallPage>()->args())), json::q(json::dump(basic[0]))); // the entry, unchanged
    f->window->nav->pop();
    QTRY_COMPARE(f->window->top(), p);

    click(p->startGrid()->rows()[0]);
    QTRY_COMPARE(topName(), QString("InstallPage"));
    // No scripted list holds an entry of this name, so these arguments do not come from the
    // backend's packages.
    const Json ai = f->window->topAs<InstallPage>()->args();
    QCOMPARE(textOf(ai, "name"), std::string("AI智能建站"));
    QCOMPARE(boolOf(ai, "is_basic"), true);
    QCOMPARE(textOf(ai, "version"), std::string("25.10.15"));
    f->window->nav->pop();

    click(p->startGrid()->rows().last());
    QTRY_COMPARE(topName(), QString("PackageGroupPage"));
    f->window->nav->pop();
    QTRY_COMPARE(f->window->top(), p);

    // The click goes to the text inside the tile, not to the tile around it. With only 2 online
    // packages the link is still there, so it does not depend on a full page of 50.
    click(p->onlineGrid()->rows().last()->findChild<TextView*>("linkText"));
    QTRY_COMPARE(topName(), QString("PackageCatalogPage"));
    f->window->nav->pop();
    QTRY_COMPARE(f->window->top(), p);

    click(p->localGrid()->rows()[1]);
    QTRY_COMPARE(topName(), QString("InstallPage"));
    QCOMPARE(textOf(f->window->topAs<InstallPage>()->args(), "md5"), std::string("l0"));
}

void HomePageTest::agreementOncePerVersion()
{
    // An earlier version is stored rather than nothing, which shows that having agreed once is not
    // enough: the stored text has to match the running version.
    AppGlobals::appPreferences->setText("agree", "25.01.01");
    scriptSignIn();
    scriptLists(packages(1, "b"), Json::array(), Json::array());
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(sheet());
    QVERIFY(sheet()->findChild<QWidget*>("agreementText"));
    auto* agreeButton = sheet()->findChild<QPushButton*>("confirmButton");
    QCOMPARE(agreeButton->text(), QString("我同意本协议"));
    QCOMPARE(sheet()->findChild<QPushButton*>("cancelButton")->text(), QString("不同意"));
    QVERIFY(!sheet()->closesOnOutsideTap());
    // Agree or leave: Esc answers nothing and the app stays held by the question.
    DialogSheet* agreement = sheet();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // handled before keyClick returns
    QVERIFY(!agreement->isFinished());
    QCOMPARE(sheet(), agreement);
    QCOMPARE(f->backend.count("api.exit"), 0);
    click(agreeButton);
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    QTRY_COMPARE(AppGlobals::appPreferences->getText("agree").value_or(""), QString("26.06.03"));

    // The next visit runs the whole chain again without asking.
    HomePage* again = openHome();
    QVERIFY(again && again != p);
    // A late agreement sheet would need a moment to appear, so the empty sheet list is checked
    // only after this wait.
    QTest::qWait(200);
    QVERIFY(f->window->dialogs->sheets().isEmpty());
    QCOMPARE(f->backend.count("api.exit"), 0);
}

void HomePageTest::decliningTheAgreementExits()
{
    scriptSignIn();
    scriptLists(packages(1, "b"), Json::array(), Json::array());
    // Despite its name, failure() with code 0 and no text serves as a plain success reply; a
    // refusal uses -1, as in deleteAsksThenReloads().
    f->backend.script("api.exit", signin::failure(0, ""));
    AppGlobals::appPreferences->remove("agree");
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(sheet());
    click(sheet()->findChild<QPushButton*>("cancelButton"));
    QTRY_COMPARE(f->backend.count("api.exit"), 1);
    // Declining stores nothing, so the question remains unanswered for the next start.
    QVERIFY(!AppGlobals::appPreferences->contains("agree"));
}

// The offer needs its conditions in place before the page opens: automatic upgrade on, a start
// status of false, and a sign-in reply naming 26.07.01, later than the 26.06.03 that is stored on
// agreeing. Counting the sheets at both stages shows that the two questions follow each other and
// are never stacked.
void HomePageTest::updateOfferComesBeforeTheAgreement()
{
    AppGlobals::appPreferences->remove("agree");
    AppGlobals::appConfig["auto_upgrade"] = true;
    AppGlobals::startStatus = Json{{"status", false}, {"time", 0}};
    f->backend.script("admin.auth", signin::authReply(1, signin::admin(1), f->key, "26.07.01"));
    scriptLists(packages(1, "b"), Json::array(), Json::array());
    HomePage* p = openHome();
    QVERIFY(p);
    // The offer first, alone.
    QTRY_VERIFY(qobject_cast<UpdateDialog*>(f->window->topSheet()));
    QCOMPARE(f->window->dialogs->sheets().size(), 1);
    QTest::mouseClick(f->window->topSheet()->findChild<QPushButton*>("laterButton"), Qt::LeftButton);
    // Then the agreement, alone.
    QTRY_VERIFY(sheet() && sheet()->findChild<QWidget*>("agreementText"));
    QCOMPARE(f->window->dialogs->sheets().size(), 1);
    click(sheet()->findChild<QPushButton*>("confirmButton"));
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    QCOMPARE(AppGlobals::appPreferences->getText("agree").value_or(""), QString("26.06.03"));
}

// A row that is sent has no message; a refused one names its error. Both files of the two-file row
// have the right extension, so only their number can refuse them, and the capital row shows that
// the extension is matched by case.
void HomePageTest::importByDrop_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::newRow("one package") << QStringList{"shop.zvt.gz"} << QString() << true;
    QTest::newRow("two files at once") << QStringList{"a.zvt.gz", "b.zvt.gz"} << QString("每次最多只能导入一个站包") << false;
    QTest::newRow("another type") << QStringList{"site.zip"} << QString("站包格式错误") << false;
    QTest::newRow("capital extension") << QStringList{"SITE.ZVT.GZ"} << QString("站包格式错误") << false;
}

void HomePageTest::importByDrop()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    agree();
    scriptSignIn();
    scriptLists(Json::array(), Json::array(), Json::array());
    f->backend.script("app.pack.add", signin::failure(0, ""));
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& n : names) {
        // The file object ends with each pass of the loop, which closes it and writes its content
        // out before the path is dropped.
        QFile file(dir.filePath(n));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("package");
        paths << file.fileName();
    }
    // The first load must see an empty local list and the reload a filled one, so the replies are
    // replaced only after the page has loaded. The label "shop" can then come only from a second
    // app.pack.search.
    f->backend.resetScript();
    f->backend.script("app.pack.add", signin::failure(0, ""));
    f->backend.script("app.pack.search", listReply("app_pack_list", Json::array({package("m1", "shop")})));
    DropZone* zone = p->dropZone();
    QVERIFY(zone);
    QCOMPARE(zone->textView()->text(), QString("将站包拖到此处"));
    drop(zone, paths);
    QVERIFY(!zone->isHovered());
    if (!sent) {
        // The message is awaited first, so the count of zero is read after the page has decided
        // about the drop.
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        QCOMPARE(f->backend.count("app.pack.add"), 0);
        return;
    }
    QTRY_COMPARE(f->backend.count("app.pack.add"), 1);
    QCOMPARE(f->backend.requests[f->backend.methods().indexOf("app.pack.add")].field("pack_path"),
             paths.first().toUtf8());
    QTRY_COMPARE(labels(p->localGrid()), (QStringList{"[drop]", "shop"}));
    QTRY_VERIFY(!isOverlayShowing());
}

void HomePageTest::onlyTheMainAdministratorImports_data()
{
    QTest::addColumn<int>("adminId");
    QTest::addColumn<bool>("mayImport");
    QTest::newRow("nobody signed in yet (a first start)") << 0 << true;
    QTest::newRow("another administrator") << 2 << false;
}

// Administrator 1 imports (importByDrop); so does a first start, before anybody is signed in; nobody else.
void HomePageTest::onlyTheMainAdministratorImports()
{
    QFETCH(int, adminId);
    QFETCH(bool, mayImport);
    agree();
    scriptSignIn(adminId);
    // The global administrator and the sign-in reply are given the same id, so the page meets one
    // administrator throughout, whichever of the two it reads.
    AppGlobals::currentAdmin = signin::admin(adminId, "amy");
    scriptLists(Json::array(), Json::array(), packages(3, "l"));
    f->backend.script("app.pack.add", signin::failure(0, ""));
    HomePage* p = openHome();
    QVERIFY(p);
    if (!mayImport) {
        QTRY_COMPARE(labels(p->localGrid()), (QStringList{"l 0", "l 1", "l 2"}));
        QTRY_VERIFY(!p->dropZone());
        // The action refuses as well.
        auto t = p->importDroppedPackage({"/tmp/x.zvt.gz"});
        QTest::qWait(100);
        QCOMPARE(f->backend.count("app.pack.add"), 0);
        return;
    }
    QTRY_COMPARE(labels(p->localGrid()), (QStringList{"[drop]", "l 0", "l 1", "l 2"}));
    QTRY_VERIFY(!isOverlayShowing());
    QTemporaryDir dir;
    QFile file(dir.filePath("first.zvt.gz"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("package");
    // Closed explicitly because file stays in scope during the drop, and its content has to be on
    // disk by then.
    file.close();
    QVERIFY(p->dropZone());
    drop(p->dropZone(), {file.fileName()});
    QTRY_COMPARE(f->backend.count("app.pack.add"), 1);
    QCOMPARE(f->backend.requests[f->backend.methods().indexOf("app.pack.add")].field("pack_path"),
             file.fileName().toUtf8());
}

// Uses one sheet for two attempts: the first is refused and leaves it open, the second goes
// through the same confirm button and closes it.
void HomePageTest::deleteAsksThenReloads()
{
    agree();
    scriptSignIn();
    scriptLists(Json::array(), Json::array(), packages(2, "l"));
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    f->backend.script("app.pack.delete", signin::failure(-1, "站包使用中"));
    // The drop zone has no delete button, so the buttons count packages only: index 1 is "l 1",
    // whose md5 is "l1", although its tile is row 2.
    auto buttons = withRole<IconButton>(p->localGrid(), "deletePackage");
    QCOMPARE(buttons.size(), 2);
    click(buttons[1]);
    QTRY_VERIFY(sheet());
    QCOMPARE(sheet()->findChild<QPushButton*>("confirmButton")->text(), QString("删除"));
    click(sheet()->findChild<QPushButton*>("confirmButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("站包使用中"));
    QVERIFY(sheet()); // a refusal keeps the question open
    QCOMPARE(f->backend.requests[f->backend.methods().indexOf("app.pack.delete")].field("md5"), QByteArray("l1"));
    // The error is taken down here so that the overlay check at the end is about the second
    // attempt alone.
    QVERIFY(uitest::dismissOverlay());

    f->backend.resetScript();
    f->backend.script("app.pack.delete", signin::failure(0, ""));
    f->backend.script("app.pack.search", listReply("app_pack_list", packages(1, "l")));
    click(sheet()->findChild<QPushButton*>("confirmButton"));
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    QTRY_COMPARE(labels(p->localGrid()), (QStringList{"[drop]", "l 0"}));
    QTRY_VERIFY(!isOverlayShowing());
}

void HomePageTest::howToLinkAndItsAddress()
{
    agree();
    scriptSignIn();
    scriptLists(Json::array(), Json::array(), Json::array());
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    auto links = withRole<IconButton>(p->localGrid(), "howTo");
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0]->toolTip(), QString("点击查看如何制作站包"));
    click(links[0]);
    QTRY_COMPARE(launcher.launched.size(), 1);
    // Compared fully encoded, so the non-ASCII path added to site_url is checked as its UTF-8
    // percent form, byte for byte.
    QCOMPARE(launcher.launched[0].toString(QUrl::FullyEncoded),
             QString("https://maker.example/%E5%B0%86%E7%BD%91%E7%AB%99%E5%AF%BC%E5%87%BA%E5%88%B6%E4%BD%9C%E6%88%90%E7%AB%99%E5%8C%85/"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已在浏览器打开"));
    QVERIFY(uitest::dismissOverlay());

    // A configured address that is not a web address opens nothing.
    AppGlobals::appConfig = Json{{"site_url", "file:///etc"}};
    p->openPackageHowTo();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("链接无效"));
    QCOMPARE(launcher.launched.size(), 1);
    QVERIFY(uitest::dismissOverlay());

    // No address configured: no link.
    AppGlobals::appConfig = Json{{"x", 1}};
    // A new page is opened because this is about whether the link is made at all, not about what a
    // click on it does.
    HomePage* bare = openHome();
    QVERIFY(bare);
    QTRY_VERIFY(withRole<IconButton>(bare->localGrid(), "howTo").isEmpty());
}

void HomePageTest::scrollsToLocalPackagesOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("scrollTo");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("after an export") << "local_app" << false << true;
    QTest::newRow("after an export, one list failed") << "local_app" << true << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("other text") << "top" << false << false;
}

// Checks first whether a scroll was scheduled and then whether the bar really moved. 40 online
// packages make the page taller than its view; with no range to scroll, a value of 0 would prove
// nothing.
void HomePageTest::scrollsToLocalPackagesOnlyWhenAsked()
{
    QFETCH(QString, scrollTo);
    QFETCH(bool, failing);
    QFETCH(bool, scrolls);
    agree();
    scriptSignIn();
    scriptLists(packages(3, "b"), packages(40, "a"), packages(2, "l"));
    if (failing) {
        // resetScript() drops the sign-in reply along with the lists, so it has to be scripted
        // again before the failing list is put in.
        f->backend.resetScript();
        scriptSignIn();
        f->backend.script("app.basic.search", signin::failure(-1, "读取失败"));
        f->backend.script("app.agent.search", listReply("app_list", packages(40, "a"), 40));
        f->backend.script("app.pack.search", listReply("app_pack_list", packages(2, "l")));
    }
    HomePage* p = openHome(Json{{"scroll_to", scrollTo.toStdString()}});
    QVERIFY(p);
    QTRY_COMPARE(p->scrollToLocalScheduled(), scrolls);
    if (failing) {
        // The failure stays up: only the loading form was closed.
        QTRY_COMPARE(OverlayLayer::currentText(), QString("读取失败"));
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    }
    QScrollBar* bar = p->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    if (scrolls) {
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 15000);
    } else {
        // The scroll is delayed, so the bar being at 0 right after loading says nothing yet; this
        // wait gives an unwanted scroll time to show.
        QTest::qWait(2300);
        QCOMPARE(bar->value(), 0);
    }
}

void HomePageTest::badReplies_data()
{
    addBadReplyRows("code 17, then the lists");
}

// The shared rows give the kind of bad reply and whether the user is told. Either way the loading
// form has to go and the page has to count as loaded, with the drop zone still usable.
void HomePageTest::badReplies()
{
    QFETCH(Bad, kind);
    QFETCH(bool, message);
    agree();
    scriptSignIn();
    for (const char* m : {"app.basic.search", "app.agent.search", "app.pack.search"})
        f->backend.script(m, badAnswer(kind, "app_list"));
    // Replies to one method are given out in order, so here the first request for each list gets
    // code 17 and the repeated one gets a good list. The api.init request expected below comes
    // between them.
    if (kind == Bad::Code17) {
        f->backend.script("app.basic.search", listReply("app_list", packages(1, "b")));
        f->backend.script("app.agent.search", listReply("app_list", packages(1, "a"), 1));
        f->backend.script("app.pack.search", listReply("app_pack_list", packages(1, "l")));
    }
    HomePage* p = openHome();
    QVERIFY(p);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    if (kind == Bad::Code17) {
        QTRY_VERIFY(f->backend.count("api.init") >= 1);
        QTRY_COMPARE(labels(p->localGrid()), (QStringList{"[drop]", "l 0"}));
        // One basic package makes three start tiles: AI, the package and the random one.
        QTRY_COMPARE(p->startGrid()->count(), 3);
    } else {
        QTRY_COMPARE(labels(p->localGrid()), QStringList{"[drop]"});
        QTRY_VERIFY(!p->startSection()->isVisible());
    }
}

void HomePageTest::slowReplyWhileThePageCloses()
{
    agree();
    scriptSignIn();
    scriptLists(Json::array(), Json::array(), Json::array());
    f->backend.script("app.pack.search", TestBackend::json(listReply("app_pack_list", packages(2, "l")), 800));
    f->window->nav->pushAndClear("/");
    QTRY_VERIFY(f->backend.count("app.pack.search") == 1);
    // A QPointer turns null when its object is destroyed, so the check below waits for the page to
    // be really deleted and not just covered by the login page.
    QPointer<Page> home = f->window->top();
    f->window->nav->pushAndClear("/login");
    QTRY_VERIFY(!home);
    QTest::qWait(1200);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
}

// The class uses Q_OBJECT inside a .cpp file, so its moc code has to be included here, after the
// class definition.
TV_TEST_MAIN(HomePageTest)
#include "test_home_page.moc"
