// SEO push on the stand-in backend, through the page's own cards: a task is created, given every site through
// the picker and a Bing account through its settings, started; its log page then shows the rounds growing
// while it runs, and the task is stopped again.
#include "SignedInStandin.h"
#include "sites/SeoBingSettingsDialog.h"
#include "sites/SeoPushLogPage.h"
#include "sites/SeoPushPage.h"
#include "sites/SitePickerDialog.h"
#include "support/PageFixture.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/NameEditDialog.h"
#include "ui/SharedText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>
#include "support/TestMain.h"


using standintest::byRole;
using standintest::tap;
using standintest::typeInto;

namespace {

constexpr int kSeoPushE2eWait = 15000;

// The card rebuilds its links after every change and the new ones show on a later pass of the event loop: the
// link is waited for, not assumed.
bool tapLink(QWidget* page, const char* role)
{
    if (!QTest::qWaitFor([&] { return byRole(page, role) != nullptr; }, kSeoPushE2eWait))
        return false;
    tap(byRole(page, role));
    return true;
}

// A message left by the step before goes; one that is still on its way is waited for too.
bool clearOverlay()
{
    uitest::dismissOverlay();
    return QTest::qWaitFor([] { return !isOverlayShowing(); }, kSeoPushE2eWait);
}

} // namespace

class SeoPushEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void createChooseStartWatchTheLog();
};

void SeoPushEndToEnd::createChooseStartWatchTheLog()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));

    const std::int64_t hostId = intOf(mapOf(call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.8"}}), "host"), "id");
    for (const char* name : {"a.com", "b.com", "c.com"})
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", 1}, {"bt_web_name", name}, {"path", "/www"}})));

    signin::Window window;
    window.nav->pushAndClear("/site/seo");
    auto* page = window.topAs<SeoPushPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty(), kSeoPushE2eWait);

    // A new task by name.
    QVERIFY(tapLink(page, "addTask"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<NameEditDialog*>(window.topSheet()), kSeoPushE2eWait);
    auto* name = qobject_cast<NameEditDialog*>(window.topSheet());
    typeInto(name->nameField(), "每日推送");
    tap(name->submitButton());
    QTRY_COMPARE_WITH_TIMEOUT(page->cards()->count(), 1, kSeoPushE2eWait);
    const qint64 id = intOf(page->state().tasks[0], "id");
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty() || OverlayLayer::currentForm() == "success", kSeoPushE2eWait);
    QVERIFY(clearOverlay());

    // Every site through the picker.
    QVERIFY(tapLink(page, "sites"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SitePickerDialog*>(window.topSheet()), kSeoPushE2eWait);
    auto* picker = qobject_cast<SitePickerDialog*>(window.topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() && picker->findChildren<QWidget*>("pickerSite").size() == 3, kSeoPushE2eWait);
    tap(picker->findChild<FormCheckbox*>("pickerAll")->box());
    QTRY_COMPARE_WITH_TIMEOUT(picker->findChild<TextView*>("pickedCount")->text(), QString("共选中3个网站"), kSeoPushE2eWait);
    standintest::snapshot(window, "seo_picker");
    tap(picker->findChild<QPushButton*>("submitButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet() && !isOverlayShowing(), kSeoPushE2eWait);
    QTRY_VERIFY_WITH_TIMEOUT(SeoPushPage::hasChosenSites(page->state().tasks[0]), kSeoPushE2eWait);

    // The Bing account.
    QVERIFY(clearOverlay());
    QVERIFY(tapLink(page, "bing"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SeoBingSettingsDialog*>(window.topSheet()), kSeoPushE2eWait);
    QWidget* bing = window.topSheet();
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), kSeoPushE2eWait);
    typeInto(bing->findChild<FormTextField*>("usernameField"), "me@example.com");
    typeInto(bing->findChild<FormTextField*>("cookiesField"), "MUID=42");
    // A new task pushes nothing a day until told how much.
    auto* web = bing->findChild<FormNumberField*>("bingWebField");
    QVERIFY(web);
    web->lineEdit()->setFocus();
    web->lineEdit()->selectAll();
    uitest::typeText(web->lineEdit(), "10");
    standintest::snapshot(window, "seo_bing");
    tap(bing->findChild<QPushButton*>("submitButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet() && intOf(page->state().tasks[0], "bing_id") > 0, kSeoPushE2eWait);
    QVERIFY(clearOverlay());

    // Start: the backend holds it running.
    QVERIFY(tapLink(page, "toggle"));
    QTRY_VERIFY_WITH_TIMEOUT(boolOf(page->state().tasks[0], "auto_push"), kSeoPushE2eWait);
    const Json listed = listOf(call({{"method", "seo.search"}}), "seo_list");
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed[0]["auto_push"], Json(true));
    QVERIFY(clearOverlay());
    standintest::snapshot(window, "seo_tasks");

    // The log grows round by round while the page is open.
    QVERIFY(tapLink(page, "log"));
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SeoPushLogPage>(), kSeoPushE2eWait);
    auto* log = window.topAs<SeoPushLogPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!log->state().lines.isEmpty(), kSeoPushE2eWait);
    QVERIFY(log->state().lines[0].contains("[info]"));
    // A round every two seconds: read again until the second one is there, however slowly this machine runs.
    std::optional<QCoro::Task<>> reload;
    auto grown = [&] {
        if (log->state().lines.size() >= 2)
            return true;
        if (!log->state().paging.busy() && !isOverlayShowing())
            reload.emplace(log->reloadSeoLog());
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(grown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), kSeoPushE2eWait);
    standintest::snapshot(window, "seo_log");
    auto bingTab = log->switchSeoLogTab(QStringLiteral("必应"));
    QTRY_VERIFY_WITH_TIMEOUT(!log->state().lines.isEmpty() && log->state().lines[0].contains("已推送"), kSeoPushE2eWait);
    standintest::snapshot(window, "seo_log_bing");

    // Back on the task page, stop it.
    window.nav->pop();
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SeoPushPage>() == page, kSeoPushE2eWait);
    QVERIFY(clearOverlay());
    QVERIFY(tapLink(page, "toggle"));
    QTRY_VERIFY_WITH_TIMEOUT(!boolOf(page->state().tasks[0], "auto_push"), kSeoPushE2eWait);
    QCOMPARE(listOf(call({{"method", "seo.search"}}), "seo_list")[0]["auto_push"], Json(false));
    uitest::dismissOverlay();
}

TV_TEST_MAIN(SeoPushEndToEnd)
#include "test_seo_push_e2e.moc"
