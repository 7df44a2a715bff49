// The article pages and dialogs with made-up content, for looking at them (not a test): article_gallery <scene>.
// Scenes: editor, publish, cate, export, import-txt, import-excel. The replies come from a scripted test backend
// on a loopback port of its own.
#include "articles/ArticleEditPage.h"
#include "articles/ArticleExportDialog.h"
#include "articles/ArticleImportDialog.h"
#include "articles/ArticleCategoryPage.h"
#include "articles/PublishTaskPage.h"
#include "ui/Guard.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// Shows one article page or dialog, chosen by the scene, in a signed-in test window with invented
// content. main scripts the backend's replies first and then opens the scene, because pages and
// dialogs may ask for their data as they open. The page scenes open a route directly, while the
// dialog scenes first open a settings page as owner. The import scenes go one step further and
// hand the dialog files as if they had been dropped.
Json ok(Json fields)
{
    fields["code"] = 0;
    fields["msg"] = "";
    return fields;
}

// The send time is now plus minutes, so a negative value lies in the past. The id picks the
// domain, odd or even, and id 6 alone gets a code_every of 3.
Json task(int id, int status, const char* msg, int minutes, const char* trans = "", int img = 0)
{
    return Json{{"id", id}, {"gid", 12}, {"title", "任务_1765"}, {"article_id", 100 + id},
                {"article_title", std::string("如何挑选一款合适的跑步鞋（第") + std::to_string(id) + "篇）"},
                {"web_domain", id % 2 ? "shop.example.com" : "news.example.org"},
                {"send_time", QDateTime::currentDateTime().addSecs(minutes * 60).toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                {"status", status}, {"msg", msg}, {"trans_name", trans}, {"img_every", img}, {"img_replace", false},
                {"code_every", id == 6 ? 3 : 0}};
}

// Besides the task times, the replies are fixed: they do not depend on what a page sends, such as
// a page number or a filter.
void script(TestBackend& b)
{
    // A category's key starts with its parent's key: "aaaaaabbbbbb" lies under "aaaaaa". The path
    // of the child names that parent.
    b.script("article.get", ok(Json{{"article", Json{
        {"id", 42}, {"status", 1}, {"title", "如何挑选一款合适的跑步鞋"},
        {"content", "<h2>先看脚型</h2>\n<p>扁平足更需要支撑型的鞋底，高足弓则适合缓震型。</p>\n<h2>再看路面</h2>\n"
                    "<p>公路跑选轻量缓震，越野跑要抓地力强的大底。</p>\n<p>最后，下午试穿更准确。</p>"},
        {"description", "从脚型、路面和试穿时间三个方面，讲清楚跑步鞋怎么选。"},
        {"keywords", {"跑步鞋", "缓震", "足弓"}},
        {"cate_keys", {"aaaaaa", "aaaaaabbbbbb"}},
        {"cate_list", Json::array({Json{{"uni_key", "aaaaaa"}, {"name", "运动"}, {"path", Json::array()}},
                                   Json{{"uni_key", "aaaaaabbbbbb"}, {"name", "跑步装备"}, {"path", {"运动"}}}})}}}}));
    // Mixes statuses 0, 1 and -1 with past and future times, so that the list shows different
    // kinds of rows together.
    Json tasks = Json::array({task(1, 0, "", -3), task(2, 0, "", 30, "百度翻译", 2), task(3, -1, "error: 连接 news.example.org 超时", -10),
                              task(4, 1, "", -60), task(5, -1, "网站已关闭", -20), task(6, 0, "", 90)});
    // The total of 14 is larger than the six tasks given, so the page is told of more than it
    // receives.
    b.script("article.publish.search", ok(Json{{"publish_list", tasks}, {"total", 14}}));
    // The message is filed under the key the page itself computes for the first task; with another
    // key it would not be matched to that row.
    b.script("article.publish.log", ok(Json{{"cron_msg", {{PublishTaskPage::messageKey(tasks[0]).toStdString(), "正在发布文章到 shop.example.com"}}}}));
    // Each level adds six characters to the key, so "aaaaaabbbbbbcccccc" is a third-level category
    // below "aaaaaabbbbbb".
    b.script("article.cate.search", ok(Json{{"cate_list", Json::array({
        Json{{"id", 1}, {"name", "运动"}, {"uni_key", "aaaaaa"}}, Json{{"id", 2}, {"name", "跑步装备"}, {"uni_key", "aaaaaabbbbbb"}},
        Json{{"id", 3}, {"name", "跑鞋评测"}, {"uni_key", "aaaaaabbbbbbcccccc"}}, Json{{"id", 4}, {"name", "健身"}, {"uni_key", "aaaaaadddddd"}},
        Json{{"id", 5}, {"name", "数码"}, {"uni_key", "eeeeee"}}, Json{{"id", 6}, {"name", "手机"}, {"uni_key", "eeeeeeffffff"}}})}}));
    b.script("file.upload", ok(Json{{"file", "/cache/articles.xlsx"}}));
    // The last column has an empty heading and no example value, which shows how the dialog copes
    // with both.
    b.script("file.excel.head", ok(Json{{"excel", {{"head", {"标题", "作者", "内容", "关键词", ""}},
                                                 {"example", {"跑步鞋怎么选", "张三", "<p>先看脚型……</p>", "跑步,鞋"}}}}}));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("editor");
    testenv::isolate();
    signin::SignedIn f;
    f.window->root->resize(1100, 720);
    script(f.backend);
    if (scene == "editor") {
        f.open("/article/edit", Json{{"article_id", 42}});
    } else if (scene == "publish") {
        f.open("/article/publish");
    } else if (scene == "cate") {
        // The page pointer is checked before use, as open may not give a page of this type.
        auto* p = f.open<ArticleCategoryPage>("/article/cate");
        if (p)
            p->selectArticleCategoryNode("aaaaaabbbbbb");
    } else {
        // A scene name that is not known ends up in this branch too and opens the import dialog
        // without files.
        Page* owner = f.open("/setting/admin");
        if (scene == "export") {
            launch([owner]() -> QCoro::Task<> { co_await showArticleExportDialog(owner); });
        } else {
            launch([owner]() -> QCoro::Task<> { co_await showArticleImportDialog(owner); });
            // launch runs the coroutine up to its first wait, so the dialog can already be the top
            // sheet here. If another sheet is on top, the cast gives null and the steps below are
            // skipped.
            auto* d = qobject_cast<ArticleImportDialog*>(f.window->topSheet());
            if (d && scene == "import-txt") {
                d->addDroppedTxtPaths({QUrl::fromLocalFile("/home/me/文章/跑步.txt"), QUrl::fromLocalFile("/home/me/文章/合集")});
            } else if (d) {
                // The source is switched to the spreadsheet before the file is handed over.
                d->selectImportSource("excel");
                // The file just has to exist under this name: its two bytes are no real table, and
                // the columns come from the scripted "file.excel.head" reply.
                QFile sheet(QDir::temp().filePath("articles.xlsx"));
                if (sheet.open(QIODevice::WriteOnly))
                    sheet.write("PK");
                launch(d->loadDroppedSpreadsheet({QUrl::fromLocalFile(QDir::temp().filePath("articles.xlsx"))}));
            }
        }
    }
    // Closes the gallery after a minute if nobody has done so before.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
