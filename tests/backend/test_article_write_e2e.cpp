// Writing two articles on the stand-in backend the way the user does: "写文章" on the article list opens the real
// writing dialog, a preset text account is set up through the account dialog it opens, two rows are filled and
// started; the task tab then shows both articles advance through its 2-s refresh and leave it once written, and
// the drafts tab holds them written.
#include "SignedInStandin.h"
#include "articles/AiAccountEditDialog.h"
#include "articles/AiWritingDialog.h"
#include "articles/ArticleListPage.h"
#include "support/PageFixture.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using standintest::byRole;
using standintest::tap;
using standintest::typeInto;

namespace {

// The tab strip paints its three tabs side by side.
void openTab(ArticleListPage* page, int tab)
{
    auto* strip = page->findChild<QWidget*>("articleTabs");
    QVERIFY(strip);
    const int w = strip->width() / 3;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(tab * w + w / 2, strip->height() / 2));
}

} // namespace

class ArticleWriteEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void twoArticlesWrittenThroughTheDialog();
};

void ArticleWriteEndToEnd::twoArticlesWrittenThroughTheDialog()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));
    backend_.server().setJobMs(7000); // long enough for the task tab's 2-s refresh to see each task run
    QVERIFY(isOk(call({{"method", "article.save"}, {"id", 0}, {"title", "旧稿"}, {"status", 1}})));
    // The preset Kimi account, not set up yet (no key).
    std::int64_t kimi = 0;
    for (const Json& a : listOf(call({{"method", "api.account.search"}, {"type", "text"}}), "account_list"))
        if (textOf(a, "name") == "Kimi")
            kimi = intOf(a, "id");
    QVERIFY(kimi > 0);

    signin::Window window;
    window.nav->pushAndClear("/article");
    auto* page = window.topAs<ArticleListPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty() && page->rows()->rowCount() == 1, 15000);
    // The page's opener starts as the real dialog.
    QVERIFY(page->dialogs.showAiWritingDialog);

    tap(byRole(page, "write"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AiWritingDialog*>(window.topSheet()), 15000);
    auto* dialog = qobject_cast<AiWritingDialog*>(window.topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm() != "loading", 15000);
    QCOMPARE(intOf(dialog->writingState().chosen, "id"), 0);

    // Choosing the account without a key opens its account dialog; the key typed there makes it usable.
    QComboBox* models = dialog->modelDropdown()->combo();
    const int kimiIndex = models->findData(QString::number(kimi));
    QVERIFY(kimiIndex >= 0);
    models->setCurrentIndex(kimiIndex);
    emit models->activated(kimiIndex);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AiAccountEditDialog*>(window.topSheet()), 15000);
    auto* account = qobject_cast<AiAccountEditDialog*>(window.topSheet());
    typeInto(account->findChild<FormTextField*>("API_KEY"), "sk-test-1");
    tap(account->submitButton());
    QTRY_COMPARE_WITH_TIMEOUT(intOf(dialog->writingState().chosen, "id"), kimi, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->writingState().languageId > 0 && OverlayLayer::currentForm() != "loading", 15000);
    QTRY_COMPARE(textOf(dialog->writingState().script, "language"), std::string("英语"));
    Json saved = call({{"method", "api.account.search"}, {"type", "text"}});
    for (const Json& a : listOf(saved, "account_list"))
        if (intOf(a, "id") == kimi)
            QCOMPARE(intOf(a, "status"), 1);

    // Two rows: a title with keywords, and keywords alone.
    tap(dialog->addRowButton());
    QTRY_COMPARE(dialog->rowWidgets().size(), 2);
    typeInto(dialog->rowWidgets()[0]->findChild<FormTextField*>("rowTitle"), "如何挑选绿茶");
    typeInto(dialog->rowWidgets()[0]->findChild<FormTextField*>("rowKeywords"), "绿茶，选购");
    typeInto(dialog->rowWidgets()[1]->findChild<FormTextField*>("rowKeywords"), "咖啡");
    tap(dialog->startButton());
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet(), 15000);

    // Both on top of the list, watched, and really queued with the account and the script.
    QTRY_COMPARE_WITH_TIMEOUT(page->rows()->rowCount(), 3, 15000);
    const std::int64_t second = intOf(page->rows()->record(0), "id");
    const std::int64_t first = intOf(page->rows()->record(1), "id");
    QTRY_COMPARE(page->state().list.watched(), (std::vector<std::int64_t>{first, second}));
    const Json stored = mapOf(call({{"method", "article.get"}, {"article_id", first}}), "article");
    QCOMPARE(qtextOf(stored, "title"), QString("如何挑选绿茶"));
    QCOMPARE(listOf(stored, "keywords"), Json::array({"绿茶", "选购"}));
    QCOMPARE(listOf(mapOf(call({{"method", "article.get"}, {"article_id", second}}), "article"), "keywords"),
             Json::array({"咖啡"}));
    standintest::snapshot(window, "article_write_queued");

    // The task tab: both run there with a message that moves on, then leave it once written.
    openTab(page, 2);
    QTRY_VERIFY_WITH_TIMEOUT(page->state().tab == 2 && OverlayLayer::currentForm().isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(page->rows()->rowCount(), 2, 15000);
    auto msgOf = [&](std::int64_t id) {
        const int row = page->rows()->rowOf(std::to_string(id));
        return row < 0 ? QString() : qtextOf(page->rows()->record(row), "msg");
    };
    QTRY_VERIFY_WITH_TIMEOUT(msgOf(first).startsWith("正在写作中 已进行")
                                 && msgOf(second).startsWith("正在写作中 已进行"), 15000);
    const QString seen = msgOf(first);
    standintest::snapshot(window, "article_write_tasks");
    QTRY_VERIFY_WITH_TIMEOUT(msgOf(first) != seen && msgOf(first).startsWith("正在写作中"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(page->rows()->rowCount(), 0, 15000);
    QTRY_COMPARE(page->state().list.total(), 0);

    // On the drafts tab both are written: status 1, no message, the written text stored.
    openTab(page, 0);
    QTRY_VERIFY_WITH_TIMEOUT(page->state().tab == 0 && page->rows()->rowCount() == 3, 15000);
    for (std::int64_t id : {first, second}) {
        const int row = page->rows()->rowOf(std::to_string(id));
        QVERIFY(row >= 0);
        QTRY_COMPARE(intOf(page->rows()->record(row), "status"), 1);
        QTRY_COMPARE(qtextOf(page->rows()->record(row), "msg"), QString());
    }
    const Json written = call({{"method", "article.get"}, {"article_id", first}});
    QVERIFY(qtextOf(mapOf(written, "article"), "content").contains("如何挑选绿茶"));
    standintest::snapshot(window, "article_write_done");
}

TV_TEST_MAIN(ArticleWriteEndToEnd)
#include "test_article_write_e2e.moc"
