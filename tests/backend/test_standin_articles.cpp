// The stand-in's article methods do what their requests say: publishing makes one task per article and chosen
// site under the typed name and schedule, image insertion places pictures and keeps the body, codes follow their
// interval, the bulk rewrite and illustration tasks change their articles, and category moves and deletes keep every category in the tree.
#include "SignedInStandin.h"

#include "core/LibraryRpc.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QImage>
#include <QtTest>
#include "support/TestMain.h"

using standintest::SignedInStandin;

namespace {

std::string scalarText(const Json& v) { return json::toText(v).value_or(std::string()); }

// Every category's key is 6 characters a level and each level above it is a stored category: the tree shows it.
QString unreachable(const Json& cates)
{
    QSet<QString> keys;
    for (const Json& c : cates)
        keys.insert(qtextOf(c, "uni_key"));
    QStringList out;
    for (const Json& c : cates) {
        const QString key = qtextOf(c, "uni_key");
        bool ok = !key.isEmpty() && key.size() % 6 == 0;
        for (qsizetype n = 6; ok && n < key.size(); n += 6)
            ok = keys.contains(key.left(n));
        if (!ok)
            out << qtextOf(c, "name");
    }
    return out.join(' ');
}

} // namespace

class StandinArticlesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void init()
    {
        backend_ = std::make_unique<SignedInStandin>();
        QVERIFY2(backend_->start(), qPrintable(backend_->error));
        backend_->server().setJobMs(600000);
        ids_.clear();
    }
    void cleanup() { backend_.reset(); }

    void publishingGoesToTheChosenSites_data();
    void publishingGoesToTheChosenSites();
    void publishingKeepsScheduleOptionsAndDeduplication();
    void imageInsertionKeepsTheBody_data();
    void imageInsertionKeepsTheBody();
    void codeInsertionFollowsItsInterval_data();
    void codeInsertionFollowsItsInterval();
    void bulkTasksChangeTheirArticles();
    void categoryMovesAndDeletesKeepTheTree();

private:
    Json call(Json request) const { return backend_->call(std::move(request)); }
    // "#name" in a request stands for the id of the record called name.
    Json withIds(const Json& v) const;
    qint64 article(const char* title, const std::string& content = "<p>正文</p>", Json keys = Json::array());
    // Sites alpha.com and beta.com in group g2, gamma.com in g3, and fresh.com of g2 still installing.
    void seedSites();
    qint64 picture(qint64 album, QColor colour);
    Json tasks() const
    {
        return listOf(call({{"method", "article.publish.search"}, {"page", 1}, {"limit", 100}, {"gid", 0}}), "publish_list");
    }
    Json cates() const { return listOf(call({{"method", "article.cate.search"}}), "cate_list"); }
    Json cate(const char* name) const
    {
        for (const Json& c : cates())
            if (textOf(c, "name") == name)
                return c;
        return Json::object();
    }
    Json articleRecord(qint64 id) const { return mapOf(call({{"method", "article.get"}, {"article_id", id}}), "article"); }

    std::unique_ptr<SignedInStandin> backend_;
    QHash<QString, qint64> ids_;
    QTemporaryDir pictures_;
};

Json StandinArticlesTest::withIds(const Json& v) const
{
    if (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>()[0] == '#')
        return ids_.value(QString::fromStdString(v.get<std::string>().substr(1)), 999);
    Json out = v;
    if (v.is_structured())
        for (auto it = out.begin(); it != out.end(); ++it)
            *it = withIds(*it);
    return out;
}

qint64 StandinArticlesTest::article(const char* title, const std::string& content, Json keys)
{
    const Json r = call({{"method", "article.save"}, {"id", 0}, {"title", title}, {"status", 1}, {"content", content},
                         {"cate_keys", keys}});
    const qint64 id = intOf(mapOf(r, "article"), "id");
    ids_[title] = id;
    return id;
}

void StandinArticlesTest::seedSites()
{
    auto id = [](const Json& r, const char* key) { return intOf(mapOf(r, key), "id"); };
    ids_["h1"] = id(call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"},
                          {"panel_name", "none"}}), "host");
    ids_["g2"] = id(call({{"method", "web.group.add"}, {"name", "g2"}}), "group");
    ids_["g3"] = id(call({{"method", "web.group.add"}, {"name", "g3"}}), "group");
    int sid = 1;
    for (const auto& [name, group] : {std::pair{"alpha.com", "g2"}, {"beta.com", "g2"}, {"gamma.com", "g3"}})
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", ids_["h1"]}, {"bt_sid", sid++}, {"bt_web_name", name},
                           {"path", std::string("/www/wwwroot/") + name}, {"gid", ids_[group]}})));
    QVERIFY(isOk(call({{"method", "web.add"}, {"gid", ids_["g2"]}, {"host_id", ids_["h1"]}, {"domain", "fresh.com"},
                       {"app_base", "WordPress"}, {"app_pack", backend_->packagePath()}, {"title", "fresh"}, {"image", ""},
                       {"a_user", "admin"}, {"a_pwd", "pw"}, {"a_email", "a@b.cn"}, {"ssl", false}, {"ssl_auto", -1}})));
    for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}}), "web_list"))
        ids_[QString::fromStdString(scalarText(listOf(w, "domain")[0])).section('.', 0, 0)] = intOf(w, "id");
    for (const char* s : {"alpha", "beta", "gamma", "fresh"})
        QVERIFY2(ids_.value(s) > 0, s);
}

qint64 StandinArticlesTest::picture(qint64 album, QColor colour)
{
    static int n = 0;
    const QString path = pictures_.filePath(QStringLiteral("p%1.png").arg(++n));
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path);
    const Json r = testenv::run(rpcImageUpload({{"album_id", album}, {"file", path.toStdString()}}));
    return intOf(mapOf(r, "image"), "id");
}

void StandinArticlesTest::publishingGoesToTheChosenSites_data()
{
    QTest::addColumn<QString>("web");
    QTest::addColumn<bool>("toEvery");
    QTest::addColumn<QString>("expected"); // article@domain of every task, in name order; empty: refused
    QTest::newRow("ticked sites take the articles in turn") << R"({"check_ids":["#beta","#alpha"]})" << false
                                                            << "a1@beta.com a2@alpha.com";
    QTest::newRow("every article to each ticked site") << R"({"check_ids":["#beta","#alpha"]})" << true
                                                       << "a1@alpha.com a1@beta.com a2@alpha.com a2@beta.com";
    QTest::newRow("one ticked site takes both") << R"({"check_ids":["#gamma"]})" << false << "a1@gamma.com a2@gamma.com";
    QTest::newRow("a group but one, its ready sites") << R"({"check_all":true,"gid":"#g2","uncheck_ids":["#alpha"]})" << true
                                                      << "a1@beta.com a2@beta.com";
    QTest::newRow("a search") << R"({"check_all":true,"keyword":"gam"})" << true << "a1@gamma.com a2@gamma.com";
    QTest::newRow("all ready sites") << R"({"check_all":true})" << false << "a1@alpha.com a2@beta.com";
    QTest::newRow("no site chosen") << R"({"check_ids":[]})" << true << "";
    QTest::newRow("no site settings") << "" << true << "";
}

// "发布到网站": the tasks go to the sites the settings chose, under the name typed for them, one article to one
// site each; the log's messages name those sites.
void StandinArticlesTest::publishingGoesToTheChosenSites()
{
    QFETCH(QString, web);
    QFETCH(bool, toEvery);
    QFETCH(QString, expected);
    seedSites();
    for (const char* t : {"a1", "a2", "a3"})
        article(t);
    Json settings = {{"gid", 1797479747170000}, {"title", "任务_9049"}, {"one2more", toEvery}};
    if (!web.isEmpty())
        settings["web"] = withIds(*json::parse(web.toStdString()));
    const Json reply = call({{"method", "article.publish.add"}, {"check_all", false},
                             {"check_ids", Json::array({ids_["a1"], ids_["a2"]})}, {"status", 1},
                             {"publish", json::dump(settings)}});
    QCOMPARE(isOk(reply), !expected.isEmpty());
    QStringList made, domains;
    for (const Json& t : tasks()) {
        made << qtextOf(t, "article_title") + "@" + qtextOf(t, "web_domain");
        domains << qtextOf(t, "web_domain");
        QCOMPARE(qtextOf(t, "title"), QStringLiteral("任务_9049"));
        QCOMPARE(intOf(t, "gid"), qint64(1797479747170000));
        QCOMPARE(intOf(t, "status"), qint64(0));
    }
    made.sort();
    QCOMPARE(made.join(' '), expected);
    if (!expected.isEmpty())
        QCOMPARE(intOf(reply, "total"), qint64(made.size()));
    const Json log = mapOf(call({{"method", "article.publish.log"}}), "cron_msg");
    QCOMPARE(log.empty(), made.isEmpty()); // the first is due at once
    for (const auto& [key, msg] : log.items())
        QVERIFY2(domains.contains(QString::fromStdString(scalarText(msg)).section(' ', 1)), scalarText(msg).c_str());
}

// The daily schedule decides when the tasks fall due, the options show on them, and de-duplication leaves out
// what is already waiting for or published to the same site.
void StandinArticlesTest::publishingKeepsScheduleOptionsAndDeduplication()
{
    seedSites();
    for (const char* t : {"a1", "a2", "a3"})
        article(t);
    auto publish = [&](Json ids, Json settings) {
        settings["title"] = "定时";
        return call({{"method", "article.publish.add"}, {"check_all", false}, {"check_ids", ids}, {"status", 1},
                     {"publish", json::dump(settings)}});
    };
    const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    const Json cron = {{"open", true}, {"start_time", "8:00"}, {"end_time", "09:00"}, {"every", 20}, {"max", 2}};
    QVERIFY(isOk(publish(Json::array({ids_["a1"], ids_["a2"], ids_["a3"]}),
                         {{"one2more", true}, {"web", {{"check_ids", {ids_["alpha"], ids_["beta"]}}}}, {"cron", cron},
                          {"trans", {{"api_name", "百度翻译"}, {"lan_to", "en"}}}, {"insert_img", {{"every", 300}, {"replace", true}}},
                          {"insert_code", {{"every", 100}, {"max", 1}}}})));
    const Json made = tasks();
    QCOMPARE(made.size(), size_t(6));
    QHash<QDate, QList<QDateTime>> byDay;
    for (const Json& t : made) {
        const QDateTime at = QDateTime::fromString(qtextOf(t, "send_time"), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(at.isValid(), textOf(t, "send_time").c_str());
        QVERIFY(at.toMSecsSinceEpoch() >= before);
        QVERIFY2(at.time() >= QTime(8, 0) && at.time() <= QTime(9, 0), textOf(t, "send_time").c_str());
        byDay[at.date()] << at;
        QCOMPARE(qtextOf(t, "trans_name"), QStringLiteral("百度翻译"));
        QCOMPARE(intOf(t, "img_every"), qint64(300));
        QVERIFY(boolOf(t, "img_replace"));
        QCOMPARE(intOf(t, "code_every"), qint64(100));
    }
    QVERIFY(byDay.size() >= 3);
    for (QList<QDateTime>& day : byDay) {
        QVERIFY(day.size() <= 2);
        std::sort(day.begin(), day.end());
        if (day.size() == 2)
            QVERIFY(day[0].secsTo(day[1]) >= 20 * 60);
    }

    // Without the schedule they fall due at once, a few seconds apart; without options they carry no tags.
    QVERIFY(isOk(publish(Json::array({ids_["a1"]}), {{"web", {{"check_ids", {ids_["gamma"]}}}}})));
    const Json plain = tasks()[0];
    QCOMPARE(qtextOf(plain, "web_domain"), QStringLiteral("gamma.com"));
    QVERIFY(QDateTime::fromString(qtextOf(plain, "send_time"), "yyyy-MM-dd HH:mm:ss").toMSecsSinceEpoch() - before < 60000);
    QCOMPARE(qtextOf(plain, "trans_name"), QString());
    QCOMPARE(intOf(plain, "img_every"), qint64(0));
    QVERIFY(!boolOf(plain, "img_replace"));
    QCOMPARE(intOf(plain, "code_every"), qint64(0));

    // De-duplication (on unless turned off): a1 and a2 wait for alpha already; a1 waits for gamma, a3 does not.
    const Json again = publish(Json::array({ids_["a1"], ids_["a2"]}), {{"one2more", true}, {"web", {{"check_ids", {ids_["alpha"]}}}}});
    QCOMPARE(intOf(again, "code"), qint64(1));
    QCOMPARE(tasks().size(), size_t(7));
    QCOMPARE(intOf(publish(Json::array({ids_["a1"], ids_["a3"]}), {{"one2more", true}, {"web", {{"check_ids", {ids_["gamma"]}}}}}),
                   "total"),
             qint64(1));
    QCOMPARE(intOf(publish(Json::array({ids_["a1"], ids_["a3"]}),
                           {{"one2more", true}, {"only", false}, {"web", {{"check_ids", {ids_["gamma"]}}}}}),
                   "total"),
             qint64(2));
    QCOMPARE(tasks().size(), size_t(10));
}

void StandinArticlesTest::imageInsertionKeepsTheBody_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("settings"); // "#A": album A; "#B": album B
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("expected"); // {1} {2} {3}: the pictures' paths
    const QString img1 = R"(<p><img src="{1}"></p>)", img2 = R"(<p><img src="{2}"></p>)";
    QTest::newRow("a picture under each h2") << "<h2>一</h2><p>甲</p><p>丙</p><h2>二</h2><p>乙</p>"
                                             << R"({"album_ids":["#A"],"replace":true,"every":100})" << QStringList()
                                             << "<h2>一</h2>" + img1 + "<p>甲</p><p>丙</p><h2>二</h2>" + img2 + "<p>乙</p>";
    QTest::newRow("more sections than pictures") << "<h2>a</h2><h2 class=\"x\">b</h2><H2>c</H2 >"
                                                 << R"({"album_ids":["#A"],"replace":true,"every":0})" << QStringList()
                                                 << "<h2>a</h2>" + img1 + "<h2 class=\"x\">b</h2>" + img2 + "<H2>c</H2 >" + img1;
    QTest::newRow("no h2: every so many characters") << "<p>aaaa</p><p>bbbb</p><p>cccc</p><p>dddd</p>"
                                                     << R"({"album_ids":["#A"],"replace":true,"every":8})" << QStringList()
                                                     << "<p>aaaa</p><p>bbbb</p>" + img1 + "<p>cccc</p><p>dddd</p>" + img2;
    QTest::newRow("by interval alone, past the headings") << "<h2>ab</h2><p>cd<b>ef</b></p><p>g</p>"
                                                          << R"({"album_ids":["#A"],"replace":false,"every":3})" << QStringList()
                                                          << "<h2>ab</h2><p>cd<b>ef</b></p>" + img1 + "<p>g</p>";
    QTest::newRow("a text shorter than the interval") << "<p>短</p>" << R"({"album_ids":["#A"],"every":100})" << QStringList()
                                                      << "<p>短</p>" + img1;
    QTest::newRow("sections asked, none there, no interval") << "<p>x</p>" << R"({"album_ids":["#A"],"replace":true,"every":0})"
                                                             << QStringList() << img1 + "<p>x</p>";
    QTest::newRow("plain text of one line") << "abcdefgh" << R"({"album_ids":["#A"],"every":3})" << QStringList()
                                            << "abc" + img1 + "def" + img2 + "gh";
    QTest::newRow("plain text by lines") << "ab\ncd\nef" << R"({"album_ids":["#A"],"every":3})" << QStringList()
                                         << "ab\ncd\n" + img1 + "ef";
    QTest::newRow("aligned") << "<h2>a</h2>" << R"({"album_ids":["#A"],"replace":true,"align":"center"})" << QStringList()
                             << R"(<h2>a</h2><p style="text-align:center"><img src="{1}"></p>)";
    QTest::newRow("an alignment of another kind") << "<h2>a</h2>" << R"({"album_ids":["#A"],"replace":true,"align":"\" onload=\"x"})"
                                                  << QStringList() << "<h2>a</h2>" + img1;
    QTest::newRow("the chosen album's pictures") << "<h2>a</h2>" << R"({"album_ids":["#B"],"replace":true})" << QStringList()
                                                 << R"(<h2>a</h2><p><img src="{3}"></p>)";
    QTest::newRow("pictures of the article's keywords first") << "<h2>a</h2><h2>b</h2>" << R"({"album_ids":["#A"],"replace":true})"
                                                              << QStringList{"茶", "咖啡"}
                                                              << R"(<h2>a</h2><p><img src="{2}" alt="茶"></p><h2>b</h2><p><img src="{1}" alt="茶"></p>)";
    QTest::newRow("an account draws: the library stands in") << "<h2>a</h2>" << R"({"album_ids":[-7],"replace":true})"
                                                             << QStringList() << "<h2>a</h2>" + img1;
    QTest::newRow("an album without pictures") << "<h2>a</h2>" << R"({"album_ids":["#C"],"replace":true})" << QStringList() << "";
}

// "图库配图" puts pictures into the body and leaves its headings, paragraphs and markup as they were.
void StandinArticlesTest::imageInsertionKeepsTheBody()
{
    QFETCH(QString, content);
    QFETCH(QString, settings);
    QFETCH(QStringList, keywords);
    QFETCH(QString, expected);
    for (const char* a : {"A", "B", "C"})
        ids_[a] = intOf(mapOf(call({{"method", "image.album.save"}, {"name", a}, {"album_id", 0}}), "album"), "id");
    const qint64 p1 = picture(ids_["A"], Qt::red), p2 = picture(ids_["A"], Qt::green), p3 = picture(ids_["B"], Qt::blue);
    QVERIFY(isOk(call({{"method", "image.keyword.set"}, {"image_id", p2}, {"keywords", Json::array({"茶"})}})));
    QHash<qint64, QString> paths;
    for (const char* a : {"A", "B"})
        for (const Json& i : listOf(call({{"method", "image.search"}, {"album_id", ids_[a]}, {"page", 1}, {"limit", 100}}), "image_list"))
            paths[intOf(i, "id")] = qtextOf(i, "image_path");
    QVERIFY(!paths.value(p1).isEmpty() && !paths.value(p2).isEmpty() && !paths.value(p3).isEmpty());

    Json request = withIds(*json::parse(settings.toStdString()));
    request["method"] = "article.img.insert";
    request["content"] = content.toStdString();
    Json words = Json::array();
    for (const QString& k : keywords)
        words.push_back(k.toStdString());
    request["keywords"] = words;
    const Json reply = call(request);
    QCOMPARE(isOk(reply), !expected.isEmpty());
    expected.replace("{1}", paths[p1]).replace("{2}", paths[p2]).replace("{3}", paths[p3]);
    QCOMPARE(qtextOf(reply, "res"), expected);
}

void StandinArticlesTest::codeInsertionFollowsItsInterval_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("expected"); // {a} {b}: the group's codes
    QTest::newRow("one every 4 characters, two at most") << "<p>aaaa</p><p>bbbb</p><p>cccc</p>" << 4 << 2
                                                         << "<p>aaaa</p>{a}<p>bbbb</p>{b}<p>cccc</p>";
    QTest::newRow("more places than codes") << "<p>aaaa</p><p>bbbb</p><p>cccc</p>" << 4 << 3
                                            << "<p>aaaa</p>{a}<p>bbbb</p>{b}<p>cccc</p>{a}";
    QTest::newRow("a text shorter than the interval") << "<p>短</p>" << 100 << 2 << "<p>短</p>{a}{b}";
    QTest::newRow("no interval") << "<p>短</p>" << 0 << 1 << "<p>短</p>{a}";
}

// "插入代码": one code every so many characters, no more than the most an article takes.
void StandinArticlesTest::codeInsertionFollowsItsInterval()
{
    QFETCH(QString, content);
    QFETCH(int, every);
    QFETCH(int, most);
    QFETCH(QString, expected);
    const qint64 group = intOf(mapOf(call({{"method", "code.group.save"}, {"id", 0}, {"name", "统计"}}), "group"), "id");
    QVERIFY(isOk(call({{"method", "code.add"}, {"gid", group}, {"content_list", Json::array({"<!--a-->", "<!--b-->"})}})));
    const Json reply = call({{"method", "article.code.insert"}, {"content", content.toStdString()}, {"gid_list", Json::array({group})},
                             {"every", every}, {"max", most}});
    QVERIFY(isOk(reply));
    QCOMPARE(qtextOf(reply, "res"), expected.replace("{a}", "<!--a-->").replace("{b}", "<!--b-->"));
    // The bulk action places them the same way.
    const qint64 id = article("代码篇", content.toStdString());
    QVERIFY(isOk(call({{"method", "article.code.insert.all"}, {"check_all", false}, {"check_ids", Json::array({id})},
                       {"gid_list", Json::array({group})}, {"every", every}, {"max", most}})));
    QCOMPARE(qtextOf(articleRecord(id), "content"), expected);
}

// The bulk "配图" and "改写" tasks change their articles when they end, as the editor's own actions would; a
// stopped task leaves its article as it was.
void StandinArticlesTest::bulkTasksChangeTheirArticles()
{
    const qint64 album = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "A"}, {"album_id", 0}}), "album"), "id");
    const qint64 pic = picture(album, Qt::red);
    QVERIFY(pic > 0);
    const std::string body = "<h2>绿茶</h2><p>绿茶的冲泡。</p><h2>红茶</h2><p>红茶的保存。</p>";
    const qint64 illustrated = article("配图篇", body);
    const qint64 partly = article("改写篇", body);
    const qint64 whole = article("全改篇", body);
    const qint64 stopped = article("停止篇", body);
    for (qint64 id : {partly, whole, stopped})
        QVERIFY(isOk(call({{"method", "article.save"}, {"id", id}, {"description", "旧摘要"}, {"keywords", Json::array({"旧词"})}})));
    const Json before = articleRecord(partly);

    backend_->server().setJobMs(300);
    auto add = [&](const char* name, qint64 id, Json arg) {
        return call({{"method", "article.task.add"}, {"name", name}, {"arg", json::dump(arg)}, {"status", 1}, {"check_all", false},
                     {"check_ids", Json::array({id})}});
    };
    QVERIFY(isOk(add("配图", illustrated, {{"album_ids", {album}}, {"every", 0}, {"replace", true}, {"align", ""}})));
    QVERIFY(isOk(add("改写", partly, {{"api_id", 1}, {"script", "{}"}, {"rewrite", {"title", "description"}}})));
    QVERIFY(isOk(add("改写", whole, {{"api_id", 1}, {"script", "{}"}})));
    backend_->server().setJobMs(600000);
    QVERIFY(isOk(add("改写", stopped, {{"api_id", 1}, {"script", "{}"}})));
    QVERIFY(isOk(call({{"method", "article.task.stop"}, {"check_all", false}, {"check_ids", Json::array({stopped})}})));
    // Refused before anything is queued: no picture to insert, no part to rewrite.
    const qint64 empty = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "空"}, {"album_id", 0}}), "album"), "id");
    QCOMPARE(intOf(add("配图", stopped, {{"album_ids", {empty}}, {"replace", true}}), "code"), qint64(1));
    QCOMPARE(intOf(add("改写", stopped, {{"rewrite", Json::array()}}), "code"), qint64(1));

    auto done = [&](qint64 id) {
        const Json a = articleRecord(id);
        return intOf(a, "status") == 1 && textOf(a, "msg").empty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(done(illustrated) && done(partly) && done(whole), 10000);

    const QString pictured = qtextOf(articleRecord(illustrated), "content");
    QCOMPARE(pictured.count("<img "), 2);
    QString bare = pictured;
    bare.remove(QRegularExpression("<p><img [^>]*></p>"));
    QCOMPARE(bare, QString::fromStdString(body));

    const Json part = articleRecord(partly);
    QVERIFY(textOf(part, "title") != "改写篇");
    QVERIFY(textOf(part, "description") != "旧摘要" && !textOf(part, "description").empty());
    QCOMPARE(textOf(part, "content"), textOf(before, "content"));
    QCOMPARE(listOf(part, "keywords"), listOf(before, "keywords"));

    const Json all = articleRecord(whole);
    QVERIFY(textOf(all, "title") != "全改篇");
    QVERIFY(textOf(all, "content") != body && qtextOf(all, "content").contains(qtextOf(all, "title").toHtmlEscaped()));
    QVERIFY(textOf(all, "description") != "旧摘要");
    QVERIFY(listOf(all, "keywords") != Json::array({"旧词"}) && !listOf(all, "keywords").empty());

    const Json still = articleRecord(stopped);
    QCOMPARE(textOf(still, "title"), std::string("停止篇"));
    QCOMPARE(textOf(still, "content"), body);
    QCOMPARE(intOf(still, "status"), qint64(1));
}

// Moving a category re-keys it and everything below it, and what was filed there follows; deleting one takes its
// sub-tree with it and leaves its articles filed under what else they had: every stored category stays in the tree.
void StandinArticlesTest::categoryMovesAndDeletesKeepTheTree()
{
    auto save = [&](const char* name, qint64 parent, qint64 id = 0) {
        const Json r = call({{"method", "article.cate.save"}, {"id", id}, {"name", name}, {"parent_id", parent}});
        if (isOk(r) && id == 0)
            ids_[name] = intOf(mapOf(r, "cate"), "id");
        return r;
    };
    save("A", 0);
    save("B", ids_["A"]);
    save("C", ids_["B"]);
    save("D", 0);
    auto key = [&](const char* name) { return textOf(cate(name), "uni_key"); };
    const std::string oldB = key("B"), oldC = key("C");
    article("x", "<p>x</p>", Json::array({oldB}));
    article("y", "<p>y</p>", Json::array({oldC, key("D")}));
    article("z", "<p>z</p>", Json::array({key("A")}));
    const qint64 library = intOf(mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "L"},
                                             {"cate_keys", Json::array({oldC})}}), "group"), "id");
    auto filed = [&](const char* title) { return listOf(articleRecord(ids_[title]), "cate_keys"); };
    auto libraryKeys = [&] {
        for (const Json& g : listOf(call({{"method", "article.keyword.group.search"}}), "group_list"))
            if (intOf(g, "id") == library)
                return listOf(g, "cate_keys");
        return Json();
    };

    // B (with C) moves under D.
    const Json moved = save("B", ids_["D"], ids_["B"]);
    QVERIFY(isOk(moved));
    QCOMPARE(textOf(mapOf(moved, "cate"), "uni_key"), key("B"));
    QCOMPARE(key("B").substr(0, 6), key("D"));
    QCOMPARE(key("B").size(), size_t(12));
    QCOMPARE(key("C").substr(0, 12), key("B"));
    QCOMPARE(key("C").size(), size_t(18));
    QCOMPARE(intOf(cate("B"), "parent_id"), ids_["D"]);
    QCOMPARE(listOf(cate("B"), "path"), Json::array({"D"}));
    QCOMPARE(listOf(cate("C"), "path"), Json::array({"D", "B"}));
    QCOMPARE(filed("x"), Json::array({key("B")}));
    QCOMPARE(filed("y"), Json::array({key("C"), key("D")}));
    QCOMPARE(filed("z"), Json::array({key("A")}));
    QCOMPARE(libraryKeys(), Json::array({key("C")}));
    QCOMPARE(unreachable(cates()), QString());
    // The article list of D now holds those filed under B and C.
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", ids_["D"]}}), "total"), qint64(2));

    // A rename shows in the paths below.
    QVERIFY(isOk(save("D2", 0, ids_["D"])));
    QCOMPARE(listOf(cate("C"), "path"), Json::array({"D2", "B"}));

    // Under itself or below itself it cannot go; nothing changes.
    const std::string keyB = key("B");
    QCOMPARE(intOf(save("B", ids_["C"], ids_["B"]), "code"), qint64(1));
    QCOMPARE(intOf(save("B", ids_["B"], ids_["B"]), "code"), qint64(1));
    QCOMPARE(intOf(save("B", 999, ids_["B"]), "code"), qint64(1));
    QCOMPARE(key("B"), keyB);
    QCOMPARE(textOf(cate("B"), "name"), std::string("B"));

    // C moves to the top.
    QVERIFY(isOk(save("C", 0, ids_["C"])));
    QCOMPARE(key("C").size(), size_t(6));
    QCOMPARE(listOf(cate("C"), "path"), Json::array());
    QCOMPARE(filed("y"), Json::array({key("C"), textOf(cate("D2"), "uni_key")}));

    // Deleting D2 takes B with it; C, now at the top, stays. Articles keep what else they are filed under.
    save("E", ids_["B"]);
    QVERIFY(isOk(call({{"method", "article.cate.delete"}, {"cate_id", ids_["D"]}})));
    QStringList left;
    for (const Json& c : cates())
        left << qtextOf(c, "name");
    left.sort();
    QCOMPARE(left, (QStringList{"A", "C"}));
    QCOMPARE(unreachable(cates()), QString());
    QCOMPARE(filed("x"), Json::array());
    QCOMPARE(filed("y"), Json::array({key("C")}));
    QCOMPARE(filed("z"), Json::array({key("A")}));
    QCOMPARE(libraryKeys(), Json::array({key("C")}));
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", ids_["C"]}}), "total"), qint64(1));
}

TV_TEST_MAIN(StandinArticlesTest)
#include "test_standin_articles.moc"
