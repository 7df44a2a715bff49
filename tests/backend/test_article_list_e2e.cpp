// The article list on the stand-in backend: two articles queued for writing (through the backend's own
// writing method, standing in for the writing dialog) are watched by the 2-s refresh until they are written
// and move below the running ones; a rewrite of ticked articles advances and ends the same way; a deletion of
// a selection really removes those articles.
#include "SignedInStandin.h"
#include "articles/ArticleListPage.h"
#include "core/ArticleRpc.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using uitest::click;

namespace {

QCoro::Task<std::optional<Json>> queueTwoArticles(QWidget*, Json)
{
    Json written = Json::array();
    for (const char* title : {"甲篇", "乙篇"}) {
        Json task = Json::object();
        task["title"] = title;
        task["keywords"] = Json::array({"建站"});
        QCoro::Task<Json> add = rpcArticleWriteAdd(task);
        Json reply = co_await add;
        if (!isOk(reply))
            co_return std::nullopt;
        written.push_back(mapOf(reply, "article"));
    }
    co_return written;
}

QCoro::Task<std::optional<Json>> rewriteSettings(QWidget*, QString, std::int64_t, QStringList, QString)
{
    co_return Json{{"api_id", 1}, {"script", "{}"}};
}

} // namespace

class ArticleListEndToEnd : public QObject {
    Q_OBJECT

    static QWidget* role(QWidget* root, const char* r)
    {
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->property("role").toString() == QLatin1String(r) && w->isVisible())
                return w;
        return nullptr;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void writtenArticlesFinishOnTheList();
};

void ArticleListEndToEnd::writtenArticlesFinishOnTheList()
{
    standintest::SignedInStandin backend;
    QVERIFY2(backend.start(), qPrintable(backend.error));
    backend.server().setJobMs(6000); // long enough for a 2-s refresh to see each task run
    for (const char* t : {"一", "二", "三"})
        QVERIFY(isOk(backend.call({{"method", "article.save"}, {"id", 0}, {"title", t}, {"status", 1}})));

    signin::Window window;
    window.nav->pushAndClear("/article");
    auto* page = window.topAs<ArticleListPage>();
    QVERIFY(page);
    page->dialogs.showAiWritingDialog = queueTwoArticles;
    page->dialogs.showAiWritingSettingsDialog = rewriteSettings;
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty() && page->rows()->rowCount() == 3, 15000);

    // Two articles queued: on top, watched, then running with a message that moves on, then written.
    click(role(page, "write"));
    QTRY_COMPARE_WITH_TIMEOUT(page->rows()->rowCount(), 5, 15000);
    const std::int64_t second = intOf(page->rows()->record(0), "id");
    const std::int64_t first = intOf(page->rows()->record(1), "id");
    QTRY_COMPARE(page->state().list.watched(), (std::vector<std::int64_t>{first, second}));
    auto rowOf = [&](std::int64_t id) { return page->rows()->record(page->rows()->rowOf(std::to_string(id))); };
    QTRY_VERIFY_WITH_TIMEOUT(intOf(rowOf(first), "status", -1) == 0
                                 && qtextOf(rowOf(first), "msg").startsWith("正在写作中"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(page->state().list.watched().empty(), 15000);
    for (std::int64_t id : {first, second}) {
        QTRY_COMPARE(intOf(rowOf(id), "status"), 1);
        QTRY_COMPARE(qtextOf(rowOf(id), "msg"), QString());
    }
    QTRY_COMPARE(page->rows()->rowCount(), 5);
    QTRY_COMPARE(page->state().list.total(), 5);

    // A rewrite of two ticked articles runs and ends on the list.
    const std::int64_t a = intOf(page->rows()->record(2), "id");
    const std::int64_t b = intOf(page->rows()->record(4), "id");
    for (int row : {2, 4})
        QTest::mouseClick(page->cards()->viewport(), Qt::LeftButton, {},
                          page->cards()->spotCentre(row, articlecard::Spot::TickCell));
    click(role(page, "rewrite"));
    QTRY_COMPARE_WITH_TIMEOUT(qtextOf(rowOf(a), "msg"), QString("准备改写"), 15000);
    QTRY_COMPARE(page->state().list.watched(), (std::vector<std::int64_t>{a, b}));
    QTRY_VERIFY_WITH_TIMEOUT(qtextOf(rowOf(b), "msg").startsWith("正在改写"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(page->state().list.watched().empty(), 15000);
    QTRY_COMPARE(intOf(rowOf(a), "status"), 1);

    // Deleting two ticked articles: the backend removes exactly those.
    for (int row : {0, 1})
        QTest::mouseClick(page->cards()->viewport(), Qt::LeftButton, {},
                          page->cards()->spotCentre(row, articlecard::Spot::TickCell));
    click(role(page, "delete"));
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet(), 15000);
    for (QPushButton* btn : window.topSheet()->findChildren<QPushButton*>())
        if (btn->text() == "确定")
            click(btn);
    QTRY_COMPARE_WITH_TIMEOUT(page->rows()->rowCount(), 3, 15000);
    QCOMPARE(intOf(backend.call({{"method", "article.search"}, {"page", 1}, {"limit", 20}}), "total"), 3);
    QTRY_VERIFY(page->state().list.selection().isEmpty());
}

TV_TEST_MAIN(ArticleListEndToEnd)
#include "test_article_list_e2e.moc"
