// Choosing an AI account: the accounts of a search as dropdown options with the remembered usable one chosen,
// and the words a failed request shows in the dialogs that pick an account (the GPT picker, the writing
// settings, the site build's service picker), whatever the reply said or left out.
#include "articles/AccountChoice.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/GptPickerDialog.h"
#include "building/AiServicePickerDialog.h"
#include "ui/Overlay.h"
#include "SheetHarness.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

Json account(int id, const char* name, bool usable = true)
{
    return Json{{"id", id}, {"name", name}, {"type", "text"}, {"alias", ""}, {"status", usable ? 1 : 0},
                {"api", Json{{"API_KEY", usable ? "sk-1" : ""}, {"MODEL", ""}}}};
}

QStringList titles(const Json& options)
{
    QStringList out;
    for (const Json& o : options)
        out << qtextOf(o, "title");
    return out;
}

} // namespace

class AccountChoiceTest : public QObject {
    Q_OBJECT
    SheetHarness h;

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { QVERIFY(h.start()); }
    void cleanup() { h.stop(); }

    void options_data();
    void options();
    void failureWords_data();
    void failureWords();
};

void AccountChoiceTest::options_data()
{
    QTest::addColumn<Json>("list");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("chosen"); // 0 none
    QTest::addColumn<QStringList>("shown");
    const Json two = Json::array({account(7, "Kimi"), account(8, "通义千问")});
    QTest::newRow("nothing wanted") << two << 0 << 0 << QStringList{"Kimi", "通义千问"};
    QTest::newRow("wanted and usable") << two << 8 << 8 << QStringList{"Kimi", "通义千问"};
    QTest::newRow("wanted but gone") << two << 9 << 0 << QStringList{"Kimi", "通义千问"};
    QTest::newRow("wanted but unusable") << Json::array({account(7, "Kimi", false)}) << 7 << 0 << QStringList{"Kimi"};
    // Only maps are accounts; each shows, usable or not.
    QTest::newRow("not a map among them")
        << Json::array({3, account(7, "Kimi", false), "x", account(5, "通义千问")}) << 5 << 5
        << QStringList{"Kimi", "通义千问"};
    QTest::newRow("no list") << Json("x") << 7 << 0 << QStringList{};
}

void AccountChoiceTest::options()
{
    QFETCH(Json, list);
    QFETCH(int, wanted);
    QFETCH(int, chosen);
    QFETCH(QStringList, shown);
    const aichoice::AccountOptions o = aichoice::accountOptions(Json{{"code", 0}, {"account_list", list}}, wanted);
    QCOMPARE(titles(o.options), shown);
    QCOMPARE(int(intOf(o.chosen, "id")), chosen);
    QCOMPARE(o.chosen.is_null(), chosen == 0);
}

void AccountChoiceTest::failureWords_data()
{
    QTest::addColumn<int>("dialog"); // 0 GPT picker, 1 writing settings, 2 service picker
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("shown");
    const QString general = QStringLiteral("请求失败，请稍后重试");
    for (int d = 0; d < 3; ++d) {
        const QByteArray name = QByteArray::number(d);
        QTest::newRow(name + " no words") << d << Json{{"code", 1}} << general;
        // Empty words are no words: the general ones stand in.
        QTest::newRow(name + " empty words") << d << Json{{"code", 1}, {"msg", ""}} << general;
        QTest::newRow(name + " the backend's words") << d << Json{{"code", 17}, {"msg", "额度不足"}} << QStringLiteral("额度不足");
    }
}

void AccountChoiceTest::failureWords()
{
    QFETCH(int, dialog);
    QFETCH(Json, reply);
    QFETCH(QString, shown);
    h.answers.set("api.account.search", reply);
    QCoro::Task<SheetResult> task = dialog == 0   ? showGptPickerDialog(h.owner)
                                    : dialog == 1 ? showAiWritingSettingsDialog(h.owner, QStringLiteral("智能辅写"))
                                                  : showAiServicePicker(h.owner, Json::array());
    QTRY_VERIFY_WITH_TIMEOUT(h.top() != nullptr, 10000);
    // The error form takes the loading form's place and stays; the dialog stays open behind it.
    QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentForm(), QStringLiteral("error"), 10000);
    QCOMPARE(OverlayLayer::currentText(), shown);
    QVERIFY(!task.isReady());
    QVERIFY(uitest::dismissOverlay());
    auto* sheet = qobject_cast<SimpleDialog*>(h.top());
    QVERIFY(sheet);
    tap(sheet->closeButton());
    QVERIFY(!SheetHarness::resultOf(task));
}

TV_TEST_MAIN(AccountChoiceTest)
#include "test_account_choice.moc"
