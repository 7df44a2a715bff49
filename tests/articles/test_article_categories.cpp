// The article category page through its route: the tree, selection and the side panel, create at the top and as
// a child, rename with its parent preselected, the parent choices that would make a cycle left out, delete after
// the typed confirmation, the filtered article list, and bad replies.
#include "articles/ArticleCategoryEditDialog.h"
#include "articles/ArticleCategoryPage.h"
#include "articles/ArticleListPage.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "AnswerTable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include "support/TestMain.h"

using uitest::type;

using signin::failure;

#include "support/JsonTestTypes.h"

namespace {

// Takes extra by value, so the caller's object stays unchanged, and writes code and msg last.
// {{"cate_list", list}} comes back with three keys: cate_list, code 0 and msg "ok".
Json articleCategoriesOk(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}

// Without a parent the record gets parent_id 0, which marks a top-level category.
Json cate(int id, const char* name, const char* key, int parent = 0)
{
    return Json{{"id", id}, {"name", name}, {"uni_key", key}, {"parent_id", parent}};
}

// 新闻 > 国内 > 北京, and 体育.
Json tree()
{
    // The reply is flat, so nesting must come out of the records themselves. Each child's key
    // begins with its parent's: "aaaaaabbbbbb" extends "aaaaaa". Keep that when adding rows,
    // because the parent choice test depends on it.
    return Json::array({cate(1, "新闻", "aaaaaa"), cate(2, "国内", "aaaaaabbbbbb", 1),
                        cate(3, "北京", "aaaaaabbbbbbcccccc", 2), cate(4, "体育", "dddddd")});
}

// Searches from the newest request back and gives nullptr when the method was not sent. The
// pointer refers into the backend's list, so look it up again after a further request instead of
// keeping the old one.
const TestBackend::Request* articleCategoriesLast(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

// Depth-first, each parent before its children, with two blanks per level. 北京 at depth 2 therefore
// reads "    北京", so one list comparison checks order and nesting together.
QStringList labels(QTreeWidget* t)
{
    QStringList out;
    // A std::function, because the lambda has to call itself and an auto variable can't be used in
    // its own initializer.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* i, int depth) {
        out << QString(depth * 2, ' ') + i->text(0);
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c), depth + 1);
    };
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        walk(t->topLevelItem(i), 0);
    return out;
}

void tapLink(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

} // namespace

// Every test function, and every data row of one, runs between its own init() and cleanup(), so
// requests counted in one row never include those of another.
class ArticleCategoriesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    AnswerTable answers; // a later answer replaces the earlier one
    // The two overloads share one table: plain JSON for ordinary replies, an Answer where the
    // status, the delay or a raw body matters.
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }
    // Null when no sheet is open, but also when the top sheet is of another type, such as a
    // confirmation lying over the edit dialog.
    ArticleCategoryEditDialog* dialog() const { return qobject_cast<ArticleCategoryEditDialog*>(f->window->topSheet()); }

    // The answer has to be in place before the page opens, as opening it sends
    // article.cate.search. A second call opens the page again, so take the new pointer.
    ArticleCategoryPage* openWith(const Json& list)
    {
        answer("article.cate.search", articleCategoriesOk({{"cate_list", list}}));
        return f->open<ArticleCategoryPage>("/article/cate");
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // The fixture comes first because install() needs its backend. Clearing the table drops
    // replies left by the previous row.
    void init() { f = std::make_unique<signin::SignedIn>();
        answers.clear();
        answers.install(f->backend); }
    void cleanup() { f.reset(); }

    void treeAndPanel();
    void parentChoices_data();
    void parentChoices();
    void createRenameDelete();
    void openArticles();
    void badReplies_data();
    void badReplies();
};

void ArticleCategoriesTest::treeAndPanel()
{
    auto* p = openWith(tree());
    QVERIFY(p);
    QCOMPARE(labels(p->tree()), (QStringList{"新闻", "  国内", "    北京", "体育"}));
    QCOMPARE(p->selectedName()->text(), QString("顶级分类"));
    QVERIFY(!p->editLink()->isVisible());
    // Nothing chosen: no node looks current, also once the tree has the keyboard.
    f->window->root->activateWindow();
    // Qt gives keyboard focus only within an active window; without this wait the hasFocus() check
    // below could time out.
    QVERIFY(QTest::qWaitForWindowActive(f->window->root.get()));
    // A plain Qt item view picks a current item when it gets the focus without one. The check
    // after this shows that the page's tree does not.
    p->tree()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(p->tree()->hasFocus());
    QVERIFY(!p->tree()->currentItem());
    QTreeWidgetItem* beijing = p->tree()->topLevelItem(0)->child(0)->child(0);
    // Scroll first: the rectangle of an item is in viewport coordinates, and a click outside the
    // visible part would miss it. For the same reason the click goes to the viewport and not to
    // the tree.
    p->tree()->scrollToItem(beijing);
    QTest::mouseClick(p->tree()->viewport(), Qt::LeftButton, {}, p->tree()->visualItemRect(beijing).center());
    QTRY_COMPARE(p->selectedName()->text(), QString("北京"));
    QVERIFY(p->editLink()->isVisible());
    QCOMPARE(p->state().selectedKey, QString("aaaaaabbbbbbcccccc"));
    // One category is still a tree; none shows "暂无分类".
    p = openWith(Json::array({cate(1, "新闻", "aaaaaa")}));
    QVERIFY(p->tree()->isVisible());
    // With an empty list the tree gives way to the placeholder, so both are checked.
    p = openWith(Json::array());
    QVERIFY(!p->tree()->isVisible());
    QVERIFY(p->placeholder()->isVisible());
    QCOMPARE(p->placeholder()->title(), QString("暂无分类"));
}

void ArticleCategoriesTest::parentChoices_data()
{
    // The expected names are in order. 顶级分类 comes first although tree() has no such record, so
    // parentChoices() has to add it.
    QTest::addColumn<Json>("edited");
    QTest::addColumn<QStringList>("names");
    // Every string starts with the empty string, so an empty key must not be used as a prefix:
    // that would leave out the whole tree.
    QTest::newRow("a new category sees all") << Json{{"id", 0}, {"uni_key", ""}}
                                           << QStringList{"顶级分类", "新闻", "国内", "北京", "体育"};
    // The key "aaaaaa" begins the keys of 新闻, 国内 and 北京. All three drop out, since moving a
    // category below its own descendant would make a cycle.
    QTest::newRow("top with a branch") << cate(1, "新闻", "aaaaaa") << QStringList{"顶级分类", "体育"};
    QTest::newRow("middle") << cate(2, "国内", "aaaaaabbbbbb", 1) << QStringList{"顶级分类", "新闻", "体育"};
    QTest::newRow("leaf") << cate(3, "北京", "aaaaaabbbbbbcccccc", 2) << QStringList{"顶级分类", "新闻", "国内", "体育"};
    // With no key to compare, only the id can exclude: id 4 removes 体育 and the other three stay.
    QTest::newRow("without a key only itself") << Json{{"id", 4}, {"uni_key", ""}}
                                             << QStringList{"顶级分类", "新闻", "国内", "北京"};
}

void ArticleCategoriesTest::parentChoices()
{
    QFETCH(Json, edited);
    QFETCH(QStringList, names);
    QStringList got;
    for (const Json& c : ArticleCategoryEditDialog::parentChoices(tree(), edited))
        got << qtextOf(c, "name");
    QCOMPARE(got, names);
}

// One page goes through all the steps, each building on the tree the last one left. New answers
// are set just before the click that needs them, because the page asks for the list again after a
// save or a delete.
void ArticleCategoriesTest::createRenameDelete()
{
    auto* p = openWith(tree());
    QVERIFY(p);
    // "创建分类" with nothing selected: a top-level one; the tree after the save shows it, selected.
    tapLink(p->createLink());
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->title(), QString("创建分类"));
    QCOMPARE(dialog()->leftButton()->text(), QString("取消"));
    QCOMPARE(dialog()->parentField()->value(), QString("0"));
    // The name is still empty, so the dialog must refuse by itself; the count of 0 saves shows
    // that nothing was sent.
    dialog()->submitButton()->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入分类名称"));
    QCOMPARE(f->backend.count("article.cate.save"), 0);
    QVERIFY(uitest::dismissOverlay());
    // The blanks around the name are deliberate: the request below has to carry "财经" without them.
    type(dialog()->nameField(), " 财经 ");
    Json grown = tree();
    grown.push_back(cate(5, "财经", "eeeeee"));
    answer("article.cate.save", articleCategoriesOk({{"cate", cate(5, "财经", "eeeeee")}}));
    answer("article.cate.search", articleCategoriesOk({{"cate_list", grown}}));
    dialog()->submitButton()->click();
    QTRY_VERIFY(!dialog());
    auto* save = articleCategoriesLast(f->backend, "article.cate.save");
    QCOMPARE(save->field("name"), QByteArray("财经"));
    QCOMPARE(save->field("parent_id"), QByteArray("0"));
    QCOMPARE(save->field("id"), QByteArray("0"));
    QTRY_COMPARE(labels(p->tree()).last(), QString("财经"));
    QTRY_COMPARE(p->selectedName()->text(), QString("财经"));
    // Let the overlay of the save go before the next click, so that later overlay checks don't
    // read an old text.
    QTRY_VERIFY(!isOverlayShowing());

    // With 国内 selected, "创建分类" makes a child of it, and the left button deletes 国内.
    p->selectArticleCategoryNode("aaaaaabbbbbb");
    tapLink(p->createLink());
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->parentField()->value(), QString("2"));
    QCOMPARE(dialog()->nameField()->text(), QString());
    QCOMPARE(dialog()->leftButton()->text(), QString("删除"));
    // Finishing with nullopt closes the dialog without a result, so 国内 gets no child.
    dialog()->finish(std::nullopt);
    QTRY_VERIFY(!dialog());

    // "编辑删除" on 北京: its parent preselected, moved under 体育 and renamed.
    p->selectArticleCategoryNode("aaaaaabbbbbbcccccc");
    tapLink(p->editLink());
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->title(), QString("修改分类"));
    QCOMPARE(dialog()->parentField()->value(), QString("2"));
    // 北京 has id 3 and can't become its own parent.
    QVERIFY(!dialog()->parentField()->ids().contains("3"));
    dialog()->parentField()->setValue("4");
    type(dialog()->nameField(), "北京站");
    // Under 体育 the key changes too, from "aaaaaabbbbbbcccccc" to "ddddddcccccc", keeping the rule
    // that a child's key extends its parent's.
    Json moved = Json::array({cate(1, "新闻", "aaaaaa"), cate(2, "国内", "aaaaaabbbbbb", 1), cate(4, "体育", "dddddd"),
                              cate(3, "北京站", "ddddddcccccc", 4)});
    // A refused save must leave the dialog open with what was entered: the second submit sends the
    // new name and parent without any retyping.
    answer("article.cate.save", failure(7, "名称重复"));
    dialog()->submitButton()->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("名称重复"));
    QVERIFY(dialog());
    QVERIFY(uitest::dismissOverlay());
    answer("article.cate.save", articleCategoriesOk());
    answer("article.cate.search", articleCategoriesOk({{"cate_list", moved}}));
    dialog()->submitButton()->click();
    QTRY_VERIFY(!dialog());
    save = articleCategoriesLast(f->backend, "article.cate.save");
    QCOMPARE(save->field("id"), QByteArray("3"));
    QCOMPARE(save->field("parent_id"), QByteArray("4"));
    QCOMPARE(save->field("name"), QByteArray("北京站"));
    QTRY_COMPARE(labels(p->tree()), (QStringList{"新闻", "  国内", "体育", "  北京站"}));
    QTRY_VERIFY(!isOverlayShowing());

    // Delete 国内 after typing the confirmation.
    p->selectArticleCategoryNode("aaaaaabbbbbb");
    tapLink(p->editLink());
    QTRY_VERIFY(dialog());
    dialog()->leftButton()->click();
    // While the edit dialog is on top both sides are the same pointer, and with no sheet both are
    // null. The condition holds only once a different sheet lies on top, when dialog() is null and
    // topSheet() is not.
    QTRY_VERIFY(f->window->topSheet() != dialog() && f->window->topSheet());
    DialogSheet* ask = f->window->topSheet();
    bool named = false;
    // The question must name the category about to be deleted, whichever of its text views shows
    // it.
    for (TextView* t : ask->findChildren<TextView*>())
        named = named || t->text().contains("分类国内");
    QVERIFY(named);
    auto* confirmField = ask->findChild<QLineEdit*>();
    QVERIFY(confirmField);
    confirmField->setFocus();
    uitest::typeText(confirmField, "确认删除");
    answer("article.cate.delete", articleCategoriesOk());
    answer("article.cate.search", articleCategoriesOk({{"cate_list", Json::array({cate(1, "新闻", "aaaaaa"), cate(4, "体育", "dddddd")})}}));
    for (QPushButton* b : ask->findChildren<QPushButton*>())
        if (b->text() == "删除")
            b->click();
    QTRY_COMPARE(f->backend.count("article.cate.delete"), 1);
    QCOMPARE(articleCategoriesLast(f->backend, "article.cate.delete")->field("cate_id"), QByteArray("2"));
    QTRY_VERIFY(!dialog());
    QTRY_COMPARE(labels(p->tree()), (QStringList{"新闻", "体育"}));
    // The selected category is gone from the new list, so the panel has to fall back to the top
    // level.
    QTRY_COMPARE(p->selectedName()->text(), QString("顶级分类"));
}

void ArticleCategoriesTest::openArticles()
{
    auto* p = openWith(tree());
    QVERIFY(p);
    tapLink(p->articlesLink());
    QTRY_VERIFY(f->window->topAs<ArticleListPage>());
    Json args = f->window->topAs<ArticleListPage>()->args();
    QCOMPARE(textOf(args, "title"), std::string("分类：全部"));
    QVERIFY(!args.contains("cate_id"));
    f->window->nav->pop();
    // Going back must show the same page object, as p is used again below. The cast gives
    // QTRY_COMPARE two operands of one type.
    QTRY_COMPARE(f->window->top(), static_cast<Page*>(p));
    p->selectArticleCategoryNode("dddddd");
    tapLink(p->articlesLink());
    QTRY_VERIFY(f->window->topAs<ArticleListPage>());
    args = f->window->topAs<ArticleListPage>()->args();
    QCOMPARE(textOf(args, "title"), std::string("分类：体育"));
    // The selection is made by key, "dddddd", while the list page is given the id, 4.
    QCOMPARE(intOf(args, "cate_id"), 4);
}

void ArticleCategoriesTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    // Whether an error overlay is expected. Unusable entries in an otherwise good reply pass
    // without one and just give an empty tree.
    QTest::addColumn<bool>("message");
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0 << true;
    // The body alone would pass as an empty list, so only the status can cause the error.
    QTest::newRow("status 500") << QByteArray(R"({"code":0,"cate_list":[]})") << 500 << 0 << true;
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"cate_list":[{"id":"x","uni_key":5,"name":[]},7,null]})")
                                 << 200 << 0 << false;
    QTest::newRow("missing keys") << QByteArray("{}") << 200 << 0 << true;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"请重新初始化"})") << 200 << 0 << true;
    QTest::newRow("slow reply while the page closes") << QByteArray(R"({"code":0,"cate_list":[]})") << 200 << 800
                                                      << false;
}

void ArticleCategoriesTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delay);
    QFETCH(bool, message);
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delay;
    answer("article.cate.search", a);
    // Here the page must be gone before its reply comes. Waiting for the request first makes sure
    // that one is under way; the wait of 800 + 300 ms then outlasts it. The row passes if nothing
    // breaks and no loading overlay is left behind.
    if (delay > 0) {
        f->window->nav->pushAndClear("/article/cate");
        QTRY_COMPARE(f->backend.count("article.cate.search"), 1);
        f->window->nav->pushAndClear("/setting/admin");
        QTest::qWait(delay + 300);
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        return;
    }
    auto* p = f->open<ArticleCategoryPage>("/article/cate");
    QVERIFY(p);
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QVERIFY(!OverlayLayer::currentText().isEmpty());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    // Either sign of an empty page will do, but no row may put a node into the tree.
    QVERIFY(p->placeholder()->isVisible() || p->tree()->topLevelItemCount() == 0);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc code has to be included below, after
// the class.
TV_TEST_MAIN(ArticleCategoriesTest)
#include "test_article_categories.moc"
