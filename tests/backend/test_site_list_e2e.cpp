// The site list on the stand-in backend: sites created through its own methods, a task that advances and ends
// in front of the user through the one-second refresh, and one bulk operation (moving sites to a group) that the
// backend really applies.
#include "StandinClient.h"
#include "StandinServer.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "sites/SiteCardView.h"
#include "sites/SiteListPage.h"
#include "ui/ImageCache.h"
#include "support/PageFixture.h"
#include "ui/FormCheckbox.h"
#include "ui/ListPickerDialog.h"

#include <QTreeWidget>
#include <QtTest>
#include "support/TestMain.h"

using standin::StandinServer;
using standintest::post;

class SiteListEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<testenv::Session> session_;
    QString token_;

    Json call(Json request) const
    {
        request["access_token"] = token_.toStdString();
        return post(server_->port(), request);
    }

    // A fresh stand-in with its main administrator signed in, the application pointed at it.
    void signIn(int jobMs)
    {
        // A test that signs in again ends the earlier run first: its session owns the preferences.
        session_.reset();
        server_.reset();
        dir_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<StandinServer>(dir_->path());
        QVERIFY2(server_->start(0), qPrintable(server_->lastError()));
        QVERIFY(server_->port() != 16898);
        server_->setJobMs(jobMs);
        session_ = std::make_unique<testenv::Session>(server_->baseUrl());
        QVERIFY(isOk(post(server_->port(), {{"method", "api.init"}, {"agent_id", 1000}})));
        post(server_->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
        Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
        QVERIFY(isOk(login) && storeSessionKey(*json::find(login, "uni_key")));
        token_ = qtextOf(login, "access_token");
        AppGlobals::appPreferences->setText("access_token", token_);
        AppGlobals::currentAdmin = signin::admin(1);
        Session::announce();
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void taskAdvancesAndBulkGroupChange();
    void softwareLogoOnTheCard();
};

void SiteListEndToEnd::taskAdvancesAndBulkGroupChange()
{
    signIn(2500);
    if (QTest::currentTestFailed())
        return;

    // A server, a group and three sites, all through the backend's own methods.
    Json host = call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.8"}});
    QVERIFY2(isOk(host), json::dump(host).c_str());
    const std::int64_t hostId = intOf(mapOf(host, "host"), "id");
    QVERIFY(isOk(call({{"method", "web.group.add"}, {"name", "博客"}})));
    for (const char* name : {"a.com", "b.com", "c.com"})
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", 1}, {"bt_web_name", name}, {"path", "/www"}})));
    Json found = call({{"method", "web.search"}, {"page", 1}, {"limit", 20}});
    QCOMPARE(intOf(found, "total"), 3);
    const std::int64_t first = intOf(listOf(found, "web_list")[0], "id");

    signin::Window window;
    window.nav->pushAndClear("/site/web");
    auto* page = window.topAs<SiteListPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty() && page->rows()->rowCount() == 3, 15000);
    QTRY_COMPARE(page->countLine(), QString("共发现 3/3 个网站"));

    // A certificate task starts behind the page's back: the refresh shows it run and end.
    QVERIFY(isOk(call({{"method", "web.ssl.apply"}, {"check_ids", Json::array({first})}, {"ssl_auto", -1}})));
    auto cardOf = [&] { return page->rows()->record(page->rows()->rowOf(std::to_string(first))); };
    QTRY_VERIFY_WITH_TIMEOUT(!textOf(cardOf(), "msg").empty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(textOf(cardOf(), "msg").empty() && boolOf(cardOf(), "ssl"), 15000);
    QTRY_COMPARE(qtextOf(cardOf(), "tip"), QString("SSL证书申请成功"));

    // Move the two sites without a message to the group: the backend changes them, the list reopens.
    for (int row = 0; row < page->rows()->rowCount(); ++row)
        if (textOf(page->rows()->record(row), "tip").empty())
            QTest::mouseClick(page->cards()->viewport(), Qt::LeftButton, {}, page->cards()->spotCentre(row, sitecard::Spot::Tick));
    QCOMPARE(page->state().list.selection().checkIds().size(), size_t(2));
    QWidget* group = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->property("role").toString() == "group")
            group = w;
    QVERIFY(group);
    QTest::mouseClick(group, Qt::LeftButton, {}, group->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() && window.topSheet()->findChild<QTreeWidget*>(), 15000);
    QTreeWidget* tree = window.topSheet()->findChild<QTreeWidget*>();
    auto* picker = qobject_cast<ListPickerDialog*>(window.topSheet());
    QVERIFY(picker);
    QTRY_VERIFY(!picker->nodeKeys().isEmpty());
    // 博客, the group after the default one, which holds the imported sites already.
    const int gid = picker->nodeKeys().last().toInt();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1)).center());
    QTRY_VERIFY_WITH_TIMEOUT(window.top() && window.top() != page, 15000);
    Json grouped = call({{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"gid", gid}});
    QCOMPARE(intOf(grouped, "total"), 2);
    uitest::dismissOverlay();
}

void SiteListEndToEnd::softwareLogoOnTheCard()
{
    signIn(200);
    if (QTest::currentTestFailed())
        return;
    ImageCache::instance().clear();
    Json host = call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.8"}});
    QVERIFY(isOk(host));
    const Json basic = listOf(call({{"method", "app.basic.search"}}), "app_list");
    QVERIFY(!basic.empty());
    QCOMPARE(textOf(basic[0], "base"), std::string("WordPress"));
    QVERIFY(isOk(call({{"method", "web.add"}, {"host_id", intOf(mapOf(host, "host"), "id")}, {"domain", "wp.example.com"},
                       {"app_base", "WordPress"}, {"app_pack", textOf(basic[0], "path")}, {"title", "WP"}, {"image", ""},
                       {"ssl", false}, {"ssl_auto", 0}})));
    // The installation runs and leaves its message; cleared, the card shows its own row.
    QTRY_VERIFY_WITH_TIMEOUT(textOf(listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 20}}), "web_list")[0], "tip")
                                 == "网站安装完成", 15000);
    const std::int64_t id = intOf(listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 20}}), "web_list")[0], "id");
    QVERIFY(isOk(call({{"method", "web.tip.clear"}, {"check_ids", Json::array({id})}})));

    signin::Window window;
    window.nav->pushAndClear("/site/web");
    auto* page = window.topAs<SiteListPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty() && page->rows()->rowCount() == 1, 15000);
    const QString address = sitecard::logoAddress(page->rows()->record(0));
    QCOMPARE(address, server_->baseUrl() + "/logos/wordpress-60.png");
    // The backend serves it, the card draws it 20 px square in the picture's lower right corner.
    QTRY_VERIFY_WITH_TIMEOUT(ImageCache::instance().cached(address).has_value(), 15000);
    QCOMPARE(ImageCache::instance().cached(address)->size(), QSize(60, 60));
    const QColor logoBlue(0x21, 0x75, 0x9B);
    const auto logoSeen = [&] {
        // Card 5 in from the tile, the 80 x 60 picture 36 in and centred; the logo 2 in from its corner.
        const QRect tile = page->cards()->cardRect(0);
        const QRect logo(tile.left() + 5 + 36 + 80 - 2 - 20, tile.center().y() - 30 + 60 - 2 - 20, 20, 20);
        const QImage shot = page->cards()->viewport()->grab(logo).toImage();
        int blue = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                blue += qAbs(c.red() - logoBlue.red()) < 30 && qAbs(c.green() - logoBlue.green()) < 30
                    && qAbs(c.blue() - logoBlue.blue()) < 30;
            }
        return blue > 120; // of 400: the letter is white, the rest the logo's blue
    };
    QTRY_VERIFY_WITH_TIMEOUT(logoSeen(), 10000);
    // A software the backend has no logo for leaves the corner alone.
    QCOMPARE(standintest::rawGet(server_->port(), "/logos/nosuchcms-60.png").first, 404);
    QCOMPARE(standintest::rawGet(server_->port(), "/logos/../wordpress-60.png").first, 404);
    QCOMPARE(standintest::rawGet(server_->port(), "/logos/wordpress-60.png").first, 200);
}

TV_TEST_MAIN(SiteListEndToEnd)
#include "test_site_list_e2e.moc"
