// The roads a user walks most, through the real window on the real backend library: installing a site from a
// package, writing and publishing articles, bulk actions on one tab of the site list, and filling the libraries.
// Each road is one test whose rows are its steps, run in order; a step checks what the pages show and what the
// backend kept. A failed step skips the rest of its road.
#include "core/AppGlobals.h"
#include "core/Platform.h"
#include "core/Preferences.h"
#include "core/Rpc.h"
#include "core/ServerRpc.h"
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"
#include "articles/AiServicePage.h"
#include "articles/AiWritingDialog.h"
#include "articles/ArticleCategoryEditDialog.h"
#include "articles/ArticleCategoryPage.h"
#include "articles/ArticleCategorySetDialog.h"
#include "articles/ArticleEditPage.h"
#include "articles/ArticleListPage.h"
#include "articles/CategoryTreePickerDialog.h"
#include "articles/PublishSettingsDialog.h"
#include "articles/PublishTaskPage.h"
#include "building/HomePage.h"
#include "building/InstallConfirmDialog.h"
#include "building/InstallPage.h"
#include "building/PackageTiles.h"
#include "libraries/AdCodeDetailPage.h"
#include "libraries/AddKeywordsDialog.h"
#include "libraries/CodeInputDialog.h"
#include "libraries/CodeListPage.h"
#include "libraries/GroupGridPage.h"
#include "libraries/KeywordLibraryPage.h"
#include "libraries/KeywordListPage.h"
#include "libraries/LibraryWidgets.h"
#include "libraries/LinkBatchDialog.h"
#include "libraries/LinkGroupDetailPage.h"
#include "libraries/PlacedSitesPane.h"
#include "shell/Navigator.h"
#include "shell/Page.h"
#include "shell/SideNavigation.h"
#include "sites/SiteListPage.h"
#include "ui/DialogLayer.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/Overlay.h"
#include "ui/RecordTableModel.h"
#include "ui/SharedText.h"
#include "support/UiTestUtil.h"
#include "EndToEndEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A first start on a loaded 2-core machine (the backend, the store, the set-up) takes well over 20 s.
constexpr int kWait = 60000;

// Null until a navigator exists, so the polling conditions below can call it at any moment of the
// start or of a page change.
Page* top() { return Navigator::current() ? Navigator::current()->top() : nullptr; }
// Null both when there is no page and when the top page has another type. That lets a wait such as
// "(page = topAs<X>()) && idle()" poll through a navigation and pick up the pointer once the page
// arrives.
template <typename P> P* topAs() { return qobject_cast<P*>(top()); }
// For pages compared by name instead of by type, such as LoginPage, AdCodePage and LinkGroupPage.
// With no page the string is empty and matches none of them.
QString topClass() { return top() ? QString::fromLatin1(top()->metaObject()->className()) : QString(); }

// The last entry of sheets() is taken as the dialog in front. With dialogs stacked, such as the
// category picker over the set dialog, it gives the picker, and the set dialog again once the
// picker has closed.
DialogSheet* topSheet()
{
    DialogLayer* l = DialogLayer::current();
    return l && !l->sheets().isEmpty() ? l->sheets().last() : nullptr;
}
// False when no dialog is open, so it can be polled while one is still on its way.
bool sheetIs(const char* name) { return topSheet() && topSheet()->objectName() == QLatin1String(name); }
template <typename D> D* sheetAs() { return qobject_cast<D*>(topSheet()); }
// Looks at the overlay and not at dialogs: steps wait for an open sheet and idle() together, which
// means "the dialog is up and nothing is loading over it".
bool idle() { return !isOverlayShowing(); }

// Finds the first shown child with this object name. Hidden ones are passed over, because a widget
// of the same name may sit in a part of the page that is not on display. A null root or no match
// gives null, which click and typeInto turn into false, so a missing control fails the step's
// QVERIFY instead of crashing.
template <typename T = QWidget> T* visible(QWidget* root, const QString& name)
{
    for (T* w : root ? root->findChildren<T*>(name) : QList<T*>())
        if (w->isVisible())
            return w;
    return nullptr;
}

// For controls found by their dynamic "role" property instead of an object name, such as "write",
// "publish" or "delete". A widget without the property reads as an empty string and never matches
// a role given here.
QWidget* withRole(QWidget* root, const char* role)
{
    for (QWidget* w : root ? root->findChildren<QWidget*>() : QList<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == QLatin1String(role))
            return w;
    return nullptr;
}

// True means only that the widget was there and got the click, not that the click did anything, so
// callers wait for the effect afterwards. A null point stands for the centre. QPoint(0, 0) is also
// null in Qt, so the exact top-left corner cannot be asked for.
bool click(QWidget* w, QPoint at = {})
{
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    return true;
}

// Types as keys (any text, CJK included) into a field emptied first.
bool typeInto(FormTextField* field, const QString& text)
{
    if (!field)
        return false;
    field->input()->setFocus();
    // The field wraps either a one-line or a multi-line editor, and lineEdit() is null for the
    // second kind. Selecting everything first lets the single Delete key below empty the field,
    // whatever an earlier step or a preset left in it.
    if (field->lineEdit())
        field->lineEdit()->selectAll();
    else
        field->textEdit()->selectAll();
    QTest::keyClick(field->input(), Qt::Key_Delete);
    uitest::typeText(field->input(), text);
    // Reads the text back, so a field that drops, cuts or rewrites characters makes the step fail
    // here, not later at the stored value.
    return field->text() == text;
}
bool typeInto(QWidget* root, const char* name, const QString& text) { return typeInto(visible<FormTextField>(root, name), text); }

// Pastes over the whole field through the clipboard (Ctrl+A, Ctrl+V), as a user brings a long text in.
bool pasteInto(FormTextField* field, const QString& text)
{
    if (!field)
        return false;
    // Replaces whatever the clipboard held. The result below says only that the keys were sent:
    // callers compare the field's text or its line count themselves.
    QGuiApplication::clipboard()->setText(text);
    field->input()->setFocus();
    QTest::keyClick(field->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->input(), Qt::Key_V, Qt::ControlModifier);
    return true;
}

// Taps away a message left up by the step before.
void dismiss()
{
    // A loading form is not clicked, since it stands for work still running; it is given up to 5 s
    // to go by itself. The result of the wait is dropped, so an overlay that stays does not fail
    // the step here but shows up in the next step's idle() wait.
    if (!idle() && OverlayLayer::currentForm() != QLatin1String("loading"))
        click(OverlayLayer::current());
    (void)QTest::qWaitFor(idle, 5000);
}

// One backend method, sent the way the application sends it; the reply.
Json backend(Json request) { return QCoro::waitFor(rpc::send(std::move(request))); }

Json records(const char* method, const char* key, Json filter = Json::object())
{
    // These three keys overwrite the same keys of the caller's filter. Only the first page of 1000
    // is fetched, so every count and "not found" built on this holds for stores of up to 1000
    // matching records.
    filter["method"] = method;
    filter["page"] = 1;
    filter["limit"] = 1000;
    return listOf(backend(std::move(filter)), key);
}

// The lines "<prefix>1" .. "<prefix>n".
QStringList numbered(const QString& prefix, int n)
{
    // For example, prefix "x" with n = 3 gives x1, x2, x3. With n below 1 the list is empty.
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

// Returns the id of the stored server, or 0 when the add was refused or the server cannot be found
// afterwards. The id is looked up through a search because the reply to the add is used only for
// its success flag.
std::int64_t addServer(const char* ip)
{
    Json host{{"name", ip}, {"alias", std::string("路线 ") + ip}, {"port", 22}, {"user", "root"}, {"password", "e2e-ssh"}};
    if (!isOk(QCoro::waitFor(rpcHostAddOrUpdate(host))))
        return 0;
    // The address was sent as the server's name, so the name is what identifies the new record
    // among the servers of other steps.
    for (const Json& h : records("host.search", "host_list"))
        if (textOf(h, "name") == ip)
            return intOf(h, "id");
    return 0;
}

// A site brought in from a server: on "已安装" only, with no task and no message.
std::int64_t importSite(std::int64_t hostId, const std::string& name)
{
    // Static, so each import in the run gets its own number: the first site has 101, the next 102,
    // also across servers.
    static int sid = 100;
    // The reply is not looked at. Whether the import worked is decided by the search below, so a
    // refused import ends as 0, which the callers check.
    backend({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", ++sid}, {"bt_web_name", name}, {"path", "/www/" + name}});
    // The keyword only narrows the search; the exact title comparison picks the site, so another
    // site that merely matches the keyword is not returned.
    for (const Json& w : records("web.search", "web_list", {{"keywords", Json::array({name})}}))
        if (textOf(w, "title") == name)
            return intOf(w, "id");
    return 0;
}

// Rows are keyed by the id as text. Both a missing page and an unlisted site give -1, so a wait on
// "row >= 0" covers both.
int siteRowOf(SiteListPage* page, std::int64_t id) { return page ? page->rows()->rowOf(std::to_string(id)) : -1; }

// Tabs are taken as 70 pixels wide and are clicked in their middle: index 0 at x = 35, index 1 at
// x = 105. A missing tab strip goes unreported here; callers notice it because the wait for the
// new tab's content runs out.
void openSiteTab(SiteListPage* page, int index)
{
    auto* tabs = page ? page->findChild<QWidget*>("siteTabs") : nullptr;
    click(tabs, QPoint(index * 70 + 35, tabs ? tabs->height() / 2 : 0));
}

// A menu entry taken as the user does: the rail section, then its sub-menu row.
bool openMenu(const QString& section, const QString& entry)
{
    // A page without the side navigation gives an empty entry list, a null rail and so a false
    // result. This is why the drafts road goes to the home page before its first menu call.
    auto* nav = top() ? top()->findChild<SideNavigation*>() : nullptr;
    RailEntry* rail = nullptr;
    for (RailEntry* e : nav ? nav->railEntries() : QList<RailEntry*>())
        if (e->text() == section)
            rail = e;
    if (!click(rail))
        return false;
    SubMenuRow* row = nullptr;
    auto found = [&] {
        // Fetched again on every poll, because the click on the rail can change the page and with
        // it the navigation. A pointer taken before the click might belong to a page that is gone.
        nav = top() ? top()->findChild<SideNavigation*>() : nullptr;
        for (SubMenuRow* r : nav ? nav->subMenuRows() : QList<SubMenuRow*>())
            if (r->text() == entry && r->isVisible())
                return (row = r) != nullptr;
        return false;
    };
    // The click is reached only after found() has set row. A sub-menu that never shows the entry
    // gives false after the full wait.
    return QTest::qWaitFor(found, kWait) && click(row);
}

QTreeWidgetItem* itemNamed(QTreeWidget* tree, const QString& name)
{
    // Searches all levels of the tree, in its first column, for the whole text. If several items
    // share the name the first one is used, so names made by the steps should stay distinct.
    const QList<QTreeWidgetItem*> found = tree ? tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive) : QList<QTreeWidgetItem*>();
    return found.isEmpty() ? nullptr : found.first();
}

bool tickArticle(ArticleListPage* list, std::int64_t id)
{
    // The tick is a spot inside the list view and not a widget of its own, so its position is
    // computed from the row and the click goes to the viewport. An article that is not listed
    // gives row -1 and false, without a click.
    const int row = list ? list->rows()->rowOf(std::to_string(id)) : -1;
    return row >= 0 && click(list->cards()->viewport(), list->cards()->spotCentre(row, articlecard::Spot::TickCell));
}

// The ids of the stored articles the filter finds, in id order.
QList<std::int64_t> articleIds(Json filter = Json::object())
{
    QList<std::int64_t> ids;
    for (const Json& a : records("article.search", "article_list", std::move(filter)))
        ids << intOf(a, "id");
    // The backend's order depends on its own sorting. With ids ascending, the result can be
    // compared directly with lists that the steps built in creation order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A step of a road: its name is the test row, run in the order of the table.
struct Step {
    // Only the pointer is kept, so it must outlive the table; the tables below use string
    // literals.
    const char* name;
    // Runs long after the build function that made it has returned. Locals of that function, such
    // as a domain or a title, must therefore be captured by value; a reference would dangle.
    std::function<void()> run;
};

} // namespace

// Holds the five roads and what their steps hand on to each other. Qt Test calls the private slots
// in the order they are declared, and for each road its _data slot first. That order matters: the
// bulk road installs its sites with the package that the install road found, and the publish step
// reuses the install road's server if there is one.
class UserRoads : public QObject {
    Q_OBJECT

    std::vector<Step> installSteps_, writeSteps_, draftSteps_, bulkSteps_, librarySteps_;
    // True while a step runs and after one has failed. It is shared by all roads and is cleared at
    // the first step of each.
    bool broken_ = false;

    // Road state shared by the steps.
    std::int64_t serverId_ = 0;
    // The package behind the tile clicked on the home page, read from the install page. The bulk
    // road sends both values with its own installations and cannot run without them.
    QString packageBase_;
    std::string packagePath_;
    // Id of the account made on /api, needed to find the matching entry in the writing dialog's
    // model list.
    std::int64_t deepseek_ = 0;
    // In the order the titles were typed. The list shows the newer article first, so these are
    // read from rows 1 and 0.
    std::int64_t firstArticle_ = 0, secondArticle_ = 0;
    std::int64_t category_ = 0;
    // In the order they were saved. Indexes 0 and 1 get the category, 0 is deleted later, and 2
    // stays untouched as the control.
    QList<std::int64_t> drafts_;
    // exceptSite_ is the site unticked after "check all". It is excluded from both the move and
    // the deletion, so it must survive both.
    std::int64_t siteGroup_ = 0, exceptSite_ = 0;
    // Every stored site, split by whether it carries a tip. Sites left by earlier roads are
    // included, so the bulk checks compare against these lists and not against fixed numbers.
    QList<std::int64_t> tipSites_, otherSites_;
    std::int64_t keywordLibrary_ = 0, adCode_ = 0, adSite_ = 0;

    static void rows(const std::vector<Step>& steps)
    {
        // Each data row carries just the index of its step. Qt Test runs the rows in the order
        // they are added here, which is what makes a table of steps a sequence.
        QTest::addColumn<int>("step");
        for (int i = 0; i < int(steps.size()); ++i)
            QTest::newRow(steps[size_t(i)].name) << i;
    }
    // Called once per data row with the same table that rows() listed, so the fetched index is
    // always within it.
    void walk(const std::vector<Step>& steps)
    {
        QFETCH(int, step);
        // A failure in the previous road must not skip this one, so the first step starts with a
        // clear flag.
        if (step == 0)
            broken_ = false;
        if (broken_)
            QSKIP("an earlier step of this road failed");
        // Set before the call, so a step that leaves by an exception instead of returning still
        // counts as failed for the steps after it.
        broken_ = true;
        steps[size_t(step)].run();
        // A failing QVERIFY inside a step returns only from the step's own function and control
        // comes back here, so the outcome has to be asked from Qt Test.
        broken_ = QTest::currentTestFailed();
        // Also done after a failed step, so a message left up does not reach the first step of the
        // next road.
        dismiss();
    }

    void buildInstall();
    void buildWrite();
    void buildDrafts();
    void buildBulk();
    void buildLibraries();

public:
    UserRoads()
    {
        // The tables must be filled before Qt Test starts, since the _data slots read them.
        // Nothing is sent or clicked here; the steps are only stored, and they keep a pointer to
        // this object.
        buildInstall();
        buildWrite();
        buildDrafts();
        buildBulk();
        buildLibraries();
    }

private slots:
    // Qt Test runs this once before the roads. If it fails the roads are not run, as each of them
    // needs a signed-in administrator.
    void initTestCase();
    // Qt Test pairs a slot with the one of the same name plus "_data", so both names must change
    // together, and both must use the same table.
    void install_data() { rows(installSteps_); }
    void install() { walk(installSteps_); }
    void writeAndPublish_data() { rows(writeSteps_); }
    void writeAndPublish() { walk(writeSteps_); }
    void draftsCategoryAndDelete_data() { rows(draftSteps_); }
    void draftsCategoryAndDelete() { walk(draftSteps_); }
    void bulkOnOneTab_data() { rows(bulkSteps_); }
    void bulkOnOneTab() { walk(bulkSteps_); }
    void libraries_data() { rows(librarySteps_); }
    void libraries() { walk(librarySteps_); }
};

// First run: the administrator is created, the user signs in and accepts the usage agreement.
void UserRoads::initTestCase()
{
    // The first wait covers the whole start: the session key shows that the connection is set up,
    // and idle() that the starting overlay has gone. Clicking before that would have no page to
    // hit.
    QTRY_VERIFY_WITH_TIMEOUT(!AppGlobals::sessionKey.isEmpty() && idle(), 60000);
    QVERIFY(click(withRole(top(), "account")));
    QTRY_VERIFY_WITH_TIMEOUT(sheetIs("setAdministratorDialog"), kWait);
    DialogSheet* s = topSheet();
    // Chained with &&, so typing stops at the first field that is missing or refuses its text.
    QVERIFY(typeInto(s, "usernameField", "admin") && typeInto(s, "passwordField", "pw-123456")
            && typeInto(s, "repeatField", "pw-123456") && typeInto(s, "emailField", "admin@example.com"));
    QVERIFY(click(visible<QPushButton>(s, "saveButton")));
    // What the overlay said on the way, so a run that never reaches the login page says where it stopped.
    QStringList said;
    // The condition also works as a recorder: each poll notes the overlay's form and text.
    const bool atLogin = QTest::qWaitFor([&said] {
        const QString now = OverlayLayer::currentForm() + ": " + OverlayLayer::currentText();
        // Repeated polls of an unchanged overlay add nothing, so the failure text reads as a short
        // sequence of distinct messages and not as hundreds of equal ones.
        if (said.isEmpty() || said.last() != now)
            said << now;
        return topClass() == "LoginPage" && idle();
    }, kWait);
    QVERIFY2(atLogin, qPrintable("top page " + topClass() + ", sheet " + (topSheet() ? topSheet()->objectName() : "none")
                                 + ", overlay " + said.join(" | ")));
    QVERIFY(typeInto(top(), "usernameField", "admin") && typeInto(top(), "passwordField", "pw-123456"));
    QVERIFY(click(visible<QPushButton>(top(), "loginButton")));
    // The administrator created above is the first record of the store, hence id 1. The session's
    // administrator and the page are awaited together, as either may be ready first.
    QTRY_VERIFY_WITH_TIMEOUT(intOf(AppGlobals::currentAdmin, "id") == 1 && topClass() == "HomePage", kWait);
    // The agreement is recognised by its text widget, and its dialog may open some time after the
    // home page is shown.
    QTRY_VERIFY_WITH_TIMEOUT(topSheet() && topSheet()->findChild<QWidget*>("agreementText"), kWait);
    QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
    // Leaves a page with no dialog and no overlay, the state from which every road starts.
    QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && idle(), kWait);
}

void UserRoads::buildInstall()
{
    const QString domain = QStringLiteral("tea-road.example.com");
    installSteps_ = {
        {"home: a package tile opens the install page with the server", [this] {
             // Added before the home page is opened again, so the install page has a server tile
             // for the next step to click.
             serverId_ = addServer("10.9.0.1");
             QVERIFY(serverId_ > 0);
             Navigator::current()->pushAndClear("/");
             HomePage* home = nullptr;
             // Four tiles are the AI entry and three packages. Waiting for the full count keeps
             // the index used below from reaching into a grid that is still filling.
             QTRY_VERIFY_WITH_TIMEOUT((home = topAs<HomePage>()) && home->startGrid()->count() == 4 && idle(), kWait);
             // Tile 0 is the AI entry, then the basic packages.
             QVERIFY(click(home->startGrid()->rows()[1]));
             InstallPage* page = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((page = topAs<InstallPage>()) && page->isLoaded() && idle(), kWait);
             QVERIFY(!page->isAiEntry());
             // Kept for the check of the stored site at the end of this road and for the
             // installations of the bulk road.
             packageBase_ = qtextOf(page->state().packageRecord, "base");
             packagePath_ = textOf(page->state().packageRecord, "path");
             QVERIFY(!packageBase_.isEmpty());
             // The servers, then the add tile.
             QTRY_COMPARE(page->serverGrid()->count(), int(records("host.search", "host_list").size()) + 1);
         }},
        {"plan: a site planned on the server", [this, domain] {
             auto* page = topAs<InstallPage>();
             // Tile 0 has to be the server added in the first step, because the plan is looked up
             // under that server's id below.
             QVERIFY(page && click(page->serverGrid()->rows()[0]));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("hostSitePlanDialog") && idle(), kWait);
             DialogSheet* plan = topSheet();
             QVERIFY(typeInto(plan, "domainField", domain) && typeInto(plan, "titleField", "茶叶小铺"));
             QVERIFY(click(visible<QPushButton>(plan, "submitButton")));
             // Waits for this very dialog to go, not for the absence of dialogs, so whatever
             // follows it does not hold up the step.
             QTRY_VERIFY_WITH_TIMEOUT(topSheet() != plan, kWait);
             dismiss(); // the planning hint
             // The plan is a map from server id, as text, to a list of sites. The empty array for
             // a missing key gives size 0, so the comparison keeps polling until the one planned
             // site is there.
             QTRY_COMPARE(page->state().sitePlan.value(std::to_string(serverId_), Json::array()).size(), size_t(1));
         }},
        {"confirm: ZeroSSL preset, Let's Encrypt chosen, the account given", [] {
             auto* page = topAs<InstallPage>();
             QVERIFY(page && click(page->installButton()));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("installConfirmDialog") && idle(), kWait);
             auto* confirm = sheetAs<InstallConfirmDialog>();
             QVERIFY(confirm);
             // The choices are negative codes: -2 goes with the ZeroSSL option being on, and -3 is
             // what a click on Let's Encrypt gives. The later step expects the same -3 in the
             // stored site.
             QCOMPARE(confirm->choice(), -2);
             QVERIFY(confirm->option("ZeroSSL")->value());
             QVERIFY(click(confirm->option("Let's Encrypt")->box()));
             QTRY_COMPARE(confirm->choice(), -3);
             // The options exclude each other: choosing one must have switched the preset one off.
             QVERIFY(!confirm->option("ZeroSSL")->value());
             QVERIFY(click(visible<QPushButton>(confirm, "confirmButton")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("siteAdminAccountDialog"), kWait);
             DialogSheet* account = topSheet();
             QVERIFY(typeInto(account, "adminUserField", "shopkeeper") && typeInto(account, "adminPasswordField", "Strong-Pass-2026")
                     && typeInto(account, "adminEmailField", "owner@example.com"));
             // The step ends on this click without waiting. The next step begins by waiting for
             // the site list's task tab, which is where the confirmation leads.
             QVERIFY(click(visible<QPushButton>(account, "confirmButton")));
         }},
        {"task tab: the site shows its installation", [domain] {
             SiteListPage* sites = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((sites = topAs<SiteListPage>()) && textOf(sites->args(), "tap") == "task", kWait);
             auto installing = [&] {
                 // The record's domain is a list, so it is turned into text and searched for the
                 // domain. The first row that contains it decides; a row without a message does
                 // not count as installing yet.
                 for (int r = 0; sites && r < sites->rows()->rowCount(); ++r)
                     if (json::dump(sites->rows()->record(r)["domain"]).find(domain.toStdString()) != std::string::npos)
                         return !textOf(sites->rows()->record(r), "msg").empty();
                 return false;
             };
             QTRY_VERIFY_WITH_TIMEOUT(installing(), kWait);
         }},
        {"task tab: the installation ends and the site leaves it", [domain] {
             auto* sites = topAs<SiteListPage>();
             QVERIFY(sites);
             // True as long as any row carries a message, not just the row of this road's site.
             // The step therefore ends when no listed task is running, whichever site it belongs
             // to.
             auto onTab = [&] {
                 for (int r = 0; r < sites->rows()->rowCount(); ++r)
                     if (!textOf(sites->rows()->record(r), "msg").empty())
                         return true;
                 return false;
             };
             QTRY_VERIFY_WITH_TIMEOUT(!onTab(), kWait);
         }},
        {"stored: the site with its title, package, HTTPS choice and account", [this, domain] {
             const Json found = records("web.search", "web_list", {{"keywords", Json::array({domain.toStdString()})}});
             // Exactly one match also rules out that the installation stored the site twice. It
             // comes before found[0], which would be invalid on an empty list.
             QCOMPARE(found.size(), size_t(1));
             const Json& site = found[0];
             QCOMPARE(qtextOf(site, "title"), QString("茶叶小铺"));
             QCOMPARE(listOf(site, "domain"), Json::array({domain.toStdString()}));
             QCOMPARE(intOf(site, "host_id"), serverId_);
             QCOMPARE(qtextOf(site, "app_base"), packageBase_);
             // The same -3 that the confirm dialog showed for Let's Encrypt, so the choice made it
             // from the dialog through the task to the record.
             QCOMPARE(intOf(site, "ssl_auto"), -3);
             QCOMPARE(qtextOf(site, "a_user"), QString("shopkeeper"));
             QCOMPARE(qtextOf(site, "tip"), QString("网站安装完成"));
             // The certificate choice is also kept as a preference. A missing preference reads as
             // 0 and fails the comparison.
             QCOMPARE(AppGlobals::appPreferences->getInt("web_install_ssl").value_or(0), qint64(-3));
         }},
        {"已安装: the installed site is listed", [domain] {
             auto* sites = topAs<SiteListPage>();
             QVERIFY(sites);
             openSiteTab(sites, 0);
             auto listed = [&] {
                 // The page is looked up again on each poll and not taken from "sites", because
                 // switching tabs can put another page object on top.
                 auto* p = topAs<SiteListPage>();
                 for (int r = 0; p && r < p->rows()->rowCount(); ++r)
                     if (json::dump(p->rows()->record(r)["domain"]).find(domain.toStdString()) != std::string::npos)
                         return textOf(p->args(), "tap") != "task";
                 return false;
             };
             QTRY_VERIFY_WITH_TIMEOUT(listed(), kWait);
         }},
    };
}

void UserRoads::buildWrite()
{
    // Shared by the rename, publish and task list steps. Each takes its own copy.
    const QString renamed = QStringLiteral("春茶的十种喝法");
    writeSteps_ = {
        {"/api: the DeepSeek account set up through its dialog", [this] {
             Navigator::current()->pushAndClear("/api");
             // Finds the card by its title on every call, so no pointer is kept while the page
             // reloads its cards after the save.
             auto card = [] {
                 auto* page = topAs<AiServicePage>();
                 for (QWidget* c : page ? page->cards(AiServicePage::TextSection) : QList<QWidget*>())
                     if (auto* t = c->findChild<TextView*>("cardTitle"); t && t->text() == "DeepSeek")
                         return c;
                 // The cast gives both returns of the lambda the same type; a bare nullptr would
                 // not match the QWidget* returned above, and the lambda would not compile.
                 return static_cast<QWidget*>(nullptr);
             };
             QTRY_VERIFY_WITH_TIMEOUT(card() && idle(), kWait);
             QVERIFY(click(card()->findChild<QWidget*>("setUpCover")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("aiAccountDialog") && idle(), kWait);
             QVERIFY(typeInto(topSheet(), "API_KEY", "sk-road-0123456789"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "submitButton")));
             // The cover is still found when hidden, since findChild ignores visibility, so it is
             // isVisible() that tells whether the account is set up.
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && card() && !card()->findChild<QWidget*>("setUpCover")->isVisible(), kWait);
             // The card shows the end of the key: the one typed above finishes in 6789.
             QTRY_VERIFY(card()->findChild<TextView*>("cardLine2")->text().endsWith("6789"));
             for (const Json& a : records("api.account.search", "account_list", {{"type", "text"}}))
                 if (textOf(a, "name") == "DeepSeek") {
                     deepseek_ = intOf(a, "id");
                     QCOMPARE(intOf(a, "status"), 1);
                 }
             // The id stays 0 if no stored text account has that name, which is caught here and
             // not in the model list of the next step.
             QVERIFY(deepseek_ > 0);
         }},
        {"write: two titled articles queued with the account", [this] {
             Navigator::current()->pushAndClear("/article");
             ArticleListPage* list = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((list = topAs<ArticleListPage>()) && idle(), kWait);
             // Articles may already be there from an earlier run of steps, so the check below
             // counts from this number: with 3 rows before, it waits for 5.
             const int before = list->rows()->rowCount();
             QVERIFY(click(withRole(list, "write")));
             // Only the loading form is waited out; any other message over the dialog does not
             // stop the step.
             QTRY_VERIFY_WITH_TIMEOUT(sheetAs<AiWritingDialog>() && OverlayLayer::currentForm() != "loading", kWait);
             auto* dialog = sheetAs<AiWritingDialog>();
             QComboBox* models = dialog->modelDropdown()->combo();
             const int at = models->findData(QString::number(deepseek_));
             QVERIFY(at >= 0);
             models->setCurrentIndex(at);
             // setCurrentIndex called from code does not emit activated, which Qt keeps for a
             // choice by the user, so it is emitted by hand. The next line waits for the dialog to
             // take the choice in.
             emit models->activated(at);
             QTRY_COMPARE_WITH_TIMEOUT(intOf(dialog->writingState().chosen, "id"), deepseek_, kWait);
             QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm() != "loading", kWait);
             QVERIFY(click(dialog->addRowButton()));
             // The dialog opens with one row, so a single click on "add" makes two.
             QTRY_COMPARE(dialog->rowWidgets().size(), 2);
             QVERIFY(typeInto(dialog->rowWidgets()[0]->findChild<FormTextField*>("rowTitle"), "春茶怎么泡"));
             QVERIFY(typeInto(dialog->rowWidgets()[1]->findChild<FormTextField*>("rowTitle"), "绿茶的保存"));
             QVERIFY(click(dialog->startButton()));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet(), kWait);
             QTRY_COMPARE_WITH_TIMEOUT(list->rows()->rowCount(), before + 2, kWait);
             // The list puts the newest article first: row 0 is the second title typed and row 1
             // the first. The backend check below confirms this by reading the title of
             // firstArticle_.
             secondArticle_ = intOf(list->rows()->record(0), "id");
             firstArticle_ = intOf(list->rows()->record(1), "id");
             const Json stored = mapOf(backend({{"method", "article.get"}, {"article_id", firstArticle_}}), "article");
             QCOMPARE(qtextOf(stored, "title"), QString("春茶怎么泡"));
         }},
        {"write: both written, on 草稿 without a message", [this] {
             auto* list = topAs<ArticleListPage>();
             QVERIFY(list);
             // Done means status 1 with an empty message. An article not listed at this moment
             // counts as not written, so a list that is reloading just makes the wait go on.
             auto written = [&](std::int64_t id) {
                 const int r = list->rows()->rowOf(std::to_string(id));
                 return r >= 0 && intOf(list->rows()->record(r), "status") == 1 && textOf(list->rows()->record(r), "msg").empty();
             };
             QTRY_VERIFY_WITH_TIMEOUT(written(firstArticle_) && written(secondArticle_), 30000);
             QVERIFY(qtextOf(mapOf(backend({{"method", "article.get"}, {"article_id", firstArticle_}}), "article"), "content")
                         .contains("春茶怎么泡"));
         }},
        {"editor: a new title saved, back shows it on the card", [this, renamed] {
             auto* list = topAs<ArticleListPage>();
             QVERIFY(list);
             const int row = list->rows()->rowOf(std::to_string(firstArticle_));
             QVERIFY(row >= 0);
             QVERIFY(click(list->cards()->viewport(), list->cards()->spotCentre(row, articlecard::Spot::Card)));
             ArticleEditPage* editor = nullptr;
             // The title is part of the condition because the page appears before its article has
             // loaded; typing earlier could be overwritten by the load.
             QTRY_VERIFY_WITH_TIMEOUT((editor = topAs<ArticleEditPage>()) && idle()
                                          && editor->titleField()->text() == "春茶怎么泡", kWait);
             QVERIFY(typeInto(editor->titleField(), renamed));
             QVERIFY(click(visible<QPushButton>(editor, "saveButton")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("confirmDialog"), kWait);
             QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet(), kWait);
             QTRY_COMPARE(qtextOf(editor->state().article, "title"), renamed);
             dismiss();
             QVERIFY(click(visible(editor, "backButton")));
             // The comparison with the old pointer shows that the list stayed beneath the editor
             // and came back, and that it was not opened anew. The new title must therefore reach
             // the existing card.
             QTRY_VERIFY_WITH_TIMEOUT(topAs<ArticleListPage>() == list, kWait);
             QTRY_COMPARE(qtextOf(list->rows()->record(list->rows()->rowOf(std::to_string(firstArticle_))), "title"), renamed);
             QCOMPARE(qtextOf(mapOf(backend({{"method", "article.get"}, {"article_id", firstArticle_}}), "article"), "title"),
                      renamed);
         }},
        {"publish: both ticked, a site chosen, the task named and confirmed", [this] {
             auto* list = topAs<ArticleListPage>();
             QVERIFY(list);
             // When the install road left no site, for instance when this road is run alone, one
             // is imported so that the publish dialog has something to offer. A server is added
             // too if none is known.
             if (records("web.search", "web_list").empty())
                 QVERIFY(importSite(serverId_ ? serverId_ : addServer("10.9.0.1"), "publish-road.example.com") > 0);
             for (std::int64_t id : {firstArticle_, secondArticle_})
                 QVERIFY(click(list->cards()->viewport(),
                               list->cards()->spotCentre(list->rows()->rowOf(std::to_string(id)), articlecard::Spot::TickCell)));
             QTRY_COMPARE(int(list->state().list.selection().checkIds().size()), 2);
             QVERIFY(click(withRole(list, "publish")));
             PublishSettingsDialog* settings = nullptr;
             // The dialog opens before its sites are loaded; first() on an empty list would be
             // invalid, so at least one row is required.
             QTRY_VERIFY_WITH_TIMEOUT((settings = sheetAs<PublishSettingsDialog>()) && idle()
                                          && !settings->siteRows()->rows().isEmpty(), kWait);
             QVERIFY(click(settings->siteRows()->rows().first()));
             QVERIFY(click(settings->submitButton()));
             // Submitting leads through two more dialogs, the task name and then the compliance
             // statement. Both have a "confirmButton", so each is identified before its button is
             // clicked.
             QTRY_VERIFY_WITH_TIMEOUT(topSheet() && topSheet()->findChild<FormTextField*>("taskName"), kWait);
             QVERIFY(typeInto(topSheet()->findChild<FormTextField*>("taskName"), "春茶上新"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
             QTRY_VERIFY_WITH_TIMEOUT(topSheet() && topSheet()->objectName() == "aiComplianceStatement", kWait);
             QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet(), kWait);
             QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("成功添加发布任务"), kWait);
             // Articles handed to a publish task leave the draft list, so the row lookup ends at
             // -1.
             QTRY_COMPARE(list->rows()->rowOf(std::to_string(firstArticle_)), -1);
         }},
        {"/article/publish: a task per article, the new title among them", [renamed] {
             Navigator::current()->pushAndClear("/article/publish");
             PublishTaskPage* tasks = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((tasks = topAs<PublishTaskPage>()) && idle(), kWait);
             auto titles = [&] {
                 QStringList out;
                 for (QWidget* row : tasks->rowWidgets())
                     out << row->findChild<TextView*>("articleTitle")->text();
                 // Task order is not part of the check, so both sides are compared sorted. The
                 // expected list is already in that order, as 春 comes before 绿 by character code.
                 out.sort();
                 return out;
             };
             QTRY_COMPARE_WITH_TIMEOUT(titles(), (QStringList{renamed, QStringLiteral("绿茶的保存")}), kWait);
             QStringList stored;
             for (const Json& t : records("article.publish.search", "publish_list"))
                 stored << qtextOf(t, "article_title");
             stored.sort();
             QCOMPARE(stored, (QStringList{renamed, QStringLiteral("绿茶的保存")}));
         }},
    };
}

void UserRoads::buildDrafts()
{
    const QString category = QStringLiteral("绿茶类");
    draftSteps_ = {
        {"文库 → 分类: a category made with 创建分类", [this, category] {
             Navigator::current()->pushAndClear("/");
             QTRY_VERIFY_WITH_TIMEOUT(topAs<HomePage>() && idle(), kWait);
             // Goes through the side menu and not straight to the address, so the menu itself is
             // part of this road.
             QVERIFY(openMenu("文库", "分类"));
             ArticleCategoryPage* page = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((page = topAs<ArticleCategoryPage>()) && idle(), kWait);
             QVERIFY(click(page->createLink()));
             QTRY_VERIFY_WITH_TIMEOUT(sheetAs<ArticleCategoryEditDialog>() && idle(), kWait);
             QVERIFY(typeInto(topSheet(), "nameField", category));
             QVERIFY(click(sheetAs<ArticleCategoryEditDialog>()->submitButton()));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && itemNamed(page->tree(), category), kWait);
             // The search goes out with no keywords, and the category is picked by name from the
             // reply to learn its id, which the page does not hand over.
             for (const Json& c : listOf(backend({{"method", "article.cate.search"}, {"keywords", Json::array()}}), "cate_list"))
                 if (qtextOf(c, "name") == category)
                     category_ = intOf(c, "id");
             QVERIFY(category_ > 0);
         }},
        {"文库 → 全部文章 → 草稿: three drafts listed", [this] {
             for (const char* title : {"白茶入门", "乌龙茶的产地", "普洱的存放"}) {
                 // Saved through the backend, since writing is covered by the road before. Id 0
                 // asks for a new article, and status 1 is the one the finished articles on 草稿
                 // had.
                 const Json saved = mapOf(backend({{"method", "article.save"}, {"id", 0}, {"title", title}, {"content", title}, {"status", 1}}), "article");
                 drafts_ << intOf(saved, "id");
                 QVERIFY(drafts_.back() > 0);
             }
             QVERIFY(openMenu("文库", "全部文章"));
             ArticleListPage* list = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((list = topAs<ArticleListPage>()) && idle(), kWait);
             auto* tabs = list->findChild<QWidget*>("articleTabs");
             // A sixth of the width is the middle of the first third: on a strip 300 wide it is x
             // = 50, inside the first of three equal tabs. The wait below confirms it by tab == 0.
             QVERIFY(click(tabs, QPoint(tabs->width() / 6, tabs->height() / 2)));
             auto listed = [&] {
                 for (std::int64_t id : drafts_)
                     if (list->rows()->rowOf(std::to_string(id)) < 0)
                         return false;
                 return list->state().tab == 0 && idle();
             };
             QTRY_VERIFY_WITH_TIMEOUT(listed(), kWait);
         }},
        {"分类: two drafts ticked, the category picked in the picker and set", [this, category] {
             auto* list = topAs<ArticleListPage>();
             QVERIFY(list);
             QVERIFY(tickArticle(list, drafts_[0]) && tickArticle(list, drafts_[1]));
             QTRY_COMPARE(int(list->state().list.selection().checkIds().size()), 2);
             QVERIFY(click(withRole(list, "category")));
             // The bar's button opens the set dialog; the tree picker is its "选择分类", and it loads the tree first.
             ArticleCategorySetDialog* set = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((set = sheetAs<ArticleCategorySetDialog>()) && idle(), kWait);
             QVERIFY(click(set->chooseLink()));
             CategoryTreePickerDialog* picker = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((picker = sheetAs<CategoryTreePickerDialog>()) && idle() && itemNamed(picker->tree(), category), kWait);
             QTreeWidgetItem* item = itemNamed(picker->tree(), category);
             QVERIFY(click(picker->tree()->viewport(), picker->tree()->visualItemRect(item).center()));
             // Picking an item closes the picker by itself and returns to the same set dialog, now
             // with one chip for the category.
             QTRY_VERIFY_WITH_TIMEOUT(sheetAs<ArticleCategorySetDialog>() == set && set->chips().size() == 1, kWait);
             // The dialog starts with "reset" on, so the chosen category takes the place of
             // earlier ones. The check below that each article has exactly one key relies on it.
             QVERIFY(boolOf(set->form(), "reset"));
             QVERIFY(click(set->submitButton()));
             // The set goes out once the dialog has closed: the stored categories are the sign it has landed.
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet(), kWait);
             // articleIds returns ids in ascending order, and drafts_ ascends too because later
             // drafts get higher ids, so the first two can be compared as they stand.
             QTRY_COMPARE_WITH_TIMEOUT(articleIds({{"cate_id", category_}}), drafts_.mid(0, 2), kWait);
             QTRY_VERIFY_WITH_TIMEOUT(idle(), kWait);
             auto keysOf = [](std::int64_t id) {
                 return listOf(mapOf(backend({{"method", "article.get"}, {"article_id", id}}), "article"), "cate_keys");
             };
             QCOMPARE(keysOf(drafts_[0]).size(), size_t(1));
             QCOMPARE(keysOf(drafts_[0]), keysOf(drafts_[1]));
             // The unticked draft shows that the action went to the selection and not to the whole
             // tab.
             QCOMPARE(keysOf(drafts_[2]), Json::array());
             // The ticks stay for the next action.
             QCOMPARE(int(list->state().list.selection().checkIds().size()), 2);
         }},
        {"分类 → 所有文章: the category's list shows the two", [this, category] {
             QVERIFY(openMenu("文库", "分类"));
             ArticleCategoryPage* page = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((page = topAs<ArticleCategoryPage>()) && idle() && itemNamed(page->tree(), category), kWait);
             QTreeWidgetItem* item = itemNamed(page->tree(), category);
             // visualItemRect is in viewport coordinates, which is why the click goes to the
             // viewport and not to the tree.
             QVERIFY(click(page->tree()->viewport(), page->tree()->visualItemRect(item).center()));
             QTRY_COMPARE(page->selectedName()->text(), category);
             QVERIFY(click(page->articlesLink()));
             ArticleListPage* list = nullptr;
             // A category's articles are shown by the same page class as the general list, so the
             // "cate_id" argument is what tells the two apart.
             QTRY_VERIFY_WITH_TIMEOUT((list = topAs<ArticleListPage>()) && intOf(list->args(), "cate_id") == category_ && idle()
                                          && list->rows()->rowCount() == 2, kWait);
             QVERIFY(list->rows()->rowOf(std::to_string(drafts_[0])) >= 0 && list->rows()->rowOf(std::to_string(drafts_[1])) >= 0);
             QCOMPARE(list->title(), QString("分类：") + category);
         }},
        {"删除: one draft ticked, asked, gone; the others stay", [this] {
             QVERIFY(openMenu("文库", "全部文章"));
             ArticleListPage* list = nullptr;
             // The category's list is still on top just after the menu click and has the same
             // class. Requiring that "cate_id" is absent makes the wait skip it.
             QTRY_VERIFY_WITH_TIMEOUT((list = topAs<ArticleListPage>()) && !list->args().contains("cate_id") && idle()
                                          && list->rows()->rowOf(std::to_string(drafts_[0])) >= 0, kWait);
             QVERIFY(tickArticle(list, drafts_[0]));
             // One tick, not three: the two made in the earlier list do not carry over to this
             // newly opened page.
             QTRY_COMPARE(int(list->state().list.selection().checkIds().size()), 1);
             QVERIFY(click(withRole(list, "delete")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("confirmDialog"), kWait);
             QCOMPARE(topSheet()->findChild<TextView*>("confirmTitle")->text(), QString("删除文章"));
             QCOMPARE(topSheet()->findChild<TextView*>("confirmMessage")->text(), QString("此操作无法撤销，是否确认删除选中文章？"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && idle() && list->rows()->rowOf(std::to_string(drafts_[0])) < 0, kWait);
             QVERIFY(list->rows()->rowOf(std::to_string(drafts_[1])) >= 0 && list->rows()->rowOf(std::to_string(drafts_[2])) >= 0);
             const QList<std::int64_t> left = articleIds();
             QVERIFY(!left.contains(drafts_[0]) && left.contains(drafts_[1]) && left.contains(drafts_[2]));
             // The category had drafts 0 and 1, so after the deletion only draft 1 may be left
             // under it.
             QCOMPARE(articleIds({{"cate_id", category_}}), QList<std::int64_t>{drafts_[1]});
         }},
    };
}

void UserRoads::buildBulk()
{
    bulkSteps_ = {
        {"seed: three imported sites on 已安装, three installed ones with a message", [this] {
             const std::int64_t host = addServer("10.9.0.2");
             QVERIFY(host > 0);
             QVERIFY2(!packagePath_.empty(), "the install road's package file installs these sites");
             for (const char* name : {"plain-a.example.com", "plain-b.example.com", "plain-c.example.com"})
                 QVERIFY(importSite(host, name) > 0);
             // Installed through web.add and not imported, because only a finished installation
             // leaves a tip, which is what puts a site on the 消息 tab. They start outside the new
             // group.
             for (const char* name : {"tip-a.example.com", "tip-b.example.com", "tip-c.example.com"})
                 QVERIFY(isOk(backend({{"method", "web.add"}, {"host_id", host}, {"gid", 0}, {"domain", name}, {"title", name},
                                       {"app_base", packageBase_.toStdString()}, {"app_pack", packagePath_},
                                       {"ssl", false}, {"ssl_auto", 0}})));
             const Json group = mapOf(backend({{"method", "web.group.add"}, {"gid", 0}, {"name", "批量组"}}), "group");
             siteGroup_ = intOf(group, "id");
             QVERIFY(siteGroup_ > 0);
             // Every site the tab holds once the installations have ended.
             auto tip = [&] { return records("web.search", "web_list", {{"tap", "tip"}}); };
             // Waits for every stored site, since a tip is written when its installation ends.
             // Sorting the sites earlier would put unfinished ones in the wrong list.
             auto allDone = [] {
                 for (const Json& w : records("web.search", "web_list"))
                     if (!textOf(w, "msg").empty())
                         return false;
                 return true;
             };
             QTRY_VERIFY_WITH_TIMEOUT(allDone(), kWait);
             // The conditional picks the list to append to: an empty tip goes to otherSites_, the
             // rest to tipSites_.
             for (const Json& w : records("web.search", "web_list"))
                 (textOf(w, "tip").empty() ? otherSites_ : tipSites_) << intOf(w, "id");
             // At least three of each, not exactly three, as sites from earlier roads are in the
             // lists too.
             QVERIFY(tipSites_.size() >= 3 && otherSites_.size() >= 3);
             // The split made here from the tip text must agree with the backend's own filter for
             // the tab, or the bulk checks would expect the wrong sites.
             QCOMPARE(tip().size(), size_t(tipSites_.size()));
         }},
        {"消息: all ticked but one, moved to the group", [this] {
             Navigator::current()->pushAndClear("/site/web");
             SiteListPage* page = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((page = topAs<SiteListPage>()) && idle(), kWait);
             openSiteTab(page, 1);
             // The page is fetched again because changing tabs can bring up a new one; "tap" tells
             // it from the list of the first tab.
             QTRY_VERIFY_WITH_TIMEOUT((page = topAs<SiteListPage>()) && textOf(page->args(), "tap") == "tip" && idle()
                                          && page->rows()->rowCount() == tipSites_.size(), kWait);
             exceptSite_ = intOf(page->rows()->record(1), "id");
             // "Check all" has to come before the single click: with everything ticked, the click
             // on row 1 unticks that site. In the opposite order the click would tick it.
             QVERIFY(click(page->findChild<FormCheckbox*>("checkAll")->box()));
             QVERIFY(click(page->cards()->viewport(), page->cards()->spotCentre(1, sitecard::Spot::Tick)));
             // The selection is held as "all" plus a list of exceptions. That is the case this
             // road is about, as the backend has to work out the affected sites from the tab and
             // the exceptions.
             QTRY_VERIFY(page->state().list.selection().checkAll() && page->state().list.selection().uncheckIds().size() == 1);
             QVERIFY(click(withRole(page, "group")));
             QTreeWidget* tree = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT(topSheet() && (tree = topSheet()->findChild<QTreeWidget*>()) && tree->topLevelItemCount() > 0, kWait);
             QTreeWidgetItem* item = nullptr;
             for (int i = 0; i < tree->topLevelItemCount(); ++i)
                 if (tree->topLevelItem(i)->text(0) == "批量组")
                     item = tree->topLevelItem(i);
             QVERIFY(item);
             QVERIFY(click(tree->viewport(), tree->visualItemRect(item).center()));
             // Choosing the group applies the move at once and the list is replaced by a new page,
             // so the wait is for another page object and not just for the class.
             QTRY_VERIFY_WITH_TIMEOUT(topAs<SiteListPage>() != page && topAs<SiteListPage>() && idle(), kWait);
             QCOMPARE(textOf(topAs<SiteListPage>()->args(), "tap"), std::string("tip"));
             for (const Json& w : records("web.search", "web_list")) {
                 const std::int64_t id = intOf(w, "id");
                 const bool moved = tipSites_.contains(id) && id != exceptSite_;
                 // Checks both directions: a tipped site other than the exception must be in the
                 // group, and the exception and each site of the other tab must not be.
                 QVERIFY2((intOf(w, "gid") == siteGroup_) == moved, qPrintable(QString("site %1").arg(id)));
             }
         }},
        {"消息: all ticked but one, deleted here only", [this] {
             SiteListPage* page = topAs<SiteListPage>();
             // The move changed the group only, so the tab must still list as many sites as
             // before. This also waits until the new page has its rows.
             QTRY_VERIFY_WITH_TIMEOUT(page && page->rows()->rowCount() == tipSites_.size(), kWait);
             QVERIFY(click(page->findChild<FormCheckbox*>("checkAll")->box()));
             // Looked up by id, because the order of rows may differ after the move and row 1 need
             // not be the same site.
             const int row = siteRowOf(page, exceptSite_);
             QVERIFY(row >= 0);
             QVERIFY(click(page->cards()->viewport(), page->cards()->spotCentre(row, sitecard::Spot::Tick)));
             QTRY_VERIFY(page->state().list.selection().checkAll() && page->state().list.selection().uncheckIds().size() == 1);
             QVERIFY(click(withRole(page, "delete")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("confirmDialog"), kWait);
             QCOMPARE(visible<QPushButton>(topSheet(), "confirmButton")->text(), QString("仅删除本地"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
             // The deletion is asked twice, the second time with a phrase that has to be typed
             // before the delete button is used.
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("typedDeleteConfirm"), kWait);
             QVERIFY(typeInto(topSheet(), "deleteConfirmField", "确认删除"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "deleteButton")));
             QTRY_VERIFY_WITH_TIMEOUT(topAs<SiteListPage>() && topAs<SiteListPage>() != page && idle(), kWait);
             QList<std::int64_t> left;
             for (const Json& w : records("web.search", "web_list"))
                 left << intOf(w, "id");
             std::sort(left.begin(), left.end());
             // What must remain is the other tab's sites plus the exception: with 4 tipped and 5
             // other sites, 6 are left. Both lists are sorted, since the order of the search
             // result does not matter here.
             QList<std::int64_t> expected = otherSites_;
             expected << exceptSite_;
             std::sort(expected.begin(), expected.end());
             QCOMPARE(left, expected);
         }},
        {"已安装: the sites of the other tab and the exception are still listed", [this] {
             Navigator::current()->pushAndClear("/site/web");
             SiteListPage* page = nullptr;
             // This tab also lists the exception, although that site has a tip, hence one more
             // than otherSites_.
             QTRY_VERIFY_WITH_TIMEOUT((page = topAs<SiteListPage>()) && idle()
                                          && page->rows()->rowCount() == otherSites_.size() + 1, kWait);
             for (std::int64_t id : otherSites_)
                 QVERIFY(siteRowOf(page, id) >= 0);
             QVERIFY(siteRowOf(page, exceptSite_) >= 0);
         }},
    };
}

void UserRoads::buildLibraries()
{
    // 320 is chosen against the page size used in the check below: it fills three pages of 100 and
    // leaves 20 for a fourth, so a loss at a page border would show.
    const QStringList keywords = numbered(QStringLiteral("春茶关键词"), 320);
    QStringList codeLines;
    for (int i = 1; i <= 40; ++i)
        codeLines << QStringLiteral("<p class=\"line-%1\">第%1行代码</p>").arg(i);
    const QString code = codeLines.join('\n');
    QStringList linkLines;
    for (int i = 1; i <= 30; ++i)
        linkLines << QStringLiteral("链接%1|https://links.example.com/%1").arg(i);
    librarySteps_ = {
        {"keywords: a library made, 320 lines pasted, all kept", [this, keywords] {
             Navigator::current()->pushAndClear("/keyword");
             KeywordLibraryPage* libs = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((libs = topAs<KeywordLibraryPage>()) && idle(), kWait);
             const int before = int(libs->libraries().size());
             QVERIFY(click(visible(libs, "createButton")));
             QTRY_VERIFY_WITH_TIMEOUT(topSheet() && topSheet()->findChild<FormTextField*>("nameField"), kWait);
             QVERIFY(typeInto(topSheet(), "nameField", "春茶词库"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "submitButton")));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && int(libs->libraries().size()) == before + 1, kWait);
             // A new library is appended at the end of the list, so the last one is the one just
             // made.
             keywordLibrary_ = intOf(libs->libraries().back(), "id");
             dismiss();
             QWidget* card = nullptr;
             for (QWidget* c : libs->cards())
                 if (auto* n = c->findChild<TextView*>("libraryName"); n && n->text() == "春茶词库")
                     card = c;
             QVERIFY(click(card, QPoint(20, 10)));
             KeywordListPage* list = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((list = topAs<KeywordListPage>()) && idle(), kWait);
             QVERIFY(click(visible(list, "addButton")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetAs<AddKeywordsDialog>(), kWait);
             auto* dialog = sheetAs<AddKeywordsDialog>();
             QVERIFY(pasteInto(dialog->field(), keywords.join('\n')));
             // Checks the paste before sending: 320 lines joined by 319 breaks must come back as
             // 320 parts, so a field that cuts long text is caught here.
             QCOMPARE(dialog->field()->text().split('\n').size(), keywords.size());
             QVERIFY(click(dialog->submitButton()));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && idle(), kWait);
             QTRY_COMPARE_WITH_TIMEOUT(list->total(), int(keywords.size()), kWait);
             QStringList stored;
             // The fourth page has room for 80 more than expected, so surplus keywords would be
             // read as well and fail the comparison.
             for (int p = 1; p <= 4; ++p)
                 for (const Json& k : listOf(backend({{"method", "article.keyword.search"}, {"gid", keywordLibrary_}, {"page", p}, {"limit", 100}}), "keyword_list"))
                     stored << qtextOf(k, "name");
             // Sorted as text, so 10 comes before 2; this does no harm as the expected list is
             // sorted the same way.
             stored.sort();
             QStringList expected = keywords;
             expected.sort();
             QCOMPARE(stored, expected);
         }},
        {"codes: a group made, a 40-line code pasted and kept whole", [code] {
             Navigator::current()->pushAndClear("/code");
             GroupGridPage* groups = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((groups = topAs<GroupGridPage>()) && idle(), kWait);
             QVERIFY(click(visible(groups, "createButton")));
             QTRY_VERIFY_WITH_TIMEOUT(topSheet() && topSheet()->findChild<FormTextField*>("nameField"), kWait);
             QVERIFY(typeInto(topSheet(), "nameField", "页脚代码"));
             QVERIFY(click(visible<QPushButton>(topSheet(), "submitButton")));
             GroupTile* tile = nullptr;
             // Searches anew on each poll and sets tile on every path, also back to null, so no
             // pointer to a tile of an earlier state of the page is left in it.
             auto find = [&] {
                 for (QWidget* t : groups->tiles())
                     if (qtextOf(static_cast<GroupTile*>(t)->record(), "name") == "页脚代码")
                         return tile = static_cast<GroupTile*>(t);
                 return tile = nullptr;
             };
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && find(), kWait);
             const std::int64_t gid = intOf(tile->record(), "id");
             dismiss();
             QVERIFY(click(tile));
             CodeListPage* codes = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((codes = topAs<CodeListPage>()) && idle(), kWait);
             QVERIFY(click(visible(codes, "addButton")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetAs<CodeInputDialog>(), kWait);
             auto* dialog = sheetAs<CodeInputDialog>();
             QVERIFY(pasteInto(dialog->field(), code));
             // The whole text is compared, line breaks included, so a later difference in the
             // stored code cannot come from the paste.
             QCOMPARE(dialog->field()->text(), code);
             QVERIFY(click(dialog->submitButton()));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet() && codes->codes().size() == 1, kWait);
             const Json stored = records("code.search", "code_list", {{"gid", gid}});
             QCOMPARE(stored.size(), size_t(1));
             QCOMPARE(qtextOf(stored[0], "content"), code);
             QTRY_COMPARE(codes->rows()[0]->findChild<FormTextField*>("codeField")->text(), code);
         }},
        {"ad code: a 40-line script saved, then saved again and synced to its site", [this, code] {
             Navigator::current()->pushAndClear("/code/web");
             Page* list = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((list = top()) && topClass() == "AdCodePage" && idle(), kWait);
             QVERIFY(click(visible(list, "createButton")));
             AdCodeDetailPage* editor = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((editor = topAs<AdCodeDetailPage>()) && idle(), kWait);
             QVERIFY(click(editor->typeBox(QStringLiteral("自定义"))->box()));
             QTRY_VERIFY(editor->typeBox(QStringLiteral("自定义"))->value());
             QVERIFY(pasteInto(editor->codeField(), code));
             QCOMPARE(editor->codeField()->text(), code);
             QVERIFY(click(visible<QPushButton>(editor, "saveButton")));
             // A new code has no id above 0 until the backend has stored it, so the id appearing
             // marks the end of the save.
             QTRY_VERIFY_WITH_TIMEOUT(editor->codeId() > 0, kWait);
             adCode_ = editor->codeId();
             Json stored = mapOf(backend({{"method", "code.web.get"}, {"id", adCode_}}), "item");
             QCOMPARE(qtextOf(stored, "script"), code);
             // No name was typed in this step, so the save must have supplied one.
             QVERIFY(!qtextOf(stored, "name").isEmpty());
             // The code goes onto a site, as the site list's "广告代码" puts it there.
             adSite_ = importSite(addServer("10.9.0.3"), "ad-road.example.com");
             QVERIFY(adSite_ > 0);
             QVERIFY(isOk(backend({{"method", "code.web.insert"}, {"code_id", adCode_}, {"check_all", false},
                                   {"check_ids", Json::array({adSite_})}, {"uncheck_ids", Json::array()}, {"tap", "installed"}})));
             auto siteMessage = [this] {
                 for (const Json& w : records("web.search", "web_list", {{"keywords", Json::array({"ad-road.example.com"})}}))
                     if (intOf(w, "id") == adSite_)
                         return qtextOf(w, "msg");
                 // A missing site must not look like a finished one: an empty string would end the
                 // wait below, so a text that can never match is returned instead.
                 return QStringLiteral("(gone)");
             };
             QTRY_COMPARE_WITH_TIMEOUT(siteMessage(), QString(), kWait); // the insertion has ended
             Navigator::current()->pushAndClear("/code/web_detail", Json{{"code_id", adCode_}});
             // The first editor has the same class, so the type alone does not tell that the new
             // page is up. One site in its pane and the loaded code do, and typing has to wait for
             // that code.
             QTRY_VERIFY_WITH_TIMEOUT((editor = topAs<AdCodeDetailPage>()) && idle() && editor->sitePane()->total() == 1
                                          && editor->codeField()->text() == code, kWait);
             const QString changed = code + QStringLiteral("\n<p>第41行</p>");
             editor->codeField()->input()->setFocus();
             QTest::keyClick(editor->codeField()->input(), Qt::Key_End, Qt::ControlModifier);
             uitest::typeText(editor->codeField()->input(), QStringLiteral("\n<p>第41行</p>"));
             QCOMPARE(editor->codeField()->text(), changed);
             QVERIFY(click(visible<QPushButton>(editor, "saveButton")));
             // Unlike the first save, this one asks first, as the code now sits on a site that has
             // to be synced.
             QTRY_VERIFY_WITH_TIMEOUT(sheetIs("confirmDialog"), kWait);
             QVERIFY(click(visible<QPushButton>(topSheet(), "confirmButton")));
             SiteListPage* sites = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((sites = topAs<SiteListPage>()) && textOf(sites->args(), "tap") == "task", kWait);
             QCOMPARE(qtextOf(mapOf(backend({{"method", "code.web.get"}, {"id", adCode_}}), "item"), "script"), changed);
             // The save started the sync of the site that carries the code: it shows on the task tab.
             auto syncing = [&] {
                 // The page is looked up on every poll, and a list without the site gives -1 and
                 // not a failure, since the task may take a moment to show.
                 const int r = siteRowOf(topAs<SiteListPage>(), adSite_);
                 return r >= 0 && !textOf(topAs<SiteListPage>()->rows()->record(r), "msg").empty();
             };
             QTRY_VERIFY_WITH_TIMEOUT(syncing(), kWait);
         }},
        {"link group: a batch of 30 lines saved, every link kept", [linkLines] {
             Navigator::current()->pushAndClear("/code/link");
             QTRY_VERIFY_WITH_TIMEOUT(topClass() == "LinkGroupPage" && idle(), kWait);
             QVERIFY(click(visible(top(), "createButton")));
             LinkGroupDetailPage* editor = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((editor = topAs<LinkGroupDetailPage>()) && idle(), kWait);
             QVERIFY(click(visible(editor, "batchButton")));
             QTRY_VERIFY_WITH_TIMEOUT(sheetAs<LinkBatchDialog>(), kWait);
             auto* batch = sheetAs<LinkBatchDialog>();
             QVERIFY(pasteInto(batch->field(), linkLines.join('\n')));
             QCOMPARE(batch->field()->text(), linkLines.join('\n'));
             QVERIFY(click(batch->submitButton()));
             QTRY_VERIFY_WITH_TIMEOUT(!topSheet(), kWait);
             // The batch comes after the empty row a new group starts with; that one goes.
             QTRY_COMPARE(int(editor->rowEditors().size()), 31);
             // The first row is the empty one. Left in, it would be an extra entry next to the 30
             // links compared below.
             QVERIFY(click(withRole(editor->rowEditors().first(), "removeRow")));
             QTRY_COMPARE(int(editor->rowEditors().size()), 30);
             QVERIFY(click(visible<QPushButton>(editor, "saveButton")));
             // The success message may stay up for a while, so either it or a clear screen counts
             // as the end of the save.
             QTRY_VERIFY_WITH_TIMEOUT(idle() || OverlayLayer::currentForm() == "success", kWait);
             const std::int64_t gid = editor->linkGroupId();
             QVERIFY(gid > 0);
             QStringList stored;
             // The limit of 100 is above the 30 expected, so one page is enough and surplus links
             // would show too. Text and address are joined with a bar again to match the pasted
             // lines.
             for (const Json& l : listOf(backend({{"method", "code.link.search"}, {"gid", gid}, {"page", 1}, {"limit", 100}}), "link_list"))
                 stored << qtextOf(l, "txt") + "|" + qtextOf(l, "href");
             QTRY_COMPARE(int(editor->rows().size()), 30);
             stored.sort();
             QStringList expected = linkLines;
             expected.sort();
             QCOMPARE(stored, expected);
         }},
    };
}

int main(int argc, char** argv)
{
    // Made before the application and so destroyed after it, which keeps the environment in place
    // for as long as the window and the tests use it.
    EndToEndEnv env;
    QApplication app(argc, argv);
    // The end of the program is left to the runner. Otherwise closing a window in the middle of a
    // road could quit the application before the remaining roads have run.
    QApplication::setQuitOnLastWindowClosed(false);
    UserRoads test;
    // Counts as failed from the start, so a run whose roads never began does not report success.
    int rc = 1;
    // The roads run inside the runner's message loop, then the window closes through the exit request.
    QTimer::singleShot(0, [&] {
        rc = QTest::qExec(&test, argc, argv);
        // Goes back to the home page first, so the window closes from there and not from an editor
        // that the last road left open.
        if (Navigator::current())
            Navigator::current()->pushAndClear("/");
        // The window manager can be null when the window was never set up; then there is nothing
        // to close.
        if (auto* wm = platform::plugins().windowManager)
            wm->close();
    });
    runner::QtOs os(0, nullptr);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    // Blocks until the window has closed. The tests run within this call, and their waits process
    // events on the same thread.
    const int ran = runner::run(os, engine);
    // A failure of the runner itself takes precedence. With the runner at 0 the test result is
    // passed on, so two failed tests give exit code 2.
    return ran == 0 ? rc : ran;
}

#include "test_user_roads.moc"
