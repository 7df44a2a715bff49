// The server list page through its route: rows and count, search, the selection and typed-delete confirmations,
// add and edit through the dialog (a copy until saved), the panel installation rule, the row tap, the wheel lock,
// and a table of bad replies.
#include "servers/Fail2banDialog.h"
#include "servers/PanelLoginInfoDialog.h"
#include "servers/ServerEditDialog.h"
#include "servers/ServerListPage.h"
#include "servers/ServerRowActions.h"
#include "servers/ServerStatusCard.h"
#include "servers/ServerStatusSocket.h"
#include "sites/SiteListPage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>
#include "support/TestMain.h"

using uitest::click;
using uitest::typeInto;

namespace {

// Builds one entry of the reply's host_list. With an empty alias the row is titled by its address,
// as names() reads it back; the default bt_status of 1 is the installed state, in which the panel
// action opens without asking host.get.
Json host(int id, const char* name, const char* alias = "", int btStatus = 1)
{
    return Json{{"id", id},     {"name", name}, {"port", 22},           {"user", "root"},     {"password", ""},
                {"ssh_id", 0},  {"alias", alias}, {"panel_name", "installed"}, {"bt_status", btStatus},
                {"cpu", 2},     {"mem", 4},     {"os", "Linux"}};
}

// Wraps the list as a successful reply: code 0 is success, and other codes make the page show msg,
// as the "code 17" row of badReplies checks.
Json listReply(const Json& list)
{
    return Json{{"code", 0}, {"msg", ""}, {"host_list", list}};
}

Json threeHosts() { return Json::array({host(1, "10.0.0.1", "web"), host(2, "10.0.0.2"), host(3, "10.0.0.3")}); }

// Returns the first descendant whose dynamic property "role" matches, or nullptr, so a role should
// be unique below root. It cannot find a row's icon actions, which are painted on one strip and
// are reached through clickAction.
QWidget* roleWidget(QWidget* root, const char* role)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("role").toString() == QLatin1String(role))
            return w;
    return nullptr;
}

// A click on one of the row's painted icon actions.
void clickAction(QWidget* row, const char* role)
{
    // By default QVERIFY leaves only the function it stands in: after a failure here the test is
    // marked failed, but the calling slot still runs its next lines.
    QVERIFY(row);
    auto* strip = row->findChild<ServerRowActions*>();
    QVERIFY(strip);
    const QRect at = strip->actionRect(QString::fromLatin1(role));
    // An action that is not on the strip would give no rectangle to aim at; the role is the
    // failure message, so the log tells which icon was wanted.
    QVERIFY2(!at.isEmpty(), role);
    QTest::mouseClick(strip, Qt::LeftButton, {}, at.center());
}

// Reads the titles from the row widgets in display order, not from the page's state, so it checks
// what the user sees. Each row must hold a TextView named "serverName", as the result is used
// without a null check.
QStringList names(ServerListPage* p)
{
    QStringList out;
    for (QWidget* r : p->rows()->rows())
        out << r->findChild<TextView*>("serverName")->text();
    return out;
}

// Types "确认删除" into the typed confirmation on top and presses its "删除".
bool confirmTypedDeleteOnTop(signin::SignedIn& f)
{
    // Waits for a sheet that already holds a line edit, since the confirmation opens
    // asynchronously and another sheet without one may be on top. A timeout returns false, which
    // the caller's QVERIFY reports.
    if (!QTest::qWaitFor([&] { return f.window->topSheet() && f.window->topSheet()->findChild<QLineEdit*>(); }, 10000))
        return false;
    DialogSheet* s = f.window->topSheet();
    QLineEdit* e = s->findChild<QLineEdit*>();
    e->setFocus();
    uitest::typeText(e, QStringLiteral("确认删除"));
    for (QPushButton* b : s->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("删除")) {
            // Leaves the loop straight after the click, because the click may close the sheet that
            // owns the remaining buttons.
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}

} // namespace

// Each test scripts the backend's answers, opens the page through its route and drives it with
// real clicks and typing. Outcomes are then read from the widgets, the overlay text and the
// requests the backend recorded.
class ServerListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // The answer is scripted before the page opens, because the page sends host.search as it
    // loads. Callers check the returned page for null before using it.
    ServerListPage* open(const Json& list)
    {
        f->backend.script("host.search", listReply(list));
        return f->open<ServerListPage>("/site/host");
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Runs before each test and each data row, so request counts, scripted answers and the window
    // start afresh and a count such as 1 covers that run alone.
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        f->backend.webSocketPaths.insert(QStringLiteral("/socket.host.system"));
    }
    void cleanup()
    {
        // The overlay is reached through static calls and not through the fixture, so a message
        // left up could satisfy the next test's text check.
        uitest::dismissOverlay();
        f.reset();
    }

    void emptyListRefusesSelectionAndSearch();
    void rowsCountAndSearch();
    void longListShowsTheBoundABatchAtATime();
    void addPutsTheSavedServerOnTop();
    void editIsACopyUntilSaved();
    void deleteOneServer();
    void bulkDeleteStopsAtTheFirstFailure();
    void selectAllWithEveryRowUntickedDeletesNothing();
    // QtTest calls a _data slot first, then runs the slot of the same name once for each row it
    // added, with init and cleanup around every run.
    void panelInstallationRule_data();
    void panelInstallationRule();
    void rowTapOpensTheServersSites();
    void rowActionsShowTipsAndLeaveTheirGapsToTheRow();
    void logHoverLocksTheWheel();
    void cardsKeepTheirRightEdgeInTheSmallestWindow();
    void badReplies_data();
    void badReplies();
};

void ServerListTest::emptyListRefusesSelectionAndSearch()
{
    ServerListPage* p = open(Json::array());
    QVERIFY(p);
    // Waits until the empty reply has been handled; before that the refusals below would not be
    // tested against a list known to be empty.
    QTRY_VERIFY(p->showsEmptyPlaceholder());
    click(p->selectAllBox()->box());
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("暂无服务器，不支持全选。"));
    // The refused click must leave neither the box ticked nor checkAll set in the state behind it,
    // or the two would disagree.
    QVERIFY(!p->selectAllBox()->value());
    QVERIFY(!p->state().selection.checkAll());
    // Clears the message so that the next comparison can only be met by the text of the next
    // click.
    uitest::dismissOverlay();
    click(roleWidget(p, "deleteSelected"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请勾选需要删除的服务器"));
    uitest::dismissOverlay();
    click(roleWidget(p, "search"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请输入服务器IP或别名"));
    // The one request is the page's own load: a search with an empty field is refused before
    // anything is sent.
    QCOMPARE(f->backend.count("host.search"), 1);
}

void ServerListTest::rowsCountAndSearch()
{
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    QTRY_COMPARE(names(p), (QStringList{"web", "10.0.0.2", "10.0.0.3"}));
    QTRY_COMPARE(p->countLine(), QStringLiteral("共发现 3 台服务器"));
    // The first load sends the keyword exactly once and empty, rather than leaving it out.
    QCOMPARE(f->backend.requests.last().values("keyword"), QList<QByteArray>{""});
    // Remembered as a pointer, so that the comparison after the search tells a kept card from a
    // new one showing the same server.
    ServerStatusCard* kept = p->cardFor(2);
    QVERIFY(kept);

    // Clears the earlier script, so that the search is answered by the one-server list.
    f->backend.resetScript();
    f->backend.script("host.search", listReply(Json::array({host(2, "10.0.0.2")})));
    // The space inside the keyword is deliberate: the request must carry it unchanged, neither
    // trimmed nor collapsed.
    typeInto(p->searchField(), QStringLiteral("10.0 .2"));
    click(roleWidget(p, "search"));
    QVERIFY(QTest::qWaitFor([&] { return p->rows()->count() == 1; }, 10000));
    QCOMPARE(f->backend.requests.last().values("keyword"), QList<QByteArray>{"10.0 .2"});
    QTRY_COMPARE(p->countLine(), QStringLiteral("共发现 1 台服务器"));
    // The row of a server still listed keeps its card (and socket).
    QCOMPARE(p->cardFor(2), kept);
    QVERIFY(QTest::qWaitFor([] { return !isOverlayShowing(); }, 10000));
}

// A reply of 100,000 servers: the first kMaxServers get cards, made a batch at a time while the window goes on
// answering and only as the user scrolls down to them, and the count line says that only they are shown.
void ServerListTest::longListShowsTheBoundABatchAtATime()
{
    const int bound = int(ServerListPage::kMaxServers);
    Json list = Json::array();
    // The address is i written in base 256, so no two are alike: i = 100000 gives 100000 / 65536 =
    // 1, 390 % 256 = 134 and 100000 % 256 = 160, hence 10.1.134.160. The temporary string lives
    // until push_back ends, by which time host() has copied it into the Json.
    for (int i = 1; i <= 100000; ++i)
        list.push_back(host(i, ("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "."
                                + std::to_string(i % 256)).c_str()));
    ServerListPage* p = open(list);
    QVERIFY(p);
    // Parsing 100,000 servers can outlast the default wait of QTRY_VERIFY, so this step gets 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(p->rows()->count() > 0, 30000);
    // The reply's handling gave the event loop back before every card was made.
    QVERIFY(p->rows()->count() < bound);
    QVERIFY(p->fillingRows());
    bool answeredWhileFilling = false;
    // A zero timer fires when the event loop next gets control, so it records whether rows were
    // still outstanding at that moment. The lambda writes to a local by reference, so the test has
    // to wait for it before returning.
    QTimer::singleShot(0, p, [&] { answeredWhileFilling = p->fillingRows(); });
    // The field is empty, so the click is answered with a message alone: it shows that input is
    // handled during the fill without replacing the list.
    click(roleWidget(p, "search"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请输入服务器IP或别名"));
    QTRY_VERIFY(answeredWhileFilling);
    // The rest are made as the user scrolls down to them, never all at once.
    QVERIFY(p->rows()->count() < bound);
    QVERIFY(uitest::scrollToEndUntil(p->scrollArea(), [&] { return p->rows()->count() == bound; }));
    QVERIFY(!p->fillingRows());
    // Ids run from 1 in list order, so the last row made must carry the bound itself as its id;
    // the next server was in the reply but has no card.
    QCOMPARE(p->rows()->rows().last()->property("serverId").toInt(), bound);
    QCOMPARE(p->cardFor(bound + 1), nullptr);
    QCOMPARE(p->countLine(), QStringLiteral("只显示前%1台服务器").arg(bound));
}

void ServerListTest::addPutsTheSavedServerOnTop()
{
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    // Ticks everything before the add, to see below whether a row that arrives later takes part in
    // the selection.
    click(p->selectAllBox()->box());
    QTRY_VERIFY(p->state().selection.checkAll());
    // The reply carries the alias "new", which is never typed into the dialog. The title found
    // below therefore proves that the row is built from the saved server in the reply.
    f->backend.script("host.add", Json{{"code", 0}, {"host", host(9, "10.0.0.9", "new")}});
    click(roleWidget(p, "addServer"));
    QTRY_VERIFY(qobject_cast<ServerEditDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<ServerEditDialog*>(f->window->topSheet());
    QVERIFY(d);
    typeInto(d->findChild<FormTextField*>("nameField"), QStringLiteral("10.0.0.9"));
    typeInto(d->findChild<FormTextField*>("passwordField"), QStringLiteral("pw"));
    click(d->findChild<QPushButton*>("submitButton"));
    // Submitting does not save at once: a second sheet with an agree button comes up first.
    // Comparing with d tells that sheet from the edit dialog.
    QVERIFY(QTest::qWaitFor([&] { return f->window->topSheet() && f->window->topSheet() != d; }, 10000));
    for (QPushButton* b : f->window->topSheet()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("同意并开始配置"))
            click(b);
    QVERIFY(QTest::qWaitFor([&] { return p->rows()->count() == 4; }, 10000));
    QTRY_COMPARE(names(p).first(), QStringLiteral("new"));
    // A server added while everything is ticked shows ticked.
    QTRY_VERIFY(p->rowFor(9)->findChild<FormCheckbox*>("serverTick")->value());
    QTRY_COMPARE(p->countLine(), QStringLiteral("共发现 4 台服务器"));
    // Still only the load's request: the new row was put in from the host.add reply, without
    // fetching the list again.
    QCOMPARE(f->backend.count("host.search"), 1);
}

void ServerListTest::editIsACopyUntilSaved()
{
    Json sealed = host(1, "10.0.0.1", "web");
    // The row holds the password encrypted under the session's key, as the backend would send it.
    // The dialog has to decrypt it for its field, while the row and the socket key must not get
    // the clear text.
    sealed["password"] = crypto::protectField(QStringLiteral("ssh-pass"), f->key).toStdString();
    ServerListPage* p = open(Json::array({sealed}));
    QVERIFY(p);
    ServerStatusCard* card = p->cardFor(1);
    // Taken before the dialog opens; a different key after cancelling would mean that the edit had
    // reached the live card.
    const QString keyBefore = card->socket()->key();

    clickAction(p->rowFor(1), "edit");
    QTRY_VERIFY(qobject_cast<ServerEditDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<ServerEditDialog*>(f->window->topSheet());
    QVERIFY(d);
    QCOMPARE(d->findChild<FormTextField*>("passwordField")->text(), QStringLiteral("ssh-pass"));
    typeInto(d->findChild<FormTextField*>("nameField"), QStringLiteral("10.9.9.9"));
    click(d->findChild<QPushButton*>("cancelButton"));
    QVERIFY(QTest::qWaitFor([&] { return !f->window->topSheet(); }, 10000));
    // Nothing typed reached the row, and the clear password never did.
    QCOMPARE(p->state().servers[0], sealed);
    QCOMPARE(card->socket()->key(), keyBefore);
    QVERIFY(!card->socket()->key().contains(QStringLiteral("ssh-pass")));

    // Differs from the row only in its alias, so the title changing from "web" to "renamed" shows
    // that the reply was applied.
    Json saved = sealed;
    saved["alias"] = "renamed";
    f->backend.script("host.update", Json{{"code", 0}, {"host", saved}});
    clickAction(p->rowFor(1), "edit");
    QTRY_VERIFY(qobject_cast<ServerEditDialog*>(f->window->topSheet()));
    d = qobject_cast<ServerEditDialog*>(f->window->topSheet());
    QVERIFY(d);
    typeInto(d->findChild<FormTextField*>("aliasField"), QStringLiteral("renamed"));
    click(d->findChild<QPushButton*>("submitButton"));
    QVERIFY(QTest::qWaitFor([&] { return f->window->topSheet() && f->window->topSheet() != d; }, 10000));
    for (QPushButton* b : f->window->topSheet()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("同意并开始配置"))
            click(b);
    QVERIFY(QTest::qWaitFor([&] { return names(p) == QStringList{"renamed"}; }, 10000));
    // Read only after the row has changed, when the update is known to have been sent and
    // answered.
    const auto& sent = f->backend.requests.last();
    QCOMPARE(sent.method(), QByteArray("host.update"));
    QCOMPARE(sent.field("id"), QByteArray("1"));
    // The request is checked against the clear password from the dialog's field, not the encrypted
    // text in the row.
    QCOMPARE(sent.field("password"), QByteArray("ssh-pass"));
    // Saving updates the existing card in place; a new one would also mean a new socket.
    QCOMPARE(p->cardFor(1), card);
}

void ServerListTest::deleteOneServer()
{
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    clickAction(p->rowFor(2), "delete");
    QVERIFY(QTest::qWaitFor([&] { return f->window->topSheet(); }, 10000));
    QVERIFY(f->window->topSheet()->findChildren<TextView*>().size() > 0);
    // The warning may be split over several text views, so one of them naming the server is
    // enough.
    bool named = false;
    for (TextView* t : f->window->topSheet()->findChildren<TextView*>())
        named = named || t->text().contains(QStringLiteral("服务器10.0.0.2及网站"));
    QVERIFY(named);
    QVERIFY(confirmTypedDeleteOnTop(*f));
    // No answer is scripted for host.delete here, so the row's removal rests on the backend's
    // default reply.
    QVERIFY(QTest::qWaitFor([&] { return p->rows()->count() == 2; }, 10000));
    QCOMPARE(f->backend.requests.last().method(), QByteArray("host.delete"));
    QCOMPARE(f->backend.requests.last().field("host_id"), QByteArray("2"));
    QTRY_COMPARE(names(p), (QStringList{"web", "10.0.0.3"}));
}

void ServerListTest::bulkDeleteStopsAtTheFirstFailure()
{
    Json list = threeHosts();
    list.push_back(host(4, "10.0.0.4"));
    ServerListPage* p = open(list);
    QVERIFY(p);
    // Answers are used in the order scripted: servers 1 and 2 are deleted and the third request
    // fails. The fourth is never sent, so the count is 3 and servers 3 and 4 stay listed.
    f->backend.script("host.delete", Json{{"code", 0}});
    f->backend.script("host.delete", Json{{"code", 0}});
    f->backend.script("host.delete", signin::failure(1, "第三台删除失败"));
    click(p->selectAllBox()->box());
    click(roleWidget(p, "deleteSelected"));
    QVERIFY(confirmTypedDeleteOnTop(*f));
    QVERIFY(QTest::qWaitFor([&] { return OverlayLayer::currentText() == QStringLiteral("第三台删除失败"); }, 5000));
    QCOMPARE(f->backend.count("host.delete"), 3);
    QTRY_COMPARE(names(p), (QStringList{"10.0.0.3", "10.0.0.4"}));
}

void ServerListTest::selectAllWithEveryRowUntickedDeletesNothing()
{
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    // Ticks all rows, and the loop then unticks them one by one. This differs from never having
    // selected: the delete button still opens its confirmation instead of asking for a selection,
    // yet there is nothing to send.
    click(p->selectAllBox()->box());
    for (int id : {1, 2, 3})
        click(p->rowFor(id)->findChild<FormCheckbox*>("serverTick")->box());
    QTRY_VERIFY(!p->selectAllBox()->value());
    click(roleWidget(p, "deleteSelected"));
    QVERIFY(confirmTypedDeleteOnTop(*f));
    // The absence of a request cannot be polled for, so a fixed pause gives a wrongly sent one
    // time to arrive before the count is read.
    QTest::qWait(300);
    QCOMPARE(f->backend.count("host.delete"), 0);
    QCOMPARE(p->rows()->count(), 3);
}

void ServerListTest::panelInstallationRule_data()
{
    // rowStatus is the bt_status in the listed row, and getReply is what host.get answers
    // afterwards. An empty getReply means that host.get must not be called at all. With -1 in the
    // row and 1 in the answer, the panel opens: the fresh status decides, not the listed one.
    QTest::addColumn<int>("rowStatus");
    QTest::addColumn<QByteArray>("getReply");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("installed opens at once") << 1 << QByteArray() << true << QString();
    QTest::newRow("-1 then finished") << -1 << QByteArray(R"({"code":0,"host":{"id":1,"bt_status":1}})") << true << QString();
    QTest::newRow("still installing") << 0 << QByteArray(R"({"code":0,"host":{"id":1,"bt_status":0}})") << false
                                      << QStringLiteral("正在安装，请稍等。");
    QTest::newRow("get fails") << -1 << QByteArray(R"({"code":3,"msg":"查询失败"})") << false << QStringLiteral("查询失败");
}

void ServerListTest::panelInstallationRule()
{
    QFETCH(int, rowStatus);
    QFETCH(QByteArray, getReply);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    ServerListPage* p = open(Json::array({host(1, "10.0.0.1", "", rowStatus)}));
    QVERIFY(p);
    if (!getReply.isEmpty())
        f->backend.script("host.get", TestBackend::raw(getReply, "application/json"));
    // Scripted for every data row, though it is needed only where the panel information opens.
    f->backend.script("host.bt.default.get",
                      Json{{"code", 0}, {"msg", ""}, {"bt_default", {{"panel_url", "https://10.0.0.1:8888/x"}}}});
    clickAction(p->rowFor(1), "panel");
    if (opens) {
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<PanelLoginInfoDialog*>(f->window->topSheet()); }, 10000));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return OverlayLayer::currentText() == message; }, 10000));
        QVERIFY(!f->window->topSheet());
    }
    // An installed row goes straight on without host.get; the other rows ask exactly once and do
    // not poll.
    QCOMPARE(f->backend.count("host.get"), getReply.isEmpty() ? 0 : 1);
}

void ServerListTest::rowTapOpensTheServersSites()
{
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    QWidget* row = p->rowFor(1);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 12));
    QVERIFY(QTest::qWaitFor([&] { return f->window->top() != p; }, 10000));
    auto* sites = qobject_cast<SiteListPage*>(f->window->top());
    QVERIFY(sites);
    // The site page is told the server's id and, as its title, the alias that the row showed.
    QCOMPARE(intOf(sites->args(), "host_id"), 1);
    QCOMPARE(textOf(sites->args(), "title"), std::string("web"));
}

void ServerListTest::rowActionsShowTipsAndLeaveTheirGapsToTheRow()
{
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    auto* strip = p->rowFor(1)->findChild<ServerRowActions*>();
    QVERIFY(strip);
    QCOMPARE(strip->roles(), (QStringList{"panel", "fail2ban", "edit", "delete"}));
    const QList<std::pair<QString, QString>> tips{
        {"panel", "访问宝塔面板"}, {"fail2ban", "一键防爆破"}, {"edit", "编辑"}, {"delete", "删除"}};
    for (const auto& [role, tip] : tips) {
        const QPoint at = strip->actionRect(role).center();
        // The icons are painted and have no widgets of their own to carry a tooltip, so the strip
        // must choose the text from the event's position. The centre of each icon is sent as both
        // local and global coordinates.
        QHelpEvent help(QEvent::ToolTip, at, strip->mapToGlobal(at));
        QApplication::sendEvent(strip, &help);
        QTRY_COMPARE(QToolTip::text(), tip);
    }
    QToolTip::hideText();
    clickAction(p->rowFor(1), "fail2ban");
    QTRY_VERIFY(qobject_cast<Fail2banDialog*>(f->window->topSheet()));
    // Closes the dialog and waits for it to go, so that the next click is judged with the page on
    // top again.
    f->window->topSheet()->finish();
    QTRY_VERIFY(!f->window->topSheet());
    // Between two icons a click is the row's: it opens the server's sites.
    const QRect panel = strip->actionRect("panel");
    const QRect fail2ban = strip->actionRect("fail2ban");
    // The gap must exceed 2 pixels for the point below to lie strictly inside it. With right 20
    // and left 23 it is 43 / 2 + 1 = 22, between the icons; with left 22 it would be 22 and
    // already hit the second one.
    QVERIFY(fail2ban.left() - panel.right() > 2);
    const QPoint gap((panel.right() + fail2ban.left()) / 2 + 1, panel.center().y());
    QCOMPARE(strip->actionAt(gap), -1);
    // The click is given to the strip, not to the row, so the row's page opens only if the strip
    // lets a click outside its icons through.
    QTest::mouseClick(strip, Qt::LeftButton, {}, gap);
    QVERIFY(QTest::qWaitFor([&] { return f->window->top() != p; }, 10000));
    QVERIFY(qobject_cast<SiteListPage*>(f->window->top()));
}

void ServerListTest::logHoverLocksTheWheel()
{
    Json list = Json::array();
    for (int i = 1; i <= 8; ++i)
        list.push_back(host(i, qPrintable(QStringLiteral("10.0.0.%1").arg(i))));
    ServerListPage* p = open(list);
    QVERIFY(p);
    QScrollBar* bar = p->scrollArea()->verticalScrollBar();
    // The list must be taller than its viewport, otherwise the bar could not move and the locked
    // check would pass without proving anything.
    QTRY_VERIFY(bar->maximum() > 0);
    p->setServerListScrollable(false);
    // An angle delta of -240 is two standard wheel notches of 120, turned downwards. The same
    // event is sent locked and unlocked, so the lock alone accounts for the different result.
    QWheelEvent wheel(QPointF(50, 50), p->scrollArea()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p->scrollArea()->viewport(), &wheel);
    QCOMPARE(bar->value(), 0);
    p->setServerListScrollable(true);
    QApplication::sendEvent(p->scrollArea()->viewport(), &wheel);
    QTRY_VERIFY(bar->value() > 0);
}

void ServerListTest::badReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    // An empty message leaves the expected outcome to the body: badReplies looks for the empty
    // placeholder if host_list is an array and for the error form otherwise.
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 0 << QString();
    // The body alone would pass as a success, so this row checks that the HTTP status is taken
    // into account as well.
    QTest::newRow("status 500") << 500 << QByteArray(R"({"code":0})") << 0 << QString();
    QTest::newRow("wrong types") << 200 << QByteArray(R"({"code":0,"host_list":"x"})") << 0 << QStringLiteral("服务器列表格式错误");
    QTest::newRow("missing keys") << 200 << QByteArray(R"({"code":0,"host_list":[]})") << 0 << QString();
    QTest::newRow("rows of wrong types") << 200 << QByteArray(R"({"code":0,"host_list":[1,"a",{"id":"x"},{"name":5}]})") << 0
                                         << QString();
    QTest::newRow("code 17") << 200 << QByteArray(R"({"code":17,"msg":"数据库错误"})") << 0 << QStringLiteral("数据库错误");
    QTest::newRow("slow reply while the page closes") << 200 << QByteArray(R"({"code":0,"host_list":[]})") << 800 << QString();
}

void ServerListTest::badReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, message);
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delayMs;
    f->backend.script("host.search", a);
    // Navigates directly instead of using open(), which would script a well-formed list in place
    // of this raw answer.
    f->window->nav->pushAndClear(QStringLiteral("/site/host"));
    auto* p = f->window->topAs<ServerListPage>();
    QVERIFY(p);
    if (delayMs > 0) {
        // Leaves time for the request to go out before another page takes this one's place. The
        // reply is due after 800 ms and the later wait is 800 + 600 = 1400 ms, so it arrives while
        // the test is still running.
        QTest::qWait(100);
        f->window->nav->pushAndClear(QStringLiteral("/site/rsa"));
        QTest::qWait(delayMs + 600); // lets the late reply arrive after the page has gone
        // The loading overlay must not be left standing when the page that raised it has gone.
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        return;
    }
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000));
    if (message == QString() && body.contains("host_list\":["))
        QTRY_VERIFY(p->showsEmptyPlaceholder()); // unusable rows are left out
    else if (!message.isEmpty())
        QTRY_COMPARE(OverlayLayer::currentText(), message);
    else
        QTRY_COMPARE(OverlayLayer::currentForm(), QStringLiteral("error"));
    // Holds for every row that gets this far: whatever the failure, the page ends with its empty
    // placeholder and not blank.
    QTRY_VERIFY(p->showsEmptyPlaceholder());
}

void ServerListTest::cardsKeepTheirRightEdgeInTheSmallestWindow()
{
    // At 1024 x 750 with the side menu open the list is about 730 wide: the cards had a minimum width a few
    // pixels over that, and lost their right border under the scroll bar.
    ServerListPage* p = open(threeHosts());
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->count(), 3);
    QWidget* viewport = p->scrollArea()->viewport();
    // Takes the viewport's excess over 730 off the window, on the footing that everything around
    // the list keeps its width. With a window of 1280 and a viewport of 986, the window becomes
    // 1280 - 256 = 1024.
    f->window->root->resize(f->window->root->width() - (viewport->width() - 730), 750);
    QTRY_COMPARE(viewport->width(), 730);
    for (auto* row : p->findChildren<QWidget*>(QStringLiteral("serverRow"))) {
        // Maps the row's right edge into viewport coordinates, so its offset inside the list
        // counts as well as its width.
        QTRY_VERIFY2(row->mapTo(viewport, QPoint(row->width(), 0)).x() <= viewport->width(),
                     qPrintable(QStringLiteral("row %1 wide in a list %2 wide").arg(row->width()).arg(viewport->width())));
        // The gauges gave the room, not the log area.
        auto* card = row->findChild<ServerStatusCard*>();
        QVERIFY(card);
        // A gauge may shrink from its full 120 to no less than 100, while the log area beside it
        // stays at 360.
        QVERIFY(card->loadGauge()->width() >= 100);
        QCOMPARE(card->findChild<QWidget*>(QStringLiteral("logArea"))->width(), 360);
    }
    // In a wide window the gauges take their full column again.
    f->window->root->resize(1600, 900);
    QTRY_COMPARE(p->cardFor(1)->loadGauge()->width(), 120);
}

// The test class is declared in this source file, so its moc output has to be included here for
// the slots to be found and linked.
TV_TEST_MAIN(ServerListTest)
#include "test_server_list.moc"
