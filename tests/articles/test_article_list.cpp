// The article list against a test backend that pages, filters and re-reads articles as the real one does:
// paging and merge by id, the 2-s refresh (status transitions, finished articles moving below the running
// ones), the task tab, stale replies of an older load dropped, the selection clean-up after each removing
// action, each bulk request's fields, the dialogs reached through hooks, and bad replies.
#include "articles/AiWritingSettingsDialog.h"
#include "articles/ArticleCardView.h"
#include "articles/ArticleCategorySetDialog.h"
#include "articles/ArticleListPage.h"
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "shell/Navigator.h"
#include "support/CardListChecks.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "AppLook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include "support/TestMain.h"

using articlecard::Spot;
using cardlist::clickSpot;
using cardlist::last;
using cardlist::listField;
using cardlist::role;
using cardlist::rowIds;
using cardlist::waitFor;
using uitest::click;

namespace {

Json articleListArticle(int id, int status = 1, const std::string& msg = "", const Json& extra = Json::object())
{
    Json a = {{"id", id},
              {"title", "文章 " + std::to_string(id)},
              {"description", "<b>描述</b> " + std::to_string(id)},
              {"keywords", Json::array({"k" + std::to_string(id), "建站"})},
              {"thumbnail", ""},
              {"status", status},
              {"msg", msg}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a[it.key()] = it.value();
    return a;
}

// A backend holding articles newest first: "article.search" pages and filters by status, ids and keywords,
// "article.task.search" lists the ones with a message.
struct Articles {
    std::vector<Json> all;
    int delayMs = 0;      // before answering a page-1 list request
    QSet<int> slowPages;  // pages answered after delayMs
    int searches = 0;

    TestBackend::Answer search(const TestBackend::Request& r)
    {
        ++searches;
        const int page = qMax(1, r.field("page").toInt());
        const int limit = qMax(1, r.field("limit").isEmpty() ? 20 : r.field("limit").toInt());
        QSet<int> statuses, ids;
        for (const QByteArray& v : listField(r, "status"))
            statuses.insert(v.toInt());
        for (const QByteArray& v : listField(r, "ids"))
            ids.insert(v.toInt());
        QStringList words;
        for (const QByteArray& v : listField(r, "keywords"))
            if (!v.isEmpty())
                words << QString::fromUtf8(v);
        Json matched = Json::array();
        for (const Json& a : all) {
            if (!ids.isEmpty() && !ids.contains(int(intOf(a, "id"))))
                continue;
            if (!statuses.isEmpty() && !statuses.contains(int(intOf(a, "status"))))
                continue;
            bool hit = true;
            for (const QString& w : words)
                hit = hit && qtextOf(a, "title").contains(w);
            if (hit)
                matched.push_back(a);
        }
        Json list = Json::array();
        for (int i = (page - 1) * limit; i < int(matched.size()) && i < page * limit; ++i)
            list.push_back(matched[size_t(i)]);
        Json reply = {{"code", 0}, {"msg", "ok"}, {"total", matched.size()}, {"article_list", list}};
        return TestBackend::json(reply, slowPages.contains(page) ? delayMs : 0);
    }
    TestBackend::Answer tasks() const
    {
        Json list = Json::array();
        for (const Json& a : all)
            if (!textOf(a, "msg").empty())
                list.push_back(a);
        return TestBackend::json(Json{{"code", 0}, {"total", list.size()}, {"article_list", list}});
    }
    Json* find(int id)
    {
        for (Json& a : all)
            if (intOf(a, "id") == id)
                return &a;
        return nullptr;
    }
};

// What the fake dialogs were asked and what they answer.
struct Hooks {
    int calls = 0;
    QString title;
    Json values;
    bool requireSchedule = true;
    std::optional<Json> answer;
    bool imported = false;
};
Hooks hooks;

QCoro::Task<std::optional<Json>> fakeWriting(QWidget*, Json args)
{
    ++hooks.calls;
    hooks.values = std::move(args);
    std::optional<Json> out = hooks.answer; // QCoro moves what co_return names
    co_return out;
}
QCoro::Task<std::optional<Json>> fakeWritingSettings(QWidget*, QString title, std::int64_t apiId, QStringList keys,
                                                    QString script)
{
    ++hooks.calls;
    hooks.title = title;
    hooks.values = Json{{"api_id", apiId}, {"keys", keys.size()}, {"script", script.toStdString()}};
    std::optional<Json> out = hooks.answer; // QCoro moves what co_return names
    co_return out;
}
QCoro::Task<std::optional<Json>> fakePublish(QWidget*, Json values, bool requireSchedule)
{
    ++hooks.calls;
    hooks.values = std::move(values);
    hooks.requireSchedule = requireSchedule;
    std::optional<Json> out = hooks.answer; // QCoro moves what co_return names
    co_return out;
}
QCoro::Task<bool> fakeImport(QWidget*)
{
    ++hooks.calls;
    co_return hooks.imported;
}
QCoro::Task<std::optional<Json>> fakeExport(QWidget*)
{
    ++hooks.calls;
    std::optional<Json> out = hooks.answer; // QCoro moves what co_return names
    co_return out;
}

} // namespace

class ArticleListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    Articles arts;

    void serve()
    {
        f->backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "article.search")
                return arts.search(r);
            if (r.method() == "article.task.search")
                return arts.tasks();
            return std::nullopt;
        };
    }
    void fill(int n, int status = 1)
    {
        arts.all.clear();
        for (int i = n; i >= 1; --i)
            arts.all.push_back(articleListArticle(i, status));
    }
    // The dialogs the pages open() gives get: the fakes init() puts in, unless a test changes them first.
    ArticleListPage::Dialogs fakes;
    ArticleListPage* open(const Json& args = Json::object())
    {
        auto* p = f->open<ArticleListPage>("/article", args);
        if (p) {
            p->dialogs = fakes;
            p->refreshTimer()->setInterval(3600 * 1000); // ticks run when a test asks for them
        }
        return p;
    }
    static QList<int> watched(ArticleListPage* p)
    {
        QList<int> out;
        for (std::int64_t id : p->state().list.watched())
            out << int(id);
        return out;
    }
    static QStringList ticked(ArticleListPage* p)
    {
        QStringList out;
        for (const std::string& id : p->state().list.selection().checkIds())
            out << QString::fromStdString(id);
        return out;
    }
    static bool tick(ArticleListPage* p)
    {
        QPointer<ArticleListPage> g(p);
        launch(p->refreshRunningArticles());
        return QTest::qWaitFor([g] { return !g || !g->state().refreshBusy; }, 10000);
    }
    int rowOfId(ArticleListPage* p, int id) const { return p->rows()->rowOf(std::to_string(id)); }
    void tickIds(ArticleListPage* p, const QList<int>& ids)
    {
        for (int id : ids)
            cardlist::tickRows(p, Spot::TickBox, {rowOfId(p, id)});
    }
    // With ARTICLE_SHOTS_DIR set, saves what the window shows (for looking at, not for checking).
    void shot(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("ARTICLE_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(300);
        f->window->root->grab().save(dir + "/" + name + ".png");
    }
    DialogSheet* sheet() const { return f->window->topSheet(); }
    template <typename D> D* sheetAs() const { return qobject_cast<D*>(f->window->topSheet()); }
    // Confirms the open question with its confirm button.
    void confirm(const QString& text)
    {
        QVERIFY(QTest::qWaitFor([&] { return sheet() != nullptr; }, 10000));
        for (QPushButton* b : sheet()->findChildren<QPushButton*>())
            if (b->text() == text) {
                click(b);
                return;
            }
        QFAIL("no such button");
    }
    // Submits the real settings dialog of an action with its first tile chosen (or its defaults).
    void submitDialog(const QString& control)
    {
        if (control == "category") {
            QTRY_VERIFY(sheetAs<ArticleCategorySetDialog>());
            QTRY_VERIFY(!isOverlayShowing());
            click(sheetAs<ArticleCategorySetDialog>()->submitButton());
        } else if (control == "image") {
            QTRY_VERIFY(sheetAs<ImageInsertSettingsDialog>());
            QTRY_VERIFY(!isOverlayShowing());
            auto* d = sheetAs<ImageInsertSettingsDialog>();
            QTRY_VERIFY(!d->albumTiles().isEmpty());
            if (listOf(d->state().settings, "album_ids").empty()) // the last choice is remembered
                click(d->albumTiles()[0]);
            click(d->submitButton());
        } else if (control == "code") {
            QTRY_VERIFY(sheetAs<CodeInsertSettingsDialog>());
            QTRY_VERIFY(!isOverlayShowing());
            auto* d = sheetAs<CodeInsertSettingsDialog>();
            QTRY_VERIFY(!d->groupTiles().isEmpty());
            click(d->groupTiles()[0]);
            click(d->submitButton());
        }
    }
    void scriptDialogData()
    {
        f->backend.script("article.cate.search", Json{{"code", 0}, {"cate_list", Json::array()}});
        for (int i = 0; i < 3; ++i) {
            f->backend.script("api.account.search", Json{{"code", 0}, {"account_list", Json::array()}});
            f->backend.script("image.album.search",
                              Json{{"code", 0}, {"album_list", Json::array({Json{{"id", 5}, {"name", "风景"}, {"thumbnail", ""}}})}});
            f->backend.script("code.group.search",
                              Json{{"code", 0}, {"group_list", Json::array({Json{{"id", 4}, {"name", "统计代码"}}})}});
        }
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        arts = Articles();
        hooks = Hooks();
        f = std::make_unique<signin::SignedIn>();
        serve();
        fakes.showAiWritingDialog = fakeWriting;
        fakes.showAiWritingSettingsDialog = fakeWritingSettings;
        fakes.showPublishSettingsDialog = fakePublish;
        fakes.showArticleImportDialog = fakeImport;
        fakes.showArticleExportDialog = fakeExport;
    }
    void cleanup()
    {
        uitest::dismissOverlay();
        f.reset();
    }

    void opensOnDraftsAndPagesByScrolling();
    void opensOnTheTabOfItsArguments();
    void gridAtTheDefaultWindow();
    void refreshMerges_data();
    void refreshMerges();
    void taskTabRefreshWaitsWhileTicked();
    void anotherTabOpensAtItsFirstCard();
    void staleRepliesAreDropped();
    void ticksAndSelectAll();
    void removingActionsCleanTheSelection_data();
    void removingActionsCleanTheSelection();
    void bulkRequestFields_data();
    void bulkRequestFields();
    void emptySelectionNeverGoesOut();
    void codesOnManyRowsReopenTheList();
    void queuedTaskMarksRowsAndIsWatched();
    void runningBadgeShowsItsWholeMessage_data();
    void runningBadgeShowsItsWholeMessage();
    void editorResult_data();
    void editorResult();
    void writingAndImport();
    void keysStayInTheRewriteDialog();
    void leavingThePageStopsTheRefresh();
    void badReplies_data();
    void badReplies();
};

void ArticleListTest::opensOnDraftsAndPagesByScrolling()
{
    fill(45);
    arts.find(30)->operator[]("status") = 0;
    arts.find(30)->operator[]("msg") = "写作中";
    ArticleListPage* p = open();
    QVERIFY(p);
    QCOMPARE(p->rows()->rowCount(), 20);
    const TestBackend::Request* r = last(f->backend, "article.search");
    QVERIFY(r);
    QCOMPARE(r->field("page"), QByteArray("1"));
    QCOMPARE(r->field("limit"), QByteArray("20"));
    QCOMPARE(listField(*r, "status"), (QList<QByteArray>{"0", "1"}));
    QCOMPARE(r->field("keyword_id"), QByteArray("0"));
    QCOMPARE(r->field("cate_id"), QByteArray("0"));
    QCOMPARE(p->scaffold()->titleView()->text(), QString("全部文章"));
    // The running article comes first and is watched.
    QCOMPARE(rowIds(p).first(), 30);
    QCOMPARE(watched(p), QList<int>{30});
    QCOMPARE(p->countLine(), QString("共发现 20/45 篇文章"));
    QCOMPARE(p->endLine(), QString("正在努力加载中..."));
    QVERIFY(p->findChild<QWidget*>("articleEndBox")->isVisible());
    clickSpot(p, 2, Spot::TickBox);
    shot("article_list_drafts");
    clickSpot(p, 2, Spot::TickBox);
    QTRY_COMPARE_WITH_TIMEOUT(cardlist::scrolledRows(p), 45, 15000);
    const QList<int> ids = rowIds(p);
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 45);
    QTRY_COMPARE(p->state().list.nextPage(), 4);
    QTRY_COMPARE(p->endLine(), QString());
    QTRY_VERIFY(!p->findChild<QWidget*>("articleEndBox")->isVisible());
    // Cards paint their texts as plain text: a description with tags is drawn, not rendered.
    p->cards()->viewport()->repaint();
}

void ArticleListTest::gridAtTheDefaultWindow()
{
    // Opened from the rail as a user does: the sub-menu panel takes its room and the grid has one column.
    fill(12);
    ArticleListPage* first = open();
    QVERIFY(first);
    RailEntry* library = first->scaffold()->navigation()->railEntries()[2];
    QTest::mouseClick(library, Qt::LeftButton, {}, library->rect().center());
    QTRY_VERIFY(f->window->topAs<ArticleListPage>() && f->window->topAs<ArticleListPage>() != first);
    ArticleListPage* p = f->window->topAs<ArticleListPage>();
    QTRY_COMPARE(p->rows()->rowCount(), 12);
    QTRY_VERIFY(!isOverlayShowing());
    ArticleCardView* v = p->cards();
    QCOMPARE(v->columns(), 1);
    // The first card starts right under the tab row, and a tap where its tick box shows ticks it.
    QWidget* tabs = p->findChild<QWidget*>("articleTabs");
    const int tabsBottom = tabs->mapTo(p, QPoint(0, tabs->height())).y();
    QTRY_COMPARE(v->cardRect(0).top(), 0);
    QVERIFY(v->viewport()->mapTo(p, QPoint(0, 0)).y() - tabsBottom <= 15);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5 + 10 + 9, 55)); // card gap, tick margin, half a box
    QTRY_COMPARE(ticked(p), QStringList{"12"});
    // Inner margins: 5 at the top, 10 at the right (beside the scroll bar), 50 at the bottom.
    QScrollBar* sb = v->verticalScrollBar();
    QTRY_VERIFY(sb->isVisible());
    const QRect vp = v->viewport()->geometry();
    QCOMPARE(vp.top(), 5);
    QCOMPARE(v->width() - vp.right() - 1 - sb->width(), 10);
    QCOMPARE(v->height() - vp.bottom() - 1, 50);
    // At the end the last card's lower border shows above the bottom bar, the grid's foot margin between them.
    sb->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE(sb->value(), sb->maximum());
    QWidget* bar = p->findChild<QWidget*>("bulkBar");
    const int barTop = bar->mapTo(p, QPoint(0, 0)).y();
    const int lastBottom = v->viewport()->mapTo(p, v->cardRect(11).bottomLeft()).y();
    QVERIFY2(lastBottom < barTop, qPrintable(QString("last card ends at %1, bar at %2").arg(lastBottom).arg(barTop)));
    QVERIFY2(barTop - lastBottom <= 50 + 10, qPrintable(QString("last card ends at %1, bar at %2").arg(lastBottom).arg(barTop)));
    shot("article_list_one_column");
}

void ArticleListTest::opensOnTheTabOfItsArguments()
{
    fill(3);
    arts.find(2)->operator[]("msg") = "改写中";
    ArticleListPage* p = open({{"status", 2}, {"title", ""}});
    QVERIFY(p);
    QCOMPARE(p->state().tab, 2);
    QCOMPARE(listField(*last(f->backend, "article.search"), "status"), QList<QByteArray>{"3"});
    QCOMPARE(p->scaffold()->titleView()->text(), QString());
    // The first refresh tick puts the task list in its place.
    QVERIFY(tick(p));
    QCOMPARE(rowIds(p), QList<int>{2});
    QCOMPARE(p->countLine(), QString("共发现 1/1 个任务"));
    QVERIFY(role(p, "stop"));
    QVERIFY(!role(p, "delete"));
}

void ArticleListTest::refreshMerges_data()
{
    // Rows as loaded ("id:status:msg", in backend order), the refresh reply, then the rows and watch list after.
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("watch");
    QTest::addColumn<QString>("msgOf2");
    QTest::newRow("running goes on") << "1:1: 2:0:写作中 3:0:写作中 4:1:" << "2:0:写作中50%" << "2 3 1 4" << "2 3"
                                     << "写作中50%";
    QTest::newRow("finished moves below the running") << "1:1: 2:0:写作中 3:0:写作中 4:1:" << "2:1:" << "3 2 1 4" << "3"
                                                      << "";
    QTest::newRow("two finish in one reply") << "1:1: 2:0:a 3:0:b 4:1:" << "2:1: 3:2:" << "3 2 1 4" << "" << "";
    QTest::newRow("saved with a message leaves the watch list unchanged") << "1:1: 2:1:已改写" << "2:1:已改写完成"
                                                                          << "2 1" << "" << "已改写";
    QTest::newRow("unknown and broken records are ignored") << "1:1: 2:0:写作中" << "9:1: 2:0:x" << "2 1" << "2" << "x";
}

void ArticleListTest::refreshMerges()
{
    QFETCH(QString, loaded);
    QFETCH(QString, reply);
    QFETCH(QString, rows);
    QFETCH(QString, watch);
    QFETCH(QString, msgOf2);
    auto parse = [](const QString& rowsText) {
        std::vector<Json> out;
        for (const QString& part : rowsText.split(' ', Qt::SkipEmptyParts)) {
            const QStringList f = part.split(':');
            out.push_back(articleListArticle(f[0].toInt(), f[1].toInt(), f.value(2).toStdString()));
        }
        return out;
    };
    arts.all = parse(loaded);
    ArticleListPage* p = open();
    QVERIFY(p);
    Json list = Json::array();
    for (const Json& a : parse(reply))
        list.push_back(a);
    list.push_back(7);
    list.push_back(Json{{"title", "no id"}});
    f->backend.handler = nullptr;
    f->backend.script("article.search", Json{{"code", 0}, {"total", list.size()}, {"article_list", list}});
    const QList<int> watchedBefore = watched(p);
    QVERIFY(tick(p));
    const TestBackend::Request* r = last(f->backend, "article.search");
    QCOMPARE(r->field("limit"), QByteArray("100"));
    QList<QByteArray> ids;
    for (int id : watchedBefore)
        ids << QByteArray::number(id);
    QCOMPARE(listField(*r, "ids"), ids);
    QCOMPARE(listField(*r, "status"), (QList<QByteArray>{"0", "1", "2"}));
    QStringList got, w;
    for (int id : rowIds(p))
        got << QString::number(id);
    for (int id : watched(p))
        w << QString::number(id);
    QCOMPARE(got.join(' '), rows);
    QCOMPARE(w.join(' '), watch);
    QCOMPARE(qtextOf(p->rows()->record(rowOfId(p, 2)), "msg"), msgOf2);
    // Nothing watched: no request at all.
    if (watch.isEmpty()) {
        const int before = f->backend.count("article.search");
        QVERIFY(tick(p));
        QVERIFY(uitest::settleRequests());
        QCOMPARE(f->backend.count("article.search"), before);
    }
}

// Scrolled down one tab, the next tab's list starts at its first card, not at the old offset.
void ArticleListTest::anotherTabOpensAtItsFirstCard()
{
    fill(30);
    for (int i = 31; i <= 60; ++i)
        arts.all.push_back(articleListArticle(i, 2));
    ArticleListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 20);
    QScrollBar* sb = p->cards()->verticalScrollBar();
    QTRY_VERIFY(sb->maximum() > 0);
    sb->setValue(sb->maximum());
    click(p->findChild<QWidget*>("articleTabs")); // the middle tab: "已发布"
    QTRY_COMPARE(p->state().tab, 1);
    QTRY_COMPARE(p->rows()->rowCount(), 20);
    QTRY_VERIFY(sb->maximum() > 0);
    QCOMPARE(sb->value(), 0);
}

void ArticleListTest::taskTabRefreshWaitsWhileTicked()
{
    fill(4);
    arts.find(1)->operator[]("msg") = "改写中 已进行3秒";
    arts.find(3)->operator[]("msg") = "配图中";
    arts.find(1)->operator[]("status") = 0;
    arts.find(3)->operator[]("status") = -1;
    ArticleListPage* p = open();
    QVERIFY(p);
    QVERIFY(p->refreshTimer()->isActive());
    click(p->findChild<QWidget*>("articleTabs")); // the middle tab: "已发布"
    QTRY_COMPARE(p->state().tab, 1);
    launch(p->openArticleTaskTab());
    QTRY_COMPARE(p->rows()->rowCount(), 2);
    QVERIFY(p->refreshTimer()->isActive());
    QCOMPARE(p->countLine(), QString("共发现 2/2 个任务"));
    // A task may be ticked though it has a message; through the box it holds the list still.
    clickSpot(p, 0, Spot::TickBox);
    QCOMPARE(ticked(p), QStringList{"3"});
    QVERIFY(!p->refreshTimer()->isActive());
    shot("article_list_tasks");
    arts.find(3)->operator[]("msg") = "";
    QVERIFY(tick(p));
    QCOMPARE(rowIds(p), (QList<int>{3, 1}));
    // Nothing ticked: the next tick replaces the list and the timer runs again.
    clickSpot(p, 0, Spot::TickBox);
    QVERIFY(p->refreshTimer()->isActive());
    QVERIFY(tick(p));
    QCOMPARE(rowIds(p), QList<int>{1});
    QCOMPARE(p->countLine(), QString("共发现 1/1 个任务"));
}

void ArticleListTest::staleRepliesAreDropped()
{
    fill(45);
    ArticleListPage* p = open();
    QVERIFY(p);
    // A next page under way when the tab changes: its reply is dropped, the tab's page 1 goes out at once.
    arts.delayMs = 600;
    arts.slowPages = {2};
    QPointer<ArticleListPage> g(p);
    launch([g]() -> QCoro::Task<> {
        if (g)
            co_await g->loadArticlePage();
    });
    // The next page is at the backend before the tab changes.
    QTRY_VERIFY(std::any_of(f->backend.requests.begin(), f->backend.requests.end(), [](const TestBackend::Request& r) {
        return r.method() == "article.search" && r.field("page") == "2";
    }));
    QVERIFY(p->state().list.busy());
    for (Json& a : arts.all)
        if (intOf(a, "id") <= 5)
            a["status"] = 2;
    launch(p->openArticleTab(1));
    QTRY_COMPARE(rowIds(p).size(), 5);
    QCOMPARE(p->state().tab, 1);
    const TestBackend::Request* firstPage = nullptr;
    for (const TestBackend::Request& r : f->backend.requests)
        if (r.method() == "article.search" && r.field("page") == "1")
            firstPage = &r;
    QVERIFY(firstPage);
    QCOMPARE(listField(*firstPage, "status"), QList<QByteArray>{"2"});
    QVERIFY(uitest::settleRequests()); // the late page 2 has come
    QCOMPARE(rowIds(p).size(), 5);
    QVERIFY(!p->state().list.busy());
    QCOMPARE(p->countLine(), QString("共发现 5/5 篇文章"));
    // Filled while the empty text was shown, the grid still lays out side by side.
    QTRY_COMPARE(p->cards()->cardRect(1).top(), p->cards()->cardRect(0).top());
    QVERIFY(p->cards()->cardRect(1).left() > p->cards()->cardRect(0).right());

    // A search typed but not searched is not the list's filter; a search reloads page 1 with it.
    FormTextField* box = p->findChild<FormTextField*>("articleSearch");
    box->lineEdit()->setFocus();
    uitest::typeText(box->lineEdit(), QStringLiteral("文章 3"));
    QCOMPARE(p->state().listFilter, QString());
    click(role(p, "search"));
    QTRY_COMPARE(rowIds(p), QList<int>{3});
    QCOMPARE(listField(*last(f->backend, "article.search"), "keywords"), (QList<QByteArray>{"文章", "3"}));
    QCOMPARE(p->state().listFilter, QString("文章 3"));
}

void ArticleListTest::ticksAndSelectAll()
{
    fill(6);
    arts.find(6)->operator[]("status") = 0;
    arts.find(6)->operator[]("msg") = "写作中";
    arts.find(5)->operator[]("status") = 0;
    arts.find(5)->operator[]("msg") = "";
    ArticleListPage* p = open();
    QVERIFY(p);
    // A card with a message cannot be ticked outside the task tab; a running one with none can.
    clickSpot(p, rowOfId(p, 6), Spot::TickBox);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("正在执行任务"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(ticked(p).isEmpty());
    clickSpot(p, rowOfId(p, 5), Spot::TickCell);
    QCOMPARE(ticked(p), QStringList{"5"});
    QVERIFY(p->refreshTimer()->isActive()); // the cell around the box leaves the refresh running
    clickSpot(p, rowOfId(p, 5), Spot::TickCell);
    // Select-all while articles run is refused.
    auto* all = p->findChild<FormCheckbox*>("checkAll");
    click(all->box());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("正在执行任务不支持全选"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(!all->value());
    QVERIFY(!p->state().list.selection().checkAll());

    // Nothing running: select-all, then two unticked: the box shows unticked, the other cards stay ticked.
    fill(6);
    launch(p->searchArticles());
    QTRY_VERIFY(!isOverlayShowing()); // the rows were 6 before too: wait for the search itself
    QTRY_COMPARE(p->rows()->rowCount(), 6);
    QTRY_VERIFY(watched(p).isEmpty());
    cardlist::selectAll(p);
    QVERIFY(p->state().list.selection().checkAll());
    QVERIFY(all->value());
    cardlist::tickRows(p, Spot::TickBox, {1, 3});
    QVERIFY(!all->value());
    QVERIFY(p->state().list.selection().isSelected(p->rows()->record(0)));
    QVERIFY(!p->state().list.selection().isSelected(p->rows()->record(1)));
}

void ArticleListTest::removingActionsCleanTheSelection_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("removes");
    QTest::newRow("delete on drafts") << "delete" << 0 << QByteArray("article.delete") << true;
    QTest::newRow("delete on published") << "delete" << 1 << QByteArray("article.delete") << true;
    QTest::newRow("publish on drafts") << "publish" << 0 << QByteArray("article.publish.add") << true;
    QTest::newRow("publish on published keeps rows") << "publish" << 1 << QByteArray("article.publish.add") << false;
    QTest::newRow("export on drafts") << "export" << 0 << QByteArray("article.export.txt") << true;
    QTest::newRow("export on published keeps rows") << "export" << 1 << QByteArray("article.export.txt") << false;
    QTest::newRow("stop tasks") << "stop" << 2 << QByteArray("article.task.stop") << true;
}

void ArticleListTest::removingActionsCleanTheSelection()
{
    QFETCH(QString, control);
    QFETCH(int, tab);
    QFETCH(QByteArray, method);
    QFETCH(bool, removes);
    fill(6, tab == 1 ? 2 : 1);
    if (tab == 2)
        for (Json& a : arts.all)
            a["msg"] = "改写中";
    arts.find(2)->operator[]("title") = "  "; // a blank title is not exported
    ArticleListPage* p = open({{"status", tab}});
    QVERIFY(p);
    if (tab == 2)
        QVERIFY(tick(p));
    QCOMPARE(p->rows()->rowCount(), 6);
    f->backend.script(method, Json{{"code", 0}, {"export_path", "/tmp/a.txt"}});
    hooks.answer = Json{{"ext", "txt"}, {"gid", 1}};
    auto act = [&] {
        click(role(p, control.toLatin1().constData()));
        if (control == "delete")
            confirm("确定");
        else if (control == "stop")
            confirm("停止任务");
    };

    // Ticked one by one: the removed rows leave the ticks, the rest stay ticked.
    tickIds(p, {2, 4, 5});
    if (control == "publish" && tab == 1)
        shot("article_list_published");
    act();
    QVERIFY(waitFor(f->backend, method));
    // The reply is handled once the loading form has gone (a message may take its place).
    QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    const bool blankStays = control == "export";
    QList<int> left = {6, 3, 1};
    if (blankStays)
        left = {6, 3, 2, 1};
    if (!removes)
        left = {6, 5, 4, 3, 2, 1};
    QTRY_COMPARE(rowIds(p), left);
    QTRY_COMPARE(p->countLine(), QString("共发现 %1/%1 %2").arg(left.size()).arg(tab == 2 ? "个任务" : "篇文章"));
    QStringList expectTicks;
    if (control != "stop")
        for (const QString& id : {"2", "4", "5"})
            if (rowOfId(p, id.toInt()) >= 0)
                expectTicks << id;
    QTRY_COMPARE(ticked(p), expectTicks);
    uitest::dismissOverlay();

    // Under select-all with exceptions: after the action "all" is off and its exceptions are gone too.
    launch(p->searchArticles());
    QTRY_VERIFY(!isOverlayShowing());
    if (tab == 2) {
        launch(p->openArticleTaskTab());
        QTRY_VERIFY(!isOverlayShowing());
    }
    cardlist::selectAll(p);
    QVERIFY(p->state().list.selection().checkAll());
    cardlist::tickRows(p, Spot::TickBox, {0});
    const int keep = int(intOf(p->rows()->record(0), "id"));
    const int before = f->backend.count(method);
    act();
    QVERIFY2(waitFor(f->backend, method, before + 1), qPrintable(OverlayLayer::currentText()));
    const TestBackend::Request* r = last(f->backend, method);
    const cardlist::SentSelection sent = cardlist::selectionOf(*r);
    QCOMPARE(sent.checkAll, QByteArray("true"));
    QCOMPARE(sent.uncheckIds, QList<QByteArray>{QByteArray::number(keep)});
    QVERIFY(sent.checkIds.isEmpty());
    QTRY_VERIFY(!p->state().list.selection().checkAll());
    QTRY_VERIFY(p->state().list.selection().uncheckIds().empty());
    QTRY_VERIFY(p->state().list.selection().checkIds().empty());
    if (removes)
        QTRY_COMPARE(rowIds(p), QList<int>{keep});
    // The cards of the rows left show unticked.
    QVERIFY(!p->state().list.selection().isSelected(p->rows()->record(0)));
}

void ArticleListTest::bulkRequestFields_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("fields"); // "key=value" pairs the request carries ("key=" for an empty field)
    QTest::newRow("delete") << "delete" << QByteArray("article.delete")
                            << "status=1 check_all=false check_ids=2,4 cate_id=7 keyword_id=0 keywords=";
    QTest::newRow("publish") << "publish" << QByteArray("article.publish.add")
                             << "status=1 check_ids=2,4 cate_id=7 keyword_id=0 publish={\"gid\":3}";
    QTest::newRow("export") << "export" << QByteArray("article.export.excel")
                            << "status=1 check_ids=2,4 field=title clear_html=true prefix=true keywords=";
    QTest::newRow("category") << "category" << QByteArray("article.cate.set")
                              << "status=1 check_ids=2,4 reset=true cate_id=7 keywords=";
    QTest::newRow("rewrite") << "rewrite" << QByteArray("article.task.add")
                             << "status=1 check_ids=2,4 name=改写 arg={\"gid\":3} keywords=";
    QTest::newRow("image") << "image" << QByteArray("article.task.add")
                           << "status=1 check_ids=2,4 name=配图 cate_id=7";
    QTest::newRow("code") << "code" << QByteArray("article.code.insert.all")
                          << "status=1 check_ids=2,4 gid_list=4 every=100 max=1 cate_id=7";
}

void ArticleListTest::bulkRequestFields()
{
    QFETCH(QString, control);
    QFETCH(QByteArray, method);
    QFETCH(QString, fields);
    fill(5);
    ArticleListPage* p = open({{"cate_id", 7}});
    QVERIFY(p);
    scriptDialogData();
    hooks.answer = Json{{"gid", 3}};
    if (control == "export")
        hooks.answer = Json{{"ext", "excel"}, {"field", Json::array({"title"})}, {"clear_html", true}};
    f->backend.script(method, Json{{"code", 0}, {"export_path", "/tmp/x.xlsx"}});
    tickIds(p, {2, 4});
    click(role(p, control.toLatin1().constData()));
    if (control == "delete")
        confirm("确定");
    submitDialog(control);
    QVERIFY(waitFor(f->backend, method));
    const TestBackend::Request* r = last(f->backend, method);
    for (const QString& pair : fields.split(' ')) {
        const QString key = pair.section('=', 0, 0);
        const QByteArray want = pair.section('=', 1).toUtf8();
        const QList<QByteArray> got = listField(*r, key.toUtf8());
        QVERIFY2(r->has(key.toUtf8()) || r->has(key.toUtf8() + "[]"), qPrintable("missing " + key));
        QCOMPARE(got.join(','), want);
    }
    if (control == "rewrite") {
        QCOMPARE(hooks.title, QString("智能改写"));
        QCOMPARE(intOf(hooks.values, "api_id"), 0);
    }
    if (control == "publish") {
        QCOMPARE(hooks.values, Json::object());
        QVERIFY(!hooks.requireSchedule);
    }
    if (control == "export")
        QTRY_COMPARE(OverlayLayer::currentText(), QString("导出完成，文件保存在 /tmp/x.xlsx"));
    // Categories keep the ticks.
    if (control == "category") {
        QTRY_VERIFY(!isOverlayShowing());
        QCOMPARE(ticked(p), (QStringList{"2", "4"}));
    }
}

void ArticleListTest::emptySelectionNeverGoesOut()
{
    fill(3);
    ArticleListPage* p = open();
    QVERIFY(p);
    for (const char* control : {"delete", "publish", "export", "category", "rewrite", "image", "code"}) {
        click(role(p, control));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择文章"));
        QVERIFY(uitest::dismissOverlay());
    }
    QVERIFY(uitest::settleRequests());
    QCOMPARE(hooks.calls, 0);
    // Stopping: nothing on the task tab, then tasks shown but none ticked.
    launch(p->openArticleTaskTab());
    QTRY_COMPARE(p->state().tab, 2);
    QTRY_VERIFY(!isOverlayShowing());
    click(role(p, "stop"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("暂无任务 不需要停止"));
    QVERIFY(uitest::dismissOverlay());
    arts.find(1)->operator[]("msg") = "改写中";
    QVERIFY(tick(p));
    click(role(p, "stop"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择文章"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(uitest::settleRequests());
    for (const char* m : {"article.delete", "article.task.stop", "article.publish.add", "article.task.add",
                          "article.cate.set", "article.code.insert.all"})
        QCOMPARE(f->backend.count(m), 0);
}

void ArticleListTest::codesOnManyRowsReopenTheList()
{
    fill(120);
    ArticleListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE_WITH_TIMEOUT(cardlist::scrolledRows(p), 120, 15000);
    scriptDialogData();
    f->backend.script("article.code.insert.all", Json{{"code", 0}});
    click(p->findChild<FormCheckbox*>("checkAll")->box());
    click(role(p, "code"));
    submitDialog("code");
    QVERIFY(waitFor(f->backend, "article.code.insert.all"));
    // More than 100 changed rows: the page opens afresh on its tab instead of re-reading them.
    QTRY_VERIFY(f->window->topAs<ArticleListPage>() && f->window->topAs<ArticleListPage>() != p);
    QCOMPARE(intOf(f->window->topAs<ArticleListPage>()->args(), "status", -1), 0);
}

void ArticleListTest::queuedTaskMarksRowsAndIsWatched()
{
    fill(5);
    ArticleListPage* p = open();
    QVERIFY(p);
    scriptDialogData();
    f->backend.script("article.task.add", Json{{"code", 0}});
    tickIds(p, {1, 3, 5});
    click(role(p, "image"));
    submitDialog("image");
    QVERIFY(waitFor(f->backend, "article.task.add"));
    QTRY_COMPARE(watched(p), (QList<int>{5, 3, 1}));
    for (int id : {1, 3, 5}) {
        const Json& a = p->rows()->record(rowOfId(p, id));
        QCOMPARE(intOf(a, "status"), -1);
        QCOMPARE(qtextOf(a, "msg"), QString("准备配图"));
    }
    QCOMPARE(qtextOf(p->rows()->record(rowOfId(p, 2)), "msg"), QString());
    QVERIFY(p->state().list.selection().isEmpty());
    // The badge copies its message.
    clickSpot(p, rowOfId(p, 3), Spot::Badge);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("准备配图"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已成功复制到粘贴板"));
    QVERIFY(uitest::dismissOverlay());
    // Queued rows come back once they run: the refresh follows them.
    arts.find(3)->operator[]("status") = 0;
    arts.find(3)->operator[]("msg") = "正在配图 2秒";
    QVERIFY(tick(p));
    QCOMPARE(qtextOf(p->rows()->record(rowOfId(p, 3)), "msg"), QString("正在配图 2秒"));
    // A failed request leaves rows, watch list and ticks as they were.
    f->backend.resetScript();
    scriptDialogData();
    f->backend.script("article.task.add", signin::failure(1, "余额不足"));
    tickIds(p, {2});
    click(role(p, "image"));
    submitDialog("image");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("余额不足"));
    QCOMPARE(ticked(p), QStringList{"2"});
    QCOMPARE(qtextOf(p->rows()->record(rowOfId(p, 2)), "msg"), QString());
    QCOMPARE(watched(p), (QList<int>{5, 3, 1})); // 5 and 1 ended as saved: the next tick lets them go
}

void ArticleListTest::editorResult_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("result"); // JSON the editor hands back
    QTest::addColumn<QString>("rows");
    QTest::newRow("saved in place") << 0 << R"({"id":2,"title":"新标题","status":1})" << "3 2 1";
    QTest::newRow("saved as a new article") << 0 << R"({"id":9,"title":"新的","status":1})" << "9 3 2 1";
    QTest::newRow("deleted") << 0 << R"({"is_delete":true})" << "3 1";
    QTest::newRow("a deletion marker is never a record") << 0 << R"({"id":2,"is_delete":false})" << "3 1";
    QTest::newRow("nothing") << 0 << R"(null)" << "3 2 1";
    QTest::newRow("back to draft from published") << 1 << R"({"id":2,"status":1})" << "3 2 1";
}

void ArticleListTest::editorResult()
{
    QFETCH(int, tab);
    QFETCH(QString, result);
    QFETCH(QString, rows);
    fill(3, tab == 1 ? 2 : 1);
    ArticleListPage* p = open({{"status", tab}});
    QVERIFY(p);
    if (tab == 1)
        for (Json& a : arts.all)
            a["status"] = 1; // the article went back to the drafts
    clickSpot(p, rowOfId(p, 2), Spot::Card);
    QTRY_VERIFY(f->window->top() != p);
    f->window->nav->pop(Json::parse(result.toStdString()));
    QTRY_COMPARE(f->window->top(), static_cast<Page*>(p));
    auto shownRows = [&] {
        QStringList got;
        for (int id : rowIds(p))
            got << QString::number(id);
        return got.join(' ');
    };
    // The result may reload the list: each check waits for the page to have taken it in.
    if (tab == 1)
        QTRY_COMPARE(p->state().tab, 0);
    QTRY_COMPARE(shownRows(), rows);
    if (result.contains("新标题"))
        QTRY_COMPARE(qtextOf(p->rows()->record(rowOfId(p, 2)), "title"), QString("新标题"));
    QTRY_COMPARE(p->state().list.total(), 3);
}

void ArticleListTest::writingAndImport()
{
    fill(2);
    ArticleListPage* p = open();
    QVERIFY(p);
    hooks.answer = Json::array({articleListArticle(10, -1, "排队写作中"), articleListArticle(11, -1, "排队写作中")});
    click(role(p, "write"));
    QTRY_COMPARE(p->rows()->rowCount(), 4);
    QCOMPARE(hooks.values, Json::object());
    QTRY_COMPARE(rowIds(p), (QList<int>{11, 10, 2, 1}));
    QTRY_COMPARE(watched(p), (QList<int>{10, 11}));
    QTRY_COMPARE(p->state().list.total(), 4);
    // On "已发布" the new drafts are not shown.
    launch(p->openArticleTab(1));
    QTRY_COMPARE(p->state().tab, 1);
    QTRY_VERIFY(!isOverlayShowing());
    hooks.answer = Json::array({articleListArticle(12, -1, "排队写作中")});
    click(role(p, "write"));
    QTRY_COMPARE(hooks.calls, 2);
    QVERIFY(uitest::settleRequests());
    QCOMPARE(p->rows()->rowCount(), 0);
    // A successful import reloads page 1.
    launch(p->openArticleTab(0));
    QTRY_VERIFY(!isOverlayShowing());
    const int before = f->backend.count("article.search");
    hooks.imported = false;
    click(role(p, "import"));
    QTRY_COMPARE(hooks.calls, 3);
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.count("article.search"), before);
    hooks.imported = true;
    click(role(p, "import"));
    QVERIFY(waitFor(f->backend, "article.search", before + 1));
    QCOMPARE(last(f->backend, "article.search")->field("page"), QByteArray("1"));
    // Imported from 已发布, the list goes to 草稿 where the new articles are.
    launch(p->openArticleTab(1));
    QTRY_COMPARE(p->state().tab, 1);
    QTRY_VERIFY(!isOverlayShowing());
    click(role(p, "import"));
    QTRY_COMPARE(p->state().tab, 0);
    QTRY_COMPARE(rowIds(p), (QList<int>{2, 1}));
}

// The rewrite dialog opens while the search box had the keyboard, behind a loading overlay: when the overlay
// goes, what is typed lands in the dialog, not in the search box behind the mask, and Esc closes the dialog
// wherever in it the focus is.
void ArticleListTest::keysStayInTheRewriteDialog()
{
    fill(3);
    fakes.showAiWritingSettingsDialog = ::showAiWritingSettingsDialog;
    f->backend.script("api.account.search",
                      Json{{"code", 0}, {"account_list", Json::array({Json{{"id", 7}, {"name", "Kimi"}, {"type", "text"},
                                                                          {"status", 1}, {"api", Json{{"API_KEY", "sk-1"}}}}})}});
    ArticleListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 3);
    QTRY_VERIFY(!isOverlayShowing());
    QLineEdit* search = p->findChild<FormTextField*>("articleSearch")->lineEdit();
    QTest::mouseClick(search, Qt::LeftButton);
    QTRY_VERIFY(search->hasFocus());
    tickIds(p, {2});
    click(role(p, "rewrite"));
    QTRY_VERIFY(sheetAs<AiWritingSettingsDialog>());
    QTRY_VERIFY(!isOverlayShowing());
    DialogSheet* dialog = sheet();
    QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
    for (char c : QByteArray("abc"))
        QTest::keyClick(QApplication::focusWidget(), c);
    QCOMPARE(search->text(), QString());
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet());
    QVERIFY(uitest::settle());
    QVERIFY(uitest::settleRequests());
    QCOMPARE(f->backend.count("article.task.add"), 0);
}

void ArticleListTest::leavingThePageStopsTheRefresh()
{
    fill(3);
    arts.find(1)->operator[]("status") = 0;
    arts.find(1)->operator[]("msg") = "写作中";
    arts.delayMs = 400;
    arts.slowPages = {1};
    // Left while its first page is under way: no timer starts afterwards, nothing more is asked.
    f->window->nav->pushAndClear("/article");
    QVERIFY(waitFor(f->backend, "article.search"));
    f->window->nav->pushAndClear("/site/rsa");
    QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    QVERIFY(uitest::settleRequests()); // the late first page has come: a timer it started runs from here
    const int before = f->backend.count("article.search");
    // Only time shows a timer that does not run: longer than the list's 2-s refresh.
    auto askedSince = [&](int count) { return [&, count] { return f->backend.count("article.search") > count; }; };
    QVERIFY(uitest::neverWithin(2300, askedSince(before)));
    QCOMPARE(f->backend.count("article.search"), before);
    // Left while watching: its refresh stops with it.
    arts.slowPages.clear();
    auto* p = f->open<ArticleListPage>("/article");
    QVERIFY(p);
    QVERIFY(p->refreshTimer()->isActive());
    f->window->nav->pushAndClear("/site/rsa");
    QVERIFY(uitest::settleRequests());
    const int after = f->backend.count("article.search");
    QVERIFY(uitest::neverWithin(2300, askedSince(after)));
    QCOMPARE(f->backend.count("article.search"), after);
}

void ArticleListTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << 200 << 0;
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << 0;
    QTest::newRow("wrong types") << QByteArray(R"({"code":0,"total":"x","article_list":{"id":1}})") << 200 << 0;
    QTest::newRow("records of wrong types")
        << QByteArray(R"({"code":0,"total":3,"article_list":[7,null,{"id":"a","keywords":5,"msg":[1],"status":"x","title":{"a":1}},{"id":4,"keywords":[1,null,"k"],"status":0}]})")
        << 200 << 0;
    QTest::newRow("missing keys") << QByteArray(R"({"code":0})") << 200 << 0;
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"登录已过期"})") << 200 << 0;
    QTest::newRow("slow reply while the page closes")
        << QByteArray(R"({"code":0,"total":1,"article_list":[{"id":1}]})") << 200 << 400;
}

void ArticleListTest::badReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    f->backend.handler = nullptr;
    TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delayMs;
    for (int i = 0; i < 6; ++i) {
        f->backend.script("article.search", a);
        f->backend.script("article.task.search", a);
    }
    if (delayMs > 0) {
        f->window->nav->pushAndClear("/article");
        QVERIFY(waitFor(f->backend, "article.search"));
        f->window->nav->pushAndClear("/site/rsa");
        QVERIFY(uitest::settleRequests()); // the late reply arrives after the page has gone
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        return;
    }
    ArticleListPage* p = f->open<ArticleListPage>("/article");
    QVERIFY(p);
    QVERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    const bool wellFormed = body.startsWith("{\"code\":0") && status == 200;
    if (!wellFormed)
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    QVERIFY(uitest::dismissOverlay() || wellFormed);
    // A refresh, a repaint, the task tab and a tick on whatever was stored do not crash.
    QVERIFY(tick(p));
    p->cards()->viewport()->repaint();
    launch(p->openArticleTaskTab());
    QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    if (!wellFormed)
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    uitest::dismissOverlay();
    QVERIFY(tick(p));
    for (int i = 0; i < p->rows()->rowCount(); ++i)
        p->toggleArticleTick(i, true);
    p->cards()->viewport()->repaint();
    uitest::dismissOverlay();
}

TV_TEST_MAIN(ArticleListTest)
void ArticleListTest::runningBadgeShowsItsWholeMessage_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("msg");
    QTest::newRow("default window") << QSize(1024, 750) << QStringLiteral("正在写作中 已进行123秒");
    QTest::newRow("wide window") << QSize(1920, 1000) << QStringLiteral("正在写作中 已进行123秒");
    QTest::newRow("default window, long message") << QSize(1024, 750)
                                                  << QStringLiteral("正在翻译第3段 已进行45秒，共12段，请稍候");
}

void ArticleListTest::runningBadgeShowsItsWholeMessage()
{
    QFETCH(QSize, window);
    QFETCH(QString, msg);
    AppLook look;
    f->window->root->resize(window);
    arts.all.clear();
    const std::string longTitle = "一个很长很长的文章标题，用来看标题是否给角标让出位置，而不是把角标里的秒数挤掉";
    for (int i = 4; i >= 1; --i)
        arts.all.push_back(articleListArticle(i, 0, msg.toStdString(), Json{{"title", longTitle}}));
    ArticleListPage* p = open();
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 4);
    // The badge's text room (its width less the spinner and the insets) holds the whole message.
    constexpr int kBadgeInsets = 8 + 12 + 6 + 10;
    const int needed = QFontMetrics(cardpaint::smallFont()).horizontalAdvance(msg);
    for (int row = 0; row < 4; ++row) {
        const QRect badge = p->cards()->spotRect(row, Spot::Badge);
        const QRect card = p->cards()->spotRect(row, Spot::Card);
        QVERIFY(!badge.isNull());
        QVERIFY2(badge.width() - kBadgeInsets >= needed,
                 qPrintable(QString("badge %1 wide for a message of %2").arg(badge.width()).arg(needed)));
        QVERIFY(card.contains(badge));
    }
}

#include "test_article_list.moc"
