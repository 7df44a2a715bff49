// The site pages and dialogs against the real stand-in served in-process: a site's directory tree, the groups
// with their counts, a domain edit that becomes a task, a package export that lists the package, and batch SQL
// and TDK runs on the selected site.
#include "StandinClient.h"
#include "StandinServer.h"
#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "core/SiteRpc.h"
#include "core/SystemRpc.h"
#include "core/Session.h"
#include "sites/SiteEditDialog.h"
#include "sites/SiteFilesPage.h"
#include "sites/SiteGroupPage.h"
#include "sites/SitePackageExportDialog.h"
#include "sites/SiteSqlRunPage.h"
#include "sites/SiteTdkRunPage.h"
#include "sites/BatchRun.h"
#include "support/PageFixture.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/SharedText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include "support/TestMain.h"

using standintest::post;

// The slots share one in-process backend, one sign-in and one window, all built in initTestCase,
// so what one slot changes on the server is still there for the next. Set-up adds one server and
// installs one WordPress site, whose listed record is kept in site. A slot then opens a page or
// dialog, drives its widgets, and checks the result in the widgets or by asking the backend
// directly through call. Later edits do not refresh site, so it keeps describing the site as it
// was at set-up.
class SitePagesStandinTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Members are destroyed in reverse order, so the window goes before the session, and the
    // server before the folder that holds its data.
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;
    QString token;
    Json site;

    // Takes the request by value because it writes the token into it, replacing any access_token
    // the caller put there.
    Json call(Json request) const
    {
        request["access_token"] = token.toStdString();
        return post(server->port(), request);
    }
    // Returns null when the top page is not a P or does not become visible within 10 seconds, so
    // callers check the pointer first. A loading form that stays up only gives a warning, and the
    // caller's own checks then decide.
    template <typename P> P* open(const QString& route, const Json& args)
    {
        window->nav->pushAndClear(route, args);
        auto* p = window->topAs<P>();
        if (!p || !QTest::qWaitFor([p] { return p->isVisible(); }, 10000))
            return nullptr;
        if (!QTest::qWaitFor([] { return !isOverlayShowing(); }, 15000))
            qWarning("the loading form stayed up");
        return p;
    }
    // Reads the labels afresh at each call, so a QTRY check around it follows the rows as they are
    // replaced. Every row must hold a TextView named fileName.
    static QStringList fileNames(SiteFilesPage* p)
    {
        QStringList out;
        for (QWidget* r : p->rows()->rows())
            out << r->findChild<TextView*>("fileName")->text();
        return out;
    }

private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<standin::StandinServer>(dir->path());
        // Port 0 lets the system pick a free port. It is known only after the start, so the
        // session is created afterwards from baseUrl().
        QVERIFY(server->start(0));
        session = std::make_unique<testenv::Session>(server->baseUrl());
        QVERIFY(isOk(post(server->port(), {{"method", "api.init"}, {"agent_id", 1000}})));
        post(server->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
        Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
        QVERIFY(isOk(login) && storeSessionKey(*json::find(login, "uni_key")));
        token = qtextOf(login, "access_token");
        AppGlobals::appPreferences->setText("access_token", token);
        AppGlobals::currentAdmin = Json{{"id", 1}, {"username", "root"}};
        AppGlobals::appConfig = Json{{"open_article", true}};
        // Announced last, once the token, the administrator and the configuration are in place.
        Session::announce();
        const Json host = call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.9"}});
        QVERIFY(isOk(host));
        const qint64 hostId = intOf(mapOf(host, "host"), "id");
        // The site goes into group 1, which is where groupsWithTheirCounts finds its count of 1.
        QVERIFY(isOk(call({{"method", "web.add"}, {"host_id", hostId}, {"domain", "shop.example.com"}, {"gid", 1},
                           {"app_base", "WordPress"},
                           {"app_pack", textOf(listOf(call({{"method", "app.basic.search"}}), "app_list")[0], "path")}, {"title", "Shop"}})));
        const Json list = call({{"method", "web.search"}, {"page", 1}, {"limit", 20}});
        QCOMPARE(listOf(list, "web_list").size(), size_t(1));
        site = listOf(list, "web_list")[0];
        window = std::make_unique<signin::Window>();
    }
    void cleanupTestCase()
    {
        // The widgets go first, while the session and server they talk to still exist.
        window.reset();
        session.reset();
        server.reset();
    }

    void browsesTheSitesDirectoryTree();
    void groupsWithTheirCounts();
    void domainEditBecomesATask();
    void exportListsThePackage();
    void batchRunsOnTheSelectedSite();
};

void SitePagesStandinTest::browsesTheSitesDirectoryTree()
{
    auto* p = open<SiteFilesPage>("/site/web_detail", site);
    QVERIFY(p);
    QTRY_VERIFY(fileNames(p).contains("wp-content"));
    QVERIFY(fileNames(p).contains("index.php"));
    // Calls the page directly with a minimal record, a directory flag and a name, in place of a
    // click on the row.
    p->openSubdirectory(Json{{"is_dir", true}, {"name", "wp-content"}});
    QTRY_VERIFY(fileNames(p).contains("uploads"));
    QTRY_COMPARE(p->currentPath(), QString("/www/wwwroot/shop.example.com/wp-content"));
    // Installed as the install page sends it, without a path: the site still has its root.
    QCOMPARE(textOf(site, "path"), std::string("/www/wwwroot/shop.example.com"));
    // Outside the site's directory the stand-in refuses.
    const Json outside = call({{"method", "host.file.search"}, {"host_id", intOf(site, "host_id")}, {"path", "/etc"}});
    QVERIFY(!isOk(outside));
    // The path starts with the site's root as text, yet resolves to /www/wwwroot/other, so
    // comparing prefixes alone would let it through.
    const Json up = call({{"method", "host.file.search"}, {"host_id", intOf(site, "host_id")},
                          {"path", "/www/wwwroot/shop.example.com/../other"}});
    QVERIFY(!isOk(up));
}

void SitePagesStandinTest::groupsWithTheirCounts()
{
    auto* p = open<SiteGroupPage>("/site/web_group", Json::object());
    QVERIFY(p);
    QTRY_VERIFY(p->cards()->count() >= 1);
    QWidget* first = p->cards()->rows()[0];
    QTRY_COMPARE(first->findChild<TextView*>("groupName")->text(), QString("默认分组"));
    QTRY_COMPARE(first->findChild<TextView*>("groupCount")->text(), QString("站点数： 1"));
}

void SitePagesStandinTest::domainEditBecomesATask()
{
    auto* owner = open<SiteGroupPage>("/site/web_group", Json::object());
    auto task = showSiteEditDialog(owner, site);
    // Read without waiting, so showSiteEditDialog has to put the sheet up before it returns its
    // task.
    auto* d = qobject_cast<SiteEditDialog*>(window->topSheet());
    QVERIFY(d);
    QTRY_VERIFY(d->isLoaded());
    QTRY_VERIFY(!isOverlayShowing());
    auto* domain = d->findChild<FormTextField*>("domainField");
    QTRY_COMPARE(domain->text(), QString("shop.example.com"));
    domain->lineEdit()->setText("shop.example.com，www.shop.example.com");
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to make the field
    // react as it does to typing.
    emit domain->lineEdit()->textEdited(domain->lineEdit()->text());
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 15000);
    const Json list = call({{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "task"}});
    QCOMPARE(listOf(list, "web_list").size(), size_t(1));
    QVERIFY(!textOf(listOf(list, "web_list")[0], "msg").empty());
}

void SitePagesStandinTest::exportListsThePackage()
{
    auto* owner = open<SiteGroupPage>("/site/web_group", Json::object());
    auto task = showSitePackageExportDialog(owner, site);
    auto* d = qobject_cast<SitePackageExportDialog*>(window->topSheet());
    QVERIFY(d);
    auto* name = d->findChild<FormTextField*>("nameField");
    name->lineEdit()->setText("商城站包");
    emit name->lineEdit()->textEdited(name->lineEdit()->text());
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 15000);
    const Json packs = call({{"method", "app.pack.search"}});
    bool found = false;
    for (const Json& p : listOf(packs, "app_pack_list"))
        found = found || textOf(p, "name") == "商城站包";
    QVERIFY(found);
    // The site's card says the package is being made.
    const Json listed = call({{"method", "web.search"}, {"page", 1}, {"limit", 20}});
    QCOMPARE(textOf(listOf(listed, "web_list")[0], "msg"), std::string("正在生成站包"));

    // From the files page, where no card shows it, the page says where the package will be.
    auto* files = open<SiteFilesPage>("/site/web_detail", site);
    QVERIFY(files);
    QTRY_VERIFY(!isOverlayShowing());
    QWidget* pack = nullptr;
    for (QWidget* w : files->findChildren<QWidget*>())
        if (w->property("role") == "exportPackage")
            pack = w;
    QVERIFY(pack);
    QTest::mouseClick(pack, Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<SitePackageExportDialog*>(window->topSheet()));
    auto* again = qobject_cast<SitePackageExportDialog*>(window->topSheet());
    auto* field = again->findChild<FormTextField*>("nameField");
    field->lineEdit()->setText("商城站包二");
    emit field->lineEdit()->textEdited(field->lineEdit()->text());
    QTest::mouseClick(again->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    // The page holds the dialog's task here, so the sheet going away is the sign that the dialog
    // is done.
    QTRY_VERIFY_WITH_TIMEOUT(!window->topSheet(), 15000);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("准备生成站包，导出成功后点击左侧导航栏开始按钮查看本地站包。"));
    // Left up, this message would make the next open wait its full 15 seconds for the overlay to
    // go.
    uitest::dismissOverlay();
}

void SitePagesStandinTest::batchRunsOnTheSelectedSite()
{
    const Json args{{"check_all", false}, {"check_ids", Json::array({intOf(site, "id")})}, {"arg", Json::object()}};
    auto* sql = open<SiteSqlRunPage>("/site/web_run_sql", args);
    QVERIFY(sql);
    QTRY_COMPARE(sql->state().domainList.size(), size_t(1));
    auto* tdk = open<SiteTdkRunPage>("/site/web_run_tdk", args);
    QVERIFY(tdk);
    QTRY_COMPARE(tdk->state().tdkList.size(), size_t(1));
    // A TDK entry is one text that begins with the site's domain followed by two bars.
    QVERIFY(QString::fromStdString(tdk->state().tdkList[0].get<std::string>()).startsWith("shop.example.com||"));
    // Here check_ids is a bare number and not a list, and the backend takes it as well.
    QVERIFY(isOk(call({{"method", "web.sql.run"}, {"script", "update x;"}, {"check_ids", intOf(site, "id")}})));
}

TV_TEST_MAIN(SitePagesStandinTest)
#include "test_site_pages_standin.moc"
