// The AI writing dialog and the AI writing settings dialog driven as the article list, the editor and the keyword
// libraries open them: rows from the opener's map, batch title lines, generated titles, the start sequence with a
// refusal at each step, the publish run's excluded ids, the script history, the four titles and bad replies.
#include "articles/AiAccountEditDialog.h"
#include "articles/AiWritingDialog.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/ArticleEditPage.h"
#include "articles/CategoryChips.h"
#include "articles/PublishSettingsDialog.h"
#include "articles/WritingScriptDialog.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/ListPickerDialog.h"
#include "ui/SharedText.h"
#include "AppLook.h"
#include "SheetHarness.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>
#include "support/TestMain.h"

using Result = SheetResult;

namespace {

// An account counts as set up only with status 1, and the key follows the status: status 1 carries
// "sk-1", any other an empty API_KEY. A test that needs an account which cannot be used passes 0
// or 2 and gets a matching reply without touching the key itself.
Json aiWritingAccount(int id, const char* name, int status = 1)
{
    return Json{{"id", id}, {"name", name}, {"type", "text"}, {"alias", ""}, {"status", status},
                {"api", Json{{"API_KEY", status == 1 ? "sk-1" : ""}, {"MODEL", ""}}}};
}

// The tests lean on these two ids: 7 is usable and is the account init() stores as remembered, 8
// has status 0 and cannot be chosen. Expected "api_id" values of 7 in the tests below come from
// here.
Json accounts() { return Json{{"code", 0}, {"account_list", Json::array({aiWritingAccount(7, "Kimi"), aiWritingAccount(8, "DeepSeek", 0)})}}; }

// Ids follow the order of the names from 1, so by default 英语 is 1 and 中文 is 2; checks on
// languageId count on that. Passing just 中文 gives a list without 英语, which is how the start
// without a language is brought about.
Json languages(const Json& names = Json::array({"英语", "中文"}))
{
    Json list = Json::array();
    int id = 1;
    for (const Json& n : names)
        list.push_back(Json{{"id", id++}, {"name", n}, {"language", n}});
    return Json{{"code", 0}, {"lan_list", list}};
}

Json ok() { return Json{{"code", 0}, {"msg", ""}}; }

// Edits as a user would, through key events: Ctrl+A and Backspace clear the old text first, so the
// result is exactly the new text and not an addition to it. With an empty text the field is left
// cleared.
void setText(FormTextField* f, const QString& text)
{
    QWidget* in = f->input();
    in->setFocus();
    QTest::keyClick(in, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(in, Qt::Key_Backspace);
    uitest::typeText(in, text);
}

// QComboBox emits activated() for a user's pick and not for setCurrentIndex(), so the signal is
// sent by hand after the index is set. A failed check returns from this helper alone; the calling
// test goes on.
void choose(FormDropdown* d, const QString& id)
{
    const int i = d->combo()->findData(id);
    QVERIFY2(i >= 0, qPrintable(id));
    d->combo()->setCurrentIndex(i);
    emit d->combo()->activated(i);
}

// The rows without the marker of rows that share the template's categories.
Json plainRows(const Json& rows)
{
    // Title and keywords are copied into fresh objects, so a row's "_template" flag cannot make a
    // comparison fail. A test that cares about the flag reads d->rows() directly, as
    // batchLineParsing() does.
    Json out = Json::array();
    for (const Json& r : rows)
        out.push_back(Json{{"title", r["title"]}, {"keywords", r["keywords"]}});
    return out;
}

// Without keywords the value is an empty array and not null, so that it compares equal to a dialog
// row whose keywords field is empty.
Json row(const char* title, Json keywords = Json::array()) { return Json{{"title", title}, {"keywords", std::move(keywords)}}; }

} // namespace

// Tests share one shape: set the replies and preferences, open the dialog and keep its task in a
// local, fetch the dialog, drive it, then read the task. An empty result means closed without
// submitting. QtTest runs init() and cleanup() around each data row, so replies and preferences
// set in one row are set up again for the next.
class AiWritingTest : public QObject {
    Q_OBJECT

    SheetHarness h;
    // These three are references into the harness, so h must stay declared before them: members
    // are initialised in the order of declaration. f refers to the unique_ptr itself and not to
    // the object in it, so it follows whatever the harness puts there when it starts.
    std::unique_ptr<signin::SignedIn>& f = h.f;
    AnswerTable& answers = h.answers;
    QWidget*& owner = h.owner;

    Preferences* prefs() const { return h.prefs(); }
    DialogSheet* top() const { return h.top(); }
    // sheet() is the one to poll inside QTRY_VERIFY while a sheet comes or goes, as it gives null
    // until then. opened() is used once, straight after a dialog was asked for, and its pointer is
    // still checked.
    template <typename D> D* sheet() const { return h.sheet<D>(); }
    template <typename D> D* opened() const { return h.opened<D>(); }
    static Result resultOf(QCoro::Task<Result>& task) { return SheetHarness::resultOf(task); }
    QList<const TestBackend::Request*> all(const QByteArray& method) const { return h.all(method); }
    void shot(const QString& name) const { h.shot(name); }
    // The field is looked up from the current row widgets at each call. Don't keep the pointer
    // across adding, removing or batch-replacing rows; i must be below rowWidgets().size(), and a
    // name that does not match gives null.
    FormTextField* rowField(AiWritingDialog* d, int i, const char* name) const
    {
        return d->rowWidgets()[i]->findChild<FormTextField*>(name);
    }
    // Fills the dialog's rows: one row per entry, made with "+ 继续增加文章".
    void fillRows(AiWritingDialog* d, const Json& rows)
    {
        // Rows are added until there are enough, and none is taken away: with three rows in the
        // dialog and two entries, the third row stays as it was.
        while (int(d->rows().size()) < int(rows.size()))
            tap(d->addRowButton());
        for (int i = 0; i < int(rows.size()); ++i) {
            setText(rowField(d, i, "rowTitle"), qtextOf(rows[size_t(i)], "title"));
            QStringList k;
            // Keywords are typed as a user would write them, joined with the full-width comma:
            // {"茶", "绿茶"} becomes "茶，绿茶", which the dialog has to split again. An entry without
            // keywords clears the field.
            for (const Json& w : rows[size_t(i)]["keywords"])
                k << json::q(w.get<std::string>());
            setText(rowField(d, i, "rowKeywords"), k.join("，"));
        }
    }

private slots:
    // Runs once, ahead of the first init(), so the isolation is in place before the harness is
    // started for the first time.
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        // If the start fails, QtTest skips the test function for that row. The replies below let a
        // dialog open and a start pass its checks; a test then replaces single ones by setting the
        // same method again, which has to happen before the step that sends the request.
        QVERIFY(h.start());
        answers.set("api.account.search", accounts());
        answers.set("lan.search", languages());
        answers.set("ai.check", ok());
        answers.set("script.history.add", ok());
        // Account 7 is the usable one in accounts(), so dialogs open with a model chosen. Tests
        // about a missing or unusable choice overwrite or remove this preference before they open
        // the dialog.
        prefs()->setText("text_select_gpt", R"({"id":7,"name":"Kimi"})");
    }
    void cleanup() { h.stop(); }

    void rowsFromTheOpener_data();
    void rowsFromTheOpener();
    void rememberedAccount_data();
    void rememberedAccount();
    void deletedAccountLeavesTheList();
    void batchLineParsing_data();
    void batchLineParsing();
    void generatedTitles();
    void batchTitlesFitAndRowsEndInView();
    void takeButtonInsideTheKeywords();
    void scriptColumnLook_data();
    void scriptColumnLook();
    void publishButtonLook_data();
    void publishButtonLook();
    void manualWritingTakesTheTemplate_data();
    void manualWritingTakesTheTemplate();
    void excludedIds_data();
    void excludedIds();
    void startSequence_data();
    void startSequence();
    void startQueuesOnce();
    void keywordExtraction();
    void historyRoundTrip();
    void storedInstructionsShowAndStay_data();
    void storedInstructionsShowAndStay();
    void settingsTitles_data();
    void settingsTitles();
    void settingsSubmit();
    void settingsGivenValues();
    void settingsPublishClosedTurnsOff();
    void badReplies_data();
    void badReplies();
};

void AiWritingTest::rowsFromTheOpener_data()
{
    QTest::addColumn<Json>("args");
    QTest::addColumn<Json>("rows");
    QTest::newRow("empty map: one empty row") << Json::object() << Json::array({row("")});
    // "keywords" fills a single row with the whole list, while "keyword_list" makes one row per
    // entry and splits the entry at commas. The same two words therefore end up in one row either
    // way, but by different paths.
    QTest::newRow("keywords of one row") << Json{{"keywords", Json::array({"茶", "绿茶"})}} << Json::array({row("", Json::array({"茶", "绿茶"}))});
    QTest::newRow("keyword list") << Json{{"keyword_list", Json::array({"茶,绿茶", "咖啡"})}}
                                  << Json::array({row("", Json::array({"茶", "绿茶"})), row("", Json::array({"咖啡"}))});
    // "a， b,," is split at both kinds of comma into "a", " b", "" and "". The two empty parts are
    // dropped; the blank before b is kept, so keywords are not trimmed here.
    QTest::newRow("full-width comma, blank kept, empty dropped") << Json{{"keyword_list", Json::array({"a， b,,"})}}
                                                                 << Json::array({row("", Json::array({"a", " b"}))});
    // A list that is there but empty differs from a missing one: the missing key gives one empty
    // row to start from, the empty list gives none.
    QTest::newRow("empty keyword list: no row") << Json{{"keyword_list", Json::array()}} << Json::array();
}

void AiWritingTest::rowsFromTheOpener()
{
    QFETCH(Json, args);
    QFETCH(Json, rows);
    auto task = showAiWritingDialog(owner, args);
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    // The data and the widgets are compared separately, since a row could be right in rows() and
    // still have no widget, or a widget too many.
    QCOMPARE(plainRows(d->rows()), rows);
    QCOMPARE(d->rowWidgets().size(), int(rows.size()));
    // The delete button shows from two rows on.
    int removers = 0;
    // The buttons are counted over the rows by their "role" property. One row gives 0 and two rows
    // give 2, so a sole row cannot be deleted from its own button.
    for (QWidget* w : d->rowWidgets())
        for (QObject* c : w->findChildren<QWidget*>())
            removers += c->property("role").toString() == "removeRow";
    QCOMPARE(removers, rows.size() >= 2 ? int(rows.size()) : 0);
    // Closing ends the coroutine with an empty optional. Tests that don't submit finish this way,
    // so that the task is done before the locals it was given go out of scope.
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::rememberedAccount_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QByteArray>("gName");
    QTest::newRow("usable") << R"({"id":7,"name":"Kimi"})" << 7 << QByteArray("Kimi");
    QTest::newRow("not usable") << R"({"id":8,"name":"DeepSeek"})" << 0 << QByteArray();
    // The name is that of the usable account 7 but the id is unknown: nothing is chosen, which
    // shows that the remembered account is matched by id and not by name.
    QTest::newRow("gone") << R"({"id":99,"name":"Kimi"})" << 0 << QByteArray();
    // Text that cannot be parsed counts as nothing remembered; the dialog still opens.
    QTest::newRow("damaged") << "{oops" << 0 << QByteArray();
}

void AiWritingTest::rememberedAccount()
{
    QFETCH(QString, stored);
    QFETCH(int, chosen);
    QFETCH(QByteArray, gName);
    prefs()->setText("text_select_gpt", stored);
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    QCOMPARE(all("api.account.search").last()->field("type"), QByteArray("text"));
    // An id of 0 stands for no choice, both in the state and as the value of the dropdown's first
    // entry, so the two checks have to agree.
    QCOMPARE(intOf(d->writingState().chosen, "id"), chosen);
    QCOMPARE(d->modelDropdown()->value(), QString::number(chosen));
    // The language request carries the chosen account's name, so the accounts must have been
    // received and matched before the languages are asked for. Without a usable choice the field
    // is empty.
    QCOMPARE(all("lan.search").last()->field("g_name"), gName);
    // The stored language is kept by its exact name.
    QCOMPARE(d->writingState().languageId, 1);
    QCOMPARE(textOf(d->writingState().script, "language"), std::string("英语"));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::deletedAccountLeavesTheList()
{
    // Set up once but no longer usable: the account dialog offers "删除".
    answers.set("api.account.search", Json{{"code", 0}, {"account_list", Json::array({aiWritingAccount(7, "Kimi"), aiWritingAccount(8, "DeepSeek", 2)})}});
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    // Picking an account that cannot be used opens its edit dialog instead of making it the chosen
    // one.
    choose(d->modelDropdown(), "8");
    QTRY_VERIFY(sheet<AiAccountEditDialog>());
    answers.set("api.account.delete", ok());
    tap(sheet<AiAccountEditDialog>()->secondaryButton());
    // A top sheet that is neither of the two dialogs is the question asked before deleting.
    // Waiting for it matters: the loop below looks for its button just once and would otherwise
    // search the wrong sheet.
    QTRY_VERIFY(top() && !sheet<AiAccountEditDialog>() && !sheet<AiWritingDialog>());
    for (QPushButton* b : top()->findChildren<QPushButton*>())
        if (b->text() == "确定删除")
            tap(b);
    // The search reply still holds account 8, so a refill from the server would bring it back. The
    // shorter list shows that the dialog takes the deleted entry out itself. The first label is
    // the entry for no choice.
    QTRY_COMPARE(d->modelDropdown()->labels(), (QStringList{"请选择GPT模型", "Kimi"}));
    // The earlier usable choice stays.
    QCOMPARE(intOf(d->writingState().chosen, "id"), 7);
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::batchLineParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Json>("rows");
    // Three full-width bars part the title from the keywords, which are then split at the
    // full-width comma: "绿茶的功效" and {"绿茶", "功效"}.
    QTest::newRow("title and two keywords") << "绿茶的功效｜｜｜绿茶，功效" << Json::array({row("绿茶的功效", Json::array({"绿茶", "功效"}))});
    QTest::newRow("title only") << "只有标题" << Json::array({row("只有标题")});
    // A line with two separators has three parts and is not read as title and keywords: "a"
    // becomes the title, while "b" and "c" are dropped rather than taken as keywords.
    QTest::newRow("three parts: first only") << "a|||b|||c" << Json::array({row("a")});
    // The three kinds of line end are mixed on purpose. The empty line between 一 and 二 and the
    // line of blanks at the end make no row, so three rows remain.
    QTest::newRow("CR LF, CR and blank lines") << "一\r\n\r\n二\r三\n   \n" << Json::array({row("一"), row("二"), row("三")});
    QTest::newRow("empty keywords dropped") << "t|||,，" << Json::array({row("t")});
    QTest::newRow("half-width bars") << "x|||k1,k2" << Json::array({row("x", Json::array({"k1", "k2"}))});
}

void AiWritingTest::batchLineParsing()
{
    QFETCH(QString, text);
    QFETCH(Json, rows);
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    // The row gets a title because rows without one are not carried over into the batch dialog. It
    // also serves as the old content that the submitted lines must replace: 旧标题 appears in none of
    // the expected rows.
    setText(rowField(d, 0, "rowTitle"), "旧标题");
    setText(rowField(d, 0, "rowKeywords"), "甲，乙");
    tap(d->batchButton());
    QTRY_VERIFY(sheet<AiBatchTitleDialog>());
    auto* b = sheet<AiBatchTitleDialog>();
    // The titles start from the rows that have a title.
    QCOMPARE(b->titlesField()->text(), QString("旧标题｜｜｜甲,乙\n"));
    b->titlesField()->textEdit()->setPlainText(text);
    tap(b->submitButton());
    QTRY_VERIFY(sheet<AiWritingDialog>());
    // Titles and keywords are polled, as the rows are replaced after the batch dialog has gone.
    // Reading them once at that moment could still give the old row.
    QTRY_COMPARE(plainRows(d->rows()), rows);
    QCOMPARE(d->rowWidgets().size(), int(rows.size()));
    // Rows made here do not share the template's categories.
    for (const Json& r : d->rows())
        QVERIFY(!boolOf(r, "_template"));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::generatedTitles()
{
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    tap(d->batchButton());
    QTRY_VERIFY(sheet<AiBatchTitleDialog>());
    auto* b = sheet<AiBatchTitleDialog>();
    // The steps go from the earliest refusal to success: no instruction, a refused check, an empty
    // title list, then two titles. Each message is dismissed before the next tap so that the
    // following wait sees a new one.
    tap(b->generateButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入指令"));
    QVERIFY(uitest::dismissOverlay());
    // A refused check: its message, and no titles are asked for.
    answers.set("ai.check", signin::failure(1, "提示词包含违禁内容"));
    // The instruction field may be a multi-line or a one-line field. textEdit() is null for the
    // latter, so the focus goes to whichever of the two is there before the text is typed.
    b->instructionField()->textEdit() ? b->instructionField()->textEdit()->setFocus() : b->instructionField()->input()->setFocus();
    uitest::typeText(b->instructionField()->input(), "请根据关键词 茶 生成2个标题");
    tap(b->generateButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("提示词包含违禁内容"));
    QCOMPARE(all("ai.title.make").size(), 0);
    QVERIFY(uitest::dismissOverlay());
    answers.set("ai.check", ok());
    // A successful reply without titles is handled as a failure of the instruction: it gets its
    // own message instead of silently emptying the titles box.
    answers.set("ai.title.make", Json{{"code", 0}, {"title_list", Json::array()}});
    tap(b->generateButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("GPT无法理解指令，请优化指令。"));
    QVERIFY(uitest::dismissOverlay());
    answers.set("ai.title.make", Json{{"code", 0}, {"title_list", Json::array({"标题一", "标题二"})}});
    tap(b->generateButton());
    // Generated titles arrive one per line without bars or keywords, so on submit they are parsed
    // like typed lines and give rows with empty keywords.
    QTRY_COMPARE(b->titlesField()->text(), QString("标题一\n标题二"));
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(all("ai.title.make").last()->field("api_id"), QByteArray("7"));
    // The instruction is remembered under its own preference, apart from the script's, once titles
    // have been made with it.
    QCOMPARE(prefs()->getText("article_make_title_ask").value_or(""), QString("请根据关键词 茶 生成2个标题"));
    shot("ai_batch_titles");
    tap(b->submitButton());
    QTRY_VERIFY(sheet<AiWritingDialog>());
    QTRY_COMPARE(plainRows(d->rows()), Json::array({row("标题一"), row("标题二")}));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::batchTitlesFitAndRowsEndInView()
{
    AppLook look;
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    tap(d->batchButton());
    QTRY_VERIFY(sheet<AiBatchTitleDialog>());
    auto* b = sheet<AiBatchTitleDialog>();
    // Thirty-five lines are more than the titles box or the row list can show at once, so both
    // have to scroll; a handful of lines would pass without testing the layout.
    QStringList lines;
    for (int i = 1; i <= 35; ++i)
        lines << QStringLiteral("第%1篇的标题｜｜｜词%1，另一个词").arg(i);
    QPlainTextEdit* box = b->titlesField()->textEdit();
    // The text is pasted with Ctrl+V, so it enters by the same path as a user's paste. The box
    // needs the focus first, and the lines have to be on the clipboard before the key is sent.
    box->setFocus();
    QGuiApplication::clipboard()->setText(lines.join('\n'));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(b->titlesField()->text(), lines.join('\n'));
    // The body's parts lie inside it, one under the other, and the titles box gets its whole height: its lower
    // border and scroll arrow stay in view.
    QWidget* body = b->titlesField()->parentWidget();
    // Holds the first free pixel line below the previous widget. QRect::bottom() is the last line
    // inside, hence the + 1: a widget at top 10 with height 30 has bottom 39, and the next one may
    // start at 40. The positions are mapped to the body, since a widget may sit in a nested
    // parent.
    int below = 0;
    for (QWidget* w : QList<QWidget*>{b->instructionField(), b->generateButton(), b->titlesField(), b->submitButton()}) {
        const QRect r(w->mapTo(body, QPoint(0, 0)), w->size());
        QVERIFY2(body->rect().contains(r), qPrintable(w->objectName()));
        QVERIFY2(r.top() >= below, qPrintable(w->objectName()));
        below = r.bottom() + 1;
    }
    QVERIFY(b->titlesField()->height() >= b->titlesField()->minimumSizeHint().height());
    // Submitted, the 35 rows replace the one, and the list shows its end.
    tap(b->submitButton());
    QTRY_COMPARE(int(d->rowWidgets().size()), 35);
    QScrollBar* bar = d->rowList()->verticalScrollBar();
    // A maximum of 0 would mean there is nothing to scroll, and then value and maximum are equal
    // without proving anything. Both parts are polled because the range is known only after the
    // layout has taken in the new rows.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    QWidget* lastRow = d->rowWidgets().last();
    // The bar at its end is not enough: the last row's whole rectangle, mapped into the viewport,
    // has to lie within what is shown.
    QTRY_VERIFY(d->rowList()->viewport()->rect().contains(
        QRect(lastRow->mapTo(d->rowList()->viewport(), QPoint(0, 0)), lastRow->size())));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::takeButtonInsideTheKeywords()
{
    AppLook look;
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    FormTextField* keywords = rowField(d, 0, "rowKeywords");
    QPushButton* take = nullptr;
    // The button has no name to search for but carries a "role" property. If none matches, take
    // stays null and the check below stops the test before it is used.
    for (QPushButton* b : d->rowWidgets()[0]->findChildren<QPushButton*>())
        if (b->property("role").toString() == "takeKeywords")
            take = b;
    QVERIFY(keywords && take);
    QTRY_VERIFY(take->isVisible());
    // At the box's lower right, inside its border; the text stops short of it.
    const QRect box(keywords->mapTo(d, QPoint(0, 0)), keywords->size());
    const QRect button(take->mapTo(d, QPoint(0, 0)), take->size());
    // Shrinking the box by one pixel on each side leaves its border out, so a button that touches
    // the border fails. The next check keeps it within 10 pixels of the right and lower edges.
    QVERIFY(box.adjusted(1, 1, -1, -1).contains(button));
    QVERIFY(box.right() - button.right() <= 10 && box.bottom() - button.bottom() <= 10);
    QPlainTextEdit* edit = keywords->textEdit();
    // The right end of the text's viewport, mapped to the dialog, must not pass the button's left
    // edge; otherwise long keywords would run underneath it.
    QVERIFY(edit->viewport()->mapTo(d, QPoint(edit->viewport()->width(), 0)).x() <= button.left());
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

// Both dialogs build on the same script column, but the hint for the section length differs: short
// in the writing dialog, the full advice in the settings dialog.
void AiWritingTest::scriptColumnLook_data()
{
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QString>("lengthHint");
    QTest::newRow("writing dialog") << false << "控制章节内容长度";
    QTest::newRow("settings dialog") << true << "数值越大每个章节的字数越多，参考范围：300～1000";
}

void AiWritingTest::scriptColumnLook()
{
    QFETCH(bool, settings);
    QFETCH(QString, lengthHint);
    AppLook look;
    auto task = settings ? showAiWritingSettingsDialog(owner, "智能改写") : showAiWritingDialog(owner, Json::object());
    // The two arms have different types, so each is cast to the shared base to give the
    // conditional one type. A null from opened() stays null through the cast and is caught by the
    // check that follows.
    WritingScriptDialog* d = settings ? static_cast<WritingScriptDialog*>(opened<AiWritingSettingsDialog>())
                                      : static_cast<WritingScriptDialog*>(opened<AiWritingDialog>());
    QVERIFY(d);
    QCOMPARE(d->sectionWordsField()->lineEdit()->placeholderText(), lengthHint);
    // The writing dialog's short hint comes with the advice as the tooltip of an information icon.
    QCOMPARE(d->sectionWordsInfo() != nullptr, !settings);
    if (!settings) {
        QVERIFY(d->sectionWordsInfo()->isVisible());
        QCOMPARE(d->sectionWordsInfo()->toolTip(), QString("数值越大每个章节的字数越多，参考范围：300～1000"));
        // The pointer resting on the icon brings the advice up: the icon itself takes the hover.
        QWidget* icon = d->sectionWordsInfo();
        QWidget* top = icon->window();
        top->activateWindow();
        QTRY_VERIFY(top->isActiveWindow());
        const QPoint at = icon->mapTo(top, icon->rect().center());
        // childAt() names the widget that would receive the pointer. If a label or layout widget
        // lay over the icon, the tooltip would be asked of that one instead.
        QCOMPARE(top->childAt(at), icon);
        // Two moves are made, the first 3 pixels off the centre, so that the second is a real
        // change of position over the icon. The tooltip comes after a delay, hence the long limit
        // on the wait.
        QTest::mouseMove(top, at - QPoint(3, 3));
        QTest::mouseMove(top, at);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), QString("数值越大每个章节的字数越多，参考范围：300～1000"));
        // The tooltip is taken down so that it neither covers the fields measured below nor shows
        // in the picture.
        QToolTip::hideText();
    }
    // Every hint of the script fields shows whole.
    int checked = 0;
    // The fields are found by object name through the base class, so one loop serves both dialogs.
    // A renamed field gives null and fails with its name in the message.
    for (const char* name : {"roleField", "styleField", "sectionField", "sectionWordsField"}) {
        auto* field = d->findChild<FormTextField*>(name);
        QVERIFY2(field && field->isVisible(), name);
        QVERIFY2(hintFits(field->lineEdit()), name);
        ++checked;
    }
    QCOMPARE(checked, 4);
    shot(settings ? "ai_settings_script" : "ai_writing_script");
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::publishButtonLook_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void AiWritingTest::publishButtonLook()
{
    QFETCH(bool, on);
    // The preference has to be stored before the dialog is opened, since its first look at the
    // button depends on it. In the "off" row nothing is stored, which counts as publishing off.
    if (on)
        prefs()->setJson("article_start_publish", Json{{"web", Json{{"check_all", true}}}});
    AppLook look;
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    QCOMPARE(d->publishButton()->property("chosen").toBool(), on);
    // Outlined either way (white inside); on: accent text; off: grey text.
    const Ink ink = inkOf(d->publishButton());
    const QImage drawn = d->publishButton()->grab().toImage();
    // The point lies 5 pixels in from the left at half height, between the border and the text, so
    // it shows the button's filling. A lightness of 255 is pure white.
    QCOMPARE(drawn.pixelColor(5, drawn.height() / 2).lightness(), 255);
    QCOMPARE(ink.lightest, 255);
    QCOMPARE(ink.accent, on);
    // The darkest ink is checked just for the "off" look, where the text has to be a grey lighter
    // than 100; with accent text the value says nothing about the state.
    if (!on)
        QVERIFY2(ink.darkest > 100, qPrintable(QString::number(ink.darkest)));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::manualWritingTakesTheTemplate_data()
{
    QTest::addColumn<QString>("then");
    // The same title and keywords are expected in the editor for these three rows: what was typed
    // into the first row stays the template even when that row is replaced or removed.
    QTest::newRow("rows kept") << "";
    QTest::newRow("rows replaced by batch titles") << "batch";
    QTest::newRow("template row removed") << "remove";
}

void AiWritingTest::manualWritingTakesTheTemplate()
{
    QFETCH(QString, then);
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    setText(rowField(d, 0, "rowTitle"), "手写标题");
    setText(rowField(d, 0, "rowKeywords"), "甲，乙");
    if (then == "batch") {
        tap(d->batchButton());
        QTRY_VERIFY(sheet<AiBatchTitleDialog>());
        sheet<AiBatchTitleDialog>()->titlesField()->textEdit()->setPlainText("批量一\n批量二");
        tap(sheet<AiBatchTitleDialog>()->submitButton());
        QTRY_COMPARE(plainRows(d->rows()), Json::array({row("批量一"), row("批量二")}));
    } else if (then == "remove") {
        // A second row is added first because the delete button does not show on a single row.
        // Removing row 0 then leaves the new, empty row, so the editor cannot be taking its text
        // from the rows.
        tap(d->addRowButton());
        QTRY_COMPARE(d->rowWidgets().size(), 2);
        for (QWidget* c : d->rowWidgets()[0]->findChildren<QWidget*>())
            if (c->property("role").toString() == "removeRow") {
                tap(c);
                // The loop has to end after the tap: the remaining pointers in the list belong to
                // the row that has just been removed and may no longer be valid.
                break;
            }
        QTRY_COMPARE(d->rowWidgets().size(), 1);
    }
    tap(d->manualButton());
    // Writing by hand returns no articles: the dialog ends as if closed, and the text reaches the
    // editor page that is opened instead. The keywords arrive there joined with plain commas.
    QVERIFY(!resultOf(task));
    QTRY_VERIFY(f->window->topAs<ArticleEditPage>());
    auto* editor = f->window->topAs<ArticleEditPage>();
    QTRY_COMPARE(editor->titleField()->text(), QString("手写标题"));
    QCOMPARE(editor->keywordsField()->text(), QString("甲,乙"));
}

void AiWritingTest::excludedIds_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<Json>("excluded");
    QTest::newRow("5 7 9") << QList<qint64>{5, 7, 9} << Json::array({6, 8});
    // The order of the ids does not matter. From 9, 5, 7 the range is 5 to 9, and the numbers in
    // it that are not among the ids are 6 and 8, given in rising order.
    QTest::newRow("unsorted") << QList<qint64>{9, 5, 7} << Json::array({6, 8});
    // With no gap between the smallest and the largest id the result is an empty array, not null;
    // the same goes for a single id, which is its own range.
    QTest::newRow("contiguous") << QList<qint64>{3, 4, 5} << Json::array();
    QTest::newRow("single") << QList<qint64>{4} << Json::array();
    QTest::newRow("gap of three") << QList<qint64>{1, 5} << Json::array({2, 3, 4});
}

void AiWritingTest::excludedIds()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(Json, excluded);
    QCOMPARE(AiWritingDialog::excludedIds(ids), excluded);
}

// The rows follow the order of the start sequence, with one step refusing in each and the later
// steps set to succeed. writeCalls then shows how far the run got: 0 means it stopped before the
// first article.
void AiWritingTest::startSequence_data()
{
    QTest::addColumn<QString>("remembered"); // "text_select_gpt"
    QTest::addColumn<Json>("langs");
    QTest::addColumn<Json>("check");
    QTest::addColumn<Json>("rows");
    QTest::addColumn<Json>("writes");        // replies of "article.write.add", in order
    QTest::addColumn<bool>("publishing");
    QTest::addColumn<bool>("goOn");          // "继续" in "发布提醒"
    QTest::addColumn<Json>("start");         // reply of "article.publish.start"
    QTest::addColumn<QString>("message");    // "" none
    QTest::addColumn<int>("queued");         // -1: the dialog stays open
    QTest::addColumn<int>("writeCalls");

    const QString kimi = R"({"id":7,"name":"Kimi"})";
    auto article = [](int id) { return Json{{"code", 0}, {"article", Json{{"id", id}, {"title", "t"}, {"status", -1}}}}; };
    // One row has a title and no keywords, the other keywords and no title. Either is enough for
    // an article to be written, so this pair gives two write requests.
    const Json two = Json::array({row("标题一"), row("", Json::array({"茶"}))});
    const Json refusal = signin::failure(1, "余额不足");
    QTest::newRow("no model") << "" << languages() << ok() << two << Json::array() << false << true << ok()
                              << "请选择GPT模型" << -1 << 0;
    QTest::newRow("no language") << kimi << languages(Json::array({"中文"})) << ok() << two << Json::array() << false
                                 << true << ok() << "请指定文章语种" << -1 << 0;
    QTest::newRow("script refused") << kimi << languages() << signin::failure(1, "提示词包含违禁内容") << two
                                    << Json::array() << false << true << ok() << "提示词包含违禁内容" << -1 << 0;
    QTest::newRow("nothing to write") << kimi << languages() << ok() << Json::array({row("")}) << Json::array()
                                      << false << true << ok() << "文章标题、关键词请至少填写1项" << -1 << 0;
    // Both articles are tried although the first is refused. With nothing queued the dialog stays
    // open and shows the refusal.
    QTest::newRow("every write refused: its message") << kimi << languages() << ok() << two
                                                      << Json::array({refusal, refusal}) << false << true << ok()
                                                      << "余额不足" << -1 << 2;
    // One success is enough to close the dialog: the result holds one article, and the refusal of
    // the other brings no message.
    QTest::newRow("one write refused") << kimi << languages() << ok() << two << Json::array({refusal, article(4)})
                                       << false << true << ok() << "" << 1 << 2;
    // The two rows are ready to be written, but cancelling the reminder stops the run before the
    // first request and leaves the dialog open without a message.
    QTest::newRow("reminder cancelled") << kimi << languages() << ok() << two << Json::array() << true << false
                                        << ok() << "" << -1 << 0;
    // The new articles get the ids 5, 7 and 9, so publishing is asked for the range 5 to 9 with 6
    // and 8 left out. The gaps stand for articles that do not belong to this run.
    QTest::newRow("publishing started") << kimi << languages() << ok()
                                        << Json::array({row("a"), row("b"), row("c")})
                                        << Json::array({article(5), article(7), article(9)}) << true << true << ok()
                                        << "" << 3 << 3;
    // The articles are already queued when publishing is refused, so they are still returned to
    // the opener and the dialog closes; the refusal is shown as a message on top of that.
    QTest::newRow("publishing refused: closes all the same")
        << kimi << languages() << ok() << Json::array({row("a"), row("b"), row("c")})
        << Json::array({article(5), article(7), article(9)}) << true << true << signin::failure(1, "没有可用网站")
        << "没有可用网站" << 3 << 3;
}

void AiWritingTest::startSequence()
{
    QFETCH(QString, remembered);
    QFETCH(Json, langs);
    QFETCH(Json, check);
    QFETCH(Json, rows);
    QFETCH(Json, writes);
    QFETCH(bool, publishing);
    QFETCH(bool, goOn);
    QFETCH(Json, start);
    QFETCH(QString, message);
    QFETCH(int, queued);
    QFETCH(int, writeCalls);
    if (remembered.isEmpty())
        prefs()->remove("text_select_gpt");
    else
        prefs()->setText("text_select_gpt", remembered);
    answers.set("lan.search", langs);
    answers.set("ai.check", check);
    answers.set("article.publish.start", start);
    const Json publish = Json{{"title", "任务_1234"}, {"web", Json{{"check_all", true}}}};
    if (publishing)
        prefs()->setJson("article_start_publish", publish);
    int nextWrite = 0;
    // The earlier handler is kept and called for other methods, so that the answers set above
    // still apply. Write requests are taken out because they need a different reply each time.
    const auto previous = f->backend.handler;
    f->backend.handler = [&, writes, previous](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        // Replies are handed out in the order the requests come in. Once they are used up, a plain
        // success without an article is returned, so a surplus request shows up in the count at
        // the end and not as an index out of range.
        if (r.method() == "article.write.add")
            return TestBackend::json(nextWrite < int(writes.size()) ? writes[size_t(nextWrite++)] : ok());
        return previous(r);
    };

    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    QCOMPARE(d->publishButton()->property("chosen").toBool(), publishing);
    fillRows(d, rows);
    tap(d->startButton());
    // The reminder appears only for a run that is to publish. It has to be answered before the
    // outcome is read, since the start waits for it; a refused prompt is taken to end the run
    // before this point.
    if (publishing && message != "提示词包含违禁内容") {
        QTRY_COMPARE(questionTitle(top()), QString("发布提醒"));
        tap(buttonIn(top(), goOn ? "confirmButton" : "cancelButton"));
    }
    if (queued >= 0) {
        const Result r = resultOf(task);
        QVERIFY(r);
        QCOMPARE(int(r->size()), queued);
        for (const Json& a : *r)
            QCOMPARE(textOf(a, "msg"), std::string("排队等待GPT辅写文章"));
    } else {
        if (!message.isEmpty())
            QTRY_COMPARE(OverlayLayer::currentText(), message);
        else
            QVERIFY(uitest::settleRequests());
        QVERIFY(!task.isReady());
    }
    // Also checked after the dialog has closed: with publishing refused, the message must still be
    // there although its dialog is gone.
    if (!message.isEmpty())
        QTRY_COMPARE(OverlayLayer::currentText(), message);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    QCOMPARE(all("article.write.add").size(), writeCalls);
    if (writeCalls > 0) {
        const auto* first = all("article.write.add").first();
        QCOMPARE(first->field("api_id"), QByteArray("7"));
        QCOMPARE(first->field("language"), QByteArray("英语"));
        // The marker for rows sharing the template's categories is for the dialog's own use and
        // must not be sent. With no categories chosen, the list is left out of the request and not
        // sent empty.
        QVERIFY(!first->has("cate_list"));
        QVERIFY(!first->has("_template"));
        const std::optional<Json> script = json::parse(first->field("script").toStdString());
        QVERIFY(script && textOf(*script, "mode") == "02");
        // Checked, remembered and added to the history before anything was queued.
        QCOMPARE(all("ai.check").size(), 1);
        QCOMPARE(all("script.history.add").last()->field("name"), QByteArray("article_start_script4"));
        QCOMPARE(prefs()->getJson("article_start_script4"), *script);
    }
    if (publishing && queued == 3) {
        const auto* p = all("article.publish.start").last();
        QCOMPARE(p->field("min_id"), QByteArray("5"));
        QCOMPARE(p->field("max_id"), QByteArray("9"));
        // A list may be sent under its name with or without brackets. Both are accepted, because
        // the point here is the values and their order.
        QCOMPARE(p->values("exclude_ids[]").isEmpty() ? p->values("exclude_ids") : p->values("exclude_ids[]"),
                 (QList<QByteArray>{"6", "8"}));
        QCOMPARE(json::parse(p->field("publish").toStdString()).value_or(Json()), publish);
    } else {
        QCOMPARE(all("article.publish.start").size(), 0);
    }
    // Starting without publishing must not leave a publish preference behind, or the next dialog
    // would open with publishing on.
    if (!publishing && writeCalls > 0)
        QVERIFY(!prefs()->contains("article_start_publish"));
    // The model and the language are checked before the prompt, so these refusals must come
    // without a request to check it.
    if (remembered.isEmpty() || message == "请指定文章语种")
        QCOMPARE(all("ai.check").size(), 0);
    uitest::dismissOverlay();
    // Where the start was refused the dialog is still open. It is closed here so that the task
    // ends before the test's locals do; a finished task skips this.
    if (!task.isReady()) {
        tap(d->closeButton());
        QVERIFY(!resultOf(task));
    }
}

void AiWritingTest::startQueuesOnce()
{
    // The reply is held back for 150 ms so that the first run is still in progress when the
    // further starts come in.
    answers.set("article.write.add", TestBackend::json(Json{{"code", 0}, {"article", Json{{"id", 3}}}}, 150));
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    fillRows(d, Json::array({row("a"), row("b")}));
    tap(d->startButton());
    tap(d->startButton());
    // The direct call goes past the button. Disabling the button would be enough against the
    // second tap but not against this, so the guard has to be in startAiWriting() itself.
    launch(d->startAiWriting());
    const Result r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(int(r->size()), 2);
    // Outstanding requests are waited for before counting, so a second run that had slipped
    // through would show. Two rows give two writes, and one run gives one check.
    QVERIFY(uitest::settleRequests());
    QCOMPARE(all("article.write.add").size(), 2);
    QCOMPARE(all("ai.check").size(), 1);
}

void AiWritingTest::keywordExtraction()
{
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    auto take = [&](int i) {
        for (QPushButton* b : d->rowWidgets()[i]->findChildren<QPushButton*>())
            if (b->property("role").toString() == "takeKeywords")
                tap(b);
    };
    // The row has no title yet, so nothing can be extracted. The message counts rows from 1: row 0
    // is 文章1.
    take(0);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入文章1的标题"));
    QVERIFY(uitest::dismissOverlay());
    setText(rowField(d, 0, "rowTitle"), "绿茶的功效");
    // The empty string in the reply must not become a keyword: three entries come back and two are
    // kept.
    answers.set("article.keywords.take", Json{{"code", 0}, {"keywords", Json::array({"绿茶", "", "功效"})}});
    take(0);
    QTRY_COMPARE(questionTitle(top()), QString("提取关键词"));
    // With a single row there is nothing else to extract for, so the choice to do all rows is not
    // offered.
    QVERIFY(!top()->findChild<FormCheckbox*>("extractAll"));
    tap(buttonIn(top(), "confirmButton"));
    QTRY_COMPARE(plainRows(d->rows())[0]["keywords"], Json::array({"绿茶", "功效"}));
    QCOMPARE(all("article.keywords.take").last()->field("content"), QByteArray("绿茶的功效"));
    QCOMPARE(all("article.keywords.take").last()->field("api_id"), QByteArray("7"));
    QTRY_VERIFY(!isOverlayShowing());
    // All rows: rows with keywords and rows without a title are passed over; a failing row stays as it was.
    fillRows(d, Json::array({row("绿茶的功效", Json::array({"茶"})), row("红茶"), row(""), row("白茶")}));
    // This handler takes the place of the one before and answers by title: 红茶 fails, anything else
    // gets {"白"}. A failing row ahead of a good one shows that the run goes on after a refusal.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "article.keywords.take")
            return std::nullopt;
        if (r.field("content") == "红茶")
            return TestBackend::json(signin::failure(1, "失败"));
        return TestBackend::json(Json{{"code", 0}, {"keywords", Json::array({"白"})}});
    };
    const int before = all("article.keywords.take").size();
    take(1);
    QTRY_COMPARE(questionTitle(top()), QString("提取关键词"));
    auto* box = top()->findChild<FormCheckbox*>("extractAll");
    QVERIFY(box);
    tap(box->box());
    tap(buttonIn(top(), "confirmButton"));
    // Of the four rows two are asked for. The first already has 茶 and the third has no title; 红茶
    // and 白茶 remain, which makes two requests more than before.
    QTRY_COMPARE(all("article.keywords.take").size(), before + 2);
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(plainRows(d->rows()), Json::array({row("绿茶的功效", Json::array({"茶"})), row("红茶"), row(""),
                                               row("白茶", Json::array({"白"}))}));
    shot("ai_writing");
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void AiWritingTest::historyRoundTrip()
{
    // The script differs from the default in mode, language and words, so taking it over changes
    // the fields. It has no "style" on purpose: the key must stay missing until the fields are
    // stored at the start.
    const Json kept{{"mode", "01"}, {"language", "中文"}, {"command", Json::array({"多用短句"})}, {"words", 800},
                    {"section", 0}, {"section_words", 0}, {"role", "茶艺师"}};
    answers.set("script.history.search",
                Json{{"code", 0}, {"script_list", Json::array({Json{{"id", 11}, {"name", "article_start_script4"}, {"content", json::dump(kept)}},
                                                               Json{{"id", 12}, {"name", "article_start_script4"}, {"content", "{broken"}}})}});
    auto task = showAiWritingDialog(owner, Json::object());
    auto* d = opened<AiWritingDialog>();
    QVERIFY(d);
    // The wait is written out because QTRY_VERIFY leaves a function with a plain return, which a
    // lambda that returns a pointer cannot do. Null tells the caller that the picker did not come
    // within the limit.
    auto openPicker = [&]() -> ListPickerDialog* {
        tap(d->historyButton());
        if (!QTest::qWaitFor([this] { return sheet<ListPickerDialog>() != nullptr; }, 10000))
            return nullptr;
        return sheet<ListPickerDialog>();
    };
    auto* picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(all("script.history.search").last()->field("name"), QByteArray("article_start_script4"));
    QTRY_COMPARE(picker->nodeKeys(), (QStringList{"11", "12"}));
    // Both entries carry the same "name": each is labelled by its own instruction.
    QCOMPARE(picker->tree()->topLevelItem(0)->text(0), writing::scriptPrompt(kept).left(80));
    QVERIFY(!picker->tree()->topLevelItem(0)->text(0).isEmpty());
    // Content that cannot be parsed has no prompt to show, so the raw text serves as the label and
    // the entry can still be told apart and deleted.
    QCOMPARE(picker->tree()->topLevelItem(1)->text(0), QString("{broken"));
    // A refused deletion keeps the entry.
    answers.set("script.history.delete", signin::failure(1, "删除失败"));
    QTreeWidgetItem* second = picker->tree()->topLevelItem(1);
    // A real double click starts with a single one, so both are sent. The first click alone would
    // pick the entry and bring the message about a damaged script; the message expected here is
    // the refused deletion's, so the pick has to hold off.
    QTest::mouseClick(picker->tree()->viewport(), Qt::LeftButton, {}, picker->tree()->visualItemRect(second).center());
    QTest::mouseDClick(picker->tree()->viewport(), Qt::LeftButton, {}, picker->tree()->visualItemRect(second).center());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败"));
    QCOMPARE(all("script.history.delete").last()->field("id"), QByteArray("12"));
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(picker->nodeKeys(), (QStringList{"11", "12"}));
    // A broken entry is not taken.
    QTest::mouseClick(picker->tree()->viewport(), Qt::LeftButton, {}, picker->tree()->visualItemRect(picker->tree()->topLevelItem(1)).center());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("该历史指令已损坏，无法使用"));
    QVERIFY(uitest::dismissOverlay());
    // The script is still the one from before the broken entry was clicked: the kept script has
    // mode 01, the default is 02.
    QCOMPARE(textOf(d->writingState().script, "mode"), std::string("02"));
    picker = openPicker();
    QVERIFY(picker);
    QTest::mouseClick(picker->tree()->viewport(), Qt::LeftButton, {}, picker->tree()->visualItemRect(picker->tree()->topLevelItem(0)).center());
    QTRY_COMPARE(d->writingState().script, kept);
    // 中文 is the second name in the default list and so has id 2. The script holds the name, and
    // the dialog has to find the id for it again.
    QCOMPARE(d->writingState().languageId, 2);
    // Mode 01 ticks the simple box, which shows the word count and hides the section fields.
    // isVisibleTo() asks about the field within the dialog, whatever covers the dialog itself.
    QVERIFY(d->simpleBox()->value());
    QVERIFY(d->wordsField()->isVisibleTo(d));
    QVERIFY(!d->sectionField()->isVisibleTo(d));
    QCOMPARE(d->wordsField()->text(), QString("800"));
    QCOMPARE(d->roleField()->text(), QString("茶艺师"));
    QCOMPARE(d->commandField()->text(), QString("多用短句"));
    // A word count that is not a whole number stops the start.
    setText(d->wordsField(), "12a");
    tap(d->startButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入纯数字"));
    QVERIFY(uitest::dismissOverlay());
    // Blanks around the number are allowed: " 900 " is stored as the number 900, not as text, as
    // the comparison with the script that was sent shows.
    setText(d->wordsField(), " 900 ");
    setText(rowField(d, 0, "rowTitle"), "t");
    answers.set("article.write.add", Json{{"code", 0}, {"article", Json{{"id", 1}}}});
    tap(d->startButton());
    QVERIFY(resultOf(task));
    Json sent = kept;
    sent["words"] = 900;
    sent["style"] = ""; // the fields store what they hold, empty ones too
    QCOMPARE(json::parse(all("script.history.add").last()->field("script").toStdString()).value_or(Json()), sent);
    QCOMPARE(prefs()->getJson("article_start_script4"), sent);
}

void AiWritingTest::storedInstructionsShowAndStay_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("given"); // the script comes from the opener (a keyword library), not the preference
    QTest::newRow("GPT写文章") << "GPT写文章" << false;
    QTest::newRow("智能改写") << "智能改写" << false;
    QTest::newRow("智能辅写") << "智能辅写" << false;
    QTest::newRow("写作设置") << "写作设置" << true;
}

// A dialog opened on stored instructions shows them in "指令" from its first line, and a submit that leaves them
// untouched sends and stores them whole.
void AiWritingTest::storedInstructionsShowAndStay()
{
    QFETCH(QString, title);
    QFETCH(bool, given);
    Json lines = Json::array();
    for (int i = 1; i <= 35; ++i)
        lines.push_back(QStringLiteral("第%1条：多用短句，结尾附上联系方式").arg(i).toStdString());
    const Json stored{{"mode", "02"}, {"language", "英语"}, {"command", lines}, {"words", 0},
                      {"section", 3}, {"section_words", 500}, {"role", "编辑"}, {"style", "简洁"}};
    // In the keyword library's case the preference holds a different script. If the dialog mixed
    // the two up, the wrong instruction would show, and the last check would find the preference
    // overwritten.
    const Json remembered{{"mode", "02"}, {"language", "英语"}, {"command", Json::array({"别的指令"})}};
    prefs()->setJson("article_start_script4", given ? remembered : stored);
    QStringList shown;
    for (const Json& l : lines)
        shown << json::q(l.get<std::string>());

    const bool writing = title == "GPT写文章";
    // The task is made in one of two branches, so it starts out empty and is put in place there.
    // It has to outlive the branch, as the dialog is driven until the end of the test.
    std::optional<QCoro::Task<Result>> task;
    WritingScriptDialog* d = nullptr;
    if (writing) {
        task.emplace(showAiWritingDialog(owner, Json::object()));
        d = opened<AiWritingDialog>();
    } else {
        // With the script given, account 7 and the script's text are passed in. Otherwise the
        // account is 0 and the text empty, which tells the dialog to fall back on what is
        // remembered.
        task.emplace(showAiWritingSettingsDialog(owner, title, given ? 7 : 0, QStringList(),
                                                 given ? QString::fromStdString(json::dump(stored)) : QString()));
        d = opened<AiWritingSettingsDialog>();
    }
    QVERIFY(d);
    // After the accounts and languages have come in.
    QTRY_VERIFY(d->writingState().languageId > 0 && !isOverlayShowing());
    QCOMPARE(d->commandField()->text(), shown.join('\n'));
    // Text set in code can leave the cursor and the view at the end. With 35 lines that would hide
    // the first instruction, so both are expected at the start.
    QCOMPARE(d->commandField()->textEdit()->verticalScrollBar()->value(), 0);
    QCOMPARE(d->commandField()->textEdit()->textCursor().position(), 0);
    QCOMPARE(listOf(d->writingState().script, "command"), lines);

    Json sent;
    if (writing) {
        setText(d->findChildren<FormTextField*>("rowTitle").value(0), "标题");
        answers.set("article.write.add", Json{{"code", 0}, {"article", Json{{"id", 1}}}});
        tap(static_cast<AiWritingDialog*>(d)->startButton());
        QVERIFY(resultOf(*task));
        sent = json::parse(all("article.write.add").last()->field("script").toStdString()).value_or(Json());
    } else {
        tap(static_cast<AiWritingSettingsDialog*>(d)->submitButton());
        const Result r = resultOf(*task);
        QVERIFY(r);
        sent = json::parse(textOf(*r, "script")).value_or(Json());
    }
    QCOMPARE(sent, stored);
    // lines[34] is the last of the 35 instructions. Finding it in the prompt shows that the check
    // was given the text to its end and not a shortened one.
    QVERIFY(all("ai.check").last()->field("prompt").contains(lines[34].get<std::string>().c_str()));
    QCOMPARE(json::parse(all("script.history.add").last()->field("script").toStdString()).value_or(Json()), stored);
    QCOMPARE(prefs()->getJson("article_start_script4"), given ? remembered : stored);
}

void AiWritingTest::settingsTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("rewrite");
    QTest::addColumn<bool>("categories");
    QTest::addColumn<bool>("publish");
    QTest::newRow("智能改写") << "智能改写" << 560 << true << false << false;
    QTest::newRow("智能辅写") << "智能辅写" << 520 << false << false << false;
    QTest::newRow("写作设置") << "写作设置" << 560 << false << true << false;
    QTest::newRow("关键词写文章") << "关键词写文章" << 600 << false << true << true;
    // A title that is not one of the four gets the height of 600 and the category row, but neither
    // the rewrite items nor publishing.
    QTest::newRow("another title") << "别的" << 600 << false << true << false;
}

void AiWritingTest::settingsTitles()
{
    QFETCH(QString, title);
    QFETCH(int, height);
    QFETCH(bool, rewrite);
    QFETCH(bool, categories);
    QFETCH(bool, publish);
    QCOMPARE(AiWritingSettingsDialog::heightFor(title), height);
    auto task = showAiWritingSettingsDialog(owner, title);
    auto* d = opened<AiWritingSettingsDialog>();
    QVERIFY(d);
    QCOMPARE(d->title(), title);
    // isVisibleTo(d) tells whether the row is shown within the dialog, so the result does not
    // depend on what the window around it is doing.
    QCOMPARE(d->rewriteRow()->isVisibleTo(d), rewrite);
    QCOMPARE(d->categoryRow()->isVisibleTo(d), categories);
    QCOMPARE(d->publishRow()->isVisibleTo(d), publish);
    if (title == "关键词写文章")
        shot("ai_writing_settings");
    // The four rewrite items are returned whatever the title.
    tap(d->submitButton());
    const Result r = resultOf(task);
    QVERIFY(r);
    QCOMPARE((*r)["rewrite"], Json::array({"title", "keywords", "description", "content"}));
    QCOMPARE(intOf(*r, "api_id"), 7);
    // Publishing that is off is returned as the text of an empty object, so the opener can parse
    // the field without treating it as a special case.
    QCOMPARE(textOf(*r, "publish"), std::string("{}"));
}

void AiWritingTest::settingsSubmit()
{
    prefs()->setJson("article_publish_setup", Json::object());
    auto task = showAiWritingSettingsDialog(owner, "智能改写");
    auto* d = opened<AiWritingSettingsDialog>();
    QVERIFY(d);
    // The boxes start out ticked, so one tap on each clears them and the list becomes empty, which
    // is what submitting must refuse.
    for (FormCheckbox* b : d->rewriteBoxes())
        tap(b->box());
    QVERIFY(listOf(d->settings(), "rewrite").empty());
    tap(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("改写项请至少选择一项"));
    QVERIFY(uitest::dismissOverlay());
    // The fourth box is ticked before the first. The result lists content before title, so it
    // keeps the order of ticking and not that of the boxes.
    tap(d->rewriteBoxes()[3]->box());
    tap(d->rewriteBoxes()[0]->box());
    // Professional mode: the section fields are checked, the word count is not shown.
    setText(d->sectionField(), "x");
    tap(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("章节数量：应该输入正确的数字"));
    QVERIFY(uitest::dismissOverlay());
    setText(d->sectionField(), "3");
    answers.set("ai.check", signin::failure(1, "提示词包含违禁内容"));
    tap(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("提示词包含违禁内容"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(!task.isReady());
    // A script whose check was refused must not reach the history. The dialog stays open, and the
    // same submit goes through once the check succeeds.
    QCOMPARE(all("script.history.add").size(), 0);
    answers.set("ai.check", ok());
    tap(d->submitButton());
    const Result r = resultOf(task);
    QVERIFY(r);
    QCOMPARE((*r)["rewrite"], Json::array({"content", "title"}));
    const Json script = json::parse(textOf(*r, "script")).value_or(Json());
    QCOMPARE(intOf(script, "section"), 3);
    // The prompt is the script as plain text.
    QCOMPARE(all("ai.check").last()->field("prompt"),
             QByteArray("{mode: 02, language: 英语, command: [], words: 0, section: 3, section_words: 0, role: , style: }"));
    QCOMPARE(prefs()->getJson("article_start_script4"), script);
    // The empty object stored at the start is gone: submitting without publishing removes the
    // preference instead of leaving an empty one.
    QVERIFY(!prefs()->contains("article_publish_setup"));
    QCOMPARE(all("script.history.add").size(), 1);
}

void AiWritingTest::settingsGivenValues()
{
    answers.set("api.account.search",
                Json{{"code", 0}, {"account_list", Json::array({aiWritingAccount(7, "Kimi"), aiWritingAccount(9, "通义千问")})}});
    // The child's key starts with the parent's, "aaaaaa" followed by "bbbbbb", and its path holds
    // the parent's name. The chip's label is made from both: "茶 > 绿茶".
    answers.set("article.cate.search",
                Json{{"code", 0}, {"cate_list", Json::array({Json{{"id", 1}, {"uni_key", "aaaaaa"}, {"name", "茶"}},
                                                             Json{{"id", 2}, {"uni_key", "aaaaaabbbbbb"}, {"name", "绿茶"}, {"path", Json::array({"茶"})}}})}});
    const Json given{{"mode", "01"}, {"language", "英语"}, {"command", Json::array()}, {"words", 500}, {"section", 0}, {"section_words", 0}};
    prefs()->setText("article_start_script4", R"({"mode":"02","language":"英语"})");
    auto task = showAiWritingSettingsDialog(owner, "写作设置", 9, QStringList{"aaaaaabbbbbb", "gone00"},
                                            QString::fromStdString(json::dump(given)));
    auto* d = opened<AiWritingSettingsDialog>();
    QVERIFY(d);
    QCOMPARE(intOf(d->writingState().chosen, "id"), 9);
    QCOMPARE(d->wordsField()->text(), QString("500"));
    // "gone00" is not among the categories in the reply and is dropped, so one of the two given
    // keys remains. This is polled because the categories come in after the dialog has opened.
    QTRY_COMPARE(listOf(d->settings(), "cate_keys"), Json::array({"aaaaaabbbbbb"}));
    QCOMPARE(d->categoryChips()->chips().size(), 1);
    // U+200B is a zero-width space, which gives a long label places to break. It is taken out
    // before comparing, since it cannot be seen in the text expected here.
    QCOMPARE(d->categoryChips()->chips()[0]->findChild<TextView*>("chipLabel")->text().remove(QChar(0x200B)), QString("茶 > 绿茶"));
    // Another pick does not touch the remembered account.
    choose(d->modelDropdown(), "7");
    QTRY_COMPARE(intOf(d->writingState().chosen, "id"), 7);
    QCOMPARE(prefs()->getText("text_select_gpt").value_or(""), QString(R"({"id":7,"name":"Kimi"})"));
    // Picking 7 alone would prove little, as 7 is the remembered account anyway. Going back to 9
    // is the step that would change the preference if a pick in this dialog were stored.
    choose(d->modelDropdown(), "9");
    QTRY_COMPARE(intOf(d->writingState().chosen, "id"), 9);
    QCOMPARE(prefs()->getText("text_select_gpt").value_or(""), QString(R"({"id":7,"name":"Kimi"})"));
    tap(d->submitButton());
    const Result r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(intOf(*r, "api_id"), 9);
    Json stored = given;
    // The given script has neither role nor style. Submitting writes what the fields hold, so both
    // are added as empty strings.
    stored["role"] = "";
    stored["style"] = "";
    QCOMPARE(json::parse(textOf(*r, "script")).value_or(Json()), stored);
    // The given script goes to the history but not over the remembered one.
    QCOMPARE(prefs()->getText("article_start_script4").value_or(""), QString(R"({"mode":"02","language":"英语"})"));
    QCOMPARE(json::parse(all("script.history.add").last()->field("script").toStdString()).value_or(Json()), stored);
}

void AiWritingTest::settingsPublishClosedTurnsOff()
{
    // The publish dialog asks for groups and sites when it opens. Empty lists are enough here,
    // since it is closed without choosing anything.
    answers.set("web.group.search", Json{{"code", 0}, {"group_list", Json::array()}});
    answers.set("web.search", Json{{"code", 0}, {"total", 0}, {"web_list", Json::array()}});
    prefs()->setJson("article_publish_setup", Json{{"title", "上次"}, {"web", Json{{"check_all", true}}}});
    auto task = showAiWritingSettingsDialog(owner, "关键词写文章");
    auto* d = opened<AiWritingSettingsDialog>();
    QVERIFY(d);
    QVERIFY(d->publishButton()->property("chosen").toBool());
    tap(d->publishButton());
    QVERIFY(opened<PublishSettingsDialog>());
    QCOMPARE(textOf(sheet<PublishSettingsDialog>()->state().settings, "title"), std::string("上次"));
    // Cancelling does not go back to the stored settings: publishing is turned off, and the submit
    // that follows returns "{}" and removes the preference.
    tap(sheet<PublishSettingsDialog>()->cancelButton());
    QTRY_VERIFY(sheet<AiWritingSettingsDialog>());
    QTRY_VERIFY(!d->publishButton()->property("chosen").toBool());
    tap(d->submitButton());
    const Result r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(textOf(*r, "publish"), std::string("{}"));
    QVERIFY(!prefs()->contains("article_publish_setup"));
}

void AiWritingTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("kind"); // 0 not JSON, 1 status 500, 2 wrong types, 3 missing keys, 4 code 17, 5 slow + close
    QTest::addColumn<bool>("settings");
    // Two dialogs, two methods and six kinds of reply make 24 rows. The name begins with the
    // dialog, so a failing row can be told from its twin.
    for (const bool settings : {false, true})
        for (const QByteArray& m : {QByteArray("api.account.search"), QByteArray("lan.search")}) {
            const QByteArray name = (settings ? "settings " : "writing ") + m;
            QTest::newRow(name + " not JSON") << m << 0 << settings;
            QTest::newRow(name + " status 500") << m << 1 << settings;
            QTest::newRow(name + " wrong types") << m << 2 << settings;
            QTest::newRow(name + " missing keys") << m << 3 << settings;
            QTest::newRow(name + " code 17") << m << 4 << settings;
            QTest::newRow(name + " slow while closing") << m << 5 << settings;
        }
}

void AiWritingTest::badReplies()
{
    QFETCH(QByteArray, method);
    QFETCH(int, kind);
    QFETCH(bool, settings);
    const Json wrong = method == "lan.search" ? Json{{"code", 0}, {"lan_list", "x"}} : Json{{"code", 0}, {"account_list", 3}};
    switch (kind) {
    case 0: answers.set(method, TestBackend::raw("<html>", "text/html")); break;
    case 1: answers.set(method, TestBackend::raw("oops", "text/plain", 500)); break;
    case 2: answers.set(method, wrong); break;
    case 3: answers.set(method, Json{{"code", 0}}); break;
    case 4: answers.set(method, signin::failure(17, "拒绝访问")); break;
    // The reply is a correct one, held back for 500 ms, so that the dialog can be closed while the
    // request is still running.
    default: answers.set(method, TestBackend::json(method == "lan.search" ? languages() : accounts(), 500));
    }
    auto task = settings ? showAiWritingSettingsDialog(owner, "智能辅写") : showAiWritingDialog(owner, Json::object());
    QTRY_VERIFY(qobject_cast<WritingScriptDialog*>(top()));
    auto* d = qobject_cast<WritingScriptDialog*>(top());
    if (kind == 5) {
        // The late reply arrives after the dialog has gone. The requests are left to finish so
        // that its handling runs within the test, and no loading overlay may remain afterwards.
        tap(d->closeButton());
        QVERIFY(!resultOf(task));
        QVERIFY(uitest::settleRequests());
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        return;
    }
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    // JSON with code 0 is a success even if the list is missing or of another type, so no message
    // is expected. For the accounts one option remains, the entry for no choice.
    if (kind == 2 || kind == 3) {
        // Read as empty lists.
        if (method == "lan.search")
            QVERIFY(d->writingState().languages.empty());
        else
            QCOMPARE(int(d->writingState().options.size()), 1);
    } else {
        QTRY_VERIFY(isOverlayShowing());
        QVERIFY(!OverlayLayer::currentText().isEmpty());
        if (kind == 4)
            QCOMPARE(OverlayLayer::currentText(), QString("拒绝访问"));
    }
    uitest::dismissOverlay();
    // The settings dialog has a submit button and the writing dialog a start button. Looking for
    // one and then the other lets the rest of the test serve both.
    QPushButton* go = d->findChild<QPushButton*>("submitButton");
    if (!go)
        go = d->findChild<QPushButton*>("startButton");
    tap(go);
    // Writing needs the language; the settings only the account (and get it when only the languages failed).
    const bool submits = settings && method == "lan.search";
    if (submits) {
        QVERIFY(resultOf(task));
        return;
    }
    // The first overlay may be the loading one, so the test waits for an overlay and then for
    // loading to be over before it reads the message.
    QTRY_VERIFY(isOverlayShowing());
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    QVERIFY(!OverlayLayer::currentText().isEmpty());
    uitest::dismissOverlay();
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

// The moc file is included after the class because a Q_OBJECT class declared in a source file
// needs its generated code compiled in the same unit, where the full declaration is known.
TV_TEST_MAIN(AiWritingTest)
#include "test_ai_writing.moc"
