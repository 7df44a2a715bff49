// The article pickers and insertion settings opened on their own, as the publish settings, writing dialogs,
// article list and editor will open them: remembered choices and their fallbacks, repairing an account on the
// spot, the album id rules, the interval checks, the category tree and its search, and bad replies.
#include "articles/AiAccountEditDialog.h"
#include "articles/ArticleCategorySetDialog.h"
#include "articles/CategoryTreePickerDialog.h"
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/GptPickerDialog.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "articles/TranslationSettingsDialog.h"
#include "core/Preferences.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "AnswerTable.h"
#include "AppLook.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QScrollArea>
#include <QImage>
#include <QBuffer>
#include <QtTest>
#include <cstdlib>
#include "support/TestMain.h"

using uitest::click;

#include "support/JsonTestTypes.h"

using ArticlePickersResult = std::optional<Json>;

namespace {

// Builds one account record as the backend would send it. Status 1 is the usable state and brings
// a key; with another status API_KEY is empty, so the edit dialog opened for such an account
// starts with nothing in that field. Tests that type a key and compare the whole text rely on
// this.
Json articlePickersAccount(int id, const char* type, const char* name, int status = 1, const char* alias = "")
{
    return Json{{"id", id}, {"name", name}, {"type", type}, {"alias", alias}, {"status", status},
                {"api", Json{{"API_KEY", status == 1 ? "sk-1" : ""}, {"MODEL", ""}, {"APPID", "a"}, {"APISecret", "s"}}}};
}

// Wraps the records in a successful reply; code 0 is what the dialogs take as success, and the
// failing cases use other codes.
Json articlePickersAccounts(const Json& list) { return Json{{"code", 0}, {"account_list", list}}; }

// Chooses an option by its id, as a person would with the mouse. The id is looked up as text,
// because the options keep it as a string. QVERIFY2 returns from this helper alone, so after an
// unknown id the calling test still goes on to its next check.
void articlePickersChoose(FormDropdown* d, const QString& id)
{
    const int i = d->combo()->findData(id);
    QVERIFY2(i >= 0, qPrintable(id));
    d->combo()->setCurrentIndex(i);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // it is sent by hand. It also matters when the option is already the current one: the index
    // does not change then, and this signal is the one thing that reports the second choice.
    emit d->combo()->activated(i);
}

// Where a one-line text's line (drawn from the view's top) and a field's middle lie, in the dialog.
int lineMiddle(const TextView* t, const QWidget* in)
{
    // Half a line down from the view's top, not half the view's height: a view stretched taller
    // than its text would otherwise give a middle where no words are drawn.
    return t->mapTo(in, QPoint(0, 0)).y() + QFontMetrics(t->font()).lineSpacing() / 2;
}
int middle(const QWidget* w, const QWidget* in) { return w->mapTo(in, QPoint(0, w->height() / 2)).y(); }

void typeNumber(FormNumberField* f, const QString& text)
{
    // The whole text at once, as a paste gives it (a lone "-" would be refused while typing).
    f->lineEdit()->setFocus();
    // setText() emits textChanged but not textEdited, which Qt reserves for user input, so the
    // edit is announced separately on the next line.
    f->lineEdit()->setText(text);
    emit f->lineEdit()->textEdited(text);
}

void tick(FormCheckbox* b) { click(b->box()); }

// Builds one category record. The place in the tree lies in the key, six characters for each
// level: "aaaaaabbbbbb" is a child of "aaaaaa". parent_id is 0 for children too, so a tree built
// from these records can take its levels from nothing but the keys. The path holds the names of
// the ancestors.
Json articlePickersCate(int id, const char* key, const char* name, Json path = Json::array())
{
    return Json{{"id", id}, {"uni_key", key}, {"name", name}, {"parent_id", 0}, {"path", std::move(path)}};
}

// The tree as text: "label(child(grandchild)),other".
QString shape(const QList<CategoryNode>& nodes)
{
    // A leaf gives its bare label and a node with children adds their shape in brackets, so depth
    // and sibling order both show in one string. An empty list gives an empty string.
    QStringList out;
    for (const CategoryNode& n : nodes)
        out << (n.children.isEmpty() ? n.label : n.label + "(" + shape(n.children) + ")");
    return out.join(",");
}

} // namespace

// Each test gets its own signed-in window with a plain page in it. The usual course is to set the
// answers, start a dialog, which gives a task, wait for it with opened(), act on its widgets, and
// read the outcome with resultOf(). An empty outcome means the dialog was closed without a choice.
class ArticlePickersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Replies by backend method. A test may set a method again while a dialog is open; the next
    // request then gets the new reply, which is how a save or a search is made to fail halfway
    // through.
    AnswerTable answers;
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }
    // The page the dialogs are opened over. init() sets it for each test, and a test that
    // navigates away has to put a new page here before it opens another dialog.
    QWidget* owner = nullptr;

    Preferences* prefs() const { return AppGlobals::appPreferences; }
    // Looks at the topmost sheet alone and gives null when that is another type. While the account
    // dialog lies over the GPT picker, sheet<GptPickerDialog>() is therefore null, and tests use
    // this to tell which of the two is in front.
    template <typename D> D* sheet() const { return qobject_cast<D*>(f->window->topSheet()); }
    // Opens the dialog over a plain page and waits until its loading is over.
    template <typename D> D* opened(QCoro::Task<ArticlePickersResult>& task)
    {
        // The task is not awaited here, since it ends only when the dialog does; the caller keeps
        // it and hands it to resultOf() later.
        Q_UNUSED(task);
        if (!QTest::qWaitFor([this] { return sheet<D>() != nullptr; }, 10000))
            return nullptr;
        // This comes after the wait for the sheet, because before the dialog is up there may be no
        // loading form yet and the condition would hold too early.
        if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != "loading"; }, 10000))
            return nullptr;
        // A short turn of the event loop, so that what is still queued when the loading form goes
        // has run before the test reads the dialog.
        QTest::qWait(20);
        // Looked up again instead of kept from the first wait, so a dialog that closed during
        // loading gives null and the caller's QVERIFY stops the test.
        return sheet<D>();
    }
    static ArticlePickersResult resultOf(QCoro::Task<ArticlePickersResult>& task)
    {
        // QVERIFY cannot be used in a function that returns a value, so a dialog that stays open
        // for ten seconds ends the whole run through qFatal.
        if (!QTest::qWaitFor([&] { return task.isReady(); }, 10000))
            qFatal("dialog did not finish");
        // The task is moved out here, so each one can be passed to resultOf() once. It is ready by
        // now, and waitFor() returns without waiting further.
        return QCoro::waitFor(std::move(task));
    }
    const TestBackend::Request* last(const QByteArray& method) const
    {
        // Searched from the newest request back, because the same method is often asked several
        // times in one test and the latest request is the one under check. Null means the method
        // was not asked at all.
        for (qsizetype i = f->backend.requests.size() - 1; i >= 0; --i)
            if (f->backend.requests[i].method() == method)
                return &f->backend.requests[i];
        return nullptr;
    }
    // With ARTICLE_SHOTS_DIR set, saves what the window shows (for looking at, not for checking).
    void shot(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("ARTICLE_SHOTS_DIR");
        // Leaves before the wait below, so ordinary runs lose no time to pictures.
        if (dir.isEmpty())
            return;
        QTest::qWait(200);
        f->window->root->grab().save(dir + "/" + name + ".png");
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // The answers are installed before the page is pushed, so requests made from then on find
    // them. The wait for the page matters because the dialogs are opened over it.
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        answers.install(f->backend);
        auto* page = new signin::FramedPage;
        auto pushed = f->window->nav->pushPage(page);
        Q_UNUSED(pushed);
        QVERIFY(QTest::qWaitFor([page] { return page->isVisible(); }, 10000));
        owner = page;
    }
    void cleanup()
    {
        // An overlay left by a failed check is dismissed while the window still exists. The window
        // and its backend go next, and the answers last, so they are not emptied while a backend
        // could still ask for them.
        uitest::dismissOverlay();
        f.reset();
        answers.clear();
    }

    void gptRememberedChoice_data();
    void gptRememberedChoice();
    void gptLabelsAndRememberedFields();
    void gptRepairsAnUnusableAccount();
    void translationDefaults();
    void translationRememberedName_data();
    void translationRememberedName();
    void translationRepairAndRefusedLanguages();
    void imageDefaultsAndAlbumIdRules();
    void imageDialogKeepsInsertInALowWindow();
    void albumCoversFillTheirTilesEveryOpening();
    void imageRememberedSource_data();
    void imageRememberedSource();
    void imageIntervalChecks_data();
    void imageIntervalChecks();
    void imageAlignmentAndDamagedPreference();
    void codeGroupsAndNumbers();
    void codeOptionWordsShowWhole();
    void categoryTree_data();
    void categoryTree();
    void categoryPickerShowsAndSearches_data();
    void categoryPickerShowsAndSearches();
    void categorySetDialog();
    void badReplies_data();
    void badReplies();
};

// The test offers account 7, usable, and account 8, unusable. Id 99 is in neither, 8 is refused
// for its status, and the last two rows cannot be read as a remembered map. All of these fall back
// to 0, the "请选择GPT" option. An id stored as the text "7" still finds account 7.
void ArticlePickersTest::gptRememberedChoice_data()
{
    QTest::addColumn<QString>("stored"); // "" unset
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing remembered") << "" << 0;
    QTest::newRow("remembered and usable") << R"({"id":7,"name":"Kimi"})" << 7;
    QTest::newRow("remembered id as text") << R"({"id":"7","name":"Kimi"})" << 7;
    QTest::newRow("remembered account gone") << R"({"id":99,"name":"Kimi"})" << 0;
    QTest::newRow("remembered account unusable") << R"({"id":8,"name":"通义千问"})" << 0;
    QTest::newRow("not JSON") << "{oops" << 0;
    QTest::newRow("JSON but not a map") << "[7]" << 0;
}

void ArticlePickersTest::gptRememberedChoice()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    // An empty column leaves the preference unset instead of storing an empty text, so the first
    // row really covers a missing entry.
    if (!stored.isEmpty())
        prefs()->setText("text_select_gpt", stored);
    answer("api.account.search", articlePickersAccounts(Json::array({articlePickersAccount(7, "text", "Kimi"), articlePickersAccount(8, "text", "通义千问", 0)})));
    auto task = showGptPickerDialog(owner);
    auto* d = opened<GptPickerDialog>(task);
    QVERIFY(d);
    QCOMPARE(last("api.account.search")->field("type"), QByteArray("text"));
    QCOMPARE(int(intOf(d->state().form, "api_id")), expected);
    // The form and the dropdown are checked separately: the form is what gets sent and the
    // dropdown is what is seen, and a fallback has to reach both.
    QCOMPARE(d->dropdown()->value(), QString::number(expected));
    click(d->submitButton());
    if (expected == 0) {
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择GPT"));
        // The refusal must leave the dialog open, so the task is still unfinished after the
        // message; closing it afterwards gives the empty result.
        QVERIFY(!task.isReady());
        QVERIFY(uitest::dismissOverlay());
        click(d->closeButton());
        QVERIFY(!resultOf(task));
    } else {
        const ArticlePickersResult r = resultOf(task);
        QVERIFY(r);
        // The result holds the id alone; the name belongs to the remembered preference, not to
        // what the caller receives.
        QCOMPARE(*r, (Json{{"api_id", expected}}));
    }
}

// Accounts 3 and 4 share a provider name and differ by alias, so their labels get the alias after
// a dash; account 5 has none and shows its bare name. The first option is the "请选择GPT" entry,
// which puts account 3 at index 1 of the options.
void ArticlePickersTest::gptLabelsAndRememberedFields()
{
    answer("api.account.search", articlePickersAccounts(Json::array({articlePickersAccount(3, "text", "通义千问", 1, "A"),
                                                                  articlePickersAccount(4, "text", "通义千问", 1, "B"),
                                                                  articlePickersAccount(5, "text", "Kimi")})));
    auto task = showGptPickerDialog(owner);
    auto* d = opened<GptPickerDialog>(task);
    QVERIFY(d);
    QCOMPARE(d->dropdown()->labels(), (QStringList{"请选择GPT", "通义千问 - A", "通义千问 - B", "Kimi"}));
    // The provider name itself stays as the backend sent it.
    QCOMPARE(textOf(d->state().options[1], "name"), std::string("通义千问"));
    shot("gpt_picker");
    articlePickersChoose(d->dropdown(), "4");
    QTRY_COMPARE(int(intOf(d->state().form, "api_id")), 4);
    // The choice is remembered as soon as it is made, before anything is submitted, and with the
    // plain provider name instead of the label "通义千问 - B".
    const Json remembered = prefs()->getJson("text_select_gpt");
    QCOMPARE(remembered, (Json{{"id", 4}, {"name", "通义千问"}}));
    click(d->submitButton());
    QCOMPARE(*resultOf(task), (Json{{"api_id", 4}}));
}

// Choosing an account that cannot be used opens its edit dialog over the picker. Four endings are
// tried on the same picker, one after another: closed, save refused, saved but still unusable, and
// deleted. Each starts from the state the previous one left, so their order cannot be changed
// without changing the expected values.
void ArticlePickersTest::gptRepairsAnUnusableAccount()
{
    Json broken = articlePickersAccount(8, "text", "DeepSeek", 0, "备用");
    answer("api.account.search", articlePickersAccounts(Json::array({articlePickersAccount(7, "text", "Kimi"), broken})));
    prefs()->setText("text_select_gpt", R"({"id":7,"name":"Kimi"})");
    auto task = showGptPickerDialog(owner);
    auto* d = opened<GptPickerDialog>(task);
    QVERIFY(d);
    QCOMPARE(int(intOf(d->state().form, "api_id")), 7);
    // Closed without saving: the choice stays.
    articlePickersChoose(d->dropdown(), "8");
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    QCOMPARE(sheet<AiAccountEditDialog>()->title(), QString("设置 DeepSeek 接口"));
    QCOMPARE(sheet<AiAccountEditDialog>()->kind(), AiAccountEditDialog::Kind::ModelList);
    click(sheet<AiAccountEditDialog>()->closeButton());
    QTRY_COMPARE(d->dropdown()->value(), QString("7"));
    QCOMPARE(int(intOf(d->state().form, "api_id")), 7);

    // A refused save, then closed: the next try starts from what was typed, and the choice stays.
    articlePickersChoose(d->dropdown(), "8");
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    // Set before the submit button is pressed, because the save is sent by that click.
    answer("api.account.save", Json{{"code", 1}, {"msg", "密钥无效"}});
    auto* typed = sheet<AiAccountEditDialog>()->findChild<FormTextField*>("API_KEY");
    typed->lineEdit()->setFocus();
    uitest::typeText(typed->lineEdit(), "sk-typed");
    click(sheet<AiAccountEditDialog>()->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("密钥无效"));
    QVERIFY(uitest::dismissOverlay());
    click(sheet<AiAccountEditDialog>()->closeButton());
    QTRY_COMPARE(d->dropdown()->value(), QString("7"));
    // A refused save leaves the account in the list under its old label, so it can be chosen again
    // for the next try.
    QCOMPARE(d->dropdown()->labels(), (QStringList{"请选择GPT", "Kimi", "DeepSeek - 备用"}));
    articlePickersChoose(d->dropdown(), "8");
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    QCOMPARE(sheet<AiAccountEditDialog>()->findChild<FormTextField*>("API_KEY")->text(), QString("sk-typed"));
    click(sheet<AiAccountEditDialog>()->closeButton());
    QTRY_VERIFY(sheet<GptPickerDialog>());

    // Saved but still not usable: chosen for now, not remembered.
    articlePickersChoose(d->dropdown(), "8");
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    Json stillBroken = broken;
    // Status 2 is neither the usable 1 nor the 0 the account had before. A changed status is thus
    // not enough to have it remembered.
    stillBroken["status"] = 2;
    answer("api.account.save", Json{{"code", 0}, {"account", stillBroken}});
    auto* key = sheet<AiAccountEditDialog>()->findChild<FormTextField*>("API_KEY");
    key->lineEdit()->setFocus();
    uitest::typeText(key->lineEdit(), "sk-x");
    click(sheet<AiAccountEditDialog>()->submitButton());
    QTRY_COMPARE(int(intOf(d->state().form, "api_id")), 8);
    // The form now says 8 while the preference still says 7, so the next opening would start from
    // the account that is known to work.
    QCOMPARE(intOf(prefs()->getJson("text_select_gpt"), "id"), 7);
    // The save sent the provider name, never the label.
    QCOMPARE(last("api.account.save")->field("name"), QByteArray("DeepSeek"));

    // Deleted in the dialog: the option leaves the list and counts as nothing chosen.
    articlePickersChoose(d->dropdown(), "8");
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    click(sheet<AiAccountEditDialog>()->secondaryButton());
    // The delete button brings up a confirmation sheet. It is recognised by being neither of the
    // two dialogs, and the wait keeps the search for its button from running on the edit dialog.
    QTRY_VERIFY(f->window->topSheet() && !sheet<AiAccountEditDialog>() && !sheet<GptPickerDialog>());
    // The deletion is sent by the confirming click, so its reply has to be in place before the
    // loop below.
    answer("api.account.delete", Json{{"code", 0}});
    for (QPushButton* b : f->window->topSheet()->findChildren<QPushButton*>())
        if (b->text() == "确定删除")
            click(b);
    QTRY_COMPARE(d->dropdown()->labels(), (QStringList{"请选择GPT", "Kimi"}));
    // Account 8 was the chosen one when it was deleted, so the form must drop to 0 and not keep an
    // id that is no longer in the list.
    QCOMPARE(int(intOf(d->state().form, "api_id")), 0);
    click(d->closeButton());
    QVERIFY(!resultOf(task));
}

// With nothing remembered, the first account and the source language "auto" are taken, while the
// target language stays empty and has to be chosen. The form identifies the account by its name,
// not by its id.
void ArticlePickersTest::translationDefaults()
{
    answer("api.account.search", articlePickersAccounts(Json::array({articlePickersAccount(2, "trans", "百度翻译"), articlePickersAccount(3, "trans", "有道")})));
    // The last language has a title where the others have a name. The test picks languages by id,
    // so it does not depend on which of the two is shown.
    answer("ai.trans.lan", Json{{"code", 0}, {"lan_list", Json::array({Json{{"id", "auto"}, {"name", "自动检测"}},
                                                                        Json{{"id", "zh"}, {"name", "中文"}},
                                                                                 Json{{"id", "en"}, {"title", "英语"}}})}});
    auto task = showTranslationSettingsDialog(owner);
    auto* d = opened<TranslationSettingsDialog>(task);
    QVERIFY(d);
    QCOMPARE(d->state().form, (Json{{"api_name", "百度翻译"}, {"lan_from", "auto"}, {"lan_to", ""}}));
    QCOMPARE(d->accountButtons().size(), 2);
    QVERIFY(d->accountButtons()[0]->property("chosen").toBool());
    QVERIFY(!d->accountButtons()[1]->property("chosen").toBool());
    QCOMPARE(d->fromDropdown()->value(), QString("auto"));
    shot("translation_settings");
    // Both language lists are asked for the remembered name.
    int from = 0, to = 0;
    for (const auto& r : f->backend.requests)
        if (r.method() == "ai.trans.lan") {
            // One request is expected for the source list and one for the target list, told apart
            // by is_from. The flag counts as set in either spelling, "true" or "1"; everything
            // else counts as a request for the target list.
            QCOMPARE(r.field("name"), QByteArray("百度翻译"));
            (r.field("is_from") == "true" || r.field("is_from") == "1" ? from : to)++;
        }
    QCOMPARE(from, 1);
    QCOMPARE(to, 1);
    click(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择目标语言"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(d->toDropdown()->ids().size() > 0);
    articlePickersChoose(d->toDropdown(), d->toDropdown()->ids().last());
    // Like the account, the target language is remembered on choosing, before the dialog is
    // submitted.
    QCOMPARE(prefs()->getText("trans_to").value_or(""), d->toDropdown()->ids().last());
    // Changing the account stores the new name, and the source language "auto" is still there in
    // the final result.
    click(d->accountButtons()[1]);
    QTRY_COMPARE(prefs()->getText("api_name").value_or(""), QString("有道"));
    click(d->submitButton());
    const ArticlePickersResult r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(textOf(*r, "api_name"), std::string("有道"));
    QCOMPARE(textOf(*r, "lan_from"), std::string("auto"));
}

// The stored name is dropped in one case only: an account with that name exists but cannot be
// used. A name no account has is left in the preferences but not chosen. When the account list
// itself is refused there is nothing to compare with, so the name stays both chosen and stored.
void ArticlePickersTest::translationRememberedName_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("preferenceKept");
    QTest::newRow("usable account has it") << "有道" << articlePickersAccounts(Json::array({articlePickersAccount(3, "trans", "有道")})) << "有道" << true;
    QTest::newRow("only an unusable account has it")
        << "有道" << articlePickersAccounts(Json::array({articlePickersAccount(3, "trans", "有道", 0)})) << "" << false;
    QTest::newRow("no account has it") << "谷歌" << articlePickersAccounts(Json::array({articlePickersAccount(3, "trans", "有道")})) << "" << true;
    QTest::newRow("accounts refused: no check") << "谷歌" << signin::failure(1, "读取失败") << "谷歌" << true;
}

void ArticlePickersTest::translationRememberedName()
{
    QFETCH(QString, remembered);
    QFETCH(Json, reply);
    QFETCH(QString, chosen);
    QFETCH(bool, preferenceKept);
    prefs()->setText("api_name", remembered);
    // A target language is stored as well, so that a missing language cannot be the reason for a
    // refusal and the submit below depends on the account alone.
    prefs()->setText("trans_to", "en");
    answer("api.account.search", reply);
    auto task = showTranslationSettingsDialog(owner);
    auto* d = opened<TranslationSettingsDialog>(task);
    QVERIFY(d);
    // The row with refused accounts leaves an error message on top, which would otherwise be in
    // the way of the clicks that follow.
    uitest::dismissOverlay();
    QCOMPARE(qtextOf(d->state().form, "api_name"), chosen);
    QCOMPARE(prefs()->contains("api_name"), preferenceKept);
    click(d->submitButton());
    if (chosen.isEmpty()) {
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择翻译助手"));
        QVERIFY(uitest::dismissOverlay());
        click(d->closeButton());
        QVERIFY(!resultOf(task));
    } else {
        const ArticlePickersResult r = resultOf(task);
        QVERIFY(r);
        QCOMPARE(qtextOf(*r, "api_name"), chosen);
        QCOMPARE(textOf(*r, "lan_to"), std::string("en"));
    }
}

// The remembered account is unusable, so opening the dialog clears both the choice and the
// preference. Repairing it from its own button must bring both back: the saved reply has status 1,
// and the account then counts as chosen without a second click.
void ArticlePickersTest::translationRepairAndRefusedLanguages()
{
    Json broken = articlePickersAccount(3, "trans", "百度翻译", 0);
    answer("api.account.search", articlePickersAccounts(Json::array({broken})));
    answer("ai.trans.lan", signin::failure(1, "不支持"));
    prefs()->setText("api_name", "百度翻译");
    auto task = showTranslationSettingsDialog(owner);
    auto* d = opened<TranslationSettingsDialog>(task);
    QVERIFY(d);
    // A refused language list is an empty one, and the loading form is gone.
    QVERIFY(OverlayLayer::currentForm() != "loading");
    QCOMPARE(d->fromDropdown()->ids().size(), 0);
    QCOMPARE(qtextOf(d->state().form, "api_name"), QString());
    QVERIFY(!prefs()->contains("api_name"));
    click(d->accountButtons()[0]);
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    QCOMPARE(sheet<AiAccountEditDialog>()->kind(), AiAccountEditDialog::Kind::Translation);
    Json fixed = broken;
    fixed["status"] = 1;
    answer("api.account.save", Json{{"code", 0}, {"account", fixed}});
    click(sheet<AiAccountEditDialog>()->submitButton());
    QTRY_COMPARE(qtextOf(d->state().form, "api_name"), QString("百度翻译"));
    QCOMPARE(prefs()->getText("api_name").value_or(""), QString("百度翻译"));
    QVERIFY(d->accountButtons()[0]->property("chosen").toBool());
    // Closing gives no result although an account was repaired and remembered; those effects do
    // not wait for the dialog to be submitted.
    click(d->closeButton());
    QVERIFY(!resultOf(task));
}

// The album_ids list carries the source of the pictures too. Local albums appear with their own
// ids, and an account appears as its negated id, so account 7 gives [-7]. The two kinds exclude
// each other, and the clicks below go from one to the other and back.
void ArticlePickersTest::imageDefaultsAndAlbumIdRules()
{
    answer("api.account.search", articlePickersAccounts(Json::array({articlePickersAccount(7, "image", "智谱清言", 1, "画图")})));
    answer("image.album.search",
                      Json{{"code", 0}, {"album_list", Json::array({Json{{"id", 1}, {"name", "风景"}, {"thumbnail", ""}},
                                                                      Json{{"id", 2}, {"name", "人物"}, {"thumbnail", "/a.png"}}})}});
    auto task = showImageInsertSettingsDialog(owner);
    auto* d = opened<ImageInsertSettingsDialog>(task);
    QVERIFY(d);
    QCOMPARE(d->state().settings, (Json{{"album_ids", Json::array()}, {"every", 100}, {"replace", true}, {"align", ""}}));
    QVERIFY(d->state().byInterval && d->state().byHeading);
    QCOMPARE(intOf(d->state().chosen, "id"), 0);
    QCOMPARE(d->sourceDropdown()->labels(), (QStringList{"使用本地图库", "智谱清言 - 画图"}));
    QCOMPARE(d->albumTiles().size(), 2);
    shot("image_insert_settings");
    // Each name shows whole on its picture, inside the tile; the words after the interval sit on its middle line.
    for (QWidget* tile : d->albumTiles()) {
        auto* name = tile->findChild<TextView*>("albumName");
        auto* thumb = tile->findChild<QLabel*>("albumThumb");
        QVERIFY(name && thumb);
        // The name's rectangle in the tile's coordinates, so that it can be compared with both the
        // picture and the tile itself.
        const QRect at(name->mapTo(tile, QPoint(0, 0)), name->size());
        QVERIFY2(QRect(thumb->mapTo(tile, QPoint(0, 0)), thumb->size()).contains(at), qPrintable(name->text()));
        QVERIFY2(tile->rect().contains(at), qPrintable(name->text()));
        QVERIFY2(name->height() >= name->sizeHint().height() && !name->isElided(), qPrintable(name->text()));
    }
    // This view is found by its exact text, leading blank included, so a change of the wording has
    // to be repeated here.
    TextView* after = nullptr;
    for (TextView* t : d->everyField()->parentWidget()->findChildren<TextView*>())
        if (t->text() == " 个字符插入1张图")
            after = t;
    QVERIFY(after);
    QVERIFY(std::abs(lineMiddle(after, d) - middle(d->everyField(), d)) <= 2);

    articlePickersChoose(d->sourceDropdown(), "7");
    QTRY_COMPARE(d->state().settings["album_ids"], Json::array({-7}));
    // Ticking an album goes back to the local library and drops the account marker.
    click(d->albumTiles()[1]);
    QCOMPARE(d->state().settings["album_ids"], Json::array({2}));
    QCOMPARE(intOf(d->state().chosen, "id"), 0);
    QCOMPARE(d->sourceDropdown()->value(), QString("0"));
    // The box inside a tile works like a click on the tile. Ids are kept in the order of ticking:
    // album 2 was first, then 1, which gives [2, 1], and unticking 2 leaves [1].
    tick(static_cast<FormCheckbox*>(d->albumTiles()[0]->findChild<FormCheckbox*>()));
    QCOMPARE(d->state().settings["album_ids"], Json::array({2, 1}));
    click(d->albumTiles()[1]);
    QCOMPARE(d->state().settings["album_ids"], Json::array({1}));
    click(d->submitButton());
    const ArticlePickersResult r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(*r, (Json{{"album_ids", Json::array({1})}, {"every", 100}, {"replace", true}, {"align", ""}}));
    // The source is stored apart from the settings. Going back to the local library counts as a
    // choice of its own, so id 0 is remembered in place of account 7, and the settings preference
    // equals the returned result.
    QCOMPARE(prefs()->getJson("image_select_gpt"), (Json{{"id", 0}, {"name", "使用本地图库"}}));
    QCOMPARE(prefs()->getJson("article_insert_img"), *r);
}

// A cover already loaded arrives before its tile is laid out: it must still fill the tile's picture, as on the
// first opening, never a picture scaled for a label of another size.
void ArticlePickersTest::albumCoversFillTheirTilesEveryOpening()
{
    auto png = [](QSize size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    };
    // One picture far wider and one far taller than the usual cover, so that filling the tile is
    // tried with the surplus on either side.
    const QByteArray wide = png({300, 60}), tall = png({40, 200});
    // The handler installed by init() is copied first and called for everything that is not a
    // cover. The new handler holds that copy by value; without it the account and album requests
    // would lose their scripted answers.
    auto scripted = f->backend.handler;
    f->backend.handler = [=](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.path == "/covers/wide.png")
            return TestBackend::raw(wide, "image/png");
        if (r.path == "/covers/tall.png")
            return TestBackend::raw(tall, "image/png");
        return scripted ? scripted(r) : std::nullopt;
    };
    answer("api.account.search", articlePickersAccounts(Json::array()));
    answer("image.album.search",
           Json{{"code", 0}, {"album_list", Json::array({Json{{"id", 1}, {"name", "宽"}, {"thumbnail", "/covers/wide.png"}},
                                                         Json{{"id", 2}, {"name", "高"}, {"thumbnail", "/covers/tall.png"}}})}});
    // The first round fetches the covers over the backend, and the second opens a new dialog when
    // they have already been loaded. Both must end with the same sizes.
    for (int opening = 1; opening <= 2; ++opening) {
        auto task = showImageInsertSettingsDialog(owner);
        auto* d = opened<ImageInsertSettingsDialog>(task);
        QVERIFY(d);
        QCOMPARE(d->albumTiles().size(), 2);
        for (QWidget* tile : d->albumTiles()) {
            auto* thumb = tile->findChild<QLabel*>("albumThumb");
            QVERIFY(thumb);
            QTRY_VERIFY(!thumb->pixmap().isNull());
            // Compared in logical pixels. On a screen with a ratio of 2, a label 100 wide holds a
            // pixmap 200 pixels wide, and its device-independent width is again 100.
            QTRY_COMPARE(thumb->pixmap().deviceIndependentSize().toSize(), thumb->size());
            QCOMPARE(thumb->width(), tile->width());
        }
        click(d->closeButton());
        QVERIFY(!resultOf(task));
    }
}

void ArticlePickersTest::imageDialogKeepsInsertInALowWindow()
{
    // The smallest window the application allows: the albums give way, 插入 stays whole in the window.
    f->window->root->resize(1024, 550);
    f->window->dialogs->setReachableTopStrip(25); // as the window's title bar leaves it
    answer("api.account.search", articlePickersAccounts(Json::array()));
    Json albums = Json::array();
    // Twelve albums give the scrolling area more than it can show at this height, so it is the
    // part that has to shrink.
    for (int i = 1; i <= 12; ++i)
        albums.push_back(Json{{"id", i}, {"name", "相册" + std::to_string(i)}, {"thumbnail", ""}});
    answer("image.album.search", Json{{"code", 0}, {"album_list", albums}});
    auto task = showImageInsertSettingsDialog(owner);
    auto* d = opened<ImageInsertSettingsDialog>(task);
    QVERIFY(d);
    QTRY_COMPARE(d->albumTiles().size(), 12);
    QWidget* root = f->window->root.get();
    auto* albums_ = d->findChild<QScrollArea*>("albumScroll");
    QVERIFY(albums_);
    // Whole in the window and not clipped by a scrolling part.
    auto inWindow = [&](QWidget* w) {
        // The first condition finds a button pushed past the window's edge. The second finds one
        // that lies inside the window but is cut off by a parent: its visible region is then
        // smaller than its own rectangle.
        return root->rect().contains(QRect(w->mapTo(root, QPoint(0, 0)), w->size()))
               && w->visibleRegion().boundingRect() == w->rect();
    };
    QTRY_VERIFY(inWindow(d->submitButton()));
    // The albums may give way, but not below 110 pixels, so the list stays usable in the lowest
    // window.
    QVERIFY(albums_->height() >= 110);
    // Room again: the albums have their full height.
    root->resize(1024, 750);
    QTRY_COMPARE(albums_->height(), 270);
    QVERIFY(inWindow(d->submitButton()));
    click(d->submitButton());
    // Submitting with no album ticked is accepted; the result is present, with an empty selection.
    QVERIFY(resultOf(task));
}

// The stored settings name albums 1 and 5, and album 1 is the only one the backend still has. With
// the local library the result is [1]. When a remembered account is gone or unusable, the source
// falls back to the library but the albums start empty. A source that cannot be read counts as the
// local library and keeps [1].
void ArticlePickersTest::imageRememberedSource_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("status");      // of account 7; -1: no such account
    QTest::addColumn<int>("chosen");
    QTest::addColumn<Json>("albumIds");
    QTest::newRow("account present and usable") << R"({"id":7,"name":"智谱清言"})" << 1 << 7 << Json::array({-7});
    QTest::newRow("account gone") << R"({"id":7,"name":"智谱清言"})" << -1 << 0 << Json::array();
    QTest::newRow("account unusable") << R"({"id":7,"name":"智谱清言"})" << 0 << 0 << Json::array();
    QTest::newRow("local library keeps its albums") << R"({"id":0,"name":"使用本地图库"})" << 1 << 0 << Json::array({1});
    QTest::newRow("damaged source") << "not json" << 1 << 0 << Json::array({1});
}

void ArticlePickersTest::imageRememberedSource()
{
    QFETCH(QString, stored);
    QFETCH(int, status);
    QFETCH(int, chosen);
    QFETCH(Json, albumIds);
    prefs()->setText("image_select_gpt", stored);
    // Album 5 no longer exists: it is not sent again.
    prefs()->setJson("article_insert_img", Json{{"album_ids", Json::array({1, 5})}, {"every", 100}, {"replace", true}, {"align", ""}});
    Json list = Json::array();
    // Status 0 still adds the account, as an unusable one; -1 leaves the list empty, so "unusable"
    // and "gone" are separate cases.
    if (status >= 0)
        list.push_back(articlePickersAccount(7, "image", "智谱清言", status));
    answer("api.account.search", articlePickersAccounts(list));
    // The album comes without a thumbnail entry, which the dialog has to accept.
    answer("image.album.search", Json{{"code", 0}, {"album_list", Json::array({Json{{"id", 1}, {"name", "风景"}}})}});
    auto task = showImageInsertSettingsDialog(owner);
    auto* d = opened<ImageInsertSettingsDialog>(task);
    QVERIFY(d);
    QCOMPARE(int(intOf(d->state().chosen, "id")), chosen);
    QCOMPARE(d->state().settings["album_ids"], albumIds);
    click(d->closeButton());
    QVERIFY(!resultOf(task));
}

// At least one placement must be active, and a ticked interval needs a value of 1 or more: 0 gives
// the general message and -5 its own. With the interval unticked the typed number is ignored, so
// 300 is sent as 0.
void ArticlePickersTest::imageIntervalChecks_data()
{
    QTest::addColumn<bool>("heading");
    QTest::addColumn<bool>("interval");
    QTest::addColumn<QString>("every");
    QTest::addColumn<QString>("message"); // "" accepted
    QTest::addColumn<int>("sentEvery");
    QTest::newRow("both placements off") << false << false << "100" << "请设置配图选项" << 0;
    QTest::newRow("negative interval") << true << true << "-5" << "不能小于0" << 0;
    QTest::newRow("interval ticked at 0") << false << true << "0" << "请设置配图选项" << 0;
    QTest::newRow("interval off sends 0") << true << false << "300" << "" << 0;
    QTest::newRow("interval 1 is enough") << false << true << "1" << "" << 1;
}

void ArticlePickersTest::imageIntervalChecks()
{
    QFETCH(bool, heading);
    QFETCH(bool, interval);
    QFETCH(QString, every);
    QFETCH(QString, message);
    QFETCH(int, sentEvery);
    auto task = showImageInsertSettingsDialog(owner);
    auto* d = opened<ImageInsertSettingsDialog>(task);
    QVERIFY(d);
    // No accounts or albums are scripted here, so a message left over from loading is cleared
    // before the dialog is used. The checks concern the two boxes and the number alone.
    uitest::dismissOverlay();
    // Both boxes start ticked, so a click is needed only where the row wants one off.
    if (!heading)
        tick(d->headingBox());
    if (!interval)
        tick(d->intervalBox());
    QCOMPARE(d->state().byHeading, heading);
    QCOMPARE(d->state().byInterval, interval);
    typeNumber(d->everyField(), every);
    click(d->submitButton());
    if (!message.isEmpty()) {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        // Gives a dialog that wrongly accepted the values time to finish; without the pause the
        // next check could pass merely because the task had not got there yet.
        QTest::qWait(50);
        QVERIFY(!task.isReady());
        QVERIFY(uitest::dismissOverlay());
        click(d->closeButton());
        QVERIFY(!resultOf(task));
        // A refused attempt must not be remembered either, or the next opening would start from
        // values the dialog itself rejects.
        QVERIFY(!prefs()->contains("article_insert_img"));
        return;
    }
    const ArticlePickersResult r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(int(intOf(*r, "every")), sentEvery);
    // The heading box is what the result calls "replace".
    QCOMPARE(boolOf(*r, "replace"), heading);
}

// Every value in the stored map is wrong in its own way, and each falls back by itself: "x" gives
// no albums, "-30" becomes 0, and the unknown alignment "top" becomes the empty one. The dialog
// opens all the same, and its later changes start from these values.
void ArticlePickersTest::imageAlignmentAndDamagedPreference()
{
    prefs()->setText("article_insert_img", R"({"album_ids":"x","every":"-30","replace":"no","align":"top"})");
    auto task = showImageInsertSettingsDialog(owner);
    auto* d = opened<ImageInsertSettingsDialog>(task);
    QVERIFY(d);
    uitest::dismissOverlay();
    QCOMPARE(d->state().settings["album_ids"], Json::array());
    QCOMPARE(intOf(d->state().settings, "every"), 0);
    QCOMPARE(textOf(d->state().settings, "align"), std::string());
    // With "every" at 0 the interval starts unticked; ticking it gives 100.
    QVERIFY(!d->state().byInterval);
    tick(d->intervalBox());
    QCOMPARE(intOf(d->state().settings, "every"), 100);
    QCOMPARE(d->everyField()->text(), QString("100"));
    // 0 typed and refused on "插入", then unticked: the interval goes back to 100 as well.
    typeNumber(d->everyField(), "0");
    click(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请设置配图选项"));
    QVERIFY(uitest::dismissOverlay());
    // The refusal leaves both the tick and the 0 in place, so the click below unticks the
    // interval; that is the moment when the 0 is replaced.
    QCOMPARE(intOf(d->state().settings, "every"), 0);
    tick(d->intervalBox());
    QVERIFY(!d->state().byInterval);
    QCOMPARE(intOf(d->state().settings, "every"), 100);
    QCOMPARE(d->everyField()->text(), QString("100"));
    // The alignment boxes act as one choice, with the empty alignment as the resting state.
    // Ticking "center" clears the empty one, and unticking it ticks the empty one again, so some
    // box is always on in the steps tried here.
    tick(d->alignBox("center"));
    QCOMPARE(textOf(d->state().settings, "align"), std::string("center"));
    QVERIFY(d->alignBox("center")->value() && !d->alignBox("")->value());
    tick(d->alignBox("center"));
    QCOMPARE(textOf(d->state().settings, "align"), std::string());
    QVERIFY(d->alignBox("")->value());
    // The interval label follows the h2 option.
    auto label = [d] { return static_cast<TextView*>(d->intervalBox()->label())->text(); };
    // The starting tick of the h2 option is not checked here because the stored "replace" is
    // damaged. The test asks that the label changes and that one of its two forms is "每 ".
    const QString before = label();
    tick(d->headingBox());
    QVERIFY(label() != before);
    QVERIFY(label() == "每 " || before == "每 ");
    click(d->closeButton());
    QVERIFY(!resultOf(task));
}

void ArticlePickersTest::codeOptionWordsShowWhole()
{
    // The words of the "选项" row are measured in the application's font.
    AppLook look;
    answer("code.group.search", Json{{"code", 0}, {"group_list", Json::array({Json{{"id", 4}, {"name", "统计代码"}}})}});
    auto task = showCodeInsertSettingsDialog(owner);
    auto* d = opened<CodeInsertSettingsDialog>(task);
    QVERIFY(d);
    QTRY_COMPARE(d->groupTiles().size(), 1);
    // The row has no name of its own, so it is reached through the number field that sits in it.
    QWidget* options = d->everyField()->parentWidget();
    QStringList shown;
    for (TextView* t : options->findChildren<TextView*>()) {
        // A view narrower than its size hint would cut its words or wrap them.
        QVERIFY2(t->width() >= t->sizeHint().width(), qPrintable(t->text()));
        // On the number fields' middle line, not at the top of the row.
        QVERIFY2(std::abs(lineMiddle(t, d) - middle(d->everyField(), d)) <= 2, qPrintable(t->text()));
        shown << t->text();
    }
    QCOMPARE(shown, (QStringList{"每 ", " 个字符插入1条代码", "，每篇文章最多插入", " 条"}));
    // The row as a whole must also have room for its smallest layout; otherwise its parts could be
    // squeezed into one another although each text passed on its own.
    QVERIFY(options->minimumSizeHint().width() <= options->width());
    // Values as large as an interval of 99999 characters and 999 codes show whole in their fields.
    const std::pair<FormNumberField*, QString> values[] = {
        {d->everyField(), "12000"}, {d->everyField(), "99999"}, {d->maxField(), "999"}};
    for (const auto& [field, value] : values) {
        typeNumber(field, value);
        QLineEdit* e = field->lineEdit();
        const QMargins m = e->textMargins();
        // The room for digits is the field's inside less its text margins and 4 more pixels, so a
        // number that fits by a hair does not pass.
        QVERIFY2(e->fontMetrics().horizontalAdvance(value) <= e->contentsRect().width() - m.left() - m.right() - 4,
                 qPrintable(value));
    }
    // One line of cards in the tall group area: its label stands beside them.
    TextView* label = nullptr;
    for (TextView* t : d->findChildren<TextView*>())
        if (t->text() == "分组")
            label = t;
    QVERIFY(label);
    QWidget* card = d->groupTiles()[0];
    const int top = card->mapTo(d, QPoint(0, 0)).y();
    // The label's line has to fall within the height of the card. In a tall area with a single row
    // of cards, a label centred on the whole area would end up below them.
    QVERIFY2(lineMiddle(label, d) >= top && lineMiddle(label, d) <= top + card->height(),
             qPrintable(QString("label %1, card %2-%3").arg(lineMiddle(label, d)).arg(top).arg(top + card->height())));
    shot("code_insert_options");
    click(d->closeButton());
    QVERIFY(!resultOf(task));
}

// Group ids follow the order of the clicks, 9 before 4, and the tile and the box inside it change
// the same selection. Ticking the box twice therefore ends where it began.
void ArticlePickersTest::codeGroupsAndNumbers()
{
    answer("code.group.search",
                      Json{{"code", 0}, {"group_list", Json::array({Json{{"id", 4}, {"name", "统计代码"}}, Json{{"id", 9}, {"name", "广告"}}})}});
    auto task = showCodeInsertSettingsDialog(owner);
    auto* d = opened<CodeInsertSettingsDialog>(task);
    QVERIFY(d);
    QCOMPARE(d->state().settings, (Json{{"group_ids", Json::array()}, {"every", 100}, {"max", 1}}));
    QCOMPARE(d->groupTiles().size(), 2);
    shot("code_insert_settings");
    click(d->groupTiles()[1]);
    click(d->groupTiles()[0]);
    QCOMPARE(d->state().settings["group_ids"], Json::array({9, 4}));
    click(d->groupTiles()[0]);
    QCOMPARE(d->state().settings["group_ids"], Json::array({9}));
    tick(d->groupTiles()[0]->findChild<FormCheckbox*>());
    tick(d->groupTiles()[0]->findChild<FormCheckbox*>());
    QCOMPARE(d->state().settings["group_ids"], Json::array({9}));
    // Below the lowest values is refused.
    typeNumber(d->everyField(), "-1");
    click(d->submitButton());
    // The interval is refused on submitting, with the same words the picture settings use for a
    // negative number.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("不能小于0"));
    QVERIFY(uitest::dismissOverlay());
    typeNumber(d->everyField(), "0");
    typeNumber(d->maxField(), "0");
    // No button is pressed between typing the 0 and this message: the upper limit reports a value
    // that is too low while it is being edited.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("不能小于1"));
    QVERIFY(uitest::dismissOverlay());
    // An emptied field counts as the lowest allowed value, so the result has a maximum of 1. An
    // interval of 0 is accepted here, unlike in the picture settings.
    typeNumber(d->maxField(), "");
    click(d->submitButton());
    const ArticlePickersResult r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(*r, (Json{{"group_ids", Json::array({9})}, {"every", 0}, {"max", 1}}));

    // Nothing is remembered; without groups the hint shows.
    answer("code.group.search", Json{{"code", 0}, {"group_list", Json::array()}});
    auto again = showCodeInsertSettingsDialog(owner);
    auto* e = opened<CodeInsertSettingsDialog>(again);
    QVERIFY(e);
    // The first dialog returned group 9 and interval 0, yet the second starts from the plain
    // defaults.
    QCOMPARE(e->state().settings, (Json{{"group_ids", Json::array()}, {"every", 100}, {"max", 1}}));
    QVERIFY(e->findChild<TextView*>("noGroups")->isVisible());
    click(e->closeButton());
    QVERIFY(!resultOf(again));
}

// A record is placed under the one whose key is its own without the last six characters.
// "aaaaaabbbbbbcccccc" thus goes below "aaaaaabbbbbb". Records with an empty key, a key shorter
// than six, or a parent that is not in the list are left out, and AE follows AB because it comes
// later in the list. A reply that is no list gives an empty tree.
void ArticlePickersTest::categoryTree_data()
{
    QTest::addColumn<Json>("records");
    QTest::addColumn<QString>("shape");
    QTest::newRow("nothing") << Json::array() << "";
    QTest::newRow("not a list") << Json("x") << "";
    QTest::newRow("levels, siblings in order, skipped keys")
        << Json::array({articlePickersCate(1, "aaaaaa", "A"), articlePickersCate(2, "dddddd", "D"), articlePickersCate(3, "aaaaaabbbbbb", "AB"),
                        articlePickersCate(4, "aaaaaabbbbbbcccccc", "ABC"), articlePickersCate(5, "", "no key"), articlePickersCate(6, "abc", "short"),
                        articlePickersCate(7, "zzzzzzyyyyyy", "orphan"), articlePickersCate(8, "aaaaaaeeeeee", "AE")})
        << "A(AB(ABC),AE),D";
    QTest::newRow("one category") << Json::array({articlePickersCate(1, "qqqqqq", "Q")}) << "Q";
}

void ArticlePickersTest::categoryTree()
{
    QFETCH(Json, records);
    QFETCH(QString, shape);
    // The leading colons are needed because the fetched column of the same name hides the
    // function.
    QCOMPARE(::shape(buildCategoryTree(records)), shape);
}

// The second column says which of two widgets is shown: the tree when there is something to
// choose, the placeholder otherwise. The longest row has a child, which the check for expand marks
// and the choice of a nested node depend on.
void ArticlePickersTest::categoryPickerShowsAndSearches_data()
{
    QTest::addColumn<Json>("list");
    QTest::addColumn<bool>("tree");
    QTest::newRow("no categories") << Json::array() << false;
    QTest::newRow("one category") << Json::array({articlePickersCate(1, "aaaaaa", "新闻")}) << true;
    QTest::newRow("many categories") << Json::array({articlePickersCate(1, "aaaaaa", "新闻"), articlePickersCate(2, "aaaaaabbbbbb", "国内", Json::array({"新闻"})),
                                                     articlePickersCate(3, "cccccc", "科技")})
                                     << true;
}

void ArticlePickersTest::categoryPickerShowsAndSearches()
{
    QFETCH(Json, list);
    QFETCH(bool, tree);
    answer("article.cate.search", Json{{"code", 0}, {"cate_list", list}});
    auto task = showCategoryTreePicker(owner);
    auto* d = opened<CategoryTreePickerDialog>(task);
    QVERIFY(d);
    QCOMPARE(d->tree()->isVisible(), tree);
    QCOMPARE(d->placeholder()->isVisible(), !tree);
    if (list.size() > 1) {
        shot("category_tree_picker");
        // The whole tree is open and a parent carries its own icon: the view draws no expand mark beside it.
        QTreeWidgetItem* parent = d->tree()->topLevelItem(0);
        QVERIFY(parent->childCount() > 0 && parent->isExpanded());
        const QRect row = d->tree()->visualItemRect(parent);
        // Guarantees that there is a strip to the left of the row; with none, the loops below
        // would check nothing and still pass.
        QVERIFY(row.left() > 0);
        const QImage drawn = d->tree()->viewport()->grab().toImage();
        // The grabbed image is in device pixels and the row's rectangle in logical ones. At a
        // ratio of 2, a row starting at 20 means 40 columns to compare.
        const qreal dpr = drawn.devicePixelRatio();
        // The pixel at the far left of the row serves as the background, and the rest of the strip
        // before the item must have exactly its colour.
        const QColor plain = drawn.pixelColor(0, int(row.top() * dpr));
        for (int y = int(row.top() * dpr); y < int((row.bottom() + 1) * dpr); ++y)
            for (int x = 0; x < int(row.left() * dpr); ++x)
                QVERIFY2(drawn.pixelColor(x, y) == plain, qPrintable(QString("mark at %1,%2").arg(x).arg(y)));
    }
    // A search asks the backend with the typed words; a refused one keeps the tree.
    d->searchField()->lineEdit()->setFocus();
    uitest::typeText(d->searchField()->lineEdit(), "国 内");
    answer("article.cate.search", signin::failure(1, "搜索失败"));
    click(d->searchButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("搜索失败"));
    // The typed text is split at the blank, and each word is sent as a value of its own under the
    // same field name.
    QCOMPARE(last("article.cate.search")->values("keywords"), (QList<QByteArray>{"国", "内"}));
    QCOMPARE(d->tree()->isVisible(), tree);
    QVERIFY(uitest::dismissOverlay());
    if (!tree) {
        click(d->closeButton());
        QVERIFY(!resultOf(task));
        return;
    }
    // The tapped node gives the record as the backend sent it.
    QTreeWidgetItem* item = d->tree()->topLevelItem(0);
    // Takes the child where there is one, so a nested record, path included, is what comes back in
    // the longest row.
    if (item->childCount() > 0)
        item = item->child(0);
    const QString key = item->data(0, Qt::UserRole).toString();
    // A real click at the middle of the row; the tree and its viewport have to turn it into the
    // choice.
    QTest::mouseClick(d->tree()->viewport(), Qt::LeftButton, {}, d->tree()->visualItemRect(item).center());
    const ArticlePickersResult r = resultOf(task);
    QVERIFY(r);
    for (const Json& c : list)
        if (qtextOf(c, "uni_key") == key)
            QCOMPARE(*r, c);
}

// The dialog collects categories through the tree picker, one for each visit. The form keeps them
// twice, as keys and as whole records, in the order in which they were chosen.
void ArticlePickersTest::categorySetDialog()
{
    const Json list = Json::array({articlePickersCate(1, "aaaaaa", "新闻"), articlePickersCate(2, "aaaaaabbbbbb", "国内", Json::array({"新闻"}))});
    answer("article.cate.search", Json{{"code", 0}, {"cate_list", list}});
    auto task = showArticleCategorySetDialog(owner);
    QTRY_VERIFY(sheet<ArticleCategorySetDialog>());
    auto* d = sheet<ArticleCategorySetDialog>();
    QVERIFY(d->resetButton()->property("chosen").toBool());
    // One visit to the picker: opens it, waits until its loading overlay is gone, chooses a top
    // row or its first child, and waits until this same dialog is in front again. A failed check
    // inside leaves the lambda and not the test.
    auto pick = [&](int row, bool child) {
        click(d->chooseLink());
        CategoryTreePickerDialog* p = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (p = sheet<CategoryTreePickerDialog>()) && !isOverlayShowing(); }, 10000));
        QTreeWidgetItem* item = p->tree()->topLevelItem(row);
        if (child)
            item = item->child(0);
        // Taps in quick succession on one tree would read as double clicks: the tree reports the tap itself.
        emit p->tree()->itemClicked(item, 0);
        QVERIFY(QTest::qWaitFor([&] { return sheet<ArticleCategorySetDialog>() == d; }, 10000));
    };
    pick(0, true);
    pick(0, false);
    QTRY_COMPARE(d->chips().size(), 2);
    // A chip shows the path and the name joined by " > ". Its text may hold zero-width spaces,
    // which are taken out before comparing because they cannot be seen.
    QCOMPARE(d->chips()[0]->findChild<TextView*>("chipLabel")->text().remove(QChar(0x200B)), QString("新闻 > 国内"));
    shot("category_set_dialog");
    pick(0, false);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("当前分类已存在"));
    QVERIFY(uitest::dismissOverlay());
    // The repeated choice changes nothing: the two keys keep their number and their order.
    QCOMPARE(d->form()["cate_keys"], Json::array({"aaaaaabbbbbb", "aaaaaa"}));
    // Removing a chip and choosing it again puts it last.
    IconButton* remove = nullptr;
    // A chip can hold several icon buttons; the role property singles out the one that removes it.
    for (IconButton* b : d->chips()[0]->findChildren<IconButton*>())
        if (b->property("role") == "removeCategory")
            remove = b;
    click(remove);
    QCOMPARE(d->form()["cate_keys"], Json::array({"aaaaaa"}));
    pick(0, true);
    QTRY_COMPARE(d->form()["cate_keys"], Json::array({"aaaaaa", "aaaaaabbbbbb"}));
    QCOMPARE(d->form()["cate_list"][1], list[1]);
    // "Reset" and "add" exclude each other, and the dialog starts with "reset", so this click is
    // what makes the result's reset false.
    click(d->addButton());
    QVERIFY(!d->resetButton()->property("chosen").toBool());
    click(d->submitButton());
    const ArticlePickersResult r = resultOf(task);
    QVERIFY(r);
    // The fallback is true, so a result without the entry fails here instead of passing as false.
    QCOMPARE(boolOf(*r, "reset", true), false);
    QCOMPARE((*r)["cate_list"].size(), size_t(2));

    // Nothing touched: the empty form.
    auto empty = showArticleCategorySetDialog(owner);
    QTRY_VERIFY(sheet<ArticleCategorySetDialog>());
    click(sheet<ArticleCategorySetDialog>()->submitButton());
    // Submitting an untouched dialog still gives a result, with empty lists and reset on. That
    // differs from closing it, which gives none.
    QCOMPARE(*resultOf(empty), (Json{{"reset", true}, {"cate_keys", Json::array()}, {"cate_list", Json::array()}}));
}

// The last column says whether an error must appear. Unreadable text, status 500, a missing code
// and code 17 all count as failures, even where the body of the 500 says code 0. A successful code
// with lists of the wrong type is treated as having nothing to show, without a message.
void ArticlePickersTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("message");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0 << true;
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << 0 << true;
    QTest::newRow("wrong types")
        << QByteArray(R"({"code":0,"account_list":"x","album_list":[1,"a",null],"group_list":{"a":1},"cate_list":[{"uni_key":5,"name":[]}],"lan_list":7})")
        << 200 << 0 << false;
    QTest::newRow("missing keys") << QByteArray("{}") << 200 << 0 << true;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"请重新初始化"})") << 200 << 0 << true;
    QTest::newRow("slow reply while the owner closes") << QByteArray(R"({"code":0})") << 200 << 600 << false;
}

void ArticlePickersTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    QFETCH(bool, message);
    // Every row runs through all five dialogs, so one body has to carry the lists of each of them;
    // that is why the row of wrong types names five.
    const std::function<QCoro::Task<ArticlePickersResult>(QWidget*)> openers[] = {
        showGptPickerDialog, showTranslationSettingsDialog, showImageInsertSettingsDialog,
        showCodeInsertSettingsDialog, showCategoryTreePicker};
    for (const auto& open : openers) {
        TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
        a.delayMs = delay;
        // Replaces the scripted answers: each request gets the same bad reply except api.init,
        // which is left to the backend's own handling.
        f->backend.handler = [a](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "api.init")
                return std::nullopt;
            return a;
        };
        // Counted before opening, so the slow case can tell that this dialog's request has gone
        // out before the page is taken away.
        const qsizetype before = f->backend.requests.size();
        auto task = open(owner);
        QTRY_VERIFY(f->window->topSheet());
        if (delay > 0) {
            // The owner page leaves while the reply is on its way.
            QTRY_VERIFY(f->backend.requests.size() > before);
            f->window->nav->pushAndClear("/setting/admin");
            // The dialog has to end with an empty result as soon as its page is gone, without
            // waiting for the reply.
            QVERIFY(resultOf(task) == std::nullopt);
            // Waits past the reply's arrival: 600 ms of delay plus 200. A reply that comes after
            // its dialog has gone must do no harm, and the loading form must not stay behind.
            QTest::qWait(delay + 200);
            QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
            // Navigating cleared the old page, so the next dialog in the loop needs a new one and
            // the owner has to point to it.
            auto* page = new signin::FramedPage;
            auto pushed = f->window->nav->pushPage(page);
            Q_UNUSED(pushed);
            QTRY_VERIFY(page->isVisible());
            owner = page;
            continue;
        }
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        if (message) {
            QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
            QVERIFY(!OverlayLayer::currentText().isEmpty());
        } else {
            QTRY_VERIFY(!isOverlayShowing());
        }
        // Also reached when no message was shown, so dismissing has to report success with no
        // overlay present.
        QVERIFY(uitest::dismissOverlay());
        DialogSheet* s = f->window->topSheet();
        QVERIFY(s);
        // Finishing the sheet without a value stands for closing it, and works for each of the
        // five dialog types without knowing their buttons.
        s->finish();
        QVERIFY(!resultOf(task));
    }
    f->backend.handler = {};
}

// The generated moc code is included after this line because the test class, with its Q_OBJECT, is
// defined in a source file and not in a header.
TV_TEST_MAIN(ArticlePickersTest)
#include "test_article_pickers.moc"

