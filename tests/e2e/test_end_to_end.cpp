// A first run as a user goes through it: the runner starts, the application starts the backend library, the first
// administrator is created, the user signs in and every route opens without an error message; then the window
// closes through the exit request.
#include "core/AppGlobals.h"
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"
#include "ui/DialogLayer.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"
#include "shell/Page.h"
#include "AppRoutes.h"
#include "servers/ServerListPage.h"
#include "servers/ServerRowActions.h"
#include "servers/ServerStatusCard.h"
#include "ui/KeyedRows.h"
#include "articles/AiServicePage.h"
#include "ui/SharedText.h"
#include "building/HomePage.h"
#include "building/PackageCatalogPage.h"
#include "building/PackageGroupPage.h"
#include "building/InstallPage.h"
#include "building/AiServicePickerDialog.h"
#include "building/AiSiteBuildPage.h"
#include "building/GeneratedSiteRow.h"
#include "articles/AiAccountEditDialog.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "building/PackageTiles.h"
#include "core/ServerRpc.h"
#include "sites/SiteListPage.h"
#include "ui/RecordTableModel.h"
#include "EndToEndEnv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Polls until pred holds, keeping the event loop running; false after timeoutMs (a minute: on a loaded 2-core
// machine a second start-up after the first-run set-up took longer than 20 s).
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 60000)
{
    // The predicate is tried at once, so a condition that already holds costs no time. Between
    // tries events are processed, which lets timers, replies and repaints of the application go
    // on. Many predicates here also assign to a captured pointer, so after a timeout that pointer
    // holds the result of the last try.
    return QTest::qWaitFor(pred, timeoutMs);
}

// Reads the class name from the meta-object, so waits can compare it with plain strings such as
// "LoginPage". The name would include a namespace if the class had one. Empty means there is no
// navigator or no page on it.
QString topPageClass()
{
    Navigator* nav = Navigator::current();
    Page* top = nav ? nav->top() : nullptr;
    return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
}

// Searches all levels below root by object name and skips hidden matches, so a field on a covered
// or not yet shown part is not picked. A null root gives null, so the result of a failed lookup
// can be passed straight in.
template <typename T = QWidget> T* visibleChild(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Looks only below the top page, for widgets that are told apart by their "role" property and not
// by an object name. The first visible match wins.
QWidget* visibleWithRole(const QString& role)
{
    Navigator* nav = Navigator::current();
    if (!nav || !nav->top())
        return nullptr;
    for (QWidget* w : nav->top()->findChildren<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == role)
            return w;
    return nullptr;
}

// The named field is a wrapper, and the keys go to the line edit found inside it. The final
// comparison makes a validator, mask or length limit that swallows characters count as a failure,
// as does a missing field.
bool type(QWidget* root, const QString& fieldName, const QString& text)
{
    QWidget* field = visibleChild(root, fieldName);
    QLineEdit* edit = field ? field->findChild<QLineEdit*>() : nullptr;
    if (!edit)
        return false;
    edit->setFocus();
    // A field that is already filled, as in an edit dialog, would otherwise keep its old text
    // beside the typed one.
    edit->clear();
    QTest::keyClicks(edit, text);
    return edit->text() == text;
}

// Accepts null and returns false for it, so a lookup can be nested in the call and checked once.
// True says only that the mouse events were sent; whether they had an effect must be waited for by
// the caller.
bool click(QWidget* w)
{
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// A click on one of a server row's painted icon actions.
bool clickRowAction(QWidget* row, const char* role)
{
    // The icons are not widgets of their own, so the strip is asked for the rectangle of the role
    // and clicked at its centre. A missing row, a missing strip or an empty rectangle ends in
    // false.
    auto* strip = row ? row->findChild<ServerRowActions*>() : nullptr;
    const QRect at = strip ? strip->actionRect(QString::fromLatin1(role)) : QRect();
    if (at.isEmpty())
        return false;
    QTest::mouseClick(strip, Qt::LeftButton, {}, at.center());
    return true;
}

// Info and error messages use the overlay as well as loading does, so a message left standing also
// counts as not idle. It is a plain function, so it can be handed to waitUntil as the predicate
// itself.
bool overlayIdle() { return !isOverlayShowing(); }

// Waits at most 10 s and does not care about the overlay, unlike waitForSheet, which waits up to a
// minute and wants the overlay down too. Only the last sheet counts; a matching one further down
// is not found.
DialogSheet* topSheetNamed(const QString& name)
{
    DialogSheet* sheet = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        sheet = DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
            ? DialogLayer::current()->sheets().last()
            : nullptr;
        return sheet && sheet->objectName() == name;
    }, 10000);
    // After a timeout sheet may point to some other dialog that was on top, and returning it would
    // send the next clicks there.
    return shown ? sheet : nullptr;
}

// The whole text must match, not a part of it. A null root gives null, so a call such as
// buttonWithText(topSheetNamed(...), ...) fails quietly and click() turns it into false.
QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* b : root ? root->findChildren<QPushButton*>() : QList<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// The same search as visibleWithRole, but below a given widget, which may be null.
QWidget* roleIn(QWidget* root, const char* role)
{
    for (QWidget* w : root ? root->findChildren<QWidget*>() : QList<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == QLatin1String(role))
            return w;
    return nullptr;
}

// The card of a provider in a section of "/api", or nullptr.
QWidget* accountCard(AiServicePage* page, const QString& name)
{
    // Cards are matched by their exact title. A null page gives null, which matters to callers
    // that hold the page in a QPointer.
    if (page)
        for (QWidget* c : page->cards(AiServicePage::TextSection))
            if (auto* t = c->findChild<TextView*>("cardTitle"); t && t->text() == name)
                return c;
    return nullptr;
}

// On "/api" a preset text account is set up through its dialog; the fresh page shows its card set up.
bool setUpTextAccount(const std::function<bool(bool, const QString&)>& check)
{
    Navigator::current()->pushAndClear("/api");
    // The guarded pointer turns null once this page is destroyed, and the last wait of this
    // function uses that to tell the old page from its replacement.
    QPointer<AiServicePage> page = qobject_cast<AiServicePage*>(Navigator::current()->top());
    QWidget* card = nullptr;
    // The result of the wait is not used: if no card was found, cover below stays null and the
    // check reports it.
    waitUntil([&] { return overlayIdle() && (card = accountCard(page, "DeepSeek")); }, 15000);
    QWidget* cover = card ? card->findChild<QWidget*>("setUpCover") : nullptr;
    if (!check(cover && cover->isVisible(), "preset DeepSeek card waits for its set-up") || !click(cover))
        return false;
    DialogSheet* sheet = nullptr;
    waitUntil([&] {
        sheet = DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
            ? DialogLayer::current()->sheets().last()
            : nullptr;
        return sheet && sheet->objectName() == "aiAccountDialog";
    });
    if (!check(sheet && type(sheet, "API_KEY", "sk-e2e-0123456789"), "account dialog typed")
        || !click(visibleChild<QPushButton>(sheet, "submitButton")))
        return false;
    QWidget* done = nullptr;
    const bool shown = waitUntil([&] {
        auto* fresh = qobject_cast<AiServicePage*>(Navigator::current()->top());
        // Cards are looked up only after the first page is gone. Otherwise the old page could
        // satisfy the wait before the fresh one has loaded its accounts.
        done = fresh && !page ? accountCard(fresh, "DeepSeek") : nullptr;
        // A card that is set up still has its cover as a child, only hidden, so visibility is
        // tested and not existence.
        return done && overlayIdle() && !done->findChild<QWidget*>("setUpCover")->isVisible();
    });
    // The second line must end with the last four characters of the typed key: "sk-e2e-0123456789"
    // gives "6789". Testing shown first keeps done from being used when the wait failed.
    return check(shown && done->findChild<TextView*>("cardLine2")->text().endsWith("6789"),
                 "the set-up account shows its card");
}

// With E2E_SHOTS_DIR set, saves what the window shows (for looking at it, not for checking).
void snapshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("E2E_SHOTS_DIR");
    Navigator* nav = Navigator::current();
    // Leaving here before the delay below means that a run without the variable loses no time to
    // pictures.
    if (dir.isEmpty() || !nav)
        return;
    // Gives pending repaints and animations a moment, as the callers often come straight from a
    // wait that ended on a state change and not on a painted one.
    QTest::qWait(300);
    nav->window()->grab().save(dir + "/" + name + ".png");
}

// The last entry of the layer's list is taken as the top dialog. Null stands both for no layer and
// for no open dialog.
DialogSheet* topSheet()
{
    return DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty() ? DialogLayer::current()->sheets().last()
                                                                                   : nullptr;
}

DialogSheet* waitForSheet(const QString& name)
{
    DialogSheet* sheet = nullptr;
    waitUntil([&] { return (sheet = topSheet()) && sheet->objectName() == name && overlayIdle(); });
    // The name is tested again instead of using the result of the wait. After a timeout, another
    // dialog is turned into null, while the right one is still returned if only the overlay kept
    // the wait from ending.
    return sheet && sheet->objectName() == name ? sheet : nullptr;
}

// Dismisses the hint a step leaves up (an info message waits for a tap).
void dismissHint()
{
    // No message within 3 s is not a failure, since a step need not leave one. Only the "info"
    // form is tapped away, so an error stays up and appears in the text of later failures.
    if (waitUntil([] { return isOverlayShowing() && OverlayLayer::currentForm() == "info"; }, 3000))
        click(OverlayLayer::current());
    waitUntil([] { return overlayIdle(); }, 3000);
}

// Plans one site on server tile i of the install page through the sites' planning dialog.
bool planSite(const std::function<bool(bool, const QString&)>& check, InstallPage* page, int i, const QString& domain)
{
    // Only the upper bound of i is checked. The add tile is part of the same grid, so callers must
    // pass the index of a server tile: 0 or 1 with two servers and a count of 3.
    if (!check(page && i < page->serverGrid()->count() && click(page->serverGrid()->rows()[i]), "server tile tapped"))
        return false;
    DialogSheet* plan = waitForSheet("hostSitePlanDialog");
    // The title is made from the first label of the domain: "shop-one.example.com" gives "Shop
    // shop-one". Different first labels therefore give the two sites different titles.
    if (!check(plan && type(plan, "domainField", domain) && type(plan, "titleField", "Shop " + domain.section(u'.', 0, 0)), "site planned"))
        return false;
    if (i == 0)
        snapshot("install_plan_dialog");
    if (!check(click(visibleChild<QPushButton>(plan, "submitButton")), "plan submitted"))
        return false;
    // The dialog may be deleted as it closes, so the wait holds a guarded pointer of its own and
    // takes null as closed.
    const bool closed = waitUntil([plan = QPointer<DialogSheet>(plan)] { return !plan || !plan->isVisible(); });
    // This comes before the check so that the overlay is out of the way when the caller taps the
    // next server tile, whatever the result.
    dismissHint();
    return check(closed, "planning dialog closes with the plan");
}

// From the home page's first install tile to the site list's task tab: two servers (added the way the server
// page will add them), a site planned on each, the confirmation, the site administrator account, then both
// sites on the task tab with their tasks advancing.
bool installTwoSites(const std::function<bool(bool, const QString&)>& check)
{
    // The servers are added by direct calls, each awaited to its end, before any page is opened.
    // aiBuildTwoSites adds none itself and plans on these same two, so it has to run after this
    // function.
    for (const char* ip : {"10.0.0.1", "10.0.0.2"}) {
        Json host{{"name", ip}, {"alias", std::string("节点 ") + ip}, {"port", 22}, {"user", "root"}, {"password", "e2e-ssh"}};
        if (!check(isOk(QCoro::waitFor(rpcHostAddOrUpdate(host))), "server added"))
            return false;
    }
    Navigator::current()->pushAndClear("/");
    HomePage* home = nullptr;
    waitUntil([&] {
        home = qobject_cast<HomePage*>(Navigator::current()->top());
        return home && home->startGrid()->count() == 4 && overlayIdle();
    });
    // Tile 0 is the AI entry, then one tile per basic package.
    if (!check(home && click(home->startGrid()->rows()[1]), "install tile tapped"))
        return false;
    InstallPage* page = nullptr;
    waitUntil([&] {
        page = qobject_cast<InstallPage*>(Navigator::current()->top());
        // The count of 3 is the two servers plus the add tile. Waiting for it as well as for
        // isLoaded keeps planSite from tapping a grid that is still being filled.
        return page && page->isLoaded() && page->serverGrid()->count() == 3 && overlayIdle();
    });
    if (!check(page != nullptr, "install page with two servers and the add tile"))
        return false;
    // The second plan starts only if the first succeeded, because both use the same dialog and the
    // same overlay.
    if (!planSite(check, page, 0, "shop-one.example.com") || !planSite(check, page, 1, "shop-two.example.com"))
        return false;
    snapshot("install_page");
    if (!check(click(page->installButton()), "install tapped"))
        return false;
    DialogSheet* confirm = waitForSheet("installConfirmDialog");
    snapshot("install_confirm");
    if (!check(confirm && click(visibleChild<QPushButton>(confirm, "confirmButton")), "installation confirmed"))
        return false;
    DialogSheet* account = waitForSheet("siteAdminAccountDialog");
    const bool typed = account && type(account, "adminUserField", "siteadmin") && type(account, "adminPasswordField", "Strong-Pass-2026")
        && type(account, "adminEmailField", "owner@example.com");
    // Taken before the check, so a form that was not filled as expected can be seen in the picture
    // too.
    snapshot("install_admin_account");
    if (!check(typed, "site administrator typed") || !check(click(visibleChild<QPushButton>(account, "confirmButton")), "account saved"))
        return false;
    SiteListPage* sites = nullptr;
    // Fetches the top page anew on each call, because the wait begins while another page may still
    // be on top. The list is then empty; otherwise it has one message per row, in row order.
    auto taskMessages = [&] {
        QStringList out;
        sites = qobject_cast<SiteListPage*>(Navigator::current()->top());
        if (sites)
            for (int r = 0; r < sites->rows()->rowCount(); ++r)
                out << qtextOf(sites->rows()->record(r), "msg");
        return out;
    };
    check(waitUntil([&] {
              const QStringList m = taskMessages();
              // A null QString equals an empty one, so contains(QString()) is true as soon as one
              // row has no message. The condition thus wants exactly two rows, both with a
              // message, on the "task" tab.
              return m.size() == 2 && !m.contains(QString()) && textOf(sites->args(), "tap") == "task";
          }),
          "both sites on the task tab, installing");
    snapshot("install_task_tab");
    // contains() compares whole entries, so one of the rows must show exactly this message. The
    // check does not end the function: a miss is recorded and the finish is still waited for.
    check(waitUntil([&] { return taskMessages().contains("正在部署站包"); }), "the installation tasks advance");
    return check(waitUntil([&] {
                     const QStringList m = taskMessages();
                     // Two endings are accepted: the rows have left the tab, or both remain with
                     // an empty message.
                     return m.isEmpty() || m == QStringList{"", ""};
                 }),
                 "the installation tasks finish");
}

// From the home page's AI tile to the site list's task tab: a site planned on each server, a "web" account set
// up in the picker, titles made, both sites generated (the stand-in refuses a try now and then: the row retries),
// then installed.
bool aiBuildTwoSites(const std::function<bool(bool, const QString&)>& check)
{
    Navigator::current()->pushAndClear("/");
    HomePage* home = nullptr;
    waitUntil([&] {
        home = qobject_cast<HomePage*>(Navigator::current()->top());
        return home && home->startGrid()->count() == 4 && overlayIdle();
    });
    // Tile 0 leads to the same InstallPage class as the package tiles, which is why the wait below
    // also asks for isAiEntry().
    if (!check(home && click(home->startGrid()->rows()[0]), "AI tile tapped"))
        return false;
    InstallPage* page = nullptr;
    waitUntil([&] {
        page = qobject_cast<InstallPage*>(Navigator::current()->top());
        return page && page->isLoaded() && page->isAiEntry() && page->serverGrid()->count() >= 3 && overlayIdle();
    });
    if (!check(page != nullptr, "AI install page with the servers"))
        return false;
    if (!planSite(check, page, 0, "ai-one.example.com") || !planSite(check, page, 1, "ai-two.example.com"))
        return false;
    if (!check(click(page->installButton()), "生成网站 tapped"))
        return false;
    AiSiteBuildPage* build = nullptr;
    waitUntil([&] {
        build = qobject_cast<AiSiteBuildPage*>(Navigator::current()->top());
        // build is set as soon as the page is on top, perhaps before its rows exist, so the number
        // of rows is checked once more after the wait.
        return build && build->isLoaded() && overlayIdle() && build->state().rows.size() == 2;
    });
    if (!check(build && build->state().rows.size() == 2, "AI build page with the two planned sites"))
        return false;
    snapshot("ai_build_page");
    click(build->modelButton());
    auto* picker = qobject_cast<AiServicePickerDialog*>(waitForSheet("aiServicePickerDialog"));
    // The overlay may be down before the picker has drawn its accounts.
    waitUntil([&] {
        // value(0) gives null for an empty grid, where an index would be out of range.
        QWidget* first = picker ? picker->grid()->rows().value(0) : nullptr;
        QWidget* cover = first ? first->findChild<QWidget*>("setUpCover") : nullptr;
        return cover && cover->isVisible() && overlayIdle();
    });
    // The tile is fetched again because the one in the wait was local to it. This pointer is used
    // until the account is ticked, so it relies on the picker keeping the tile widget while the
    // account is set up.
    QWidget* tile = picker ? picker->grid()->rows().value(0) : nullptr;
    if (!check(tile && click(tile->findChild<QWidget*>("setUpCover")), "picker opens, an account to set up"))
        return false;
    snapshot("ai_build_picker");
    DialogSheet* account = nullptr;
    // This dialog is recognised by its class and not by its object name, since the submit button
    // below is reached through an accessor of that class.
    waitUntil([&] { return (account = topSheet()) && qobject_cast<AiAccountEditDialog*>(account) && overlayIdle(); });
    if (!check(account && type(account, "API_KEY", "sk-e2e-web-0123456789"), "web account key typed"))
        return false;
    click(qobject_cast<AiAccountEditDialog*>(account)->submitButton());
    // Three things must hold: the account dialog is gone and the picker is on top again, nothing
    // covers the window, and the tile has dropped its cover. Only then can its check box be
    // reached.
    if (!check(waitUntil([&] { return topSheet() == picker && overlayIdle() && !tile->findChild<QWidget*>("setUpCover")->isVisible(); }),
               "web account set up in the picker"))
        return false;
    click(tile->findChild<FormCheckbox*>("accountCheck")->box());
    click(picker->submitButton());
    // The button text reads "1 model selected", so exactly one ticked account must have arrived on
    // the page, with no dialog left open.
    if (!check(waitUntil([&] { return !topSheet() && build->modelButton()->text() == "已选择1个模型"; }), "account chosen"))
        return false;
    // type() handles only fields built on a QLineEdit, so this multi-line field gets its keys
    // directly.
    QPlainTextEdit* instruction = build->titleInstructionField()->textEdit();
    instruction->setFocus();
    QTest::keyClicks(instruction, "tea shop");
    click(build->titlesButton());
    if (!check(waitUntil([&] {
                   // An empty runLabel means that no run is going on, which is also true before
                   // the run has started. The title of the second row is therefore required as
                   // well, as proof that the titles were made.
                   return build->state().runLabel.isEmpty() && overlayIdle()
                       && !textOf(*build->state().rows[1], "title").empty();
               }),
               "titles made for both sites"))
        return false;
    click(build->generateButton());
    check(waitUntil([&] {
              // The searched text means "preparing to retry". It stands in a row only for a while,
              // so this wait must come right after the click and before the wait for the end. A
              // miss is recorded and the function goes on.
              for (GeneratedSiteRow* r : build->rowViews())
                  if (r->messageText().startsWith("准备重试"))
                      return true;
              return false;
          }, 30000),
          "a refused try waits for its retry");
    snapshot("ai_build_running");
    // The retry seen above shows that the run has started, so an empty runLabel now means it is
    // over and not that it has yet to begin.
    if (!check(waitUntil([&] { return build->state().runLabel.isEmpty() && overlayIdle(); }, 60000), "both sites generated"))
        return false;
    snapshot("ai_build_done");
    click(build->installButton());
    // Two dialogs follow the install button in a fixed order, first the statement and then the
    // confirmation, and each is waited for by name.
    DialogSheet* statement = waitForSheet("aiComplianceStatement");
    if (!check(statement && click(visibleChild<QPushButton>(statement, "confirmButton")), "statement accepted"))
        return false;
    DialogSheet* confirm = waitForSheet("installConfirmDialog");
    if (!check(confirm && click(visibleChild<QPushButton>(confirm, "confirmButton")), "installation confirmed"))
        return false;
    SiteListPage* sites = nullptr;
    return check(waitUntil([&] {
                     sites = qobject_cast<SiteListPage*>(Navigator::current()->top());
                     if (!sites || textOf(sites->args(), "tap") != "task")
                         return false;
                     int ai = 0;
                     // Rows are counted by "app_base" and not by the size of the table, because
                     // sites from the earlier installation may be listed too. Each match adds 1,
                     // and the sum must be exactly 2.
                     for (int r = 0; r < sites->rows()->rowCount(); ++r)
                         ai += textOf(sites->rows()->record(r), "app_base") == "AiBuild";
                     return ai == 2;
                 }),
                 "both generated sites on the task tab");
}

} // namespace

// One slot holds the whole scenario, because each stage builds on what the previous one left: the
// administrator, the signed-in session, the servers and the sites.
class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void firstRunSignInAndEveryRoute();
};

void EndToEndTest::firstRunSignInAndEveryRoute()
{
    QStringList failures;
    QStringList routesOpened;
    // Records a failure with the page and the overlay text of that moment, and returns ok so the
    // caller decides whether to stop. Steps that later ones depend on return on false, others go
    // on. Nothing is asserted until the runner has returned, so one run can report several
    // failures.
    auto check = [&](bool ok, const QString& what) {
        if (!ok)
            failures << what + " (top page: " + topPageClass() + ", overlay: " + OverlayLayer::currentForm() + " "
                    + OverlayLayer::currentText() + ")";
        return ok;
    };

    // Queued before the runner starts, so the steps run inside the application's event loop once
    // it turns. The captures by reference stay valid because this function does not return before
    // runner::run has ended.
    QTimer::singleShot(0, [&] {
        auto drive = [&]() -> bool {
            // The home page's sign-in check finds the first-run state and holds a set-up key.
            if (!check(waitUntil([] { return !AppGlobals::sessionKey.isEmpty() && overlayIdle(); }, 60000),
                       "first-run sign-in"))
                return false;
            if (!check(click(visibleWithRole("account")), "account button"))
                return false;
            DialogSheet* sheet = nullptr;
            check(waitUntil([&] {
                      sheet = DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
                          ? DialogLayer::current()->sheets().last()
                          : nullptr;
                      return sheet && sheet->objectName() == "setAdministratorDialog";
                  }),
                  "first-run dialog opens");
            if (!sheet)
                return false;
            bool typed = type(sheet, "usernameField", "admin") && type(sheet, "passwordField", "pw-123456")
                && type(sheet, "repeatField", "pw-123456") && type(sheet, "emailField", "admin@example.com");
            // The two checks are joined so that the button is clicked only if all four fields took
            // their text.
            if (!check(typed, "first-run form typed") || !check(click(visibleChild<QPushButton>(sheet, "saveButton")), "save"))
                return false;
            // The start-up runs again: nobody is signed in now, so the login page opens.
            if (!check(waitUntil([] { return topPageClass() == "LoginPage" && overlayIdle(); }), "login page"))
                return false;
            Page* login = Navigator::current()->top();
            typed = type(login, "usernameField", "admin") && type(login, "passwordField", "pw-123456");
            if (!check(typed, "login typed") || !check(click(visibleChild<QPushButton>(login, "loginButton")), "login"))
                return false;
            if (!check(waitUntil([] {
                           // The id must be 1 because the account created a moment ago is the
                           // first one in a fresh home.
                           return intOf(AppGlobals::currentAdmin, "id") == 1 && topPageClass() == "HomePage" && overlayIdle();
                       }),
                       "signed in on the home page"))
                return false;
            // A first start asks for the usage agreement once the home page has loaded.
            DialogSheet* agreement = nullptr;
            check(waitUntil([&] {
                      agreement = DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
                          ? DialogLayer::current()->sheets().last()
                          : nullptr;
                      // This dialog is recognised by the text widget inside it and not by its own
                      // object name.
                      return agreement && agreement->findChild<QWidget*>("agreementText");
                  }),
                  "agreement asked");
            if (!check(agreement && click(visibleChild<QPushButton>(agreement, "confirmButton")), "agreement accepted"))
                return false;
            auto* home = qobject_cast<HomePage*>(Navigator::current()->top());
            // The three sections, filled from the stand-in, with their pictures.
            check(home && waitUntil([home] {
                      // The counts follow the data the backend delivers: 4 start tiles, 51 online
                      // packages and 1 local one. A change to that data has to be carried over
                      // here.
                      return home->startGrid()->count() == 4 && home->onlineGrid()->rows().size() == 51
                          && home->localGrid()->count() == 1 && home->dropZone();
                  }),
                  "home page sections filled");
            check(home && waitUntil([home] {
                      // Widgets in the grid that are not a PackageCell are skipped, so only real
                      // cells can hold up the wait.
                      for (QWidget* w : home->onlineGrid()->rows())
                          if (auto* cell = qobject_cast<PackageCell*>(w); cell && !cell->picture()->isLoaded())
                              return false;
                      return true;
                  }),
                  "home page pictures loaded");
            snapshot("signed_in");
            // push and pop are used here, so the home page stays below and comes back after each
            // visit. The route loop further down uses pushAndClear instead and starts each page on
            // an empty stack.
            Navigator::current()->push("/app_list", Json{{"type", "app_agent_list"}});
            check(waitUntil([] {
                      auto* p = qobject_cast<PackageCatalogPage*>(Navigator::current()->top());
                      return p && p->state().packages.size() == 120 && overlayIdle();
                  }),
                  "catalogue loads every page");
            snapshot("app_list");
            Navigator::current()->pop();
            Navigator::current()->push("/app_group");
            check(waitUntil([] {
                      auto* p = qobject_cast<PackageGroupPage*>(Navigator::current()->top());
                      return p && p->grid()->count() == 2 && overlayIdle();
                  }),
                  "group page opens");
            if (auto* groups = qobject_cast<PackageGroupPage*>(Navigator::current()->top())) {
                // The last tile of the group grid is the one expected to open the editor; a
                // failure is recorded and the visits go on.
                click(groups->grid()->rows().last());
                check(waitUntil([] {
                          return DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
                              && DialogLayer::current()->sheets().last()->objectName() == "packageGroupDialog";
                      }),
                      "group editor opens");
                snapshot("group_editor");
                // The editor has to be closed before the page below it is popped.
                if (DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty())
                    DialogLayer::current()->sheets().last()->finish();
            }
            Navigator::current()->pop();
            // The results of both installations are ignored on purpose of flow: their failures are
            // already recorded, and the routes are still opened afterwards.
            installTwoSites(check);
            aiBuildTwoSites(check);
            // Without the variable the value is 0 and there is no noticeable wait.
            snapshot("ai_build_task_tab");
            // E2E_HOLD_MS keeps the signed-in window up, for a screenshot of the real window under a display.
            QTest::qWait(qEnvironmentVariableIntValue("E2E_HOLD_MS"));
            for (const QString& name : routes::names()) {
                Navigator::current()->pushAndClear(name);
                // Give the page's loading requests time to come back.
                waitUntil([] { return overlayIdle(); }, 15000);
                // A short extra time for a message that appears only after the loading overlay has
                // gone. If a message is already up, the wait above runs its full 15 s and the
                // check below then judges it.
                QTest::qWait(150);
                check(OverlayLayer::currentForm() != "error", "route " + name + " shows no error");
                if (name == "/site/host" || name == "/setting/admin")
                    snapshot(name.mid(1).replace('/', '_'));
                check(!topPageClass().isEmpty(), "route " + name + " has a page");
                // Added whether or not the checks passed. The list shows that the loop reached
                // each route, not that the route was in order.
                routesOpened << name;
                if (OverlayLayer::currentForm() == "error" || OverlayLayer::currentForm() == "info")
                    click(OverlayLayer::current());
            }
            setUpTextAccount(check);
            return true;
        };
        // A server added through the dialog (its panel needs the vendor account first), watched live, edited and
        // deleted on the stand-in backend.
        auto servers = [&]() -> bool {
            Navigator::current()->pushAndClear("/site/host");
            auto* page = qobject_cast<ServerListPage*>(Navigator::current()->top());
            if (!check(page && waitUntil(overlayIdle, 10000), "server list opens"))
                return false;
            // Later counts are compared with this one, before + 1 after adding and before again
            // after deleting, so the test does not depend on how many servers exist.
            const int before = page->rows()->count(); // the installation's servers are there already
            click(roleIn(page, "addServer"));
            DialogSheet* edit = topSheetNamed("serverEditDialog");
            if (!check(edit, "server dialog opens"))
                return false;
            bool typed = type(edit, "nameField", "10.20.30.40") && type(edit, "passwordField", "ssh-pw")
                && type(edit, "aliasField", "e2e");
            if (!check(typed, "server form typed"))
                return false;
            click(visibleChild<QPushButton>(edit, "submitButton"));
            // If the agreement does not come up, null passes through buttonWithText and click and
            // arrives here as false.
            if (!check(click(buttonWithText(topSheetNamed("serverControlAgreement"), "同意并开始配置")), "agreement"))
                return false;
            DialogSheet* bind = topSheetNamed("panelAccountBindDialog");
            if (!check(bind, "binding asked for on -10"))
                return false;
            typed = type(bind, "phoneField", "13800000000") && type(bind, "bindPasswordField", "vendor-pw");
            click(visibleChild<QPushButton>(bind, "bindButton"));
            // Binding the account resumes the interrupted submission, which asks for the agreement
            // a second time. typed is tested first, so a wrongly filled form is not followed by a
            // wait for that dialog.
            if (!check(typed && click(buttonWithText(topSheetNamed("serverControlAgreement"), "同意并开始配置")),
                       "agreement asked again"))
                return false;
            if (!check(waitUntil([&] { return page->rows()->count() == before + 1 && overlayIdle(); }, 10000),
                       "server row added"))
                return false;
            qint64 id = 0;
            // The id is given by the backend, so it is looked up by the address typed above, which
            // may stand in "ip" or in "name". It stays 0 if no server matches.
            for (const Json& s : page->state().servers)
                if (textOf(s, "ip") == "10.20.30.40" || textOf(s, "name") == "10.20.30.40")
                    id = intOf(s, "id");
            ServerStatusCard* card = page->cardFor(id);
            // First the installation's progress, then live figures once the panel is installed.
            check(card && waitUntil([&] { return card->logTitle() == QStringLiteral("宝塔日志"); }, 15000), "install progress shown");
            if (!check(card && waitUntil([&] { return !card->cpuGauge()->text().isEmpty(); }, 15000), "card receives frames"))
                return false;
            snapshot("server_card");
            clickRowAction(page->rowFor(id), "edit");
            edit = topSheetNamed("serverEditDialog");
            if (!check(edit && type(edit, "aliasField", "e2e-renamed"), "edit dialog"))
                return false;
            // The password comes back protected and is decrypted into the dialog only.
            check(waitUntil([&] {
                      QWidget* field = visibleChild<QWidget>(edit, "passwordField");
                      QLineEdit* line = field ? field->findChild<QLineEdit*>() : nullptr;
                      // The decrypted password arrives some time after the dialog has opened, so
                      // the field is read again until it holds the text typed when the server was
                      // added.
                      return line && line->text() == "ssh-pw";
                  }),
                  "password decrypted");
            click(visibleChild<QPushButton>(edit, "submitButton"));
            click(buttonWithText(topSheetNamed("serverControlAgreement"), "同意并开始配置"));
            // The label is fetched once and read throughout the wait, so the row must be updated
            // in place and not rebuilt by the edit.
            auto* name = page->rowFor(id)->findChild<TextView*>("serverName");
            if (!check(waitUntil([&] { return name->text() == "e2e-renamed" && overlayIdle(); }, 10000), "server edited"))
                return false;
            // Compares pointers: an edit must leave the very same card widget in place, not one
            // that merely looks the same.
            check(page->cardFor(id) == card, "card kept across the edit");
            clickRowAction(page->rowFor(id), "delete");
            DialogSheet* del = nullptr;
            waitUntil([&] { return (del = DialogLayer::current()->sheets().isEmpty() ? nullptr : DialogLayer::current()->sheets().last()); }, 15000);
            QLineEdit* confirmText = del ? del->findChild<QLineEdit*>() : nullptr;
            if (!check(confirmText, "typed delete confirmation"))
                return false;
            confirmText->setFocus();
            // The text is set and not typed, because QTest::keyClicks sends Latin-1 characters
            // only and would lose these.
            confirmText->setText(QStringLiteral("确认删除"));
            click(buttonWithText(del, "删除"));
            return check(waitUntil([&] { return page->rows()->count() == before; }, 10000), "server deleted");
        };
        // The server steps need a signed-in session, so they are skipped if drive stopped early.
        // The closing steps below run either way, because runner::run has to return before
        // anything can be reported.
        if (drive())
            servers();
        // Close through the exit request, as the title bar's close button does.
        Navigator::current()->pushAndClear("/");
        if (auto* wm = platform::plugins().windowManager)
            wm->close();
    });

    // The runner gets no arguments, so options meant for the test program do not reach it.
    runner::QtOs os(0, nullptr);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    // Blocks until the application has exited; all the steps queued above run during this call.
    const int rc = runner::run(os, engine);
    QCOMPARE(rc, 0);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    // Equal sizes prove that drive got through the whole route loop. If it stopped before, the
    // list is shorter.
    QCOMPARE(routesOpened.size(), routes::names().size());
    // The fixed number notices a route that was added to or dropped from names(), which the
    // comparison above cannot. It has to be changed together with the routes.
    QCOMPARE(routesOpened.size(), 37);
}

int main(int argc, char** argv)
{
    // Must come before QApplication, so that the home and the port are in the environment before
    // Qt or the application reads them. As the first local it is also destroyed last, so the
    // temporary home outlives the application.
    EndToEndEnv env;
    QApplication app(argc, argv);
    // The program must end through the exit request and not merely because a window was closed on
    // the way.
    QApplication::setQuitOnLastWindowClosed(false);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_end_to_end.moc"
