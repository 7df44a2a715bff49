// The keyword, link group and ad code pages with made-up content, for looking at them (not a test):
// library_gallery <scene>. Scenes: libraries, keywords, links, link-edit, ads, ad-edit, ad-couplet. The replies
// come from a scripted test backend on a loopback port of its own.
#include "libraries/AdCodeDetailPage.h"
#include "libraries/KeywordListPage.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QTimer>

namespace {

// Adds code 0 to its own copy of the fields, so the replies below spell out just their payload and
// a caller may pass a temporary.
Json ok(Json fields)
{
    fields["code"] = 0;
    return fields;
}

// One keyword group as the search reply lists it. The running flag goes out as auto_write, and
// script and publish travel as strings, so an empty string stands for a group without that part.
Json library(int id, const char* name, bool running, const char* script, const char* publish, int written, const char* msg)
{
    return Json{{"id", id}, {"name", name}, {"auto_write", running}, {"script", script}, {"publish", publish},
                {"day_written", written}, {"msg", msg}};
}

// Registers the replies by method name. main calls it before it opens a page, so the first request
// a page sends already has its answer waiting.
void script(TestBackend& b)
{
    // The publish settings are JSON text inside a string field, not a nested object, hence the raw
    // string.
    const char* pub = R"({"cron":{"open":true,"max":20}})";
    // The four groups differ in state: 1 has neither script nor publish settings, 2 has both and
    // is running, 3 has a script alone, 4 has both but is stopped.
    b.script("article.keyword.group.search",
             ok(Json{{"group_list", Json::array({library(1, "默认词库", false, "", "", 0, ""),
                                                 library(2, "WordPress 教程", true, "{}", pub, 3, "正在写作：WordPress 插件推荐"),
                                                 library(3, "跨境电商", false, "{}", "", 0, ""),
                                                 library(4, "SEO 优化", false, "{}", pub, 0, "")})}}));
    // Json::object() is needed for an empty map; a default Json would be sent as null.
    b.script("article.keyword.group.task", ok(Json{{"task_list", Json::object()}}));
    Json words = Json::array();
    const char* names[] = {"Wordpress|Wordpress教程", "主题推荐", "插件|缓存插件", "网站速度优化", "SEO 设置", "固定链接",
                           "多语言站点", "WooCommerce"};
    // Every third keyword gets a count of i + 2, so i = 0, 3 and 6 show 2, 5 and 8 articles and
    // the other five show 0.
    for (int i = 0; i < 8; ++i)
        words.push_back(Json{{"id", i + 1}, {"name", names[i]}, {"articles", i % 3 == 0 ? i + 2 : 0}});
    b.script("article.keyword.search", ok(Json{{"keyword_list", words}, {"total", 8}}));
    // The three links share one gid, the number that the link-edit scene hands to its page. It
    // does not fit in 32 bits, so the LL suffix stays.
    b.script("code.link.search", ok(Json{{"link_list", Json::array({
        Json{{"id", 1}, {"gid", 260612093015LL}, {"txt", "建站教程"}, {"href", "https://example.com/guide"}},
        Json{{"id", 2}, {"gid", 260612093015LL}, {"txt", "主机推荐"}, {"href", "https://example.com/hosting"}},
        Json{{"id", 3}, {"gid", 260612093015LL}, {"txt", "域名注册"}, {"href", "https://example.com/domain"}}})}}));
    Json sites = Json::array();
    // Each site has a first domain of its own, while the second is the same text in all four.
    for (int i = 0; i < 4; ++i)
        sites.push_back(Json{{"id", i + 1}, {"title", std::string("示例站点 ") + std::to_string(i + 1)},
                             {"domain", Json::array({"site" + std::to_string(i + 1) + ".example.com", "www.site.example.com"})}});
    b.script("code.link.relation", ok(Json{{"web_list", sites}, {"total", 4}}));
    b.script("code.web.relation", ok(Json{{"web_list", sites}, {"total", 4}}));
    b.script("code.web.search", ok(Json{{"code_list", Json::array({Json{{"id", 1}, {"name", "左侧栏广告 - 夏季促销"}},
                                                                    Json{{"id", 2}, {"name", "统计代码"}},
                                                                    Json{{"id", 3}, {"name", "替换文件 /robots.txt"}}})}}));
    // The lists in setup have two slots with the second left blank, so the one reply serves both
    // the ad-edit and the ad-couplet scene.
    b.script("code.web.get", ok(Json{{"item", Json{{"id", 1}, {"name", "左侧栏广告 - 夏季促销"}, {"base", "左侧栏广告"},
                                                   {"setup", Json{{"text", Json::array({"夏季促销，全场五折", ""})},
                                                                  {"image", Json::array({"", ""})},
                                                                  {"link", Json::array({"https://shop.example.com/sale", ""})},
                                                                  {"file", ""}}},
                                                   {"script", ""}}}}));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without an argument the libraries scene is shown. A name that matches no branch below opens
    // no page and leaves the window as the fixture set it up.
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("libraries");
    testenv::isolate();
    signin::SignedIn f;
    f.window->root->resize(1100, 720);
    script(f.backend);
    if (scene == "libraries") {
        f.open("/keyword");
    } else if (scene == "keywords") {
        // The group passed here is the second one of the scripted group list, with the same id and
        // name.
        auto* p = f.open<KeywordListPage>("/article/keyword/list", Json{{"group", Json{{"id", 2}, {"name", "WordPress 教程"}}}});
        if (p)
            QTimer::singleShot(300, p, [p] {
                // Runs 300 ms after opening so that the keyword reply can arrive first. The page
                // is the timer's context object, so the call is dropped if the page is gone by
                // then. Keywords 2 and 3 are ticked and 1 is selected, which puts both kinds of
                // mark in one view.
                p->toggleKeywordCheck(2);
                p->toggleKeywordCheck(3);
                p->selectKeyword(1);
            });
    } else if (scene == "links") {
        f.open("/code/link");
    } else if (scene == "link-edit") {
        f.open("/code/link_detail", Json{{"gid", 260612093015LL}});
    } else if (scene == "ads") {
        f.open("/code/web");
    } else if (scene == "ad-edit" || scene == "ad-couplet") {
        auto* p = f.open<AdCodeDetailPage>("/code/web_detail", Json{{"code_id", 1}});
        // The type is switched after the same 300 ms, once the ad code reply has had time to fill
        // the page; an earlier switch could be overwritten by it.
        if (p && scene == "ad-couplet")
            QTimer::singleShot(300, p, [p] { p->chooseType(QStringLiteral("对联广告"), true); });
    }
    // Ends the program after a minute even if nobody closes the window.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
