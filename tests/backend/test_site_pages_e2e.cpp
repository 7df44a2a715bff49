// The site pages on the stand-in backend, each opened from the site list as a user reaches it: the files page
// from a card's name icon, the edit, admin login and package export dialogs from its action bar, the batch SQL
// and TDK pages from the bulk bar with two sites ticked, and the group page. Each shows the backend's content.
#include "SignedInStandin.h"
#include "sites/SiteFilesPage.h"
#include "sites/SiteGroupPage.h"
#include "sites/SiteListPage.h"
#include "sites/SiteSqlRunPage.h"
#include "sites/SiteTdkRunPage.h"
#include "support/PageFixture.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/SharedText.h"

#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include "support/TestMain.h"

using sitecard::Spot;

namespace {

QWidget* sitePagesE2eByRole(QWidget* root, const char* role)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == QLatin1String(role))
            return w;
    return nullptr;
}

} // namespace

class SitePagesEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void eachPageFromTheSiteList();
};

void SitePagesEndToEnd::eachPageFromTheSiteList()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));

    const std::int64_t hostId = intOf(mapOf(call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.8"}}), "host"), "id");
    QVERIFY(isOk(call({{"method", "web.group.add"}, {"name", "博客"}})));
    for (const char* name : {"shop.example.com", "blog.example.com"})
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", 1}, {"bt_web_name", name},
                           {"path", std::string("/www/wwwroot/") + name}})));
    // A WordPress site installed through the backend: its card has the admin entry.
    backend_.server().setJobMs(100);
    QVERIFY(isOk(call({{"method", "web.add"}, {"host_id", hostId}, {"domain", "wp.example.com"}, {"title", "WP"},
                       {"app_base", "WordPress"}, {"app_pack", backend_.packagePath()}, {"path", "/www/wwwroot/wp.example.com"}})));
    QTRY_COMPARE_WITH_TIMEOUT(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "installed"}}), "total"),
                              3, 15000);

    signin::Window window;
    window.nav->pushAndClear("/site/web");
    auto* list = window.topAs<SiteListPage>();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty() && list->rows()->rowCount() == 3, 15000);
    standintest::snapshot(window, "site_list_installing");
    // The first card right under the tabs, not a row further down.
    QTRY_COMPARE(list->cards()->visualRect(list->rows()->index(0, 0)).top(), 0);
    auto spot = [&](int row, Spot s) {
        const QPoint at = list->cards()->spotCentre(row, s);
        QVERIFY2(!at.isNull(), "no such control on the card");
        QTest::mouseClick(list->cards()->viewport(), Qt::LeftButton, {}, at);
    };
    auto closeSheet = [&](const char* name) {
        QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() && window.topSheet()->objectName() == QLatin1String(name), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
        standintest::snapshot(window, QString::fromLatin1(name));
        QWidget* close = window.topSheet()->findChild<QWidget*>("closeButton");
        if (!close)
            close = window.topSheet()->findChild<QWidget*>("cancelButton");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        QTRY_VERIFY(!window.topSheet());
    };
    auto back = [&] {
        window.nav->pop();
        QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SiteListPage>() == list, 15000);
        uitest::dismissOverlay();
    };

    // The installed WordPress site carries its message: cleared from its card.
    int wp = -1;
    for (int r = 0; r < list->rows()->rowCount(); ++r)
        if (qtextOf(list->rows()->record(r), "app_base") == "WordPress")
            wp = r;
    QVERIFY(wp >= 0);
    // The one-second refresh follows its installation to the end.
    QTRY_VERIFY_WITH_TIMEOUT(textOf(list->rows()->record(wp), "msg").empty()
                                 && intOf(list->rows()->record(wp), "status") == 1, 15000);
    list->refreshTimer()->stop();
    standintest::snapshot(window, "site_list");
    if (!textOf(list->rows()->record(wp), "tip").empty()) {
        spot(wp, Spot::Clear);
        QTRY_VERIFY_WITH_TIMEOUT(textOf(list->rows()->record(wp), "tip").empty(), 15000);
        uitest::dismissOverlay();
    }

    // The files of the first site, read on its server.
    spot(0, Spot::Files);
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SiteFilesPage>(), 15000);
    auto* files = window.topAs<SiteFilesPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() && files->rows()->count() > 0, 15000);
    standintest::snapshot(window, "site_files");
    back();

    // The dialogs of the action bar.
    spot(0, Spot::Edit);
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet()->findChild<FormTextField*>("domainField")
                && !window.topSheet()->findChild<FormTextField*>("domainField")->text().isEmpty(), 15000);
    closeSheet("siteEditDialog");
    spot(wp, Spot::Admin);
    closeSheet("siteAdminLoginDialog");
    spot(0, Spot::Export);
    closeSheet("sitePackageExportDialog");

    // The batch pages take the ticked sites.
    spot(0, Spot::Tick);
    spot(1, Spot::Tick);
    QTest::mouseClick(sitePagesE2eByRole(list, "sql"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SiteSqlRunPage>(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    standintest::snapshot(window, "site_sql");
    back();
    QTest::mouseClick(sitePagesE2eByRole(list, "tdk"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SiteTdkRunPage>(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    standintest::snapshot(window, "site_tdk");
    back();

    // The groups, with the one made above.
    window.nav->push("/site/web_group");
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SiteGroupPage>(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    QVERIFY2(OverlayLayer::currentForm().isEmpty(), qPrintable(OverlayLayer::currentText()));
    // The overlay can be down before the groups' reply is drawn.
    auto named = [&] {
        bool found = false;
        if (auto* groups = window.topAs<SiteGroupPage>())
            for (TextView* t : groups->findChildren<TextView*>())
                found = found || t->text().contains(QStringLiteral("博客"));
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT(named(), 15000);
    standintest::snapshot(window, "site_groups");
}

TV_TEST_MAIN(SitePagesEndToEnd)
#include "test_site_pages_e2e.moc"
