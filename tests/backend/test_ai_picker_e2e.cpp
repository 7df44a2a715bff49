// The AI service picker on the stand-in backend: it lists the site-generating accounts only, one is set up
// through its cover and the real account dialog, and the backend keeps the key while the tile shows it masked.
#include "SignedInStandin.h"
#include "articles/AiAccountEditDialog.h"
#include "articles/AiAccounts.h"
#include "building/AiServicePickerDialog.h"
#include "building/PackageTiles.h"
#include "support/PageFixture.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/SharedText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

// The test drives the picker as a pending coroutine: it opens the sheet, works it with clicks and
// typing, and collects the result at the end.
class AiPickerEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

private slots:
    void initTestCase() { testenv::isolate(); }
    void listsWebAccountsAndSetsOneUp();
};

void AiPickerEndToEnd::listsWebAccountsAndSetsOneUp()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));
    signin::Window window;
    // The picker needs a page to belong to, so a plain one is pushed and must be visible before
    // the call.
    auto* owner = new signin::FramedPage;
    auto pushed = window.nav->pushPage(owner);
    Q_UNUSED(pushed);
    QTRY_VERIFY(owner->isVisible());

    // The task is kept and not awaited here, since waiting for it would block the clicks that have
    // to finish it.
    auto picking = showAiServicePicker(owner, Json::array());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AiServicePickerDialog*>(window.topSheet()), 15000);
    auto* picker = qobject_cast<AiServicePickerDialog*>(window.topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    // The overlay may be down before the accounts' reply is handled.
    auto accountNames = [&] {
        QStringList out;
        for (const Json& a : picker->state().accounts)
            out << qtextOf(a, "name");
        return out;
    };
    // The comparison covers order as well as content, and the later steps rely on DeepSeek being
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(accountNames(), (QStringList{"DeepSeek", "通义千问", "OpenApi"}), 15000);
    QStringList names;
    for (const Json& a : picker->state().accounts) {
        QCOMPARE(textOf(a, "type"), std::string("web"));
        names << qtextOf(a, "name");
    }
    QCOMPARE(names, (QStringList{"DeepSeek", "通义千问", "OpenApi"}));
    // value(0) gives null while the grid has no first row, so this can be polled before the tiles
    // exist.
    QTRY_VERIFY(picker->grid()->rows().value(0));
    QWidget* tile = picker->grid()->rows().value(0);
    QVERIFY(tile);
    QWidget* cover = tile->findChild<QWidget*>("setUpCover");
    QVERIFY(cover);
    QTRY_VERIFY(cover->isVisible());

    // Every preset starts without a key: set the first one up through its cover.
    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AiAccountEditDialog*>(window.topSheet()), 15000);
    auto* dialog = qobject_cast<AiAccountEditDialog*>(window.topSheet());
    QLineEdit* key = dialog->findChild<FormTextField*>("API_KEY")->lineEdit();
    key->setFocus();
    uitest::typeText(key, "sk-e2e-0123456789abcdef");
    dialog->submitButton()->click();
    // The same picker must be on top again, not a new one, because the tile and cover pointers
    // taken earlier are used below.
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() == picker && !isOverlayShowing(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!cover->isVisible(), 15000);
    // The expected text comes from the masking helper, so this checks that the tile uses it. The
    // full key is compared only against the backend's reply.
    QTRY_COMPARE(tile->findChild<TextView*>("keyLine")->text(), "API_KEY: " + aiaccounts::masked("sk-e2e-0123456789abcdef"));

    const Json stored = backend_.call(Json{{"method", "api.account.search"}, {"type", "web"}});
    const Json first = listOf(stored, "account_list").at(0);
    QCOMPARE(textOf(mapOf(first, "api"), "API_KEY"), std::string("sk-e2e-0123456789abcdef"));
    QCOMPARE(intOf(first, "status"), std::int64_t(1));

    QTest::mouseClick(tile->findChild<FormCheckbox*>("accountCheck")->box(), Qt::LeftButton);
    picker->submitButton()->click();
    // Readiness is polled first so that a picker that never finishes fails after 15 seconds.
    // waitFor on its own would have no such limit.
    QTRY_VERIFY_WITH_TIMEOUT(picking.isReady(), 15000);
    const std::optional<Json> result = QCoro::waitFor(std::move(picking));
    QVERIFY(result);
    // The choice comes back in two lists, one of ids and one of account records. Both are checked
    // against the single ticked account.
    QCOMPARE(listOf(*result, "select_ids").size(), size_t(1));
    QCOMPARE(intOf(listOf(*result, "select_gpt").at(0), "id"), intOf(first, "id"));
}

TV_TEST_MAIN(AiPickerEndToEnd)
#include "test_ai_picker_e2e.moc"
