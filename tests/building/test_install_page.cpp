// The install page against the test backend, with the planning dialog, the server dialog and the Cloudflare
// chooser stood in by scripted fakes: the package shown, planning and ticking servers and the stored plan,
// the re-check before sending, the run (a failed "web.add" stays planned alone), the confirmation's HTTPS
// choice, the administrator account rules, and bad replies.
#include "building/InstallConfirmDialog.h"
#include "building/InstallPage.h"
#include "building/PackageRecords.h"
#include "building/PackageTiles.h"
#include "building/SiteAdminAccountDialog.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "BuildingTestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include "support/TestMain.h"

using namespace buildingtest;
using uitest::typeInto;

namespace {

// One row of a "host.search" reply. The id is what the selection and the plan are keyed by; the
// port, cpu and mem values are the same for every server made here.
Json server(int id, const char* name, const char* alias = "")
{
    return Json{{"id", id}, {"name", name}, {"port", 22}, {"alias", alias}, {"cpu", 2}, {"mem", 4}};
}

// One planned site as the planning dialog would add it. The host name is derived from the id, so 5
// gives "h5". The caller must pass the id of the server whose tile it plans, because nothing here
// ties the row to the tile.
Json installPageSite(const std::string& domain, int hostId, const char* title = "")
{
    return Json{{"domain", domain}, {"title", title}, {"gid", 0}, {"host_id", hostId}, {"host_name", "h" + std::to_string(hostId)}};
}

// Each call builds an equal record with the same key order, so a test can compute
// installKey(packageRecord()) by itself and land on the key the page uses. It has no "path", which
// lets a test see whether the looked-up path leaks back into the opener's record.
Json packageRecord()
{
    return Json{{"md5", "pk1"}, {"name", "外贸商城"}, {"base", "WordPress"}, {"version", "1.2"}, {"desc", "一个商城"},
                {"image", ""}, {"is_agent", true}};
}

} // namespace

// Each test scripts the backend, opens the page, plans through the fake dialog and then compares
// three places: the requests sent, the page's state and the stored preferences. QTest runs all
// tests on one object, so whatever a test changes in these members has to be reset in init().
class InstallPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Kept outside the per-test fixture because it is registered once for the whole run; init()
    // clears its recorded launches instead.
    signin::RecordingLauncher launcher;
    // What the fake planning dialog does: rows appended to the plan, and whether it submits.
    QList<Json> nextRows;
    // False makes the fake dialog answer as if closed. The rows it was given are in the plan by
    // then.
    bool submit = true;
    // Counts runs of the fake dialog, so that plan() can tell its own run from earlier ones.
    int planned = 0;

    // Answers the three lookups with good replies. Call it before openPage(), since the page asks
    // while it loads.
    void scriptPage(const Json& servers)
    {
        f->backend.script("host.search", listReply("host_list", servers));
        f->backend.script("app.pack.path.get", Json{{"code", 0}, {"pack_path", "/data/packs/pk1.zvt.gz"}});
        f->backend.script("ad.search", listReply("ad_list", Json::array()));
    }
    // The fake dialog is set before the wait for loading, so no test can reach the real one. A
    // page that failed to open or did not load within 10 seconds comes back as null: QVERIFY
    // returns without a value and cannot be used in a function returning a pointer, so callers
    // check the result.
    InstallPage* openPage(const Json& record = packageRecord())
    {
        auto* p = f->open<InstallPage>("/install", record);
        if (p)
            fakePlanning(p);
        if (p && !QTest::qWaitFor([p] { return p->isLoaded(); }, 10000))
            return nullptr;
        return p;
    }
    // Tiles stand in the order the servers were scripted, with index 0 for the first. There is no
    // bounds check, so the grid must be filled before this is called.
    QWidget* tile(InstallPage* p, int i) const { return p->serverGrid()->rows()[i]; }
    FormCheckbox* checkOf(InstallPage* p, int i) const { return tile(p, i)->findChild<FormCheckbox*>(); }
    Json prefJson(const QString& key) const { return AppGlobals::appPreferences->getJson(key, Json()); }
    // Domains in the order the requests went out, refused ones included. The request list is not
    // cleared during a test, so a retry shows up at the end.
    QList<QByteArray> sentDomains() const
    {
        QList<QByteArray> out;
        for (const auto& r : f->backend.requests)
            if (r.method() == "web.add")
                out << r.field("domain");
        return out;
    }
    // Plans server tile i with rows through the fake dialog.
    void plan(InstallPage* p, int i, QList<Json> rows, bool submits = true)
    {
        // The rows and the answer must be set before the click, because the fake dialog reads them
        // when it opens.
        nextRows = std::move(rows);
        submit = submits;
        const int before = planned;
        click(tile(p, i));
        // This returns once the dialog has run, which can be before the page has dealt with its
        // answer. Callers therefore wait for the hint, the tick or the stored value before they
        // rely on the result.
        QTRY_COMPARE(planned, before + 1);
    }
    // Null when no sheet is open and also when another sheet, such as the account dialog, lies on
    // top.
    InstallConfirmDialog* confirm() const { return qobject_cast<InstallConfirmDialog*>(f->window->topSheet()); }
    // The account dialog has no sheet class of its own here, so the object name tells it apart
    // from other alert sheets.
    AlertSheet* accountSheet() const
    {
        auto* s = qobject_cast<AlertSheet*>(f->window->topSheet());
        return s && s->objectName() == "siteAdminAccountDialog" ? s : nullptr;
    }
    // Waits for the account dialog, so it can follow directly on the click that opens it. It may
    // be called again on the same open dialog after a refused entry.
    void fillAccount(const QString& user, const QString& pwd, const QString& mail)
    {
        QTRY_VERIFY(accountSheet());
        auto* form = accountSheet()->findChild<SiteAdminAccountForm*>();
        typeInto(form->userField(), user);
        typeInto(form->passwordField(), pwd);
        typeInto(form->emailField(), mail);
    }
    // Does not wait: the account dialog must be open already, which fillAccount() or a check of
    // accountSheet() ensures.
    void save() { click(accountSheet()->findChild<QPushButton*>("confirmButton")); }

    // Replaces the page's planning dialog. The lambda holds this test object and reads nextRows
    // and submit at call time, so one installation serves every later plan(). Rows are appended,
    // so planning a server twice leaves both sets in its list.
    void fakePlanning(InstallPage* p)
    {
        p->dialogs.showHostSitePlanDialog = [this](QWidget*, const Json&, Json* list,
                                                   std::optional<Json>) -> QCoro::Task<std::optional<Json>> {
            for (const Json& r : nextRows)
                list->push_back(r);
            // Counted after the rows are in the list but before the answer is returned, so a
            // waiting test knows about the rows and not yet about the tick.
            ++planned;
            // No value stands for a dialog closed without submitting. The rows pushed above stay
            // in the caller's list, as text typed into a dialog that edits the list directly
            // would.
            if (!submit)
                co_return std::nullopt;
            co_return *list;
        };
    }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        // The plugin table holds a plain pointer to a member of this object, so cleanupTestCase()
        // has to take it out again before the object goes away.
        platform::plugins().urlLauncher = &launcher;
    }
    void cleanupTestCase()
    {
        platform::plugins().urlLauncher = nullptr;
    }
    void init()
    {
        // Runs before every test and every data row, giving each its own window and backend.
        f = std::make_unique<signin::SignedIn>();
        nextRows.clear();
        submit = true;
        planned = 0;
        launcher.launched.clear();
    }
    // Destroys the old fixture before the next one is built. Without this, the assignment in
    // init() would construct the new one while the old one still existed.
    void cleanup() { f.reset(); }

    void showsThePackageAndLooksUpItsPath();
    void addServerTileOnlyForTheMainAdministrator_data();
    void addServerTileOnlyForTheMainAdministrator();
    void planTicksAndIsKeptByInstallKey();
    void closingThePlanningDialogLeavesItUnticked();
    void recheckRefusesABadRowBeforeSending();
    void runKeepsOnlyTheFailures();
    void emptyPlanSendsNothing();
    void randomPackageSendsEachSitesOwnPackage();
    void aiEntryHandsThePlanOn();
    void httpsChoiceAndDeletedCloudflareAccount();
    void confirmTilesShowTitleAndDomain();
    void passwordStrength_data();
    void passwordStrength();
    void accountRulesAndRemembering();
    void badReplies_data();
    void badReplies();
};

// Opens three pages in turn: one as the main administrator, one as administrator 2 and one with a
// base name in lower case.
void InstallPageTest::showsThePackageAndLooksUpItsPath()
{
    scriptPage(Json::array({server(5, "1.2.3.4", "东京"), server(6, "5.6.7.8")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(p->findChild<TextView*>("packageTitle")->text(), QString("外贸商城"));
    QCOMPARE(p->installButton()->text(), QString("安装网站"));
    // methods() runs parallel to requests, so the position of a name in it is the index of the
    // first such request.
    const auto& path = f->backend.requests[f->backend.methods().indexOf("app.pack.path.get")];
    QCOMPARE(path.field("md5"), QByteArray("pk1"));
    QCOMPARE(path.field("is_agent"), QByteArray("true"));
    QTRY_COMPARE(textOf(p->state().packageRecord, "path"), std::string("/data/packs/pk1.zvt.gz"));
    QVERIFY(!json::has(p->args(), "path")); // the opener's record stays as it was
    QTRY_COMPARE(p->state().installKey, installKey(packageRecord()));
    QTRY_COMPARE(p->serverGrid()->count(), 3); // two servers and the add tile
    QVERIFY(p->findChild<QWidget*>("addServerTile"));
    // A non-main administrator gets no add tile.
    AppGlobals::currentAdmin = signin::admin(2, "amy");
    // The administrator is switched before this page opens, and the same two servers now give two
    // tiles instead of three.
    InstallPage* other = openPage();
    QVERIFY(other);
    QTRY_COMPARE(other->serverGrid()->count(), 2);
    // "WordPress" opens its site; the same name in another case does nothing.
    other->openCmsSite();
    QTRY_COMPARE(launcher.launched.size(), 1);
    QVERIFY(uitest::dismissOverlay());
    Json lower = packageRecord();
    lower["base"] = "wordpress";
    InstallPage* third = openPage(lower);
    QVERIFY(third);
    third->openCmsSite();
    // Nothing happening cannot be waited for, so the test gives a wrong launch 50 ms to appear.
    // The count of 1 is the launch from the page before.
    QTest::qWait(50);
    QCOMPARE(launcher.launched.size(), 1);
}

void InstallPageTest::addServerTileOnlyForTheMainAdministrator_data()
{
    QTest::addColumn<int>("adminId");
    QTest::addColumn<bool>("mayAdd");
    QTest::newRow("nobody signed in yet (a first start)") << 0 << true;
    QTest::newRow("main administrator") << 1 << true;
    QTest::newRow("another administrator") << 2 << false;
}

// The same right as the home page's package drop: administrator 1, or a first start before anybody signed in.
void InstallPageTest::addServerTileOnlyForTheMainAdministrator()
{
    QFETCH(int, adminId);
    QFETCH(bool, mayAdd);
    AppGlobals::currentAdmin = signin::admin(adminId);
    scriptPage(Json::array({server(5, "1.2.3.4")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    // One server and the add tile make 2; without the right, the server stands alone.
    QTRY_COMPARE(p->serverGrid()->count(), mayAdd ? 2 : 1);
    QCOMPARE(p->findChild<QWidget*>("addServerTile") != nullptr, mayAdd);
    if (mayAdd)
        verifyAddTileCentred(p->findChild<QWidget*>("addServerTile"));
    int asked = 0;
    // Counts how often the server dialog is asked for and answers as cancelled, so no server gets
    // added.
    p->dialogs.showServerEditDialog = [&asked](QWidget*, Json) -> QCoro::Task<std::optional<Json>> {
        ++asked;
        co_return std::nullopt;
    };
    // Called directly instead of through the tile. For administrator 2 the dialog must stay closed
    // even then, so the right has to be checked in the method and not just by leaving out the
    // tile.
    auto t = p->addServerFromInstall();
    QTRY_VERIFY(t.isReady());
    QCOMPARE(asked, mayAdd ? 1 : 0);
}

void InstallPageTest::planTicksAndIsKeptByInstallKey()
{
    scriptPage(Json::array({server(5, "1.2.3.4"), server(6, "5.6.7.8")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    // The second server is planned first, so the selection reads 6, 5: it follows the order of
    // planning, not that of the tiles.
    plan(p, 1, {installPageSite("b.com", 6, "B")});
    QTRY_COMPARE(OverlayLayer::currentText(), QString("操作成功，点击左下角安装按钮！"));
    QVERIFY(uitest::dismissOverlay());
    plan(p, 0, {installPageSite("a.com", 5)});
    QVERIFY(uitest::dismissOverlay());
    // Both sides are dumped to text so that a failed comparison prints the two lists.
    QTRY_COMPARE(json::q(json::dump(p->state().selectedServerIds)), json::q(json::dump(Json::array({6, 5}))));
    QTRY_VERIFY(checkOf(p, 0)->value() && checkOf(p, 1)->value());
    const QString key = installKey(packageRecord());
    QTRY_COMPARE(json::q(json::dump(prefJson(key + "_select_host"))), json::q(json::dump(Json::array({6, 5}))));
    // The stored plan maps the server id, written as text, to its list of rows.
    QTRY_COMPARE(listOf(prefJson(key + "_web_list"), "6").size(), size_t(1));

    // Unticking keeps the plan but drops the server from the selection.
    click(checkOf(p, 0)->box());
    QTRY_COMPARE(prefJson(key + "_select_host"), Json::array({6}));

    // The same record again finds the same plan; a server deleted meanwhile is gone from both.
    scriptPage(Json::array({server(6, "5.6.7.8")}));
    // At this point the stored selection is 6 alone while the plan still has rows for 5 and 6.
    // Server 5 is absent from the new reply, so its rows must go when the page loads.
    InstallPage* again = openPage();
    QVERIFY(again);
    QTRY_COMPARE(json::q(json::dump(again->state().selectedServerIds)), json::q(json::dump(Json::array({6}))));
    QTRY_COMPARE(textOf(listOf(again->state().sitePlan, "6")[0], "domain"), std::string("b.com"));
    QTRY_VERIFY(!json::has(again->state().sitePlan, "5"));
    // A record with another key order is another plan.
    Json reordered = Json::object();
    // Setting the name first puts it ahead of "md5"; the loop then assigns it again without moving
    // it. The fields and values are equal to the original, yet the install key differs and the new
    // page starts with nothing selected.
    reordered["name"] = "外贸商城";
    const Json original = packageRecord();
    for (auto it = original.begin(); it != original.end(); ++it)
        reordered[it.key()] = it.value();
    InstallPage* other = openPage(reordered);
    QVERIFY(other);
    QTRY_VERIFY(other->state().selectedServerIds.empty());
}

void InstallPageTest::closingThePlanningDialogLeavesItUnticked()
{
    scriptPage(Json::array({server(5, "1.2.3.4")}));
    // Set before the page opens and still in force for the second planning below, which would
    // otherwise show the hint.
    AppGlobals::appPreferences->setBool("toast_install_web_button", true);
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    nextRows = {installPageSite("a.com", 5)};
    submit = false;
    // Ticking a server that has no plan opens the planning dialog, just as clicking its tile does.
    // The box may stay ticked only if the dialog is submitted.
    click(checkOf(p, 0)->box());
    QTRY_COMPARE(planned, 1);
    QTRY_VERIFY(!checkOf(p, 0)->value());
    QTRY_VERIFY(p->state().selectedServerIds.empty());
    // The typed row stays in memory, not in the preferences.
    QTRY_COMPARE(listOf(p->state().sitePlan, "5").size(), size_t(1));
    // Closing the dialog must not write the plan. The key is absent altogether, not stored with an
    // empty list.
    QVERIFY(!AppGlobals::appPreferences->contains(webListKey(p->state().installKey)));
    // With the hint flag set, a successful planning shows no hint.
    plan(p, 0, {}, true);
    // The tick proves the page handled the result; only then is "no hint" meaningful.
    QTRY_VERIFY(checkOf(p, 0)->value());
    // The absence of an overlay needs a fixed wait, as there is no event to wait for.
    QTest::qWait(50);
    QVERIFY(!isOverlayShowing());
}

void InstallPageTest::recheckRefusesABadRowBeforeSending()
{
    scriptPage(Json::array({server(5, "1.2.3.4"), server(6, "5.6.7.8")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    plan(p, 0, {installPageSite("a.com", 5)});
    QVERIFY(uitest::dismissOverlay());
    // Blanks and a full-width semicolon: the re-check has to turn this into "b.com;c.com", two
    // valid domains in one row.
    plan(p, 1, {installPageSite(" b.com ；c.com", 6)});
    QVERIFY(uitest::dismissOverlay());
    // Reopened, a bad row typed and the dialog closed without "提交": the row is in the plan unchecked.
    plan(p, 1, {installPageSite("bad domain!.com", 6)}, false);
    // Closing the dialog on a server that was ticked before leaves it ticked, so the bad row is
    // part of what the install button checks.
    QTRY_COMPARE(p->state().selectedServerIds.size(), size_t(2));
    click(p->installButton());
    // The number counts rows within one server: the bad row is third overall but second for server
    // 6. The blank is stripped before the check, so the message shows "baddomain!.com".
    QTRY_COMPARE(OverlayLayer::currentText(), QString("网站2：域名 baddomain!.com 格式不正确"));
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    QVERIFY(!confirm());
    QCOMPARE(f->backend.count("web.add"), 0);
    // The good rows were normalised on the way.
    QTRY_COMPARE(textOf(listOf(p->state().sitePlan, "6")[0], "domain"), std::string("b.com;c.com"));
}

void InstallPageTest::runKeepsOnlyTheFailures()
{
    scriptPage(Json::array({server(5, "1.2.3.4"), server(6, "5.6.7.8")}));
    // Refuses "c.com" and accepts the other sites. Returning no value leaves the remaining methods
    // to their scripted replies.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "web.add")
            return std::nullopt;
        if (r.field("domain") == "c.com")
            return TestBackend::json(signin::failure(-1, "域名已被占用"));
        return TestBackend::json(signin::failure(0, ""));
    };
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    plan(p, 0, {installPageSite("a.com", 5, "A"), installPageSite("b.com", 5)});
    QVERIFY(uitest::dismissOverlay());
    plan(p, 1, {installPageSite("c.com", 6), installPageSite("d.com", 6)});
    QVERIFY(uitest::dismissOverlay());
    click(p->installButton());
    QTRY_VERIFY(confirm());
    // Headings appear when more than one server is involved; the retry below has a single server
    // and expects 0.
    QCOMPARE(confirm()->serverHeadings(), 2);
    QVERIFY(confirm()->option("ZeroSSL")->value()); // nothing stored: ZeroSSL
    click(confirm()->findChild<QPushButton*>("confirmButton"));
    fillAccount("admin", "Str0ng!pwd", "a@b.cn");
    save();
    QTRY_COMPARE(f->backend.count("web.add"), 4);
    // Server by server in the order of selection, then row by row. "d.com" follows the refused
    // "c.com", so one failure does not stop the run.
    QCOMPARE(sentDomains(), (QList<QByteArray>{"a.com", "b.com", "c.com", "d.com"}));
    const auto& first = f->backend.requests[f->backend.methods().indexOf("web.add")];
    QCOMPARE(first.field("app_pack"), QByteArray("/data/packs/pk1.zvt.gz"));
    QCOMPARE(first.field("app_base"), QByteArray("WordPress"));
    QCOMPARE(first.field("title"), QByteArray("A"));
    QCOMPARE(first.field("a_user"), QByteArray("admin"));
    QCOMPARE(first.field("a_pwd"), QByteArray("Str0ng!pwd"));
    // ZeroSSL travels as "ssl" false together with -2 in "ssl_auto". The same -2 is stored as the
    // last choice and checked further down.
    QCOMPARE(first.field("ssl"), QByteArray("false"));
    QCOMPARE(first.field("ssl_auto"), QByteArray("-2"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("域名已被占用\r"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    // With a failure left over, the page stays open for a retry; only the clean run below moves on
    // to the site list.
    QCOMPARE(f->window->top(), p);
    // Only the failure is still planned, and the preferences say the same.
    const QString key = p->state().installKey;
    // Both sites of server 5 were created, so it leaves the selection. Server 6 stays because of
    // "c.com", while its "d.com" row is gone.
    QTRY_COMPARE(json::q(json::dump(p->state().selectedServerIds)), json::q(json::dump(Json::array({6}))));
    QTRY_COMPARE(listOf(p->state().sitePlan, "6").size(), size_t(1));
    QTRY_COMPARE(json::q(json::dump(prefJson(key + "_select_host"))), json::q(json::dump(Json::array({6}))));
    const Json stored = prefJson(key + "_web_list");
    QTRY_COMPARE(listOf(stored, "6").size(), size_t(1));
    QTRY_COMPARE(textOf(listOf(stored, "6")[0], "domain"), std::string("c.com"));
    QTRY_VERIFY(listOf(stored, "5").empty());
    QTRY_COMPARE(AppGlobals::appPreferences->getInt("web_install_ssl").value_or(0), qint64(-2));

    // The retry sends the failure alone, and then the site list opens on its task tab.
    QVERIFY(uitest::dismissOverlay());
    // A handler is asked before the scripted replies, so it would go on refusing "c.com" if it
    // were left in place.
    f->backend.handler = {};
    f->backend.script("web.add", signin::failure(0, ""));
    click(p->installButton());
    QTRY_VERIFY(confirm());
    QCOMPARE(confirm()->serverHeadings(), 0);
    click(confirm()->findChild<QPushButton*>("confirmButton"));
    QTRY_VERIFY(accountSheet());
    // The account from the first run was remembered, so the form can be saved without typing.
    QCOMPARE(accountSheet()->findChild<SiteAdminAccountForm*>()->userField()->text(), QString("admin"));
    save();
    // Four requests from the first run and one from the retry.
    QTRY_COMPARE(f->backend.count("web.add"), 5);
    QCOMPARE(sentDomains().last(), QByteArray("c.com"));
    QTRY_VERIFY(f->window->top() && QString(f->window->top()->metaObject()->className()) == "SiteListPage");
    // The site list replaces the whole page stack instead of lying on top of the install page.
    QTRY_COMPARE(f->window->nav->pages().size(), 1);
    QTRY_COMPARE(AppGlobals::selectedMenuIndex, 1);
    // A finished plan removes both entries rather than storing empty lists. The key was copied
    // earlier, so these checks do not touch the install page, which has left the stack.
    QTRY_VERIFY(!AppGlobals::appPreferences->contains(key + "_select_host"));
    QTRY_VERIFY(!AppGlobals::appPreferences->contains(key + "_web_list"));
}

void InstallPageTest::emptyPlanSendsNothing()
{
    scriptPage(Json::array({server(5, "1.2.3.4")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    click(p->installButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择服务器"));
    QVERIFY(uitest::dismissOverlay());
    // A stored selection without a plan keeps the server ticked with nothing planned.
    AppGlobals::appPreferences->setJson(selectHostKey(p->state().installKey), Json::array({5}));
    InstallPage* again = openPage();
    QVERIFY(again);
    QTRY_VERIFY(checkOf(again, 0)->value());
    click(again->installButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先绑定域名"));
    QVERIFY(!confirm());
    // A refused click must not clear the stored selection.
    QVERIFY(AppGlobals::appPreferences->contains(selectHostKey(again->state().installKey)));
}

void InstallPageTest::randomPackageSendsEachSitesOwnPackage()
{
    scriptPage(Json::array({server(5, "1.2.3.4")}));
    // Builds the path from the md5 asked for, so "m1" gives "/p/m1" and a mix-up between the two
    // packages becomes visible. It takes precedence over the fixed path set by scriptPage().
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() == "app.pack.path.get")
            return TestBackend::json(Json{{"code", 0}, {"pack_path", "/p/" + r.field("md5").toStdString()}});
        return std::nullopt;
    };
    f->backend.script("web.add", signin::failure(0, ""));
    InstallPage* p = openPage(randomPackageRecord(2, Json::array({7})));
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(f->backend.count("app.pack.path.get"), 0); // nothing to look up for the random record
    // For a random package, each row carries its own package, and the path is looked up per site
    // instead of once for the page.
    Json s1 = installPageSite("a.com", 5), s2 = installPageSite("b.com", 5);
    s1["app_pack"] = Json{{"md5", "m1"}, {"base", "ZBlog"}, {"image", "i1"}};
    s2["app_pack"] = Json{{"md5", "m2"}, {"base", "EYouCms"}, {"image", "i2"}};
    plan(p, 0, {s1, s2});
    QVERIFY(uitest::dismissOverlay());
    click(p->installButton());
    QTRY_VERIFY(confirm());
    click(confirm()->findChild<QPushButton*>("confirmButton"));
    fillAccount("admin", "Str0ng!pwd", "a@b.cn");
    save();
    QTRY_COMPARE(f->backend.count("web.add"), 2);
    QList<QByteArray> seen;
    for (const auto& r : f->backend.requests)
        if (r.method() == "web.add")
            seen << r.field("app_base") + "|" + r.field("app_pack") + "|" + r.field("image");
    // The three fields are joined per request, which proves that base, path and image belong to
    // the same package and not merely that each value was sent somewhere.
    QCOMPARE(seen, (QList<QByteArray>{"ZBlog|/p/m1|i1", "EYouCms|/p/m2|i2"}));
}

void InstallPageTest::aiEntryHandsThePlanOn()
{
    scriptPage(Json::array({server(5, "1.2.3.4"), server(6, "5.6.7.8")}));
    InstallPage* p = openPage(aiPackageRecord());
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QTRY_COMPARE(p->installButton()->text(), QString("生成网站"));
    QCOMPARE(f->backend.count("app.pack.path.get"), 0);
    plan(p, 0, {installPageSite("a.com", 5)});
    QTRY_COMPARE(OverlayLayer::currentText(), QString("操作成功，点击左下角AI生成按钮！"));
    QVERIFY(uitest::dismissOverlay());
    plan(p, 1, {installPageSite("b.com", 6)});
    QVERIFY(uitest::dismissOverlay());
    click(checkOf(p, 1)->box()); // unticked: not handed on
    click(p->installButton());
    // Compared by class name, so the test needs no header of the page it lands on.
    QTRY_VERIFY(QString(f->window->top()->metaObject()->className()) == "AiSiteBuildPage");
    QCOMPARE(f->backend.count("web.add"), 0);
}

// A tile holds three lines: a domain needing two takes them and the title keeps one; a short domain leaves the
// title its two.
void InstallPageTest::confirmTilesShowTitleAndDomain()
{
    scriptPage(Json::array({server(5, "1.2.3.4")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    const char* title = "第1行：面向海外客户的外贸独立站商城首页与产品展示";
    // The same title is used twice, so the length of the domain is the only thing that can change
    // how many lines the title gets.
    plan(p, 0, {installPageSite("a.com", 5, title), installPageSite("www.longdomainname-number-one.example-shop.com", 5, title)});
    QVERIFY(uitest::dismissOverlay());
    click(p->installButton());
    QTRY_VERIFY(confirm());
    InstallConfirmDialog* d = confirm();
    const QList<TextView*> titles = d->findChildren<TextView*>("siteTitle");
    const QList<TextView*> domains = d->findChildren<TextView*>("siteDomain");
    QCOMPARE(titles.size(), 2);
    QCOMPARE(domains.size(), 2);
    // The height the text needs at its current width, divided by the line spacing. Integer
    // division drops any extra pixels: 45 pixels at a spacing of 20 count as 2 lines.
    auto lines = [](TextView* v) {
        return v->heightForWidth(v->width()) / QFontMetrics(v->font()).lineSpacing();
    };
    // Widths mean nothing until the dialog has been laid out, so the line counts have to wait for
    // this.
    QTRY_VERIFY(domains[0]->isVisible() && domains[0]->width() > 0);
    QTRY_COMPARE(titles[0]->maxLines(), 2);
    QCOMPARE(lines(titles[0]), 2);
    QCOMPARE(lines(domains[0]), 1);
    QTRY_COMPARE(titles[1]->maxLines(), 1);
    QCOMPARE(lines(domains[1]), 2);
    // Both lines of the domain lie inside the tile.
    QWidget* tile = domains[1]->parentWidget();
    // Uses the height the text needs rather than the label's own height, because a label squeezed
    // by the layout would fit the tile and still cut off its second line.
    QVERIFY(domains[1]->geometry().top() + domains[1]->heightForWidth(domains[1]->width()) <= tile->height());
    QTest::keyClick(d, Qt::Key_Escape);
    QTRY_VERIFY(!confirm());
}

void InstallPageTest::httpsChoiceAndDeletedCloudflareAccount()
{
    scriptPage(Json::array({server(5, "1.2.3.4")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    // The confirmation keeps the chooser it was opened with: the fake answers what the test last set.
    auto picked = std::make_shared<qint64>(42);
    p->dialogs.chooseCloudflareAccountForInstall = [picked](QWidget*, qint64) -> QCoro::Task<qint64> {
        co_return *picked;
    };
    QTRY_VERIFY(!isOverlayShowing());
    plan(p, 0, {installPageSite("a.com", 5)});
    QVERIFY(uitest::dismissOverlay());
    click(p->installButton());
    QTRY_VERIFY(confirm());
    InstallConfirmDialog* d = confirm();
    QCOMPARE(d->serverHeadings(), 0);
    QCOMPARE(d->findChild<TextView*>("siteTitle")->text(), QString("默认标题"));
    // Unticking the ticked option: no HTTPS.
    click(d->option("ZeroSSL")->box());
    // The choice is one number: 0 for no HTTPS, -1 for automatic, -2 for ZeroSSL, and a positive
    // value for the id of a Cloudflare account.
    QTRY_COMPARE(d->choice(), 0);
    click(d->option("自动")->box());
    QTRY_COMPARE(d->choice(), -1);
    QTRY_VERIFY(!d->option("ZeroSSL")->value());
    click(d->option("Cloudflare")->box());
    QTRY_COMPARE(d->choice(), 42);
    QTRY_VERIFY(d->option("Cloudflare")->value());
    // The account was deleted meanwhile.
    f->backend.script("cdn.account.get", signin::failure(-1, "记录不存在"));
    // The chosen account is looked up when the dialog is confirmed, not when it is picked. If that
    // fails, the confirmation stays open and the account step is not reached.
    click(d->findChild<QPushButton*>("confirmButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("所选的cloudflare账号不存在或已被删除，请重新选择。"));
    QCOMPARE(f->backend.requests[f->backend.methods().indexOf("cdn.account.get")].field("id"), QByteArray("42"));
    QVERIFY(confirm());
    QVERIFY(!accountSheet());
    QVERIFY(uitest::dismissOverlay());
    // Closing the chooser without a pick turns HTTPS off.
    *picked = 0;
    click(d->option("Cloudflare")->box());
    QTRY_COMPARE(d->choice(), 0);
    // Cancelling the account step keeps the confirmation open; closing it sends nothing.
    click(d->findChild<QPushButton*>("confirmButton"));
    QTRY_VERIFY(accountSheet());
    click(accountSheet()->findChild<QPushButton*>("cancelButton"));
    // Compared with the old pointer: it must be the same dialog with its choice intact, not a
    // fresh one.
    QTRY_VERIFY(confirm() == d);
    click(d->closeButton());
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    // The run has to be over before the install button is clicked again below.
    QTRY_VERIFY(!p->isInstalling());
    QCOMPARE(f->backend.count("web.add"), 0);
    QVERIFY(!AppGlobals::appPreferences->contains("web_install_config"));
    // A stored Cloudflare account ticks its option without loading anything.
    saveInstallSslChoice(42);
    // Earlier steps already asked for the account, so the check compares against the count at this
    // point instead of 0.
    const int asked = f->backend.count("cdn.account.get");
    click(p->installButton());
    QTRY_VERIFY(confirm());
    QTRY_VERIFY(confirm()->option("Cloudflare")->value());
    QCOMPARE(f->backend.count("cdn.account.get"), asked);
}

void InstallPageTest::passwordStrength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString special = QStringLiteral("密码必须包含特殊字符：\n-_!@#$%^&*(),.?\":{}|<> 中任何一个");
    // An empty message means the password is accepted. This one has no digit, so digits are not
    // required.
    QTest::newRow("8, upper, lower, special") << "Abcdefg!" << "";
    QTest::newRow("8, lower and special only") << "abcdefg!" << "密码过于简单，请加入大小写、特殊字符。";
    // Still without an upper-case letter, but four characters longer than the refused row above:
    // length makes up for the missing kind of character.
    QTest::newRow("12 lower and a special") << "abcdefghijk!" << "";
    QTest::newRow("no special character") << "Abcd1234" << special;
    QTest::newRow("Chinese, otherwise strong") << "Abc!1234中" << "密码不能包含中文";
    // Short and containing a Chinese character at once; the length message wins, so length is
    // checked first.
    QTest::newRow("7 characters") << "Ab!1中x" << "密码长度过短，请设置成 8 位以上";
    QTest::newRow("quote counts as special") << "Abcdefg\"" << "";
}

void InstallPageTest::passwordStrength()
{
    QFETCH(QString, password);
    QFETCH(QString, message);
    QCOMPARE(checkSitePasswordStrength(password), message);
}

void InstallPageTest::accountRulesAndRemembering()
{
    QWidget* owner = f->window->top();
    // The dialog is opened without an install page. The task stays pending through the refused
    // entries below, because a refusal leaves the dialog open.
    auto task = showSiteAdminAccountDialog(owner);
    // Blanks alone are refused with the field's own message.
    fillAccount("   ", "Str0ng!pwd", "a@b.cn");
    save();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入管理员账号"));
    QVERIFY(uitest::dismissOverlay());
    // The password differs from the account by its outer blanks alone, so the two must be compared
    // after trimming.
    fillAccount("Str0ng!pwd", " Str0ng!pwd ", "a@b.cn");
    save();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("账号密码不要设置成一样的，不安全！"));
    QVERIFY(uitest::dismissOverlay());
    fillAccount(" admin ", "weakpass", "a@b.cn");
    save();
    QTRY_VERIFY(OverlayLayer::currentText().startsWith("密码必须包含特殊字符"));
    QVERIFY(uitest::dismissOverlay());
    fillAccount(" admin ", "Str0ng!pwd", "a@b.cn");
    // Not remembering: the entry is stored without its password, and the next opening starts empty.
    click(accountSheet()->findChild<SiteAdminAccountForm*>()->rememberBox()->box());
    save();
    QTRY_VERIFY(task.isReady());
    const Json account = QCoro::waitFor(std::move(task));
    QCOMPARE(textOf(account, "a_user"), std::string("admin"));
    QCOMPARE(textOf(account, "a_pwd"), std::string("Str0ng!pwd"));
    // The default is true, so a missing "a_cache" would fail here as well.
    QCOMPARE(boolOf(account, "a_cache", true), false);
    const Json stored = AppGlobals::appPreferences->getJson("web_install_config");
    QCOMPARE(textOf(stored, "a_user"), std::string("admin"));
    QVERIFY(!json::has(stored, "a_pwd"));
    QFile file(AppGlobals::appPreferences->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("admin")); // the whole entry is sealed on disk

    auto next = showSiteAdminAccountDialog(owner);
    QTRY_VERIFY(accountSheet());
    auto* form = accountSheet()->findChild<SiteAdminAccountForm*>();
    // The stored entry does contain "admin", but it was saved as not remembered, so the form must
    // not show it.
    QCOMPARE(form->userField()->text(), QString());
    QCOMPARE(form->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!form->rememberBox()->value());
    click(accountSheet()->findChild<QPushButton*>("cancelButton"));
    QTRY_VERIFY(next.isReady());
    // Cancelling yields an empty value, which is how a caller tells it from a filled-in account.
    QVERIFY(QCoro::waitFor(std::move(next)).empty());
}

void InstallPageTest::badReplies_data()
{
    addBadReplyRows("code 17, then the lists");
}

// Spoils all three lookups in the same way. The page must still finish loading, or openPage()
// would return null.
void InstallPageTest::badReplies()
{
    QFETCH(Bad, kind);
    QFETCH(bool, message);
    f->backend.script("host.search", badAnswer(kind, "host_list"));
    f->backend.script("ad.search", badAnswer(kind, "ad_list"));
    f->backend.script("app.pack.path.get", badAnswer(kind, "pack_path"));
    // Good replies are scripted after the code 17 ones, so this kind is expected to end with the
    // server listed.
    if (kind == Bad::Code17)
        scriptPage(Json::array({server(5, "1.2.3.4")}));
    InstallPage* p = openPage();
    QVERIFY(p);
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
        // A failed lookup leaves the path empty; textOf() gives an empty string here.
        QTRY_COMPARE(textOf(p->state().packageRecord, "path"), std::string());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    // The server and the add tile after code 17, otherwise the add tile alone.
    QTRY_COMPARE(p->serverGrid()->count(), kind == Bad::Code17 ? 2 : 1);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
TV_TEST_MAIN(InstallPageTest)
#include "test_install_page.moc"
