// Publishing, image insertion and the category tree through the real window on the stand-in backend: two
// ticked articles published to two chosen sites show as tasks for those sites under the typed name; a picture
// inserted into an article with h2 sections leaves every heading and paragraph in place; a category moved and
// then deleted leaves a tree that holds every stored category.
#include "SignedInStandin.h"
#include "articles/ArticleCardView.h"
#include "articles/ArticleCategoryEditDialog.h"
#include "articles/ArticleCategoryPage.h"
#include "articles/ArticleEditPage.h"
#include "articles/ArticleListPage.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "articles/PublishSettingsDialog.h"
#include "articles/PublishTaskPage.h"
#include "core/LibraryRpc.h"
#include "sites/SiteChoicePane.h"
#include "support/PageFixture.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/SharedText.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include "support/TestMain.h"

using standintest::tap;
using standintest::typeInto;

namespace {

// The longest wait in milliseconds, not a fixed delay: the QTRY macros go on as soon as their
// condition holds.
constexpr int kWait = 15000;

// True when the overlay layer has no current form. Steps wait for this before clicking, so that
// they don't act on a page that is still covered.
bool idle() { return OverlayLayer::currentForm().isEmpty(); }

// Finds the first visible button with this object name, or null. Hidden ones are passed over, so a
// name used more than once still leads to the button on screen.
QPushButton* buttonNamed(QWidget* root, const char* name)
{
    for (QPushButton* b : root->findChildren<QPushButton*>(QLatin1String(name)))
        if (b->isVisible())
            return b;
    return nullptr;
}

// The same search by the text on the button, for sheets where the test knows only the label.
QPushButton* buttonReading(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// The tree's labels, two spaces a level.
QStringList labels(QTreeWidget* t)
{
    QStringList out;
    // A std::function is used because the lambda calls itself. It writes an item before its
    // children, so the list reads from top to bottom like the tree, and an item at depth 2 gets
    // four leading spaces.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* i, int depth) {
        out << QString(depth * 2, ' ') + i->text(0);
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c), depth + 1);
    };
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        walk(t->topLevelItem(i), 0);
    return out;
}

// The match is recursive so that nested categories are found too. The name must be equal in full,
// and the first hit wins if a name occurs twice.
QTreeWidgetItem* itemNamed(QTreeWidget* t, const QString& name)
{
    const QList<QTreeWidgetItem*> found = t->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Picks an entry by its stored data, not its label. setCurrentIndex doesn't emit activated, which
// Qt keeps for choices made by the user, so the signal is emitted by hand. A failed QVERIFY here
// returns from this helper only, and the caller carries on.
void choose(FormDropdown* dropdown, const QString& value)
{
    QVERIFY(dropdown);
    QComboBox* combo = dropdown->combo();
    const int at = combo->findData(value);
    QVERIFY2(at >= 0, qPrintable(value));
    combo->setCurrentIndex(at);
    emit combo->activated(at);
}

} // namespace

// The three tests share no data: init() starts a new backend before each one and cleanup()
// destroys it afterwards. That is why they can expect exact counts, such as three articles or four
// sites.
class ArticleToolsEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<standintest::SignedInStandin> backend_;

    Json call(Json request) const { return backend_->call(std::move(request)); }
    // Stores an article through the backend and returns the id it was given. The id 0 in the
    // request asks for a new article.
    qint64 draft(const char* title, const std::string& content)
    {
        return intOf(mapOf(call({{"method", "article.save"}, {"id", 0}, {"title", title}, {"status", 1}, {"content", content}}),
                           "article"),
                     "id");
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        backend_ = std::make_unique<standintest::SignedInStandin>();
        QVERIFY2(backend_->start(), qPrintable(backend_->error));
    }
    void cleanup() { backend_.reset(); }
    void publishTwoArticlesToTwoChosenSites();
    void pictureInsertedKeepsEverySection();
    void categoryMovedAndDeletedKeepsTheTree();
};

void ArticleToolsEndToEnd::publishTwoArticlesToTwoChosenSites()
{
    const qint64 host = intOf(mapOf(call({{"method", "host.add"}, {"name", "10.0.0.9"}, {"port", "22"}, {"user", "root"},
                                          {"password", "p"}, {"panel_name", "none"}}), "host"), "id");
    // The four sites are imported with bt_sid 1 to 4 on the one host, so no two of them share a
    // number.
    int sid = 1;
    for (const char* domain : {"example.com", "shop21.com", "food20.io", "news7.org"})
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", host}, {"bt_sid", sid++}, {"bt_web_name", domain},
                           {"path", std::string("/www/wwwroot/") + domain}, {"gid", 0}})));
    // The imports' replies are checked only for success, so the ids are read back and looked up by
    // each site's first domain.
    QHash<QString, qint64> sites;
    for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}}), "web_list"))
        sites[QString::fromStdString(json::toText(listOf(w, "domain")[0]).value_or(""))] = intOf(w, "id");
    // value() gives 0 for a missing domain, so a failed lookup stops the test here and not later
    // as a site row that is never ticked.
    QVERIFY(sites.value("shop21.com") > 0 && sites.value("food20.io") > 0);
    const qint64 tea = draft("绿茶的冲泡", "<p>绿茶</p>"), coffee = draft("咖啡的保存", "<p>咖啡</p>");
    // The third article is never ticked. It is there to show that publishing takes the selection
    // and not the whole list.
    draft("不发布", "<p>留下</p>");

    signin::Window window;
    window.nav->pushAndClear("/article");
    auto* list = window.topAs<ArticleListPage>();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(idle() && list->rows()->rowCount() == 3, kWait);
    // Rows are found by article id, so the test doesn't depend on how the list is sorted.
    for (qint64 id : {tea, coffee})
        QTest::mouseClick(list->cards()->viewport(), Qt::LeftButton, {},
                          list->cards()->spotCentre(list->rows()->rowOf(std::to_string(id)), articlecard::Spot::TickCell));
    QTRY_COMPARE(int(list->state().list.selection().checkIds().size()), 2);
    tap(standintest::byRole(list, "publish"));

    PublishSettingsDialog* settings = nullptr;
    // The pointer is assigned anew on each poll and stays null until the top sheet is of this
    // type. The later parts of the condition run only once it is set. Waiting for four rows
    // ensures that both wanted sites can be ticked.
    QTRY_VERIFY_WITH_TIMEOUT((settings = qobject_cast<PublishSettingsDialog*>(window.topSheet())) && idle()
                                 && settings->siteRows()->rows().size() == 4, kWait);
    for (QWidget* row : settings->siteRows()->rows()) {
        const qint64 id = row->property("siteId").toLongLong();
        if (id == sites["shop21.com"] || id == sites["food20.io"])
            tap(row);
    }
    tap(settings->optionButton("all"));
    // With one2more on, every chosen article goes to every chosen site: 2 articles and 2 sites
    // make 4 tasks.
    QTRY_VERIFY(boolOf(settings->state().settings, "one2more"));
    tap(settings->submitButton());
    // The name sheet is recognised by its taskName field. The compliance statement follows it, so
    // the two confirm buttons have to be pressed in this order.
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() && window.topSheet()->findChild<FormTextField*>("taskName"), kWait);
    typeInto(window.topSheet()->findChild<FormTextField*>("taskName"), "任务_9049");
    tap(buttonNamed(window.topSheet(), "confirmButton"));
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() && window.topSheet()->objectName() == "aiComplianceStatement", kWait);
    tap(buttonNamed(window.topSheet(), "confirmButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("成功添加发布任务"), kWait);

    // The tasks of both tabs (the first ones may be published already by the time the page opens).
    window.nav->pushAndClear("/article/publish");
    PublishTaskPage* tasks = nullptr;
    // Decides whether a tab is ready to read. The right tab must be current and the paging idle, a
    // next page above 1 shows that a first page has arrived, and the number of row widgets must
    // match the data, so that no half-built list is collected.
    auto loaded = [&](int tab) {
        return (tasks = window.topAs<PublishTaskPage>()) && idle() && tasks->state().tab == tab && !tasks->state().paging.busy()
               && tasks->state().paging.nextPage() > 1 && tasks->rowWidgets().size() == qsizetype(tasks->state().rows.size());
    };
    // A task may move from the first tab to the done tab between the two reads. The set keeps such
    // a task as one entry.
    QSet<QString> shown;
    auto collect = [&] {
        for (QWidget* row : tasks->rowWidgets()) {
            shown << row->findChild<TextView*>("articleTitle")->text() + " " + row->findChild<TextView*>("siteLine")->text();
            QCOMPARE(row->findChild<TextView*>("groupLink")->text(), QString("任务_9049"));
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(loaded(0), kWait);
    collect();
    standintest::snapshot(window, "publish_two_sites");
    tap(tasks->findChild<QWidget*>("doneTab"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(1), kWait);
    collect();
    // A QSet has no fixed order, so the lines are sorted before they are compared.
    QStringList all(shown.begin(), shown.end());
    all.sort();
    QCOMPARE(all, (QStringList{"咖啡的保存 发布至：food20.io", "咖啡的保存 发布至：shop21.com", "绿茶的冲泡 发布至：food20.io",
                               "绿茶的冲泡 发布至：shop21.com"}));
    // The set would hide a task created twice, so the backend's own count is needed to prove that
    // there are exactly four.
    QCOMPARE(listOf(call({{"method", "article.publish.search"}, {"page", 1}, {"limit", 20}, {"gid", 0}}), "publish_list").size(),
             size_t(4));
}

void ArticleToolsEndToEnd::pictureInsertedKeepsEverySection()
{
    QTemporaryDir dir;
    const qint64 album = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "茶园"}, {"album_id", 0}}), "album"), "id");
    for (QColor colour : {QColor(Qt::darkGreen), QColor(Qt::darkYellow)}) {
        // The file is named after its colour without the leading #, for example 008000.png for
        // dark green, so the two pictures don't overwrite each other.
        const QString path = dir.filePath(colour.name().mid(1) + ".png");
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(colour);
        QVERIFY(img.save(path));
        // The upload goes through the application's own call, and testenv::run carries the
        // coroutine through to its reply.
        QVERIFY(isOk(testenv::run(rpcImageUpload({{"album_id", album}, {"file", path.toStdString()}}))));
    }
    const QString body = "<h2>绿茶</h2><p>绿茶的冲泡。</p><p>水温八十度。</p><h2>红茶</h2><p>红茶的保存。</p>";
    const qint64 id = draft("茶", body.toStdString());

    signin::Window window;
    window.nav->pushAndClear("/article/edit", Json{{"article_id", id}});
    auto* editor = window.topAs<ArticleEditPage>();
    QVERIFY(editor);
    // The editor must show the body unchanged before anything is inserted. Otherwise a difference
    // found later could come from loading and not from the pictures.
    QTRY_VERIFY_WITH_TIMEOUT(idle() && editor->contentField()->text() == body, kWait);
    auto* action = editor->findChild<TextView*>("insertImages");
    QVERIFY(action);
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
    ImageInsertSettingsDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<ImageInsertSettingsDialog*>(window.topSheet())) && idle()
                                 && dialog->albumTiles().size() == 1, kWait);
    QVERIFY(dialog->state().byHeading); // "优先按h2段落" is on by default
    tap(dialog->albumTiles()[0]);
    // The whole list is compared, so the tap must have chosen this album and nothing else.
    QTRY_COMPARE(listOf(dialog->state().settings, "album_ids"), Json::array({album}));
    tap(dialog->submitButton());
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet() && idle(), kWait);

    // Two pictures are expected in a body with two h2 sections.
    QTRY_COMPARE_WITH_TIMEOUT(editor->contentField()->text().count("<img "), 2, kWait);
    const QString shown = editor->contentField()->text();
    QString bare = shown;
    // Removes only paragraphs that hold nothing but a picture. What is left must equal the
    // original body character for character, so a lost heading, a changed paragraph or a picture
    // put inside existing text would all show.
    bare.remove(QRegularExpression("<p><img [^>]*></p>"));
    QCOMPARE(bare, body);
    // indexOf finds the first match, so this places the first picture between the first heading
    // and the paragraph after it.
    QVERIFY(shown.indexOf("<img ") > shown.indexOf("</h2>") && shown.indexOf("<img ") < shown.indexOf("<p>绿茶"));

    // Saved, the store holds the same body.
    tap(buttonNamed(editor, "saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() && buttonReading(window.topSheet(), "确定"), kWait);
    tap(buttonReading(window.topSheet(), "确定"));
    // The store is asked again on each poll, since the save may still be on its way when the sheet
    // has been confirmed.
    QTRY_COMPARE_WITH_TIMEOUT(qtextOf(mapOf(call({{"method", "article.get"}, {"article_id", id}}), "article"), "content"), shown, kWait);
    standintest::snapshot(window, "picture_inserted");
}

void ArticleToolsEndToEnd::categoryMovedAndDeletedKeepsTheTree()
{
    // Creates a category and returns its id, which the next calls use as the parent. A parent of 0
    // puts it at the top level.
    auto save = [&](const char* name, qint64 parent) {
        return intOf(mapOf(call({{"method", "article.cate.save"}, {"id", 0}, {"name", name}, {"parent_id", parent}}), "cate"), "id");
    };
    const qint64 news = save("资讯", 0);
    const qint64 tech = save("科技", news);
    save("人工智能", tech);
    const qint64 trade = save("外贸", 0);
    save("服装", trade);
    save("生活", 0);
    // Articles refer to a category by its uni_key, not its id. Index 2 is 人工智能, the third category
    // saved and also the third in tree order.
    const std::string aiKey = textOf(listOf(call({{"method", "article.cate.search"}}), "cate_list")[2], "uni_key");
    const qint64 filed = intOf(mapOf(call({{"method", "article.save"}, {"id", 0}, {"title", "AI文章"}, {"status", 1},
                                           {"cate_keys", Json::array({aiKey})}}), "article"), "id");

    signin::Window window;
    window.nav->pushAndClear("/article/cate");
    auto* page = window.topAs<ArticleCategoryPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(idle() && page->tree()->isVisible(), kWait);
    QCOMPARE(labels(page->tree()), (QStringList{"资讯", "  科技", "    人工智能", "外贸", "  服装", "生活"}));
    // The item is scrolled into view first, because its rectangle is in viewport coordinates and a
    // click outside the viewport would miss it. Waiting for the name ensures that the edit link
    // acts on this category and not on the one selected before.
    auto select = [&](const char* name) {
        QTreeWidgetItem* item = itemNamed(page->tree(), name);
        QVERIFY(item);
        page->tree()->scrollToItem(item);
        QTest::mouseClick(page->tree()->viewport(), Qt::LeftButton, {}, page->tree()->visualItemRect(item).center());
        QTRY_COMPARE(page->selectedName()->text(), QString(name));
    };

    // 科技 moves under 外贸 with 人工智能 below it.
    select("科技");
    tap(page->editLink());
    ArticleCategoryEditDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<ArticleCategoryEditDialog*>(window.topSheet())), kWait);
    // The field holds the parent's id as text. Checking the old parent first shows that the dialog
    // was opened for 科技 and that the next step really changes something.
    QCOMPARE(dialog->parentField()->value(), QString::number(news));
    choose(dialog->parentField(), QString::number(trade));
    tap(dialog->submitButton());
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet() && idle(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(labels(page->tree()), (QStringList{"资讯", "外贸", "  科技", "    人工智能", "  服装", "生活"}), kWait);

    // 外贸 goes, and everything below it with it.
    select("外贸");
    tap(page->editLink());
    QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<ArticleCategoryEditDialog*>(window.topSheet())), kWait);
    QCOMPARE(dialog->leftButton()->text(), QString("删除"));
    tap(dialog->leftButton());
    // The edit dialog is the top sheet until the question opens, so the comparison keeps it from
    // being taken for the question. The null check guards the search for the input field.
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() != dialog && window.topSheet() && window.topSheet()->findChild<QLineEdit*>(), kWait);
    DialogSheet* ask = window.topSheet();
    // The confirming phrase is typed before the delete button is pressed.
    typeInto(ask->findChild<QLineEdit*>(), "确认删除");
    tap(buttonReading(ask, "删除"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet() && idle(), kWait);
    // Four of the six categories go: 外贸, 服装, and 科技 with 人工智能, which were moved there above. Had
    // the move not reached the store, the last two could have stayed under 资讯.
    QTRY_COMPARE_WITH_TIMEOUT(labels(page->tree()), (QStringList{"资讯", "生活"}), kWait);

    // The tree shows every category the store holds, and the article filed under a deleted one is kept unfiled.
    const Json stored = listOf(call({{"method", "article.cate.search"}}), "cate_list");
    QStringList names;
    for (const Json& c : stored)
        names << qtextOf(c, "name");
    // The store is compared by name and order with what the tree shows, so a child left behind
    // without its parent would be found even if the tree didn't draw it.
    QCOMPARE(names, (QStringList{"资讯", "生活"}));
    const Json article = mapOf(call({{"method", "article.get"}, {"article_id", filed}}), "article");
    QCOMPARE(textOf(article, "title"), std::string("AI文章"));
    QCOMPARE(listOf(article, "cate_keys"), Json::array());
    standintest::snapshot(window, "category_tree_after_delete");
}

TV_TEST_MAIN(ArticleToolsEndToEnd)
#include "test_article_tools_e2e.moc"
