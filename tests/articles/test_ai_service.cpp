// The AI service accounts page and the account dialog against the test backend: which account gets which card,
// masked keys, set-up, edit, copy and delete through the real dialog, each form's rows, and bad replies.
#include "articles/AiAccountEditDialog.h"
#include "articles/AiServicePage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "AnswerTable.h"
#include "AppLook.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

#include "support/JsonTestTypes.h"

using uitest::click;
using uitest::typeInto;

namespace {

// Builds one account as the search reply lists it. Status 1, the default, stands for an account
// already set up; tests pass 0 for one that is not, which puts the cover on its card and takes the
// deletion out of its dialog.
Json aiServiceAccount(int id, const char* type, const char* name, Json api, const char* alias = "", int status = 1)
{
    return Json{{"id", id}, {"name", name}, {"type", type}, {"alias", alias}, {"status", status}, {"api", std::move(api)}};
}

// The default model is one of the four listed for 通义千问, so a form opened with it gains no extra
// entry. A test that counts the models of another provider has to pass one of that provider's own.
Json keyApi(const char* key, const char* model = "qwen-max") { return Json{{"API_KEY", key}, {"MODEL", model}}; }

Json listReply(const Json& accounts)
{
    return Json{{"code", 0}, {"msg", "ok"}, {"account_list", accounts}};
}

// The card must have its title: the found view is used straight away, so a wrong widget passed
// here ends the run instead of failing a check.
QString titleOf(QWidget* card) { return card->findChild<TextView*>("cardTitle")->text(); }
QString line(QWidget* card, int n)
{
    return card->findChild<TextView*>(n == 2 ? "cardLine2" : "cardLine3")->text();
}
// Finds the cover by name whether it shows or not. A set-up card still has one, hidden, so callers
// ask isVisible() and do not test for null.
QWidget* cover(QWidget* card) { return card->findChild<QWidget*>("setUpCover"); }
// Finds a card's button by its "role" property. Null means that the card was built without such a
// button, as with the copy button of an APPID card; a button hidden under the set-up cover is
// still returned, so the two cases need different checks.
IconButton* roleButton(QWidget* card, const char* role)
{
    for (IconButton* b : card->findChildren<IconButton*>())
        if (b->property("role").toString() == role)
            return b;
    return nullptr;
}

} // namespace

// Runs the page and its dialog in a real window against the test backend, with a new window and
// backend for each data row. A test sets the answers, opens the page with openWith, works the
// dialog through dialog() and field(), then reads what was sent with last(), sentApi() and the
// backend's request counts. Since the answer table is consulted at each request, an answer set
// between two clicks holds from the next request on. Clicks start work that ends in later turns of
// the event loop, so effects are waited for, and "nothing happened" is checked after settling.
class AiServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // The handler that install() gives the backend points at this object, so the table must stay
    // in place for as long as f lives.
    AnswerTable answers;
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }

    // Sets the list before opening, because the page asks for it as it opens, and lets that
    // request finish so that the cards can be read at once. A test may call it twice: the second
    // list replaces the first and a new page is opened. Returns null when the page did not open.
    AiServicePage* openWith(const Json& accounts)
    {
        answer("api.account.search", listReply(accounts));
        auto* p = f->open<AiServicePage>("/api");
        if (p)
            uitest::settleRequests();
        return p;
    }
    // Null when no dialog is open and also when another kind lies on top, such as the question
    // before a deletion. A test that needs the account dialog beneath it has to keep its own
    // pointer.
    AiAccountEditDialog* dialog() const { return qobject_cast<AiAccountEditDialog*>(f->window->topSheet()); }
    // Rows are found by object name, which is the key they edit in the account's "api" map, or
    // "alias". The type has to match too: "MODEL" is a FormDropdown in the forms with a model list
    // and a text field in the OpenApi ones, and asking for the wrong one gives null.
    template <typename T = FormTextField> T* field(const char* name) const
    {
        return dialog() ? dialog()->findChild<T*>(name) : nullptr;
    }
    // The dialog on its own, opened over the page.
    QCoro::Task<std::optional<Json>> openDialog(const Json& record, bool copy = false)
    {
        // The task starts running at the call and ends when the dialog has closed. It then holds
        // the saved account, or nothing if the dialog was cancelled. Callers keep it and wait for
        // isReady() before they leave or open another dialog.
        return showAiAccountDialog(f->window->top(), record, copy);
    }
    // Searches from the end, so with several saves it gives the newest. The pointer leads into the
    // backend's own list: read it before more requests are made. Null if the method was never
    // called.
    const TestBackend::Request* last(const QByteArray& method) const
    {
        for (qsizetype i = f->backend.requests.size() - 1; i >= 0; --i)
            if (f->backend.requests[i].method() == method)
                return &f->backend.requests[i];
        return nullptr;
    }
    // The account's keys travel as JSON text inside one form field, so they are parsed again here.
    // No save yet, or text that does not parse, gives an empty Json.
    Json sentApi() const
    {
        const auto* r = last("api.account.save");
        return r ? json::parse(r->field("api").toStdString()).value_or(Json()) : Json();
    }
    // With ARTICLE_SHOTS_DIR set, saves what the window shows (for looking at, not for checking).
    void shot(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("ARTICLE_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(200);
        f->window->root->grab().save(dir + "/" + name + ".png");
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        // Installed before a test opens its page, so that even the page's first search is answered
        // from the table.
        answers.install(f->backend);
    }
    void cleanup()
    {
        // The window and backend go first, while the table their handler reads is still filled;
        // clearing it then keeps one row's answers out of the next.
        f.reset();
        answers.clear();
    }

    void cardTable_data();
    void cardTable();
    void sectionsKeepListOrderAndEmptyListShowsHeadings();
    void cardsShowKeysMaskedOnly();
    void setUpCoverReloadsOnlyAfterASave();
    void formsShowLabelsAndHintsWhole_data();
    void formsShowLabelsAndHintsWhole();
    void forms_data();
    void forms();
    void requiredRowsRefuseBlanks_data();
    void requiredRowsRefuseBlanks();
    void modelListShowsAnUnknownStoredModel();
    void copyAppendsTheSavedCopy();
    void editRedrawsAndFailedSaveKeepsDialogOpen();
    void refusedSaveIsOfferedAgain();
    void deleteAsksThenReloads();
    void consoleLinks();
    void badReplies_data();
    void badReplies();
};

// Which card an account gets depends on the exact type and name: "deepseek" and "Kimi " with a
// trailing blank get none. Translation accounts are the exception, where the name does not matter.
// 豆包 has no card here although the dialog has a form for it (see forms_data). The section numbers
// are those of AiServicePage::Section.
void AiServiceTest::cardTable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("section"); // -1: no card
    QTest::addColumn<QString>("card");
    QTest::newRow("text 讯飞星火") << "text" << "讯飞星火" << 0 << "appId";
    for (const char* n : {"通义千问", "智谱清言", "DeepSeek", "Kimi", "OpenApi"})
        QTest::newRow(qPrintable(QString("text ") + n)) << "text" << n << 0 << "apiKey";
    QTest::newRow("text 豆包") << "text" << "豆包" << -1 << "";
    QTest::newRow("text deepseek (case)") << "text" << "deepseek" << -1 << "";
    QTest::newRow("text with a blank") << "text" << "Kimi " << -1 << "";
    QTest::newRow("image 智谱清言") << "image" << "智谱清言" << 1 << "apiKey";
    QTest::newRow("image OpenApi") << "image" << "OpenApi" << 1 << "apiKey";
    QTest::newRow("image DeepSeek") << "image" << "DeepSeek" << -1 << "";
    QTest::newRow("image 讯飞星火") << "image" << "讯飞星火" << -1 << "";
    QTest::newRow("trans 百度翻译") << "trans" << "百度翻译" << 2 << "trans";
    QTest::newRow("trans any name") << "trans" << "有道" << 2 << "trans";
    QTest::newRow("web account") << "web" << "OpenApi" << -1 << "";
}

void AiServiceTest::cardTable()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(int, section);
    QFETCH(QString, card);
    Json a = aiServiceAccount(5, type.toUtf8().constData(), name.toUtf8().constData(), keyApi("k-1"));
    // The same keys go into each row's record, an APPID beside the API key, so that only type and
    // name can account for a different card.
    a["api"]["APPID"] = "app";
    auto* p = openWith(Json::array({a}));
    QVERIFY(p);
    for (int s = 0; s < AiServicePage::SectionCount; ++s) {
        const auto cards = p->cards(AiServicePage::Section(s));
        // Looks through each section and not just the expected one, so a card that turns up twice
        // or in the wrong place fails. For -1 no section matches and each must be empty.
        QCOMPARE(cards.size(), s == section ? 1 : 0);
        if (s == section) {
            QCOMPARE(cards[0]->property("card").toString(), card);
            QCOMPARE(cards[0]->size(), QSize(card == "trans" ? 380 : 370, 130));
        }
    }
}

// Opens the page twice: with an empty list, where the three headings must still stand, and then
// with six accounts of mixed types.
void AiServiceTest::sectionsKeepListOrderAndEmptyListShowsHeadings()
{
    auto* empty = openWith(Json::array());
    QVERIFY(empty);
    QStringList headings;
    // Counts visible headings only, so one that exists but is hidden would leave fewer than three.
    // Their order is not checked.
    for (TextView* t : empty->findChildren<TextView*>())
        if (t->isVisible() && (t->text() == "文本生成" || t->text() == "图片生成" || t->text() == "翻译"))
            headings << t->text();
    QCOMPARE(headings.size(), 3);
    QCOMPARE(empty->scaffold()->titleView()->text(), QString("接口设置"));

    Json spark = aiServiceAccount(1, "text", "讯飞星火", Json{{"APPID", "a1"}, {"APIUrl", "wss://x"}});
    // The types are interleaved and the ids out of order on purpose. The text section must show
    // ids 2, 1, 4 as the reply lists them, neither sorted by id nor grouped by kind of card.
    auto* p = openWith(Json::array({aiServiceAccount(2, "text", "Kimi", keyApi("k", "moonshot-v1-8k"), "备用"), spark,
                                    aiServiceAccount(3, "image", "OpenApi", keyApi("sk-image-key-7788", "dall-e-3")),
                                    aiServiceAccount(4, "text", "DeepSeek", keyApi("k", "deepseek-chat")),
                                    aiServiceAccount(6, "image", "智谱清言", keyApi("", "cogview-3"), "", 0),
                                    aiServiceAccount(7, "trans", "百度翻译", Json{{"APPID", "2024"}, {"APISecret", "sec-xyz-12345678"}})}));
    QVERIFY(p);
    const auto text = p->cards(AiServicePage::TextSection);
    QCOMPARE(text.size(), 3);
    // The alias follows the name after " - "; without an alias the name stands alone, with no dash
    // left over.
    QCOMPARE(titleOf(text[0]), QString("Kimi - 备用"));
    QCOMPARE(titleOf(text[1]), QString("讯飞星火"));
    QCOMPARE(line(text[1], 2), QString("APPID: a1"));
    QCOMPARE(line(text[1], 3), QString("APIUrl: wss://x"));
    QCOMPARE(titleOf(text[2]), QString("DeepSeek"));
    QCOMPARE(line(text[2], 3), QString("MODEL: deepseek-chat"));
    // Only API-key cards offer a copy.
    QVERIFY(roleButton(text[0], "copyAccount") && roleButton(text[0], "editAccount"));
    // The APPID card has no copy button at all, so null is the right check here; a hidden button
    // would be found and fail it.
    QVERIFY(!roleButton(text[1], "copyAccount") && roleButton(text[1], "editAccount"));
    // The second image account has no key and status 0, yet it counts: an account that is not set
    // up still gets its card.
    QCOMPARE(p->cards(AiServicePage::ImageSection).size(), 2);
    QCOMPARE(p->cards(AiServicePage::TransSection).size(), 1);
    shot("ai_service_page");
    // Cards flow in wrapping rows and never overlap.
    QTRY_VERIFY(!text[0]->geometry().intersects(text[1]->geometry())
                && !text[1]->geometry().intersects(text[2]->geometry()));
}

void AiServiceTest::cardsShowKeysMaskedOnly()
{
    // The long keys contain "secret", so one search for that word finds a leak of either. The
    // short key needs a search of its own, for "abc".
    const char* key = "sk-secretvalue-ABCD";
    Json trans = aiServiceAccount(9, "trans", "百度翻译", Json{{"APPID", "2024app"}, {"APISecret", "trans-secret-WXYZ"}});
    Json shortKey = aiServiceAccount(8, "text", "通义千问", keyApi("abc"));
    auto* p = openWith(Json::array({aiServiceAccount(7, "text", "DeepSeek", keyApi(key, "deepseek-chat")), shortKey, trans}));
    QVERIFY(p);
    const auto text = p->cards(AiServicePage::TextSection);
    // Eight bullets whatever the key's length, then its last four characters: the 19 characters of
    // this key give the bullets and "ABCD". The key "abc" is so short that its end would give it
    // all away, so it shows bullets alone.
    QCOMPARE(line(text[0], 2), QString("API_KEY: ") + QString(8, QChar(0x2022)) + "ABCD");
    QCOMPARE(line(text[1], 2), QString("API_KEY: ") + QString(8, QChar(0x2022)));
    QWidget* t = p->cards(AiServicePage::TransSection)[0];
    QCOMPARE(titleOf(t), QString("百度翻译"));
    // An APPID is not treated as a key and shows in full; on the same card the APISecret is
    // masked.
    QCOMPARE(line(t, 2), QString("APPID: 2024app"));
    QCOMPARE(line(t, 3), QString("密钥: ") + QString(8, QChar(0x2022)) + "WXYZ");
    // No text, tooltip or accessible name on the page holds a key.
    for (QWidget* w : p->findChildren<QWidget*>()) {
        // findChildren also returns hidden widgets, so text that is merely out of sight counts as
        // a leak too.
        QVERIFY(!w->toolTip().contains("secret") && !w->accessibleName().contains("secret"));
        if (auto* v = qobject_cast<TextView*>(w))
            QVERIFY2(!v->text().contains("secret") && !v->text().contains("abc"), qPrintable(v->text()));
    }

    // In the dialog the key sits in a password field only.
    click(roleButton(text[0], "editAccount"));
    QTRY_VERIFY(dialog());
    FormTextField* k = field("API_KEY");
    // This is the one place that holds the real key, so the field must hide its characters and
    // offer no context menu. Title and accessible name are checked as well, since neither is
    // covered by the echo mode.
    QCOMPARE(k->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(k->lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!dialog()->title().contains("secret"));
    QVERIFY(!k->lineEdit()->accessibleName().contains("secret"));
}

// Goes through the cover twice, once closing the dialog and once saving. Closing must leave the
// same page with one search made; saving must search again and put a new page in place of the old.
void AiServiceTest::setUpCoverReloadsOnlyAfterASave()
{
    Json blank = aiServiceAccount(3, "text", "通义千问", keyApi("", "qwen-plus"), "", 0);
    auto* p = openWith(Json::array({blank}));
    QVERIFY(p);
    QWidget* card = p->cards(AiServicePage::TextSection)[0];
    QVERIFY(cover(card)->isVisible());
    // The buttons exist under the cover but are hidden, unlike the missing copy button of an APPID
    // card.
    QVERIFY(!roleButton(card, "copyAccount")->isVisible() && !roleButton(card, "editAccount")->isVisible());
    // Under the cover the card's own lines do not show through its text.
    for (TextView* t : card->findChildren<TextView*>())
        QVERIFY2(!t->isVisible(), qPrintable(t->text()));
    click(cover(card));
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->title(), QString("设置 通义千问 接口"));
    // Status 0: no deletion offered.
    QCOMPARE(dialog()->secondaryButton()->text(), QString("取消"));
    click(dialog()->closeButton());
    QTRY_VERIFY(!dialog());
    // A check that nothing was sent proves little right after the click. Settling first gives an
    // unwanted reload the time to reach the backend and be counted.
    QVERIFY(uitest::settle() && uitest::settleRequests());
    QCOMPARE(f->backend.count("api.account.search"), 1);
    QCOMPARE(f->window->top(), p);

    click(cover(card));
    QTRY_VERIFY(dialog());
    // The blanks around the key must not reach the backend: sentApi() below expects "sk-new".
    typeInto(field("API_KEY"), "  sk-new  ");
    Json saved = blank;
    // Both answers are in place before the click, because the page searches again by itself once
    // the save succeeds. With the old list still in the table, the new page would show the cover
    // again.
    saved["api"]["API_KEY"] = "sk-new";
    saved["status"] = 1;
    answer("api.account.save", Json{{"code", 0}, {"account", saved}});
    answer("api.account.search", listReply(Json::array({saved})));
    // Turns null when the old page is destroyed, which tells a replaced page from one redrawn in
    // place. After the click p must not be used any more.
    QPointer<AiServicePage> old(p);
    click(dialog()->submitButton());
    QTRY_COMPARE(f->backend.count("api.account.search"), 2);
    const auto* r = last("api.account.save");
    QCOMPARE(r->field("id"), QByteArray("3"));
    QCOMPARE(r->field("name"), QByteArray("通义千问"));
    QCOMPARE(r->field("type"), QByteArray("text"));
    QCOMPARE(textOf(sentApi(), "API_KEY"), std::string("sk-new"));
    // The model was not touched, yet it is sent: a save carries the account's whole "api" map and
    // not just the changed row.
    QCOMPARE(textOf(sentApi(), "MODEL"), std::string("qwen-plus"));
    // The page was replaced by a fresh one showing the set-up card.
    QTRY_VERIFY(!old && f->window->topAs<AiServicePage>());
    auto* fresh = f->window->topAs<AiServicePage>();
    // The new page is on top before its list has arrived, so its cards are waited for before one
    // is taken by index.
    QTRY_COMPARE(fresh->cards(AiServicePage::TextSection).size(), 1);
    QTRY_VERIFY(!cover(fresh->cards(AiServicePage::TextSection)[0])->isVisible());
    QWidget* setUp = fresh->cards(AiServicePage::TextSection)[0];
    // A loop over no views would pass without checking anything, so there must be some first.
    QVERIFY(!setUp->findChildren<TextView*>().isEmpty());
    for (TextView* t : setUp->findChildren<TextView*>())
        QVERIFY2(t->isVisible(), qPrintable(t->text()));
}

// The values are empty because a field shows its hint only while it holds no text. There is one
// row for each layout of the form, and OpenApi has two, with and without BASE_URL.
void AiServiceTest::formsShowLabelsAndHintsWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Json>("api");
    QTest::newRow("four keys") << "讯飞星火" << "text" << Json{{"APPID", ""}, {"APISecret", ""}, {"APIKey", ""}, {"APIUrl", ""}};
    QTest::newRow("model list") << "通义千问" << "text" << keyApi("");
    QTest::newRow("OpenApi text") << "OpenApi" << "text" << Json{{"API_KEY", ""}, {"MODEL", ""}, {"BASE_URL", ""}};
    QTest::newRow("OpenApi image") << "OpenApi" << "image" << Json{{"API_KEY", ""}, {"MODEL", ""}};
    QTest::newRow("translation") << "百度翻译" << "trans" << Json{{"APPID", ""}, {"APISecret", ""}};
}

void AiServiceTest::formsShowLabelsAndHintsWhole()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(Json, api);
    // Has to exist before the dialog is built, since the widths depend on the application's font
    // and style sheet. It puts the former ones back when the test returns.
    AppLook look;
    QVERIFY(openWith(Json::array()));
    auto task = openDialog(aiServiceAccount(4, type.toUtf8().constData(), name.toUtf8().constData(), api, "", 0));
    QTRY_VERIFY(dialog());
    AiAccountEditDialog* d = dialog();
    QTRY_VERIFY(d->body()->isVisible());
    // Every row's label shows whole ("MAX_TOKENS" too), and every field's hint with it.
    int labels = 0;
    for (TextView* t : d->body()->findChildren<TextView*>()) {
        // Empty views and texts of several lines are not row labels, so they are left out of the
        // elision check.
        if (t->text().isEmpty() || t->text().contains("\n"))
            continue;
        QVERIFY2(!t->isElided(), qPrintable(t->text()));
        ++labels;
    }
    // Guards the loop above: had the filter skipped everything, no label would have been checked.
    // Even the smallest form, translation, has two rows.
    QVERIFY(labels >= 2);
    // A form field without a one-line editor has no hint for hintFits to measure and is passed
    // over.
    for (FormTextField* field : d->body()->findChildren<FormTextField*>())
        if (field->lineEdit())
            QVERIFY2(hintFits(field->lineEdit()), qPrintable(field->lineEdit()->placeholderText()));
    click(d->closeButton());
    // The dialog's coroutine has to finish before the task and the look go out of scope.
    QTRY_VERIFY(task.isReady());
}

// For models, -1 means that the form has no model list to count and 0 that the list must be there
// but empty. The height is set per form and cannot be worked out from the rows: three rows take
// 220 px with a model list but 280 px in the OpenApi form.
void AiServiceTest::forms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Json>("api");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("models");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("link");
    const QString plain = "没有API？去申请";
    // Status 1, yet the second button cancels: this form offers no deletion, and neither does the
    // translation form below. Among the others it depends on the status, as the Kimi row with 0
    // shows.
    QTest::newRow("讯飞星火") << "讯飞星火" << "text" << Json::object() << 1
                          << QStringList{"APPID", "APISecret", "APIKey", "APIUrl", "alias"} << QSize(400, 360) << -1
                          << "取消" << plain;
    QTest::newRow("通义千问") << "通义千问" << "text" << keyApi("k") << 1 << QStringList{"API_KEY", "MODEL", "alias"}
                          << QSize(400, 220) << 4 << "删除" << plain;
    QTest::newRow("智谱清言 text") << "智谱清言" << "text" << keyApi("k", "glm-4") << 1
                               << QStringList{"API_KEY", "MODEL", "alias"} << QSize(400, 220) << 8 << "删除" << plain;
    QTest::newRow("智谱清言 image") << "智谱清言" << "image" << keyApi("k", "cogview-3") << 1
                                << QStringList{"API_KEY", "MODEL", "alias"} << QSize(400, 220) << 3 << "删除" << plain;
    QTest::newRow("Kimi status 0") << "Kimi" << "text" << keyApi("k", "moonshot-v1-8k") << 0
                               << QStringList{"API_KEY", "MODEL", "alias"} << QSize(400, 220) << 4 << "取消" << plain;
    QTest::newRow("豆包") << "豆包" << "text" << keyApi("k", "doubao-seed-1-6") << 1
                        << QStringList{"API_KEY", "MODEL", "alias"} << QSize(400, 220) << 1 << "删除" << plain;
    // Names are compared with their case, so "kimi" is a provider without known models. Its stored
    // model is empty and adds no entry, which leaves the list at 0.
    QTest::newRow("unlisted provider") << "kimi" << "text" << keyApi("k", "") << 1
                                   << QStringList{"API_KEY", "MODEL", "alias"} << QSize(400, 220) << 0 << "删除" << plain;
    // BASE_URL is the key behind the row that users know as POST_URL. The MAX_TOKENS row appears
    // although the record has no such key.
    QTest::newRow("OpenApi text with POST_URL")
        << "OpenApi" << "text" << Json{{"API_KEY", "k"}, {"MODEL", "m"}, {"BASE_URL", "https://x/v1"}} << 1
        << QStringList{"API_KEY", "MODEL", "BASE_URL", "MAX_TOKENS", "alias"} << QSize(400, 320) << -1 << "删除"
        << "支持OpenAi协议接口，点击申请？";
    QTest::newRow("OpenApi image without POST_URL")
        << "OpenApi" << "image" << Json{{"API_KEY", "k"}, {"MODEL", "m"}} << 1
        << QStringList{"API_KEY", "MODEL", "alias"} << QSize(400, 280) << -1 << "删除"
        << "支持OpenAi协议接口，点击申请？";
    QTest::newRow("百度翻译") << "百度翻译" << "trans" << Json{{"APPID", "a"}, {"APISecret", "s"}} << 1
                          << QStringList{"APPID", "APISecret"} << QSize(400, 190) << -1 << "取消" << plain;
}

// Opens the same record twice, first for editing and then as a copy, so that the title and the
// second button can differ only through the copy mode.
void AiServiceTest::forms()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(Json, api);
    QFETCH(int, status);
    QFETCH(QStringList, rows);
    QFETCH(QSize, size);
    QFETCH(int, models);
    QFETCH(QString, secondary);
    QFETCH(QString, link);
    QVERIFY(openWith(Json::array()));
    Json rec = aiServiceAccount(4, type.toUtf8().constData(), name.toUtf8().constData(), api, "", status);
    auto task = openDialog(rec);
    QTRY_VERIFY(dialog());
    AiAccountEditDialog* d = dialog();
    QStringList shown;
    // The object names double as row keys, so this compares both which rows there are and their
    // order.
    for (FormField* ff : d->form()->fields())
        shown << ff->objectName();
    QCOMPARE(shown, rows);
    // The set height; the width grows past the set one only where a hint needs it (see formsShowLabelsAndHintsWhole).
    QCOMPARE(d->body()->height(), size.height());
    QVERIFY(d->body()->width() >= size.width());
    QCOMPARE(d->secondaryButton()->text(), secondary);
    QCOMPARE(d->findChild<TextView*>("consoleLink")->text(), link);
    shot(QString("account_dialog_") + QTest::currentDataTag());
    if (models >= 0) {
        auto* dd = field<FormDropdown>("MODEL");
        QVERIFY(dd);
        QCOMPARE(dd->ids().size(), models);
    }
    // In copy mode nothing can be deleted, and the title says so.
    click(d->closeButton());
    // Waits for the first dialog to be gone; otherwise dialog() could still find it and the copy's
    // checks would read the wrong one.
    QTRY_VERIFY(task.isReady());
    auto copyTask = openDialog(rec, true);
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->title(), "新增 " + name + " 接口");
    QCOMPARE(dialog()->secondaryButton()->text(), QString("取消"));
    click(dialog()->secondaryButton());
    QTRY_VERIFY(copyTask.isReady());
    // Cancelling gives no account. The task is moved because waiting for its value uses it up.
    QVERIFY(!QCoro::waitFor(std::move(copyTask)));
}

// The blank column names the row by its key, but the message may use another word: BASE_URL is
// reported as POST_URL and MODEL as 模型. The other values are filled in, so the row under test is
// the only reason for a refusal.
void AiServiceTest::requiredRowsRefuseBlanks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Json>("api");
    QTest::addColumn<QString>("blank");   // the row left with blanks only
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("alias");      // whether the save sends an alias
    const Json spark{{"APPID", "a"}, {"APISecret", "b"}, {"APIKey", "c"}, {"APIUrl", "d"}};
    QTest::newRow("APPID form: APPID") << "讯飞星火" << "text" << spark << "APPID" << "请输入APPID" << true;
    QTest::newRow("APPID form: APISecret") << "讯飞星火" << "text" << spark << "APISecret" << "请输入APISecret" << true;
    QTest::newRow("APPID form: APIKey") << "讯飞星火" << "text" << spark << "APIKey" << "请输入APIKey" << true;
    QTest::newRow("APPID form: APIUrl") << "讯飞星火" << "text" << spark << "APIUrl" << "请输入APIUrl" << true;
    QTest::newRow("model list: API_KEY") << "DeepSeek" << "text" << keyApi("k") << "API_KEY" << "请输入API_KEY" << true;
    const Json open{{"API_KEY", "k"}, {"MODEL", "m"}, {"BASE_URL", "https://x"}, {"MAX_TOKENS", "8"}};
    QTest::newRow("open: API_KEY") << "OpenApi" << "text" << open << "API_KEY" << "请输入API_KEY" << true;
    QTest::newRow("open: MODEL") << "OpenApi" << "text" << open << "MODEL" << "请输入模型" << true;
    QTest::newRow("open: POST_URL") << "OpenApi" << "text" << open << "BASE_URL" << "请输入POST_URL" << true;
    const Json baidu{{"APPID", "a"}, {"APISecret", "s"}};
    QTest::newRow("translation: APPID") << "百度翻译" << "trans" << baidu << "APPID" << "请输入APPID" << false;
    QTest::newRow("translation: 密钥") << "百度翻译" << "trans" << baidu << "APISecret" << "请输入APISecret" << false;
}

// Each row is first refused for blanks and then saved, in the same dialog. That shows both that a
// refusal sends nothing and that it leaves the form usable.
void AiServiceTest::requiredRowsRefuseBlanks()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(Json, api);
    QFETCH(QString, blank);
    QFETCH(QString, message);
    QFETCH(bool, alias);
    QVERIFY(openWith(Json::array()));
    Json rec = aiServiceAccount(6, type.toUtf8().constData(), name.toUtf8().constData(), api, "old");
    auto task = openDialog(rec);
    QTRY_VERIFY(dialog());
    FormTextField* row = field(blank.toUtf8().constData());
    QVERIFY(row);
    typeInto(row, "   ");
    click(dialog()->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    // Lets any request that slipped out arrive, so that the count of 0 means the check stopped the
    // save.
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.count("api.account.save"), 0);
    QVERIFY(uitest::dismissOverlay());

    typeInto(row, "  v-1 ");
    if (alias)
        typeInto(field("alias"), "   "); // blanks keep the old alias
    // The reply repeats the old record and not the typed value, so the typed value can only be
    // verified in what was sent.
    answer("api.account.save", Json{{"code", 0}, {"account", rec}});
    click(dialog()->submitButton());
    QTRY_VERIFY(task.isReady());
    QCOMPARE(textOf(sentApi(), blank.toStdString()), std::string("v-1"));
    const auto* r = last("api.account.save");
    // A form without the alias row still sends the field, empty, as every parameter of the method is sent.
    QCOMPARE(!r->field("alias").isEmpty(), alias);
    if (alias)
        QCOMPARE(r->field("alias"), QByteArray("old"));
    // The task's result comes from the reply, hence the id 6 of the record handed back there.
    const auto result = QCoro::waitFor(std::move(task));
    QVERIFY(result && intOf(*result, "id") == 6);
    QTRY_VERIFY(!isOverlayShowing());
}

// A stored model that the provider's list lacks must not be lost just by opening the dialog: it is
// added at the front and stays chosen, so four listed models become five.
void AiServiceTest::modelListShowsAnUnknownStoredModel()
{
    QVERIFY(openWith(Json::array()));
    auto task = openDialog(aiServiceAccount(2, "text", "通义千问", keyApi("k", "qwen-max-0919")));
    QTRY_VERIFY(dialog());
    auto* dd = field<FormDropdown>("MODEL");
    QCOMPARE(dd->ids().value(0), QString("qwen-max-0919"));
    QCOMPARE(dd->ids().size(), 5);
    QCOMPARE(dd->value(), QString("qwen-max-0919"));
    // Choosing a model stores its id at once.
    const int longIndex = dd->combo()->findText("通义千问-Long");
    // Setting the index in code does not emit activated(), which Qt keeps for a choice made by the
    // user, so the test emits it itself.
    dd->combo()->setCurrentIndex(longIndex);
    emit dd->combo()->activated(longIndex);
    // Reads the dialog's working record before any submit: the entry shown as 通义千问-Long is stored
    // under its id, qwen-long.
    QCOMPARE(textOf(mapOf(dialog()->working(), "api"), "MODEL"), std::string("qwen-long"));
    click(dialog()->closeButton());
    QTRY_VERIFY(task.isReady());

    // No "MODEL" at all reads as none chosen.
    auto none = openDialog(aiServiceAccount(2, "text", "Kimi", Json{{"API_KEY", "k"}}));
    QTRY_VERIFY(dialog());
    // A missing model is not taken for an unknown one: nothing is chosen and no blank entry joins
    // the four.
    QCOMPARE(field<FormDropdown>("MODEL")->value(), QString());
    QCOMPARE(field<FormDropdown>("MODEL")->ids().size(), 4);
    click(dialog()->closeButton());
    QTRY_VERIFY(none.isReady());
}

// A copy starts from the original's provider and model but without its key and alias. It is
// cancelled once, refused once for want of a key, and then saved.
void AiServiceTest::copyAppendsTheSavedCopy()
{
    Json kimi = aiServiceAccount(2, "text", "Kimi", keyApi("sk-orig-1111", "moonshot-v1-32k"), "主力");
    auto* p = openWith(Json::array({kimi, aiServiceAccount(5, "text", "DeepSeek", keyApi("d"))}));
    QVERIFY(p);
    click(roleButton(p->cards(AiServicePage::TextSection)[0], "copyAccount"));
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->title(), QString("新增 Kimi 接口"));
    QCOMPARE(field("API_KEY")->text(), QString());
    QCOMPARE(field("alias")->text(), QString());
    QCOMPARE(field<FormDropdown>("MODEL")->value(), QString("moonshot-v1-32k"));
    // Cancelling adds nothing.
    click(dialog()->secondaryButton());
    QTRY_VERIFY(!dialog());
    // The page handles the dialog's result in a later turn, so it gets the chance to add a card
    // before the count is taken.
    QVERIFY(uitest::settle());
    QCOMPARE(p->cards(AiServicePage::TextSection).size(), 2);

    click(roleButton(p->cards(AiServicePage::TextSection)[0], "copyAccount"));
    QTRY_VERIFY(dialog());
    click(dialog()->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入API_KEY"));
    QVERIFY(uitest::dismissOverlay());
    typeInto(field("API_KEY"), "sk-copy-2222");
    typeInto(field("alias"), "备用");
    // The id 11 is the backend's to give; the dialog itself sends id 0, which marks a new account.
    Json copy = aiServiceAccount(11, "text", "Kimi", keyApi("sk-copy-2222", "moonshot-v1-32k"), "备用");
    answer("api.account.save", Json{{"code", 0}, {"account", copy}});
    click(dialog()->submitButton());
    QTRY_VERIFY(!dialog());
    const auto* r = last("api.account.save");
    QCOMPARE(r->field("id"), QByteArray("0"));
    QCOMPARE(r->field("alias"), QByteArray("备用"));
    QCOMPARE(textOf(sentApi(), "MODEL"), std::string("moonshot-v1-32k"));
    // The page takes the copy in a turn after the dialog has closed.
    QTRY_COMPARE(p->cards(AiServicePage::TextSection).size(), 3);
    const auto cards = p->cards(AiServicePage::TextSection);
    // The copy goes to the end of its section, after DeepSeek, and not next to the account it came
    // from.
    QCOMPARE(titleOf(cards[2]), QString("Kimi - 备用"));
    QCOMPARE(titleOf(cards[0]), QString("Kimi - 主力"));
    // The page adds the card from the save's reply, without a second search and without being
    // replaced. This differs from setting up or deleting an account, where it reloads.
    QCOMPARE(f->backend.count("api.account.search"), 1);
    QCOMPARE(f->window->top(), p);
}

// One save is refused and the next accepted without closing the dialog. After the refusal the
// typed text must still be there, or the user would have to enter it again.
void AiServiceTest::editRedrawsAndFailedSaveKeepsDialogOpen()
{
    Json spark = aiServiceAccount(1, "text", "讯飞星火", Json{{"APPID", "a1"}, {"APISecret", "s"}, {"APIKey", "k"}, {"APIUrl", "u1"}});
    auto* p = openWith(Json::array({spark}));
    QVERIFY(p);
    QWidget* card = p->cards(AiServicePage::TextSection)[0];
    click(roleButton(card, "editAccount"));
    QTRY_VERIFY(dialog());
    typeInto(field("APIUrl"), "wss://new");
    answer("api.account.save", signin::failure(1, "保存失败了"));
    click(dialog()->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("保存失败了"));
    QVERIFY(dialog());
    QCOMPARE(field("APIUrl")->text(), QString("wss://new"));
    QVERIFY(uitest::dismissOverlay());
    Json saved = spark;
    saved["api"]["APIUrl"] = "wss://new";
    // Replaces the refusal in the table, so the same button now succeeds.
    answer("api.account.save", Json{{"code", 0}, {"account", saved}});
    click(dialog()->submitButton());
    QTRY_VERIFY(!dialog());
    // The card is looked up again on each try, because an edit may rebuild it and leave the
    // earlier pointer behind.
    QTRY_COMPARE(line(p->cards(AiServicePage::TextSection)[0], 3), QString("APIUrl: wss://new"));
    QCOMPARE(f->backend.count("api.account.search"), 1);
    QTRY_VERIFY(!isOverlayShowing());
}

// Here the dialog is closed after the refusal, so what was typed has to outlive it and must not be
// mistaken for saved data on the card.
void AiServiceTest::refusedSaveIsOfferedAgain()
{
    Json spark = aiServiceAccount(1, "text", "讯飞星火", Json{{"APPID", "a1"}, {"APISecret", "s"}, {"APIKey", "k"}, {"APIUrl", "u1"}});
    auto* p = openWith(Json::array({spark}));
    QVERIFY(p);
    click(roleButton(p->cards(AiServicePage::TextSection)[0], "editAccount"));
    QTRY_VERIFY(dialog());
    typeInto(field("APIUrl"), "wss://typed");
    answer("api.account.save", signin::failure(1, "保存失败了"));
    click(dialog()->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("保存失败了"));
    QVERIFY(uitest::dismissOverlay());
    click(dialog()->closeButton());
    QTRY_VERIFY(!dialog());
    // The card keeps what the backend holds; the dialog starts again from what was typed.
    QCOMPARE(line(p->cards(AiServicePage::TextSection)[0], 3), QString("APIUrl: u1"));
    click(roleButton(p->cards(AiServicePage::TextSection)[0], "editAccount"));
    QTRY_VERIFY(dialog());
    QCOMPARE(field("APIUrl")->text(), QString("wss://typed"));
    // Once saved, nothing typed earlier is offered again.
    Json saved = spark;
    // The account now comes back with the typed address, so the card may show it at last.
    saved["api"]["APIUrl"] = "wss://typed";
    answer("api.account.save", Json{{"code", 0}, {"account", saved}});
    click(dialog()->submitButton());
    QTRY_VERIFY(!dialog());
    QTRY_COMPARE(line(p->cards(AiServicePage::TextSection)[0], 3), QString("APIUrl: wss://typed"));
}

// Deletes the first of two accounts, refused at first and then accepted. The question opens as a
// second dialog above the account's, so there are two sheets to follow.
void AiServiceTest::deleteAsksThenReloads()
{
    Json ds = aiServiceAccount(4, "text", "DeepSeek", keyApi("d", "deepseek-chat"));
    auto* p = openWith(Json::array({ds, aiServiceAccount(5, "text", "Kimi", keyApi("k"))}));
    QVERIFY(p);
    click(roleButton(p->cards(AiServicePage::TextSection)[0], "editAccount"));
    QTRY_VERIFY(dialog());
    AiAccountEditDialog* d = dialog();
    QCOMPARE(d->secondaryButton()->text(), QString("删除"));
    click(d->secondaryButton());
    // Compares with d and not just with null, since the account dialog itself is on top until the
    // question appears.
    QTRY_VERIFY(f->window->topSheet() && f->window->topSheet() != d);
    DialogSheet* ask = f->window->topSheet();
    QStringList texts;
    for (TextView* t : ask->findChildren<TextView*>())
        texts << t->text();
    QVERIFY(texts.contains("删除API"));
    QVERIFY(texts.contains("是否删除API DeepSeek ，删除后将无法找回。"));
    QPushButton* yes = nullptr;
    // The question's button is picked by its words, which also checks that it names the deletion.
    for (QPushButton* b : ask->findChildren<QPushButton*>())
        if (b->text() == "确定删除")
            yes = b;
    QVERIFY(yes);
    // A refused deletion keeps both open.
    answer("api.account.delete", signin::failure(1, "删除失败"));
    click(yes);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败"));
    QCOMPARE(f->window->dialogs->sheets().size(), 2);
    QVERIFY(uitest::dismissOverlay());
    answer("api.account.delete", Json{{"code", 0}});
    // Set before the second click, as the page searches again after a deletion. The list without
    // DeepSeek is what the new page will show.
    answer("api.account.search", listReply(Json::array({aiServiceAccount(5, "text", "Kimi", keyApi("k"))})));
    QPointer<AiServicePage> old(p);
    click(yes);
    QTRY_COMPARE(f->backend.count("api.account.search"), 2);
    QCOMPARE(last("api.account.delete")->field("id"), QByteArray("4"));
    // A successful deletion closes the question and the account dialog together, where the refusal
    // left both.
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    QTRY_VERIFY(!old && f->window->topAs<AiServicePage>());
    auto* fresh = f->window->topAs<AiServicePage>();
    QTRY_COMPARE(fresh->cards(AiServicePage::TextSection).size(), 1);
    QCOMPARE(titleOf(fresh->cards(AiServicePage::TextSection)[0]), QString("Kimi"));
}

// The link opens a provider's site or, for a name without one, shows advice. Each case is opened
// as a text account, even 百度翻译, so the name alone decides.
void AiServiceTest::consoleLinks()
{
    signin::RecordingLauncher launcher;
    platform::UrlLauncher* before = platform::plugins().urlLauncher;
    // Addresses are recorded here instead of reaching a browser. The launcher lives on this
    // function's stack, so the former pointer is put back at the end.
    platform::plugins().urlLauncher = &launcher;
    QVERIFY(openWith(Json::array()));
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"DeepSeek", true}, {"OpenApi", true}, {"百度翻译", true}, {"自部署", false}};
    for (const auto& c : cases) {
        auto task = openDialog(aiServiceAccount(1, "text", c.name, keyApi("k")));
        QTRY_VERIFY(dialog());
        // The launcher collects over all the cases, so each compares with the count before its own
        // click.
        const qsizetype launches = launcher.launched.size();
        click(dialog()->findChild<TextView*>("consoleLink"));
        if (c.opens) {
            QTRY_COMPARE(launcher.launched.size(), launches + 1);
            QCOMPARE(launcher.launched.last().scheme(), QString("https"));
            QTRY_COMPARE(OverlayLayer::currentText(), QString("已在浏览器打开"));
            QCOMPARE(OverlayLayer::currentForm(), QString("success"));
        } else {
            QTRY_COMPARE(OverlayLayer::currentText(), QString("请根据不同的平台自行申请，也可以对接自部署模型！"));
            QCOMPARE(launcher.launched.size(), launches);
        }
        QVERIFY(uitest::dismissOverlay());
        click(dialog()->closeButton());
        QTRY_VERIFY(task.isReady());
    }
    platform::plugins().urlLauncher = before;
}

// The message column tells failed requests from poor lists. A status of 500 fails although its
// body reads as a success, and so does "{}", which has no code. A reply with code 0 whose list is
// unusable shows no error, just no cards.
void AiServiceTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("message");
    QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << 200 << 0 << true;
    QTest::newRow("status 500") << QByteArray(R"({"code":0,"account_list":[]})") << 500 << 0 << true;
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"account_list":[{"id":"x","name":5,"type":[],"api":"k"},3,null]})")
                                 << 200 << 0 << false;
    QTest::newRow("list of the wrong type") << QByteArray(R"({"code":0,"account_list":{"a":1}})") << 200 << 0 << false;
    QTest::newRow("missing keys") << QByteArray("{}") << 200 << 0 << true;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"请重新初始化"})") << 200 << 0 << true;
    QTest::newRow("slow reply while the page closes") << QByteArray(R"({"code":0,"account_list":[]})") << 200 << 800
                                                      << false;
}

// Whatever the reply, the loading form must go away and no card may appear. A delayed reply takes
// a path of its own, where the page is left before the answer comes.
void AiServiceTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    QFETCH(bool, message);
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delay;
    answer("api.account.search", a);
    if (delay > 0) {
        f->window->nav->pushAndClear("/api");
        // The request must have reached the backend before the page is left, or there would be no
        // late reply to test.
        QTRY_COMPARE(f->backend.count("api.account.search"), 1);
        f->window->nav->pushAndClear("/setting/admin");
        // The wait has to outlast the delay: with 800 ms it allows 10800 ms.
        QVERIFY(uitest::settleRequests(delay + 10000));
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        return;
    }
    // Opens the page directly, because openWith would put a proper list in place of the bad answer
    // set above.
    auto* p = f->open<AiServicePage>("/api");
    QVERIFY(p);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QVERIFY(!OverlayLayer::currentText().isEmpty());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    // Adds up the sections, so a malformed entry that became a card in any of them is noticed.
    int cards = 0;
    for (int s = 0; s < AiServicePage::SectionCount; ++s)
        cards += int(p->cards(AiServicePage::Section(s)).size());
    QCOMPARE(cards, 0);
}

TV_TEST_MAIN(AiServiceTest)
#include "test_ai_service.moc"
