// A demo world for trying every page with real volumes: servers, hundreds of sites, articles in every state,
// libraries, products and tasks under way. Made through the stand-in's own methods, as the application would
// ask for them, so every record has exactly the fields a real one gets.
#include "methods/Generic.h"

#include "methods/Support.h"

#include "core/Crypto.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace standin {
namespace {

// Asks one method as a signed-in caller; the reply.
class Asker {
public:
    // The session is put into the store under its random token, and operator() adds that token to
    // every form, so the requests arrive as from someone signed in. It belongs to adminId 0.
    explicit Asker(Env& env) : env_(env)
    {
        session_.token = crypto::randomHex(32);
        session_.sessionKey = crypto::randomHex(32);
        session_.adminId = 0;
        env_.store.addSession(session_);
    }
    // Drops the sessions of adminId 0, the id given in the constructor. In seedDemo this happens
    // at the end of the inner block, before jobMs and initialised are put back.
    ~Asker() { env_.store.dropSessions(0); }
    // The form is taken by value, so the token goes into a copy and the caller's form stays as it
    // was.
    Json operator()(Json form)
    {
        form["access_token"] = session_.token.toStdString();
        return handleRequest(env_, form);
    }
    // Runs the request and digs the new record's id out of the reply: key names the object that
    // holds it, such as "host" for host.add or "cate" for article.cate.save. Later requests use
    // these ids to point at what earlier ones made.
    qint64 id(Json form, const char* key)
    {
        return intOf(mapOf((*this)(std::move(form)), key), "id");
    }

private:
    // Held by reference, so the Env must outlive the Asker, whose destructor still uses its store.
    Env& env_;
    Store::Session session_;
};

// Draws a test image whose colours and circle follow from n, and returns its path. For n = 8 the
// background hue is 376 % 360 = 16, the circle takes the opposite hue 196 and sits at x = 120 +
// 296 % 240 = 176. The centre stays between 120 and 359, so a circle of radius 90 fits the 480 by
// 320 picture. The same n writes the same file again.
QString picture(const Env& env, int n)
{
    const QString file = ensureSubdir(env, "uploads") + QStringLiteral("/demo_%1.png").arg(n);
    QImage img(480, 320, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((n * 47) % 360, 120, 230));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((n * 47 + 180) % 360, 160, 200));
    p.drawEllipse(QPointF(120 + (n * 37) % 240, 160), 90, 90);
    // Painting has to end before the image is saved, since the painter is still bound to it until
    // then.
    p.end();
    img.save(file, "PNG");
    return file;
}

// Makes the servers first, then the site groups, then the sites, as each needs the ids of the one
// before. jobMs is set ahead of the requests it is meant for: a task takes its length from it when
// it starts, so changing it later leaves running tasks alone. The ids the other seed functions
// need are handed back in ids.
void seedServersAndSites(Env& env, Asker& ask, QHash<QString, qint64>& ids)
{
    struct Host {
        const char* ip;
        const char* alias;
        const char* panel;
    };
    const Host hosts[] = {{"10.20.0.11", "香港一号", "installed"}, {"10.20.0.12", "东京节点", "installed"},
                          {"10.20.0.13", "洛杉矶", "installed"}, {"10.20.0.14", "新加坡", "bt"}};
    QList<qint64> hostIds;
    // The last server is still installing its panel when the demo opens.
    env.jobMs = 15 * 60 * 1000;
    for (const Host& h : hosts)
        hostIds << ask.id({{"method", "host.add"}, {"name", h.ip}, {"port", "22"}, {"user", "root"}, {"password", "demo-pass"},
                           {"ssh_id", 0}, {"alias", h.alias}, {"panel_name", h.panel}, {"bt_username", "13800000000"},
                           {"fail2ban_status", false}}, "host");
    env.jobMs = 3000;
    // The others have their panel account bound.
    for (qint64 h : hostIds.mid(0, 3))
        ask({{"method", "host.bt.bind"}, {"host_id", h}, {"username", "13800000000"}, {"password", "demo-pass"}});

    // Position 0 holds group id 1, which is not added here; the five new groups fill positions 1
    // to 5. The imports below spread over all six, while groups[1 + n % 5] picks from the new
    // ones.
    QList<qint64> groups{1};
    ask({{"method", "web.group.search"}});
    for (const char* g : {"外贸站", "博客", "企业站", "资讯", "测试"})
        groups << ask.id({{"method", "web.group.add"}, {"name", g}}, "group");
    static const char* const words[] = {"shop", "blog", "news", "tech", "trade", "cloud", "green", "home", "travel", "food"};
    static const char* const tlds[] = {"com", "net", "org", "cn", "io"};
    for (int n = 0; n < 260; ++n) {
        // The running number keeps the domains distinct although words and endings repeat: n = 0
        // gives shop1.com and n = 12 gives news13.org.
        const QString domain = QStringLiteral("%1%2.%3").arg(QString::fromLatin1(words[n % 10])).arg(n + 1).arg(QString::fromLatin1(tlds[n % 5]));
        // The remainder by 3 keeps sites off the fourth server, whose panel is not ready. For n =
        // 12 the site goes to the first server with bt_sid 13 and group id 1.
        ask({{"method", "web.import"}, {"host_id", hostIds[n % 3]}, {"bt_sid", n + 1}, {"bt_web_name", domain.toStdString()},
             {"path", ("/www/wwwroot/" + domain).toStdString()}, {"gid", groups[n % groups.size()]}});
    }
    // A few installed from a package: they show their steps right after the start.
    const Json basic = listOf(ask({{"method", "app.basic.search"}}), "app_list");
    // With no package in the list nothing is installed, as basic[0] below needs at least one
    // entry.
    for (int n = 0; n < 6 && !basic.empty(); ++n)
        ask({{"method", "web.add"}, {"gid", groups[1 + n % 5]}, {"host_id", hostIds[n % 3]},
             {"domain", QStringLiteral("new%1.example.com").arg(n + 1).toStdString()}, {"app_base", textOf(basic[0], "base")},
             {"app_pack", textOf(basic[0], "path")}, {"title", QStringLiteral("新站%1").arg(n + 1).toStdString()},
             {"image", ""}, {"a_user", "admin"}, {"a_pwd", "demo-admin"}, {"a_email", "admin@example.com"}, {"ssl", false}, {"ssl_auto", -1}});
    // Read back from the store because the replies to the imports were dropped. The positions used
    // below reach 120, so at least 121 sites must be there.
    std::vector<Json> sites = env.store.all("web");
    // Each site is entered as "web:" plus its id. The other seed functions look sites up this way,
    // and a key that is not there gives 0 from QHash::value.
    for (const Json& w : sites)
        ids.insert("web:" + QString::number(intOf(w, "id")), intOf(w, "id"));
    ids["host"] = hostIds[0];
    // Tasks under way on some sites, messages left by finished ones on others.
    env.jobMs = 20 * 60 * 1000;
    ask({{"method", "web.sql.run"}, {"script", "UPDATE wp_options SET option_value='1' WHERE option_name='blog_public';"},
         {"check_ids", Json::array({intOf(sites[3], "id"), intOf(sites[17], "id"), intOf(sites[40], "id"), intOf(sites[120], "id")})}});
    env.jobMs = 4000;
    ask({{"method", "web.ssl.apply"}, {"ssl_auto", -3},
         {"check_ids", Json::array({intOf(sites[5], "id"), intOf(sites[9], "id"), intOf(sites[60], "id")})}});
    env.jobMs = 3000;
    ask({{"method", "web.sql.run"}, {"script", "SELECT 1;"}, {"check_ids", Json::array({intOf(sites[7], "id"), intOf(sites[8], "id")})}});
    // Sent straight after the start, so these two sites show an interrupted task instead of one
    // that ran to its end.
    ask({{"method", "web.task.stop"}, {"check_ids", Json::array({intOf(sites[7], "id"), intOf(sites[8], "id")})}});
    ask({{"method", "seo.save"}, {"id", 0}, {"name", "全站推送"}});
}

// The AI account the demo's writing uses, set up as the account page does it.
qint64 seedAiAccount(Asker& ask)
{
    // The api field is itself a JSON text, hence the raw string. The id returned here becomes
    // ids["api"], used by the two writing tasks and by the library that writes on its own.
    return ask.id({{"method", "api.account.save"}, {"id", 0}, {"name", "DeepSeek"}, {"type", "text"}, {"alias", "演示账号"},
                   {"api", R"({"API_KEY":"sk-demo-0000","MODEL":"deepseek-chat"})"}},
                  "account");
}

void seedArticles(Env& env, Asker& ask, qint64 api)
{
    // Categories as a tree.
    const qint64 trade = ask.id({{"method", "article.cate.save"}, {"id", 0}, {"name", "外贸"}, {"parent_id", 0}}, "cate");
    const qint64 news = ask.id({{"method", "article.cate.save"}, {"id", 0}, {"name", "资讯"}, {"parent_id", 0}}, "cate");
    QList<qint64> cates{trade, news};
    // The first pair fixes the element type for the ones after it. A parent of 0 puts the category
    // at the top level; the others hang under the two saved above, which is why those come first.
    for (const auto& [name, parent] : {std::pair{"服装", trade}, {"数码", trade}, {"科技", news}, {"生活", qint64(0)}})
        cates << ask.id({{"method", "article.cate.save"}, {"id", 0}, {"name", name}, {"parent_id", parent}}, "cate");
    // cates[4] is the third category level's parent: positions 0 and 1 are the top ones, 2 to 5
    // come from the loop, and 4 is the one under news.
    cates << ask.id({{"method", "article.cate.save"}, {"id", 0}, {"name", "人工智能"}, {"parent_id", cates[4]}}, "cate");
    // Articles name their categories by uni_key and not by id, so the keys are read back from the
    // stored records.
    QStringList keys;
    for (const Json& c : env.store.all("article_cate"))
        keys << qtextOf(c, "uni_key");

    static const char* const topics[] = {"跨境电商选品", "独立站运营", "海外仓物流", "社媒营销", "搜索引擎优化",
                                         "产品摄影", "支付与风控", "用户增长", "品牌出海", "内容营销"};
    QList<qint64> drafts, published;
    // Topic and number together make each title distinct: n = 23 takes topics[3] and part 3. Every
    // fourth article gets status 2, which makes 105 published and 315 drafts.
    for (int n = 0; n < 420; ++n) {
        const QString topic = QString::fromUtf8(topics[n % 10]);
        const QString title = QStringLiteral("%1实用指南（第%2篇）").arg(topic).arg(n / 10 + 1);
        const int status = n % 4 == 0 ? 2 : 1;
        Json cateKeys = Json::array();
        // One article in seven stays without a category, so that state can be seen too.
        if (n % 7 != 0)
            cateKeys.push_back(keys[n % keys.size()].toStdString());
        const qint64 id = ask.id({{"method", "article.save"}, {"id", 0}, {"title", title.toStdString()}, {"status", status},
                                  {"description", QStringLiteral("关于%1的要点与经验。").arg(topic).toStdString()},
                                  {"content", QStringLiteral("<h2>%1</h2><p>%2的方法、工具和常见问题。</p>").arg(title, topic).toStdString()},
                                  {"keywords", Json::array({topic.toStdString(), "外贸"})}, {"cate_keys", cateKeys}, {"album_id", 0}},
                                 "article");
        (status == 2 ? published : drafts) << id;
    }
    // Articles being rewritten and written while the demo runs.
    env.jobMs = 20 * 60 * 1000;
    // These four drafts come from n = 1, 2, 3 and 5, since n = 4 was published.
    ask({{"method", "article.task.add"}, {"name", "改写"}, {"arg", "{}"}, {"status", 1}, {"check_all", false},
         {"check_ids", Json::array({drafts[0], drafts[1], drafts[2], drafts[3]})}});
    for (const char* t : {"海外社媒广告投放复盘", "独立站转化率提升的十个细节"})
        ask({{"method", "article.write.add"}, {"title", t}, {"keywords", Json::array({"外贸"})}, {"language", "中文"}, {"api_id", api},
             {"script", "{}"}});
    env.jobMs = 3000;
    // Publishing to sites: the task page moves them on while it is open.
    Json some = Json::array();
    // Takes the first 24 of the 105 published articles, n = 0, 4, 8 up to 92.
    for (qint64 id : published.mid(0, 24))
        some.push_back(id);
    ask({{"method", "article.publish.add"}, {"check_all", false}, {"check_ids", some}, {"status", 2},
         {"publish", R"({"gid":0,"title":"演示发布","web":{"check_ids":[1,2,3]}})"}});
}

// A library runs only as the page starts one: with an AI account, writing settings and publish settings saved
// first, so "停止写发" and every settings dialog work on it.
void startWritingLibrary(Env& env, Asker& ask, qint64 gid, qint64 api)
{
    // The first stored category is enough for the library; with none, cate_keys goes out as an
    // empty list.
    const Json cates = env.store.all("article_cate");
    Json cateKeys = Json::array();
    if (!cates.empty())
        cateKeys.push_back(textOf(cates.front(), "uni_key"));
    // Built as Json and dumped when sent, because the group keeps its script and publish settings
    // as texts inside the record's fields.
    const Json script = {{"mode", "02"},     {"language", "中文"}, {"command", Json::array({"围绕关键词写一篇选品指南"})},
                         {"words", 1200}, {"section", 4},       {"section_words", 300}};
    ask({{"method", "article.keyword.group.save"}, {"id", gid}, {"api_id", api}, {"cate_keys", cateKeys},
         {"script", json::dump(script)}});
    const Json publish = {{"gid", 0},
                          {"title", "选品词定时发布"},
                          {"one2more", false},
                          {"only", true},
                          {"web", {{"gid", 0}, {"keyword", ""}, {"check_all", true}, {"check_ids", Json::array()}, {"uncheck_ids", Json::array()}}},
                          {"insert_img", Json::object()},
                          {"insert_code", Json::object()},
                          {"trans", Json::object()},
                          {"cron", {{"open", true}, {"start_time", "00:00"}, {"end_time", "23:59"}, {"every", 3}, {"max", 10}}}};
    ask({{"method", "article.keyword.group.save"}, {"id", gid}, {"day_total", 10}, {"publish", json::dump(publish)}});
    // A request of its own, after the two saves above, so the switch turns on when the settings
    // are already stored.
    ask({{"method", "article.keyword.group.save"}, {"id", gid}, {"auto_write", true}});
}

// Needs ids filled by the earlier steps: "api" for the writing library and the "web:" entries for
// the inserts at the end.
void seedLibraries(Env& env, Asker& ask, const QHash<QString, qint64>& ids)
{
    static const char* const groups[] = {"外贸选品词", "博客长尾词", "品牌词"};
    // Counts on across the groups, so the words are numbered 1 to 60, 61 to 120 and 121 to 180. It
    // equals 60 just once after a group is done, which makes the first library the one that
    // writes.
    int n = 0;
    for (const char* g : groups) {
        const qint64 gid = ask.id({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", g}}, "group");
        Json words = Json::array();
        for (int k = 0; k < 60; ++k, ++n)
            words.push_back(QStringLiteral("%1 %2").arg(QString::fromUtf8(g).left(2)).arg(n + 1).toStdString());
        ask({{"method", "article.keyword.add"}, {"gid", gid}, {"keywords", words}});
        if (n == 60)
            startWritingLibrary(env, ask, gid, ids.value("api"));
    }

    // Counts on across the albums from 0 to 23, giving picture() a new number and so a new file
    // for each image.
    int pic = 0;
    for (const char* album : {"产品图", "场景图", "插画"}) {
        const qint64 aid = ask.id({{"method", "image.album.save"}, {"name", album}, {"album_id", 0}}, "album");
        for (int i = 0; i < 8; ++i, ++pic) {
            const qint64 img = ask.id({{"method", "image.upload"}, {"album_id", aid}, {"file", picture(env, pic).toStdString()}}, "image");
            // In each album the images 0, 3 and 6 get keywords, the other five stay without.
            if (i % 3 == 0)
                ask({{"method", "image.keyword.set"}, {"image_id", img}, {"keywords", Json::array({album, "外贸"})}});
        }
    }
    // An album left without images, to show the empty state.
    ask({{"method", "image.album.save"}, {"name", "待补充"}, {"album_id", 0}});

    for (const char* g : {"统计代码", "客服挂件", "页脚声明"}) {
        const qint64 gid = ask.id({{"method", "code.group.save"}, {"id", 0}, {"name", g}}, "group");
        Json codes = Json::array();
        // The second arg fills both places of %2, so the comment and the script carry the same
        // number.
        for (int i = 0; i < 12; ++i)
            codes.push_back(QStringLiteral("<!-- %1 %2 --><script>console.log('%2')</script>").arg(QString::fromUtf8(g)).arg(i + 1).toStdString());
        ask({{"method", "code.add"}, {"gid", gid}, {"content_list", codes}});
    }
    // Eighteen links over three groups, except that the very first gets gid 0 and so belongs to
    // none. The number g * 10 + i stays distinct because i is below 10.
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 6; ++i)
            ask({{"method", "code.link.save"}, {"id", 0}, {"gid", g == 0 && i == 0 ? 0 : g + 1},
                 {"txt", QStringLiteral("友情链接%1-%2").arg(g + 1).arg(i + 1).toStdString()},
                 {"href", QStringLiteral("https://partner%1.example.com/").arg(g * 10 + i).toStdString()}});
    QList<qint64> codes;
    for (const char* base : {"左侧栏广告", "右侧栏广告", "对联广告"})
        codes << ask.id({{"method", "code.web.save"}, {"id", 0}, {"base", base},
                         {"setup", R"({"text":"限时优惠","image":"","link":"https://example.com/sale"})"},
                         {"script", "<script>/* ad */</script>"}}, "item");
    env.jobMs = 3000;
    // The sites are named by their record ids here, not by position as in seedServersAndSites.
    ask({{"method", "code.web.insert"}, {"code_id", codes[0]},
         {"check_ids", Json::array({ids.value("web:10"), ids.value("web:11"), ids.value("web:12")})}});
    ask({{"method", "code.link.insert"}, {"link_gid", 1}, {"check_ids", Json::array({ids.value("web:20"), ids.value("web:21")})}});
}

void seedProducts(Env& env, Asker& ask, const QHash<QString, qint64>& ids)
{
    // The shops' categories and tags, as an earlier import from them left them.
    addShopCatalogue(env);
    QList<qint64> cates, tags;
    for (const auto& [id, r] : env.store.rows("product_cate"))
        cates << id;
    for (const auto& [id, r] : env.store.rows("product_tag"))
        tags << id;
    // The rows below pick by remainder of the list sizes, and a remainder by zero must not happen.
    if (cates.isEmpty() || tags.isEmpty())
        return;
    QString csv = QStringLiteral("title,image,currency,min_price,max_price,stock_quantity,sku,cate_id,tag_id\n");
    static const char* const kinds[] = {"T恤", "连衣裙", "蓝牙耳机", "充电宝", "运动鞋", "背包"};
    // For n = 7 the row has prices 16.90 and 26.90, stock 5 * 7 = 35 and SKU-1007. Stock is 0 when
    // n is 0, 20, 40 or 60, so some products are sold out. The fields must follow the order of the
    // header line, with the image left empty.
    for (int n = 0; n < 80; ++n)
        csv += QStringLiteral("%1 %2号,,USD,%3,%4,%5,SKU-%6,%7,%8\n")
                   .arg(QString::fromUtf8(kinds[n % 6])).arg(n + 1).arg(9.9 + n, 0, 'f', 2).arg(19.9 + n, 0, 'f', 2)
                   .arg(5 * (n % 20)).arg(1000 + n).arg(cates[n % cates.size()]).arg(tags[n % tags.size()]);
    const QString file = ensureSubdir(env, "uploads") + "/demo_products.csv";
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(csv.toUtf8());
    // Closed before the import is asked for, so the whole text has left the buffer when the method
    // opens the file.
    out.close();
    ask({{"method", "product.import.csv"}, {"file", file.toStdString()}});
    env.jobMs = 20 * 60 * 1000;
    // Each price_list entry starts with the id of the site it is for, and web_list names the same
    // two sites in the same order.
    ask({{"method", "product.cron.add"}, {"type", "publish"}, {"web_list", Json::array({ids.value("web:30"), ids.value("web:31")})},
         {"price_list", Json::array({QStringLiteral("%1-5-1.2").arg(ids.value("web:30")).toStdString(),
                                     QStringLiteral("%1-0-1").arg(ids.value("web:31")).toStdString()})},
         {"product_cate", 0}, {"product_tag", 0}});
    env.jobMs = 5000;
    ask({{"method", "product.cron.add"}, {"type", "import"}, {"web_list", Json::array({ids.value("web:32")})}});
}

} // namespace

// An unset variable or one that is not a number reads as 0, so the demo needs a positive whole
// number.
bool demoWanted() { return qEnvironmentVariableIntValue("TARNVOXEL_DEMO") > 0; }

// Sites come first, then the AI account, then articles with their categories, and last the
// libraries and products that refer to them; the order follows these ids and keys.
void seedDemo(Env& env)
{
    // Only into an empty store: a demo never mixes with the user's own records.
    for (const char* coll : {"admin", "host", "web", "article", "keyword_group", "product_cron"})
        if (env.store.count(coll) > 0)
            return;
    // The mark outlives the records: a user who deletes the whole demo does not get it again at
    // the next start.
    if (!env.store.setting("demo_seeded").isEmpty())
        return;
    // Both values are changed while seeding, jobMs many times, and are put back afterwards so the
    // application goes on with its own.
    const bool initialised = env.initialised;
    const int jobMs = env.jobMs;
    env.initialised = true;
    {
        Asker ask(env);
        QHash<QString, qint64> ids;
        seedServersAndSites(env, ask, ids);
        ids["api"] = seedAiAccount(ask);
        seedArticles(env, ask, ids.value("api"));
        seedLibraries(env, ask, ids);
        seedProducts(env, ask, ids);
    }
    env.jobMs = jobMs;
    env.initialised = initialised;
    env.store.setSetting("demo_seeded", "1");
}

} // namespace standin
