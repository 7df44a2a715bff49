// Stored writing instructions on the stand-in backend: a keyword library's "写作设置" opens with the library's
// instructions in "指令", and a submit that leaves them alone stores them again whole; "写文章" on the article list
// opens with the remembered instructions and queues an article that carries them.
#include "SignedInStandin.h"
#include "articles/AiWritingDialog.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/ArticleListPage.h"
#include "core/Preferences.h"
#include "libraries/KeywordLibraryPage.h"
#include "support/PageFixture.h"
#include "ui/FormTextField.h"

#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using standintest::byRole;
using standintest::tap;

namespace {

// Numbers the lines from 1, so a dropped, repeated or reordered line makes the later comparison
// fail. With count 2 and "库" it gives "库第1条：段落不超过三句" and "库第2条：段落不超过三句".
Json instructionLines(int count, const char* what)
{
    Json lines = Json::array();
    for (int i = 1; i <= count; ++i)
        lines.push_back(QStringLiteral("%1第%2条：段落不超过三句").arg(QString::fromUtf8(what)).arg(i).toStdString());
    return lines;
}

// The text the instruction field should show: a line break between entries and none at the end, so
// 31 entries give 30 breaks.
QString joined(const Json& lines)
{
    QStringList out;
    for (const Json& l : lines)
        out << json::q(l.get<std::string>());
    return out.join('\n');
}

} // namespace

class WritingScriptEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;
    // Filled by initTestCase and shared by both tests; 0 means the account has not been found.
    std::int64_t account_ = 0;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        QVERIFY2(backend_.start(), qPrintable(backend_.error));
        // The preset Kimi account, set up with a key.
        for (const Json& a : listOf(call({{"method", "api.account.search"}, {"type", "text"}}), "account_list"))
            if (textOf(a, "name") == "Kimi")
                account_ = intOf(a, "id");
        // An id of 0 here means the list held no account called Kimi. Stopping now keeps the save
        // below and both tests from using an id that names no account.
        QVERIFY(account_ > 0);
        QVERIFY(isOk(call({{"method", "api.account.save"}, {"id", account_}, {"name", "Kimi"}, {"type", "text"},
                           {"api", R"({"API_KEY":"sk-e2e","MODEL":""})"}})));
    }
    void libraryInstructionsSurviveASubmit();
    void rememberedInstructionsReachTheArticle();
};

// Saves a library with 31 instructions, opens its writing settings and submits without touching a
// field. The result is read back from the backend, so what counts is the stored script and not
// what the dialog holds.
void WritingScriptEndToEnd::libraryInstructionsSurviveASubmit()
{
    const Json lines = instructionLines(31, "库");
    const Json script{{"mode", "02"}, {"language", "英语"}, {"command", lines}, {"words", 0}, {"section", 3}, {"section_words", 500}};
    // Id 0 asks for a new library. The id in the reply is what the next save, the card lookup and
    // the final search go by.
    const std::int64_t gid = intOf(mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "博客长尾词"}}), "group"), "id");
    QVERIFY(gid > 0);
    // The script is sent as JSON text inside the request, not as a nested object, which is why it
    // has to be parsed again when it is read back.
    QVERIFY(isOk(call({{"method", "article.keyword.group.save"}, {"id", gid}, {"api_id", account_}, {"script", json::dump(script)}})));

    signin::Window window;
    window.nav->pushAndClear("/keyword");
    auto* page = window.topAs<KeywordLibraryPage>();
    QVERIFY(page);
    // The card alone is not enough: the overlay must be gone too, so that the tap lands on the
    // card.
    QTRY_VERIFY_WITH_TIMEOUT(page->cardFor(gid) && !isOverlayShowing(), 15000);
    tap(byRole(page->cardFor(gid), "writing"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AiWritingSettingsDialog*>(window.topSheet()), 15000);
    auto* d = qobject_cast<AiWritingSettingsDialog*>(window.topSheet());
    // The dialog can be on screen before its language has an id, so its fields are read only once
    // languageId is above 0 and the overlay is gone.
    QTRY_VERIFY_WITH_TIMEOUT(d->writingState().languageId > 0 && !isOverlayShowing(), 15000);
    QCOMPARE(d->commandField()->text(), joined(lines));
    standintest::snapshot(window, "library_writing_settings");

    tap(d->submitButton());
    QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("写作设置成功"), 15000);
    // Stays null if the library is not in the list, and becomes null if its script does not parse.
    // Neither can match the 31 lines compared below.
    Json stored;
    for (const Json& g : listOf(call({{"method", "article.keyword.group.search"}}), "group_list"))
        if (intOf(g, "id") == gid)
            stored = json::parse(textOf(g, "script")).value_or(Json());
    QCOMPARE(listOf(stored, "command"), lines);
    QCOMPARE(intOf(stored, "section_words"), 500);
    // Takes the success message down so that it does not stay up into the next test.
    uitest::dismissOverlay();
}

// Follows the instructions from the preferences into the dialog, then into the queued article on
// the backend, and last checks that starting the article left the remembered copy with the same 35
// lines.
void WritingScriptEndToEnd::rememberedInstructionsReachTheArticle()
{
    const Json lines = instructionLines(35, "记");
    const Json script{{"mode", "02"}, {"language", "英语"}, {"command", lines}, {"words", 0}, {"section", 0}, {"section_words", 0}};
    // Both preferences are written before the window exists, so the dialog finds the script and
    // the chosen account when it opens.
    AppGlobals::appPreferences->setJson("article_start_script4", script);
    AppGlobals::appPreferences->setText("text_select_gpt", QString::fromStdString(json::dump(Json{{"id", account_}, {"name", "Kimi"}})));

    signin::Window window;
    window.nav->pushAndClear("/article");
    auto* page = window.topAs<ArticleListPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    tap(byRole(page, "write"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AiWritingDialog*>(window.topSheet()), 15000);
    auto* d = qobject_cast<AiWritingDialog*>(window.topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(d->writingState().languageId > 0 && !isOverlayShowing(), 15000);
    QCOMPARE(d->commandField()->text(), joined(lines));

    // The dialog's first row gets a title; the instructions are left as they were filled in.
    uitest::typeInto(d->rowWidgets()[0]->findChild<FormTextField*>("rowTitle"), "如何挑选绿茶");
    tap(d->startButton());
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet(), 15000);
    // Exactly one row is expected, so record 0 below is the article just queued.
    QTRY_COMPARE_WITH_TIMEOUT(page->rows()->rowCount(), 1, 15000);
    const std::int64_t id = intOf(page->rows()->record(0), "id");
    const Json article = mapOf(call({{"method", "article.get"}, {"article_id", id}}), "article");
    // As with a library, the article's script comes back as JSON text; an unreadable one becomes
    // null and fails the comparison.
    const Json sent = json::parse(textOf(article, "script")).value_or(Json());
    QCOMPARE(listOf(sent, "command"), lines);
    QCOMPARE(listOf(AppGlobals::appPreferences->getJson("article_start_script4"), "command"), lines);
}

TV_TEST_MAIN(WritingScriptEndToEnd)
#include "test_writing_script_e2e.moc"
