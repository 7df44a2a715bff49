// Pictures of the server pages for looking at them: the list with live cards (one with the unbound-panel
// warning, one with a short log, one with a long one that wraps and scrolls) and every server dialog, saved as PNG
// files into the folder given (default: .), at the size given as WxH (default: 1280x800).
#include "shell/AppRoot.h"
#include "servers/Fail2banDialog.h"
#include "servers/PanelAccountBindDialog.h"
#include "servers/PanelLoginInfoDialog.h"
#include "servers/ServerEditDialog.h"
#include "servers/ServerListPage.h"
#include "servers/ServerStatusCard.h"
#include "ui/Guard.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QWebSocket>

namespace {

// Lets the window settle, then saves what its root widget shows. The folder has to exist already,
// since save does not create it.
void shoot(signin::SignedIn& f, const QString& dir, const QString& name)
{
    // qWait keeps the event loop running, unlike a plain sleep. Replies, socket frames and
    // repaints therefore still get through before the picture is taken.
    QTest::qWait(700);
    f.window->root->grab().save(dir + "/" + name + ".png");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppRoot::setupApplication(); // the look users get: theme, fonts and style sheet
    testenv::isolate();
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    signin::SignedIn f;
    // A missing or unreadable part of the size becomes 0 through toInt and falls back to its
    // default, each side on its own: 1600 alone gives 1600 x 800, and x900 gives 1280 x 900.
    const QStringList size = QString::fromLatin1(argc > 2 ? argv[2] : "1280x800").split(QLatin1Char('x'));
    f.window->root->resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 1280, size.value(1).toInt() > 0 ? size.value(1).toInt() : 800);
    // The socket path is registered before the page opens, so the cards find it when they connect.
    f.backend.webSocketPaths.insert(QStringLiteral("/socket.host.system"));
    Json list = Json::array();
    const char* panels[] = {"bt", "bt", "aaPanel", "installed"};
    // The hosts differ in name, panel and size: i = 1 has 2 cores and 4 of memory, i = 4 has 8 and
    // 16. The first alone has an alias.
    for (int i = 1; i <= 4; ++i)
        list.push_back(Json{{"id", i}, {"name", "10.0.0." + std::to_string(i)}, {"port", 22}, {"user", "root"},
                            {"alias", i == 1 ? "主站服务器" : ""}, {"cpu", 2 * i}, {"mem", 4 * i}, {"os", "Debian GNU/Linux 12"},
                            {"bt_status", 1}, {"panel_name", panels[i - 1]}, {"password", ""}, {"ssh_id", 0},
                            {"config", {{"fail2Ban", {{"status", true}, {"cc", true}, {"web_old", true}}}}}});
    f.backend.script("host.search", Json{{"code", 0}, {"host_list", list}});
    f.backend.script("ssh.search", Json{{"code", 0}, {"ssh_list", Json::array({{{"id", 1}, {"name", "部署密钥"}}})}});
    f.backend.script("host.bt.default.get",
                     Json{{"code", 0}, {"msg", ""},
                          {"bt_default", {{"panel_url", "https://10.0.0.1:8888/a1b2c3"}, {"username", "tarnadmin"}, {"password", "tarn-panel"}}}});
    auto* page = f.open<ServerListPage>(QStringLiteral("/site/host"));
    // Without the page there is nothing to picture, so the program ends with a nonzero exit code.
    if (!page)
        return 1;
    // Waits for four sockets, as many as there are hosts, for at most 5 seconds. The result is not
    // used: after a timeout the frames go to whatever has connected.
    QTest::qWaitFor([&] { return f.backend.sockets.size() >= 4; }, 5000);
    QTest::qWait(300);
    // Three rounds of frames, 200 ms apart, act as a short live feed before the list is pictured.
    for (int round = 0; round < 3; ++round) {
        int i = 0;
        for (QWebSocket* s : std::as_const(f.backend.sockets)) {
            // Counts sockets from 1 in the order the backend holds them; the number is not read
            // from the host list.
            ++i;
            // The values grow with i so that the gauges differ. The load goes from 0.4 of 2 (20%)
            // through 1.6 of 4 (40%) to 6.4 of 8 (80%), while memory stays at about 22%. The
            // second socket alone reports bt_authed as false, which is the unbound case.
            Json frame{{"system", {{"cpu", Json::array({12.5 + 30 * i})}, {"mem", {{"memRealUsed", 900 * i}, {"memTotal", 4096 * i}}},
                                   {"load", {{"one", 0.4 * i * i}, {"max", 2 * i}}}, {"bt_authed", i != 2}}}};
            // Frames 1 and 2 carry no logs key at all; 3 gets the short log and 4 the long one.
            if (i == 3)
                frame["logs"] = {{"title", "面板日志"}, {"content", "12:00:01 已连接服务器\n12:00:05 面板运行正常\n12:00:09 站点备份完成"}};
            if (i == 4)
                frame["logs"] = {{"title", "宝塔日志"},
                                 {"content", "12:00:01 已连接服务器\n12:00:05 面板运行正常\n12:00:09 站点备份完成\n"
                                             "12:00:12 正在检查站点证书 site1.example.com、site2.example.com、"
                                             "site3.example.com 与 shop.example.com 的有效期\n12:00:15 证书有效\n"
                                             "12:00:20 面板运行正常"}};
            s->sendTextMessage(QString::fromStdString(frame.dump()));
        }
        QTest::qWait(200);
    }
    shoot(f, dir, "server_list");

    // The dialog's coroutine stays suspended while its sheet is open. launch starts it without
    // waiting, so main can go on to take the picture and close the sheet itself.
    launch([&]() -> QCoro::Task<> { co_await showServerEditDialog(page); });
    shoot(f, dir, "dialog_server_add");
    // Closing the sheet lets its coroutine finish and clears the view. Without it the next dialog
    // would open on top of this one and topSheet() would have two to deal with.
    f.window->topSheet()->finish();
    // The same dialog as before, now given a host, so it is pictured with values filled in.
    launch([&]() -> QCoro::Task<> { co_await showServerEditDialog(page, list[0]); });
    shoot(f, dir, "dialog_server_edit");
    f.window->topSheet()->finish();
    launch([&]() -> QCoro::Task<> { co_await confirmServerControlAgreement(page); });
    shoot(f, dir, "dialog_agreement");
    f.window->topSheet()->finish();
    launch([&]() -> QCoro::Task<> { co_await showPanelAccountBindDialog(page, 2); });
    shoot(f, dir, "dialog_bind");
    f.window->topSheet()->finish();
    launch([&]() -> QCoro::Task<> { co_await showFail2banDialog(page, list[0]); });
    shoot(f, dir, "dialog_fail2ban");
    f.window->topSheet()->finish();
    launch([&]() -> QCoro::Task<> { co_await showPanelLoginInfoDialog(page, 1); });
    shoot(f, dir, "dialog_panel_login");
    f.window->topSheet()->finish();
    // Replaces the earlier reply for the same method, so it must come after the first login
    // picture and before the dialog opens again. This one has a message and an address but no user
    // name or password.
    f.backend.script("host.bt.default.get", Json{{"code", 0}, {"msg", "面板未开放外网访问"},
                                                 {"bt_default", {{"panel_url", "https://10.0.0.1:8888/tmp_login?token=5f2c"}}}});
    launch([&]() -> QCoro::Task<> { co_await showPanelLoginInfoDialog(page, 1); });
    // The dialog must be open and have its reply before the tab is changed; the cast then checks
    // that it really is the top sheet.
    QTest::qWait(500);
    if (auto* d = qobject_cast<PanelLoginInfoDialog*>(f.window->topSheet()))
        d->chooseTab(QStringLiteral("temp"));
    shoot(f, dir, "dialog_panel_temp");
    f.window->topSheet()->finish();
    // There is no exec call: the event loop has run just inside the waits, and all pictures are
    // written by now.
    return 0;
}
