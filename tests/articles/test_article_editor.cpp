// The article editor through its route: loading and prefilling, saving in place and as new (a failed save as new
// leaves the next save a plain one), deleting, categories, keyword text, every AI, insertion and translation
// action's request and result, and bad replies.
#include "articles/ArticleCategoryChips.h"
#include "articles/ArticleEditPage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "AnswerTable.h"
#include "AppLook.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include "support/TestMain.h"

using uitest::type;

using signin::failure;

#include "support/JsonTestTypes.h"

namespace {

// code and msg are written after the copy of extra, so a reply built here always reports success;
// refusals come from failure().
Json articleEditorOk(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}

// The field "extra" stands for data the editor has no input for. A save has to send it back
// unchanged, which the plain save below checks.
Json article(int id, const char* title = "旧标题", const char* content = "正文内容")
{
    return Json{{"id", id},          {"status", 1},           {"title", title}, {"content", content},
                {"description", "摘要"}, {"keywords", {"甲", "乙"}}, {"extra", "kept"}};
}

// The newest match wins, so after a refused save and a second one this gives the second. It is
// nullptr if the method was never sent, and the callers use it only after waiting for an effect of
// the request.
const TestBackend::Request* articleEditorLast(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

// Needs the exact text and gives nullptr without a match. Callers click the result directly, so
// wait for the sheet before asking for its button.
QPushButton* articleEditorButtonIn(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The action is the object name of a text view on the page. A failed QVERIFY2 leaves only this
// helper: the test is marked as failed, but its caller goes on.
void articleEditorTap(QWidget* page, const char* action)
{
    auto* t = page->findChild<TextView*>(action);
    QVERIFY2(t, action);
    QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
}

} // namespace

class ArticleEditorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    AnswerTable answers; // a later answer replaces the earlier one
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }
    DialogSheet* sheet() const { return f->window->topSheet(); }

    // The route argument takes its id from the record itself, so request and reply fit together
    // for any article passed in.
    ArticleEditPage* openArticle(const Json& a = article(7))
    {
        answer("article.get", articleEditorOk({{"article", a}}));
        return f->open<ArticleEditPage>("/article/edit", Json{{"article_id", intOf(a, "id")}});
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // A new window and backend for each row. The table is cleared before it is installed, so no
    // reply of an earlier row can answer.
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        answers.clear();
        answers.install(f->backend);
    }
    void cleanup() { f.reset(); }

    void loadsAndPrefills();
    void saveAsNewFailureKeepsThePlainSave();
    void deleteClosesThePage();
    void categories();
    void keywordText_data();
    void keywordText();
    void aiActions_data();
    void aiActions();
    void closedSettingsSendNothing();
    void writingNeedsOnlyTheTitle();
    void contentClearOfItsToolbar();
    void translationStopsAtTheFirstRefusal();
    void badReplies_data();
    void badReplies();
};

void ArticleEditorTest::loadsAndPrefills()
{
    // A new draft from the AI writing dialog: nothing asked, the arguments shown.
    auto* p = f->open<ArticleEditPage>("/article/edit", Json{{"title", "T"}, {"keywords", {"K"}}});
    QVERIFY(p);
    // Without an article_id there is nothing to fetch, so the count must still be 0 once the page
    // is open.
    QCOMPARE(f->backend.count("article.get"), 0);
    QCOMPARE(p->titleField()->text(), QString("T"));
    QCOMPARE(p->keywordsField()->text(), QString("K"));
    QCOMPARE(p->scaffold()->titleView()->text(), QString("新增文章"));
    // The default map asks for id 0; a fetched article wins over a title argument.
    answer("article.get", articleEditorOk({{"article", article(7)}}));
    p = f->open<ArticleEditPage>("/article/edit", Json{{"article_id", 7}, {"title", "参数"}});
    QVERIFY(p);
    QCOMPARE(articleEditorLast(f->backend, "article.get")->field("article_id"), QByteArray("7"));
    QCOMPARE(p->titleField()->text(), QString("旧标题"));
    // The record holds an array; the field shows it joined with a half-width comma, the form
    // splitKeywords() takes apart again.
    QCOMPARE(p->keywordsField()->text(), QString("甲,乙"));
    QCOMPARE(p->scaffold()->titleView()->text(), QString("编辑文章"));
}

void ArticleEditorTest::saveAsNewFailureKeepsThePlainSave()
{
    auto* p = openArticle();
    QVERIFY(p);
    type(p->titleField(), "新标题");
    // Goes through one save: set the reply, press save, wait for the question, tick the box if
    // wanted, confirm. A failed check in here returns only from the lambda.
    auto saveWith = [&](bool asNew, const Json& reply) {
        answer("article.save", reply);
        p->findChild<QPushButton*>("saveButton")->click();
        QTRY_VERIFY(sheet() && sheet()->findChild<FormCheckbox*>("saveAsNewBox"));
        auto* box = sheet()->findChild<FormCheckbox*>("saveAsNewBox");
        // The box is only ever ticked, never cleared, so a plain save relies on each new question
        // starting with it off.
        if (asNew)
            QTest::mouseClick(box->box(), Qt::LeftButton);
        articleEditorButtonIn(sheet(), "确定")->click();
    };
    // A refused save as new: the copy went with id 0 and the parent, the editor still edits article 7.
    saveWith(true, failure(3, "标题重复"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("标题重复"));
    QCOMPARE(articleEditorLast(f->backend, "article.save")->field("id"), QByteArray("0"));
    QCOMPARE(articleEditorLast(f->backend, "article.save")->field("parent_id"), QByteArray("7"));
    QCOMPARE(articleEditorLast(f->backend, "article.save")->field("title"), QByteArray("新标题"));
    // Only the request may carry id 0. Had the editor's own record taken it over, the next plain
    // save would create another article instead of overwriting number 7.
    QCOMPARE(intOf(p->state().article, "id"), 7);
    QVERIFY(sheet()); // the question stays open
    QVERIFY(uitest::dismissOverlay());
    // The refusal left the question open, and the next saveWith() would find this old sheet with
    // its box already ticked. So it is closed by hand.
    sheet()->finish(std::nullopt);
    QTRY_VERIFY(!sheet());
    // The next plain save overwrites article 7.
    saveWith(false, articleEditorOk({{"article", article(7, "新标题")}}));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("文章保存成功"));
    QCOMPARE(articleEditorLast(f->backend, "article.save")->field("id"), QByteArray("7"));
    // A leftover of the failed copy would show here as a parent_id in the plain save.
    QVERIFY(!articleEditorLast(f->backend, "article.save")->has("parent_id"));
    QCOMPARE(articleEditorLast(f->backend, "article.save")->field("extra"), QByteArray("kept"));
    QTRY_VERIFY(!sheet());
    // A successful save as new: the caller will receive the new record.
    QTRY_VERIFY(!isOverlayShowing());
    // The reply carries id 9, and both the page's result and its state must change to it. From
    // then on the editor works on the new article.
    saveWith(true, articleEditorOk({{"article", article(9, "新标题")}}));
    QTRY_COMPARE(intOf(p->pageResult(), "id"), 9);
    QTRY_COMPARE(intOf(p->state().article, "id"), 9);
    QTRY_VERIFY(!sheet());
}

void ArticleEditorTest::deleteClosesThePage()
{
    // A page is put underneath first, so that closing the editor has somewhere to return to. The
    // editor is then pushed on top of it rather than opened through the helper.
    f->window->nav->pushAndClear("/setting/admin");
    QTRY_VERIFY(f->window->top());
    answer("article.get", articleEditorOk({{"article", article(7)}}));
    f->window->nav->push("/article/edit", Json{{"article_id", 7}});
    QTRY_VERIFY(f->window->topAs<ArticleEditPage>());
    // The article has to be loaded before the delete button is used, as the request takes its id
    // from there.
    QTRY_VERIFY(!isOverlayShowing());
    auto* p = f->window->topAs<ArticleEditPage>();
    answer("article.delete", failure(4, "不能删除"));
    p->findChild<QWidget*>("deleteButton")->setFocus();
    static_cast<QAbstractButton*>(p->findChild<QWidget*>("deleteButton"))->click();
    QTRY_VERIFY(sheet());
    articleEditorButtonIn(sheet(), "确定")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("不能删除"));
    QVERIFY(sheet());
    // The ids go as a list field, so values() is compared and not a single field().
    QCOMPARE(articleEditorLast(f->backend, "article.delete")->values("check_ids"), QList<QByteArray>{"7"});
    QVERIFY(uitest::dismissOverlay());
    answer("article.delete", articleEditorOk());
    // The same question is confirmed a second time: after a refusal the user can try again without
    // reopening it.
    articleEditorButtonIn(sheet(), "确定")->click();
    QTRY_VERIFY(!f->window->topAs<ArticleEditPage>());
    QTRY_VERIFY(!sheet());
}

void ArticleEditorTest::categories()
{
    auto* p = openArticle();
    QVERIFY(p);
    QCOMPARE(p->categoryChips()->chips().size(), 0);
    const Json cate{{"uni_key", "aaaaaa"}, {"name", "新闻"}, {"path", Json::array()}};
    // The second round picks the same category again. It must give the message and leave one key
    // and one chip.
    for (int round = 0; round < 2; ++round) {
        // launch() starts the coroutine without waiting for its end, so the test can go on and
        // answer the sheet that the coroutine waits for.
        launch(p->addArticleCategory());
        QTRY_VERIFY(sheet());
        sheet()->finish(cate);
        QTRY_VERIFY(!sheet());
    }
    QTRY_COMPARE(OverlayLayer::currentText(), QString("当前分类已存在"));
    QCOMPARE(listOf(p->state().article, "cate_keys"), Json::array({"aaaaaa"}));
    QCOMPARE(p->categoryChips()->chips().size(), 1);
    QVERIFY(uitest::dismissOverlay());
    // Removal goes by key and has to reach the record as well as the chips, or the next save would
    // still send the category.
    p->removeArticleCategory("aaaaaa");
    QCOMPARE(listOf(p->state().article, "cate_list"), Json::array());
    QCOMPARE(p->categoryChips()->chips().size(), 0);
}

void ArticleEditorTest::keywordText_data()
{
    QTest::addColumn<QString>("text");
    // The same text is split twice: "typing" is the result with the flag false, "checked" the one
    // with it true.
    QTest::addColumn<Json>("typing");
    QTest::addColumn<Json>("checked");
    QTest::newRow("full-width comma") << "a，b" << Json::array({"a", "b"}) << Json::array({"a", "b"});
    // Blanks at the two ends of the whole text go, those inside stay: " a, b " becomes "a" and "
    // b".
    QTest::newRow("blank after a comma stays") << " a, b " << Json::array({"a", " b"}) << Json::array({"a", " b"});
    // The one row where the two modes differ. Splitting an empty text leaves one empty keyword,
    // which the checked form turns into an empty list.
    QTest::newRow("empty") << "" << Json::array({""}) << Json::array();
    // Only a wholly empty text is cleared; the empty part after a last comma stays in both modes.
    QTest::newRow("trailing comma") << "a," << Json::array({"a", ""}) << Json::array({"a", ""});
}

void ArticleEditorTest::keywordText()
{
    QFETCH(QString, text);
    QFETCH(Json, typing);
    QFETCH(Json, checked);
    QCOMPARE(ArticleEditPage::splitKeywords(text, false), typing);
    QCOMPARE(ArticleEditPage::splitKeywords(text, true), checked);
}

void ArticleEditorTest::aiActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Json>("settings"); // null: a confirmation instead
    QTest::addColumn<QString>("method");
    QTest::addColumn<Json>("reply");
    // Written as strings even for numbers, because form fields arrive as text: api_id 3 is
    // compared as "3".
    QTest::addColumn<Json>("sent");     // fields the request must carry
    QTest::addColumn<QString>("field"); // where the result shows
    QTest::addColumn<QString>("shown");
    const Json pick{{"api_id", 3}};
    QTest::newRow("生成标题") << "generateTitle" << pick << "article.title.take" << articleEditorOk({{"title", "AI标题"}})
                          << Json{{"api_id", "3"}, {"content", "正文内容"}} << "titleField" << "AI标题";
    // The reply's array of two has to appear in the field as "x,y".
    QTest::newRow("智能提取") << "generateKeywords" << pick << "article.keywords.take"
                          << articleEditorOk({{"keywords", {"x", "y"}}}) << Json{{"api_id", "3"}} << "keywordsField" << "x,y";
    QTest::newRow("提取摘要") << "generateDescription" << pick << "article.desc.take" << articleEditorOk({{"desc", "AI摘要"}})
                          << Json{{"content", "正文内容"}} << "descriptionField" << "AI摘要";
    // This action has no settings; the null value makes the test press 确定 in a confirmation.
    QTest::newRow("本地提取") << "localKeywords" << Json() << "article.keyword.take" << articleEditorOk({{"keywords", {"本地"}}})
                          << Json{{"content", "正文内容"}} << "keywordsField" << "本地";
    // The script is itself JSON text and must arrive character for character, not parsed or
    // escaped again.
    QTest::newRow("智能辅写") << "writeContent" << Json{{"api_id", 5}, {"script", "{\"a\":1}"}} << "article.write"
                          << articleEditorOk({{"content", "写好的"}})
                          << Json{{"api_id", "5"}, {"title", "旧标题"}, {"script", "{\"a\":1}"}} << "contentField"
                          << "写好的";
    QTest::newRow("图库配图") << "insertImages"
                          << Json{{"album_ids", {4}}, {"every", 2}, {"replace", true}, {"align", "center"}}
                          << "article.img.insert" << articleEditorOk({{"res", "正文<img>"}})
                          << Json{{"album_ids", "4"}, {"every", "2"}, {"replace", "true"}, {"align", "center"}}
                          << "contentField" << "正文<img>";
    // The settings hold nothing but the groups, so every 100 and max 1 must be filled in by the
    // editor. The groups also change their name on the way, from group_ids to gid_list.
    QTest::newRow("插入代码 defaults") << "insertCodes" << Json{{"group_ids", {8}}} << "article.code.insert"
                                   << articleEditorOk({{"res", "正文<script>"}})
                                   << Json{{"gid_list", "8"}, {"every", "100"}, {"max", "1"}} << "contentField"
                                   << "正文<script>";
}

void ArticleEditorTest::aiActions()
{
    QFETCH(QString, action);
    QFETCH(Json, settings);
    QFETCH(QString, method);
    QFETCH(Json, reply);
    QFETCH(Json, sent);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    auto* p = openArticle();
    QVERIFY(p);
    // The writing dialog is called through the page's dialogs member, so it can be replaced here
    // and no sheet appears for it. The lambda refers to the local settings, which live until the
    // test function ends.
    p->dialogs.showAiWritingSettingsDialog = [&settings](QWidget*, QString title, std::int64_t, QStringList,
                                                         QString) -> QCoro::Task<std::optional<Json>> {
        Json s = settings;
        s["title_seen"] = title.toStdString();
        co_return s;
    };
    answer(method.toUtf8(), reply);
    articleEditorTap(p, action.toUtf8().constData());
    // The other actions open a real sheet. It is finished with the settings as if the user had
    // chosen them, or confirmed where there are none.
    if (action != "writeContent") {
        QTRY_VERIFY(sheet());
        if (settings.is_null())
            articleEditorButtonIn(sheet(), "确定")->click();
        else
            sheet()->finish(settings);
    }
    QTRY_COMPARE(f->backend.count(method.toUtf8()), 1);
    const auto* r = articleEditorLast(f->backend, method.toUtf8().constData());
    // Checks only the listed fields; a request may carry more. get<std::string>() throws on a
    // value that is no string, so keep the rows' values quoted.
    for (auto it = sent.begin(); it != sent.end(); ++it)
        QCOMPARE(QString::fromUtf8(r->field(QByteArray::fromStdString(it.key()))),
                 QString::fromStdString(it.value().get<std::string>()));
    // These two also send the article's keywords, as one repeated field with a value for each.
    if (method == "article.write" || method == "article.img.insert")
        QCOMPARE(r->values("keywords"), (QList<QByteArray>{"甲", "乙"}));
    // The column holds the object name of the form field, so one line can check title, keywords,
    // description and content.
    QTRY_COMPARE(p->findChild<FormTextField*>(field)->text(), shown);
    QTRY_VERIFY(!isOverlayShowing());
}

void ArticleEditorTest::closedSettingsSendNothing()
{
    auto* p = openArticle();
    QVERIFY(p);
    // Opening the article has already sent requests; the check at the end starts behind them.
    const int before = int(f->backend.requests.size());
    for (const char* a : {"generateTitle", "insertImages", "insertCodes", "translate"}) {
        articleEditorTap(p, a);
        QTRY_VERIFY(sheet());
        sheet()->finish(std::nullopt);
        QTRY_VERIFY(!sheet());
    }
    // A model without an account counts as none.
    articleEditorTap(p, "generateDescription");
    QTRY_VERIFY(sheet());
    // Unlike the sheets above this one returns a result, but its api_id of 0 names no model, so
    // the action must stop there.
    sheet()->finish(Json{{"api_id", 0}});
    // Requests go out asynchronously. Without letting them settle, the loop below could pass
    // before a wrong one had been recorded.
    QVERIFY(uitest::settleRequests());
    for (int i = before; i < f->backend.requests.size(); ++i) {
        const QByteArray m = f->backend.requests[i].method();
        // The sheets may fetch data of their own, so not every request is wrong. Forbidden are the
        // article methods, matched by prefix, and ai.trans; the message names the one found.
        QVERIFY2(!m.startsWith("article.") && m != "ai.trans", m.constData());
    }
}

void ArticleEditorTest::writingNeedsOnlyTheTitle()
{
    int opened = 0;
    auto* p = f->open<ArticleEditPage>("/article/edit", Json::object());
    QVERIFY(p);
    p->dialogs.showAiWritingSettingsDialog = [&opened](QWidget*, QString, std::int64_t, QStringList,
                                                       QString) -> QCoro::Task<std::optional<Json>> {
        ++opened;
        co_return Json{{"api_id", 2}, {"script", "s"}};
    };
    articleEditorTap(p, "writeContent");
    // Shows that something does not happen, so it has to watch for a while: 100 ms in which the
    // dialog must not open without a title.
    QVERIFY(uitest::neverWithin(100, [&] { return opened > 0; }));
    QCOMPARE(opened, 0);
    QVERIFY(uitest::dismissOverlay());
    type(p->titleField(), "标题");
    // Typed and emptied keywords send an empty list, never [""].
    type(p->keywordsField(), "k");
    // splitKeywords() gives [""] for an empty text while typing, so the request has to use the
    // checked form to send no keywords at all.
    type(p->keywordsField(), "");
    answer("article.write", articleEditorOk({{"content", "c"}}));
    articleEditorTap(p, "writeContent");
    QTRY_COMPARE(f->backend.count("article.write"), 1);
    QCOMPARE(opened, 1);
    QVERIFY(articleEditorLast(f->backend, "article.write")->values("keywords").isEmpty());
    QTRY_COMPARE(p->contentField()->text(), QString("c"));
    // The empty body failed its check before the writing; once filled it loses the red frame.
    QVERIFY(!p->contentField()->hasError());
    // The state is kept twice, in the field and as a property on its input, and both have to be
    // cleared.
    QVERIFY(!p->contentField()->input()->property("error").toBool());
}

void ArticleEditorTest::contentClearOfItsToolbar()
{
    // Stays alive to the end of the function, so all positions below are measured with it in
    // place.
    AppLook look;
    auto* p = openArticle();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QStringList lines;
    // Enough lines to overflow the field; without scrolling the comparison with the toolbar would
    // prove nothing.
    for (int i = 1; i <= 41; ++i)
        lines << QStringLiteral("第%1行：正文的一行文字").arg(i);
    QPlainTextEdit* edit = p->contentField()->textEdit();
    edit->setFocus();
    // Select all and paste through the keyboard, so the text takes the way of real input and
    // replaces the loaded body.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(lines.join('\n'));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Compares the whole text with the record, so a lost line or a rest of the old body would
    // show.
    QTRY_COMPARE(textOf(p->state().article, "content"), lines.join('\n').toStdString());
    // The paste leaves the field scrolled to its end.
    QTRY_VERIFY(edit->verticalScrollBar()->value() > 0);
    auto* write = p->findChild<TextView*>("writeContent");
    QVERIFY(write);
    // No line scrolls under the toolbar: the scrolling text begins below the toolbar and its line.
    const int toolbarBottom = write->mapTo(p, QPoint(0, write->height())).y();
    // Measured at the viewport, where the text scrolls, and not at the edit's frame. mapTo(p) puts
    // both heights into the page's coordinates so that they can be compared.
    const int textTop = edit->viewport()->mapTo(p, QPoint(0, 0)).y();
    QVERIFY2(textTop >= toolbarBottom, qPrintable(QString("text from %1, toolbar to %2").arg(textTop).arg(toolbarBottom)));
    // The text starts where the title's text starts.
    QLineEdit* title = p->titleField()->lineEdit();
    // With the cursor at position 0, its rectangle marks where the title's text begins.
    title->setCursorPosition(0);
    const int titleX = title->mapTo(p, title->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft()).x();
    // A new QTextCursor stands at the start of the document. That line is scrolled out of view,
    // which changes only its height; the x used here stays right.
    const int contentX = edit->viewport()->mapTo(p, edit->cursorRect(QTextCursor(edit->document())).topLeft()).x();
    // Allows 4 pixels, as the two inputs draw their cursors differently.
    QVERIFY2(std::abs(titleX - contentX) <= 4, qPrintable(QString("title at %1, content at %2").arg(titleX).arg(contentX)));
}

void ArticleEditorTest::translationStopsAtTheFirstRefusal()
{
    Json a = article(7);
    // An empty description, to see in the second run that it is left out of the queries.
    a["description"] = "";
    auto* p = openArticle(a);
    QVERIFY(p);
    QList<QByteArray> queries;
    // Answers only ai.trans and declines the rest with nullopt. Each query is noted in order,
    // which shows where the translation stops.
    f->backend.handler = [&queries](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "ai.trans")
            return std::nullopt;
        queries << r.field("query");
        // Only the body is refused. The title has been accepted by then, so the test sees both a
        // finished field and an untouched one.
        if (r.field("query") == "正文内容")
            return TestBackend::json(failure(6, "额度不足"));
        return TestBackend::json(articleEditorOk({{"res", "EN " + r.field("query").toStdString()}}));
    };
    articleEditorTap(p, "translate");
    QTRY_VERIFY(sheet());
    sheet()->finish(Json{{"api_name", "百度翻译"}, {"lan_from", "zh"}, {"lan_to", "en"}});
    QTRY_COMPARE(OverlayLayer::currentText(), QString("额度不足"));
    // The order is title, then body. Nothing follows the refusal, so the keywords are never asked
    // for.
    QCOMPARE(queries, (QList<QByteArray>{"旧标题", "正文内容"}));
    QCOMPARE(articleEditorLast(f->backend, "ai.trans")->field("trans_name"), QByteArray("百度翻译"));
    QCOMPARE(articleEditorLast(f->backend, "ai.trans")->field("to"), QByteArray("en"));
    // What was translated before the refusal stays; there is no return to the old title.
    QCOMPARE(p->titleField()->text(), QString("EN 旧标题"));
    QCOMPARE(p->contentField()->text(), QString("正文内容"));
    QCOMPARE(listOf(p->state().article, "keywords"), Json::array({"甲", "乙"}));
    QVERIFY(uitest::dismissOverlay());
    // All accepted: an empty description is not sent, a missing author becomes empty, keywords follow.
    queries.clear();
    f->backend.handler = [&queries](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "ai.trans")
            return std::nullopt;
        queries << r.field("query");
        return TestBackend::json(articleEditorOk({{"res", "EN " + r.field("query").toStdString()}}));
    };
    articleEditorTap(p, "translate");
    QTRY_VERIFY(sheet());
    sheet()->finish(Json{{"api_name", "百度翻译"}, {"lan_from", "zh"}, {"lan_to", "en"}});
    // Keywords are translated last, so once they have changed the earlier fields are done too.
    QTRY_COMPARE(listOf(p->state().article, "keywords"), Json::array({"EN 甲", "EN 乙"}));
    // The first query is "EN 旧标题" because the first run already replaced the title. The body was
    // refused then and goes out unchanged, and no query stands for the empty description.
    QCOMPARE(queries, (QList<QByteArray>{"EN 旧标题", "正文内容", "甲", "乙"}));
    QCOMPARE(textOf(p->state().article, "author"), std::string());
    QCOMPARE(textOf(p->state().article, "description"), std::string());
    QTRY_VERIFY(!isOverlayShowing());
}

void ArticleEditorTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0;
    QTest::newRow("status 500") << QByteArray(R"({"code":0,"article":{"id":7}})") << 500 << 0;
    // An array where the record should be. It must count as an error, as in all the rows without a
    // delay.
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"article":[1,2]})") << 200 << 0;
    QTest::newRow("missing keys") << QByteArray("{}") << 200 << 0;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"请重新初始化"})") << 200 << 0;
    // The delay leaves time to open another page before this reply arrives.
    QTest::newRow("slow reply while the page closes") << QByteArray(R"({"code":0,"article":{"id":7}})") << 200 << 800;
}

void ArticleEditorTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delay;
    answer("article.get", a);
    // Leaves the editor while its request is still under way. The count makes sure it was sent,
    // and the wait of 1100 ms lasts beyond the 800 ms reply, which then finds no page and must
    // leave no loading overlay.
    if (delay > 0) {
        f->window->nav->pushAndClear("/article/edit", Json{{"article_id", 7}});
        QTRY_COMPARE(f->backend.count("article.get"), 1);
        f->window->nav->pushAndClear("/setting/admin");
        QTest::qWait(delay + 300);
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        return;
    }
    auto* p = f->open<ArticleEditPage>("/article/edit", Json{{"article_id", 7}});
    QVERIFY(p);
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(!OverlayLayer::currentText().isEmpty());
    // After a bad reply the editor holds no article: id 0 and an empty title, with nothing taken
    // over from the body, not even the id 7 sent with status 500.
    QCOMPARE(intOf(p->state().article, "id"), 0);
    QCOMPARE(p->titleField()->text(), QString());
}

TV_TEST_MAIN(ArticleEditorTest)
#include "test_article_editor.moc"
