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

// A value that json::toText cannot turn into text becomes an empty string, so callers compare or
// print the result without checking for absence.
std::string scalarText(const Json& v) { return json::toText(v).value_or(std::string()); }

// Every category's key is 6 characters a level and each level above it is a stored category: the tree shows it.
QString unreachable(const Json& cates)
{
    // The keys are gathered in a pass of their own, because the list may hold a child before its
    // parent and a prefix check during the same pass would then miss the parent.
    QSet<QString> keys;
    for (const Json& c : cates)
        keys.insert(qtextOf(c, "uni_key"));
    QStringList out;
    for (const Json& c : cates) {
        const QString key = qtextOf(c, "uni_key");
        bool ok = !key.isEmpty() && key.size() % 6 == 0;
        // Walks the proper prefixes in steps of 6 and stops at the first one missing. An
        // 18-character key needs its first 6 and its first 12 characters to be stored keys; a
        // 6-character key is a top level and needs no other.
        for (qsizetype n = 6; ok && n < key.size(); n += 6)
            ok = keys.contains(key.left(n));
        // The offenders are reported by name, so a failed comparison with an empty string shows
        // which categories fell out of the tree.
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
        // Ten minutes keeps queued jobs unfinished for the length of a test. Tests that wait for
        // an end set a short time before queueing and may raise it again straight after, which
        // relies on a job keeping the time that was set when it was queued.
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
    void tasksWorkOnTheArticleAsLastSaved_data();
    void tasksWorkOnTheArticleAsLastSaved();
    void refusingAccountsRefuseEveryUse_data();
    void refusingAccountsRefuseEveryUse();
    void translationAccountsRefuseThroughTheirKeys();
    void cannedTitlesAndKeywordsAreWhole_data();
    void cannedTitlesAndKeywordsAreWhole();
    void localExtractionFindsTheLibrarysWords();
    void imageAccountsDrawThePictures();
    void finishedPublishTasksSaySo();
    void translationAndRewriteFollowTheLanguage();

private:
    Json call(Json request) const { return backend_->call(std::move(request)); }
    // "#name" in a request stands for the id of the record called name.
    Json withIds(const Json& v) const;
    // Saves a new article and notes its id under the title. With the default arguments it has a
    // one-paragraph body and is filed under no category.
    qint64 article(const char* title, const std::string& content = "<p>正文</p>", Json keys = Json::array());
    // Sites alpha.com and beta.com in group g2, gamma.com in g3, and fresh.com of g2 still installing.
    void seedSites();
    qint64 picture(qint64 album, QColor colour);
    // Reads one page of up to 100 tasks, well above the ten that the largest test makes. It sends
    // gid 0 although the tests publish under other gid values, and they count on those tasks being
    // listed too. Element 0 is taken as the newest task by the tests that look at a single one.
    Json tasks() const
    {
        return listOf(call({{"method", "article.publish.search"}, {"page", 1}, {"limit", 100}, {"gid", 0}}), "publish_list");
    }
    Json cates() const { return listOf(call({{"method", "article.cate.search"}}), "cate_list"); }
    // Finds the first category of that name in a freshly fetched list, so names must be unique
    // within a test. An unknown name gives an empty object.
    Json cate(const char* name) const
    {
        for (const Json& c : cates())
            if (textOf(c, "name") == name)
                return c;
        return Json::object();
    }
    Json articleRecord(qint64 id) const { return mapOf(call({{"method", "article.get"}, {"article_id", id}}), "article"); }
    // The preset account of that type and name saved ready for use, with the alias (none: not sent) and keys.
    qint64 account(const char* type, const char* name, const char* alias, const char* api = R"({"API_KEY":"k"})") const;
    // A keyword library holding the words, added one by one so they are stored in this order.
    qint64 library(const QStringList& words);
    // Done means status 1 with an empty message; a task that ended in a refusal leaves a message
    // and does not count. A freshly saved article has status 1 as well, so this says something
    // about a task only after that task was queued.
    bool taskDone(qint64 id) const
    {
        const Json a = articleRecord(id);
        return intOf(a, "status") == 1 && textOf(a, "msg").empty();
    }

    std::unique_ptr<SignedInStandin> backend_;
    // Ids by record name, stored without the leading "#". Reading a missing name with [] inserts
    // 0, whereas value() leaves the table alone.
    QHash<QString, qint64> ids_;
    // Lives as long as the test object and so across all rows; picture() therefore has to give
    // each file a new name.
    QTemporaryDir pictures_;
};

Json StandinArticlesTest::withIds(const Json& v) const
{
    // Only a whole string that starts with "#" is replaced: "#beta" becomes the number stored
    // under "beta", and "#-image" the one stored under "-image". A name that was not noted gives
    // 999, the number the category test also uses for a parent that does not exist.
    if (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>()[0] == '#')
        return ids_.value(QString::fromStdString(v.get<std::string>().substr(1)), 999);
    Json out = v;
    // Replaces the values of objects and the elements of arrays at any depth, while object keys
    // stay as they are. Scalars must be kept out of the loop, since a single value would be
    // visited as its own element and the recursion would not end.
    if (v.is_structured())
        for (auto it = out.begin(); it != out.end(); ++it)
            *it = withIds(*it);
    return out;
}

qint64 StandinArticlesTest::article(const char* title, const std::string& content, Json keys)
{
    // Id 0 asks for a new record, and the id to remember comes from the reply. Status 1 is the
    // state taskDone() expects an article to return to.
    const Json r = call({{"method", "article.save"}, {"id", 0}, {"title", title}, {"status", 1}, {"content", content},
                         {"cate_keys", keys}});
    const qint64 id = intOf(mapOf(r, "article"), "id");
    ids_[title] = id;
    return id;
}

// Looks the account up among those of its type and saves it under its existing id, so no second
// account appears. It returns 0 if the name is not found or the save is refused, which callers
// test with > 0. Image sources take the negated result where an album id would stand.
qint64 StandinArticlesTest::account(const char* type, const char* name, const char* alias, const char* api) const
{
    for (const Json& a : listOf(call({{"method", "api.account.search"}, {"type", type}}), "account_list"))
        if (textOf(a, "name") == name) {
            Json save = {{"method", "api.account.save"}, {"id", intOf(a, "id")}, {"name", name}, {"type", type}, {"api", api}};
            // A null alias leaves the field out of the request, while an empty string is sent as
            // an empty alias. The translation test needs the first form, the picture-drawing test
            // uses the second.
            if (alias)
                save["alias"] = alias;
            return isOk(call(save)) ? intOf(a, "id") : 0;
        }
    return 0;
}

qint64 StandinArticlesTest::library(const QStringList& words)
{
    const qint64 gid = intOf(mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "词库"}}), "group"), "id");
    for (const QString& w : words)
        call({{"method", "article.keyword.add"}, {"gid", gid}, {"keywords", Json::array({w.toStdString()})}});
    // The group is noted as "lib", so a row can write "#lib" for it.
    ids_["lib"] = gid;
    return gid;
}

// The order is fixed by the ids: sites refer to the host and to their group, so those come first.
// The function must return void, because a failing QVERIFY leaves it with a plain return.
void StandinArticlesTest::seedSites()
{
    auto id = [](const Json& r, const char* key) { return intOf(mapOf(r, key), "id"); };
    ids_["h1"] = id(call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"},
                          {"panel_name", "none"}}), "host");
    ids_["g2"] = id(call({{"method", "web.group.add"}, {"name", "g2"}}), "group");
    ids_["g3"] = id(call({{"method", "web.group.add"}, {"name", "g3"}}), "group");
    // Counts up with each import, so the three sites get the different bt_sid values 1, 2 and 3.
    int sid = 1;
    // The first entry fixes the element type as a pair of C strings; the bare braces after it are
    // converted to that type.
    for (const auto& [name, group] : {std::pair{"alpha.com", "g2"}, {"beta.com", "g2"}, {"gamma.com", "g3"}})
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", ids_["h1"]}, {"bt_sid", sid++}, {"bt_web_name", name},
                           {"path", std::string("/www/wwwroot/") + name}, {"gid", ids_[group]}})));
    // This site is in g2 but must receive no task. The row that chooses g2 without alpha expects
    // beta.com alone, which would fail if a site that is not ready were counted.
    QVERIFY(isOk(call({{"method", "web.add"}, {"gid", ids_["g2"]}, {"host_id", ids_["h1"]}, {"domain", "fresh.com"},
                       {"app_base", "WordPress"}, {"app_pack", backend_->packagePath()}, {"title", "fresh"}, {"image", ""},
                       {"a_user", "admin"}, {"a_pwd", "pw"}, {"a_email", "a@b.cn"}, {"ssl", false}, {"ssl_auto", -1}})));
    // The ids are read back from the site list instead of the replies. The part of the first
    // domain before its first dot becomes the name, so "alpha.com" is noted as "alpha" and a row
    // can write "#alpha".
    for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}}), "web_list"))
        ids_[QString::fromStdString(scalarText(listOf(w, "domain")[0])).section('.', 0, 0)] = intOf(w, "id");
    for (const char* s : {"alpha", "beta", "gamma", "fresh"})
        QVERIFY2(ids_.value(s) > 0, s);
}

// Paints a small image into the temporary folder, uploads it to the album and returns its id. The
// picture goes up as a file through rpcImageUpload, not as JSON through call().
qint64 StandinArticlesTest::picture(qint64 album, QColor colour)
{
    // Static, so the numbering runs on through all rows and no upload reuses the path of an
    // earlier picture.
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
    // The ticked order decides, not the name order: beta is ticked first and takes a1, alpha is
    // next and takes a2.
    QTest::newRow("ticked sites take the articles in turn") << R"({"check_ids":["#beta","#alpha"]})" << false
                                                            << "a1@beta.com a2@alpha.com";
    // Two articles times two sites gives four tasks. The test sorts what it finds, so the expected
    // text is in name order whatever order the tasks were made in.
    QTest::newRow("every article to each ticked site") << R"({"check_ids":["#beta","#alpha"]})" << true
                                                       << "a1@alpha.com a1@beta.com a2@alpha.com a2@beta.com";
    QTest::newRow("one ticked site takes both") << R"({"check_ids":["#gamma"]})" << false << "a1@gamma.com a2@gamma.com";
    // Unticking alpha in g2 leaves beta, and fresh.com is passed over because it is still
    // installing. With one site left, sending to every site and taking turns would both give this
    // result.
    QTest::newRow("a group but one, its ready sites") << R"({"check_all":true,"gid":"#g2","uncheck_ids":["#alpha"]})" << true
                                                      << "a1@beta.com a2@beta.com";
    QTest::newRow("a search") << R"({"check_all":true,"keyword":"gam"})" << true << "a1@gamma.com a2@gamma.com";
    // Three sites are ready but two articles in turn use up only the first two, alpha and beta, so
    // gamma gets nothing.
    QTest::newRow("all ready sites") << R"({"check_all":true})" << false << "a1@alpha.com a2@beta.com";
    QTest::newRow("no site chosen") << R"({"check_ids":[]})" << true << "";
    // Differs from the row above in that the settings carry no "web" entry at all, where that one
    // carries an empty list. Both must be refused.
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
    // The third article is saved but not ticked, so a task for it would show up as an unexpected
    // entry in the result.
    for (const char* t : {"a1", "a2", "a3"})
        article(t);
    Json settings = {{"gid", 1797479747170000}, {"title", "任务_9049"}, {"one2more", toEvery}};
    if (!web.isEmpty())
        settings["web"] = withIds(*json::parse(web.toStdString()));
    // The settings travel as JSON text inside the JSON request, hence the dump.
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
    // Drops everything up to the first space of the message and requires the rest to be the domain
    // of one of the tasks just made.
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
    // The settings come in by value, so adding the title does not touch the caller's object. The
    // "only" entry is left to the caller, and leaving it out means de-duplication is on.
    auto publish = [&](Json ids, Json settings) {
        settings["title"] = "定时";
        return call({{"method", "article.publish.add"}, {"check_all", false}, {"check_ids", ids}, {"status", 1},
                     {"publish", json::dump(settings)}});
    };
    // Rounded down to the whole second because send_time has no fraction. A task due at
    // 12:00:00.700 reads 12:00:00 and would otherwise seem to fall before a start taken at
    // 12:00:00.500.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    // One time is written without a leading zero and the other with it, so both spellings have to
    // be understood. The limits are two tasks a day at least 20 minutes apart, within one hour.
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
        // Grouped by date, since the daily maximum and the spacing are checked within a day.
        byDay[at.date()] << at;
        QCOMPARE(qtextOf(t, "trans_name"), QStringLiteral("百度翻译"));
        QCOMPARE(intOf(t, "img_every"), qint64(300));
        QVERIFY(boolOf(t, "img_replace"));
        QCOMPARE(intOf(t, "code_every"), qint64(100));
    }
    // Six tasks at two a day need three days. If today's window is nearly over it may hold fewer
    // than two, which pushes the rest onto further days, so more than three is also right.
    QVERIFY(byDay.size() >= 3);
    for (QList<QDateTime>& day : byDay) {
        QVERIFY(day.size() <= 2);
        // The task list promises no order within a day here, and the gap is only meaningful
        // between times in rising order.
        std::sort(day.begin(), day.end());
        if (day.size() == 2)
            QVERIFY(day[0].secsTo(day[1]) >= 20 * 60);
    }

    // Without the schedule they fall due at once, a few seconds apart; without options they carry no tags.
    QVERIFY(isOk(publish(Json::array({ids_["a1"]}), {{"web", {{"check_ids", {ids_["gamma"]}}}}})));
    // The newest task is expected at the front of the list; the domain check just below confirms
    // that it is the one published to gamma.
    const Json plain = tasks()[0];
    QCOMPARE(qtextOf(plain, "web_domain"), QStringLiteral("gamma.com"));
    // Measured from the start of the whole test, so the minute also covers the time spent on the
    // checks above.
    QVERIFY(QDateTime::fromString(qtextOf(plain, "send_time"), "yyyy-MM-dd HH:mm:ss").toMSecsSinceEpoch() - before < 60000);
    QCOMPARE(qtextOf(plain, "trans_name"), QString());
    QCOMPARE(intOf(plain, "img_every"), qint64(0));
    QVERIFY(!boolOf(plain, "img_replace"));
    QCOMPARE(intOf(plain, "code_every"), qint64(0));

    // De-duplication (on unless turned off): a1 and a2 wait for alpha already; a1 waits for gamma, a3 does not.
    const Json again = publish(Json::array({ids_["a1"], ids_["a2"]}), {{"one2more", true}, {"web", {{"check_ids", {ids_["alpha"]}}}}});
    // Both articles are already waiting for alpha, so nothing is left to queue and the request is
    // refused. The count stays at 7, six from the schedule and one for gamma.
    QCOMPARE(intOf(again, "code"), qint64(1));
    QCOMPARE(tasks().size(), size_t(7));
    // a1 is left out as a repeat and a3 goes through, so the reply counts one and the list grows
    // to 8.
    QCOMPARE(intOf(publish(Json::array({ids_["a1"], ids_["a3"]}), {{"one2more", true}, {"web", {{"check_ids", {ids_["gamma"]}}}}}),
                   "total"),
             qint64(1));
    // With "only" set to false the same two articles are queued again, although both are now
    // waiting for gamma.
    QCOMPARE(intOf(publish(Json::array({ids_["a1"], ids_["a3"]}),
                           {{"one2more", true}, {"only", false}, {"web", {{"check_ids", {ids_["gamma"]}}}}}),
                   "total"),
             qint64(2));
    // Adds up as 6 scheduled, 1 plain, 1 after de-duplication and 2 with it turned off.
    QCOMPARE(tasks().size(), size_t(10));
}

void StandinArticlesTest::imageInsertionKeepsTheBody_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("settings"); // "#A": album A; "#B": album B
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("expected"); // {1} {2} {3}: the pictures' paths
    const QString img1 = R"(<p><img src="{1}"></p>)", img2 = R"(<p><img src="{2}"></p>)";
    // The headings decide the places and the interval of 100 is not used. Each picture goes
    // directly behind the closing h2 tag, ahead of the section's first paragraph.
    QTest::newRow("a picture under each h2") << "<h2>一</h2><p>甲</p><p>丙</p><h2>二</h2><p>乙</p>"
                                             << R"({"album_ids":["#A"],"replace":true,"every":100})" << QStringList()
                                             << "<h2>一</h2>" + img1 + "<p>甲</p><p>丙</p><h2>二</h2>" + img2 + "<p>乙</p>";
    // The third heading starts again with the first picture. The headings also vary in form, with
    // an attribute, in capitals and with a space inside the closing tag, and all three must be
    // recognised.
    QTest::newRow("more sections than pictures") << "<h2>a</h2><h2 class=\"x\">b</h2><H2>c</H2 >"
                                                 << R"({"album_ids":["#A"],"replace":true,"every":0})" << QStringList()
                                                 << "<h2>a</h2>" + img1 + "<h2 class=\"x\">b</h2>" + img2 + "<H2>c</H2 >" + img1;
    // Replace is on, but without an h2 the interval takes over. The text reaches 8 after "bbbb",
    // so the picture follows that paragraph; counting starts afresh and reaches 8 again after
    // "dddd".
    QTest::newRow("no h2: every so many characters") << "<p>aaaa</p><p>bbbb</p><p>cccc</p><p>dddd</p>"
                                                     << R"({"album_ids":["#A"],"replace":true,"every":8})" << QStringList()
                                                     << "<p>aaaa</p><p>bbbb</p>" + img1 + "<p>cccc</p><p>dddd</p>" + img2;
    // Characters in tags are not counted. "ab" makes 2 and the limit of 3 is passed inside the
    // paragraph, but the picture waits for its closing tag instead of splitting it. The final "g"
    // is 1 character, too few for another.
    QTest::newRow("by interval alone, past the headings") << "<h2>ab</h2><p>cd<b>ef</b></p><p>g</p>"
                                                          << R"({"album_ids":["#A"],"replace":false,"every":3})" << QStringList()
                                                          << "<h2>ab</h2><p>cd<b>ef</b></p>" + img1 + "<p>g</p>";
    // The interval is not reached, yet the article still gets one picture, at its end.
    QTest::newRow("a text shorter than the interval") << "<p>短</p>" << R"({"album_ids":["#A"],"every":100})" << QStringList()
                                                      << "<p>短</p>" + img1;
    // With neither a heading nor an interval to go by, the single picture is put in front of the
    // body.
    QTest::newRow("sections asked, none there, no interval") << "<p>x</p>" << R"({"album_ids":["#A"],"replace":true,"every":0})"
                                                             << QStringList() << img1 + "<p>x</p>";
    // Without tags or line breaks the text is cut at exactly 3 characters. The remaining "gh" is
    // shorter than the interval and gets no picture.
    QTest::newRow("plain text of one line") << "abcdefgh" << R"({"album_ids":["#A"],"every":3})" << QStringList()
                                            << "abc" + img1 + "def" + img2 + "gh";
    // Line breaks are not counted: "ab" is 2, "cd" brings it to 4, so the picture goes behind the
    // second line. Were the break counted, the first line would already reach 3.
    QTest::newRow("plain text by lines") << "ab\ncd\nef" << R"({"album_ids":["#A"],"every":3})" << QStringList()
                                         << "ab\ncd\n" + img1 + "ef";
    QTest::newRow("aligned") << "<h2>a</h2>" << R"({"album_ids":["#A"],"replace":true,"align":"center"})" << QStringList()
                             << R"(<h2>a</h2><p style="text-align:center"><img src="{1}"></p>)";
    // The value holds a quotation mark that would end the style attribute. Anything that is not a
    // known alignment is dropped and the picture is inserted as if none had been given.
    QTest::newRow("an alignment of another kind") << "<h2>a</h2>" << R"({"album_ids":["#A"],"replace":true,"align":"\" onload=\"x"})"
                                                  << QStringList() << "<h2>a</h2>" + img1;
    QTest::newRow("the chosen album's pictures") << "<h2>a</h2>" << R"({"album_ids":["#B"],"replace":true})" << QStringList()
                                                 << R"(<h2>a</h2><p><img src="{3}"></p>)";
    // The second picture carries the keyword 茶 and so comes first; the other fills the second
    // place. Both get the article's first keyword as alt text, even the one that does not carry
    // it.
    QTest::newRow("pictures of the article's keywords first") << "<h2>a</h2><h2>b</h2>" << R"({"album_ids":["#A"],"replace":true})"
                                                              << QStringList{"茶", "咖啡"}
                                                              << R"(<h2>a</h2><p><img src="{2}" alt="茶"></p><h2>b</h2><p><img src="{1}" alt="茶"></p>)";
    // A negative entry names an image account instead of an album. With no such account the
    // request is refused and the expected text is empty.
    QTest::newRow("an account that is gone draws nothing") << "<h2>a</h2>" << R"({"album_ids":[-7],"replace":true})"
                                                           << QStringList() << "";
    QTest::newRow("an album without pictures") << "<h2>a</h2>" << R"({"album_ids":["#C"],"replace":true})" << QStringList() << "";
}

// "图库配图" puts pictures into the body and leaves its headings, paragraphs and markup as they were.
void StandinArticlesTest::imageInsertionKeepsTheBody()
{
    QFETCH(QString, content);
    QFETCH(QString, settings);
    QFETCH(QStringList, keywords);
    QFETCH(QString, expected);
    // All three albums exist in every row so that their placeholders resolve. C is given no
    // picture, which its row depends on.
    for (const char* a : {"A", "B", "C"})
        ids_[a] = intOf(mapOf(call({{"method", "image.album.save"}, {"name", a}, {"album_id", 0}}), "album"), "id");
    const qint64 p1 = picture(ids_["A"], Qt::red), p2 = picture(ids_["A"], Qt::green), p3 = picture(ids_["B"], Qt::blue);
    // One picture of album A is tagged and the other is not, which makes the choice by keyword
    // visible.
    QVERIFY(isOk(call({{"method", "image.keyword.set"}, {"image_id", p2}, {"keywords", Json::array({"茶"})}})));
    QHash<qint64, QString> paths;
    for (const char* a : {"A", "B"})
        for (const Json& i : listOf(call({{"method", "image.search"}, {"album_id", ids_[a]}, {"page", 1}, {"limit", 100}}), "image_list"))
            paths[intOf(i, "id")] = qtextOf(i, "image_path");
    // An empty path would put empty text in place of {1} to {3}, so each picture's path is checked
    // before it is used.
    QVERIFY(!paths.value(p1).isEmpty() && !paths.value(p2).isEmpty() && !paths.value(p3).isEmpty());

    // A row's settings form the base of the request itself; the method, content and keywords are
    // added to it. They must be valid JSON, as the parse result is used unchecked.
    Json request = withIds(*json::parse(settings.toStdString()));
    request["method"] = "article.img.insert";
    request["content"] = content.toStdString();
    Json words = Json::array();
    for (const QString& k : keywords)
        words.push_back(k.toStdString());
    request["keywords"] = words;
    const Json reply = call(request);
    QCOMPARE(isOk(reply), !expected.isEmpty());
    // A refused row has an empty expectation, which stays empty here and then has to match a reply
    // without "res".
    expected.replace("{1}", paths[p1]).replace("{2}", paths[p2]).replace("{3}", paths[p3]);
    QCOMPARE(qtextOf(reply, "res"), expected);
}

void StandinArticlesTest::codeInsertionFollowsItsInterval_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("expected"); // {a} {b}: the group's codes
    // The 12 characters have places after 4, 8 and 12, and the maximum of two drops the last.
    QTest::newRow("one every 4 characters, two at most") << "<p>aaaa</p><p>bbbb</p><p>cccc</p>" << 4 << 2
                                                         << "<p>aaaa</p>{a}<p>bbbb</p>{b}<p>cccc</p>";
    // The third place takes the first code again, since the group holds two.
    QTest::newRow("more places than codes") << "<p>aaaa</p><p>bbbb</p><p>cccc</p>" << 4 << 3
                                            << "<p>aaaa</p>{a}<p>bbbb</p>{b}<p>cccc</p>{a}";
    // The interval of 100 is not reached, so the codes go to the end, both of them because the
    // maximum is two.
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
    // The replacement changes expected itself, so the comparison after the bulk action uses the
    // filled-in text, not the one with placeholders.
    QCOMPARE(qtextOf(reply, "res"), expected.replace("{a}", "<!--a-->").replace("{b}", "<!--b-->"));
    // The bulk action places them the same way.
    const qint64 id = article("代码篇", content.toStdString());
    QVERIFY(isOk(call({{"method", "article.code.insert.all"}, {"check_all", false}, {"check_ids", Json::array({id})},
                       {"gid_list", Json::array({group})}, {"every", every}, {"max", most}})));
    // Read directly after the reply with no waiting, so the bulk insertion must be finished when
    // the call returns.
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
    // Saves only a summary and keywords, leaving title and content out; the later checks need both
    // to be kept. The old values make it possible to tell a rewritten part from an untouched one.
    for (qint64 id : {partly, whole, stopped})
        QVERIFY(isOk(call({{"method", "article.save"}, {"id", id}, {"description", "旧摘要"}, {"keywords", Json::array({"旧词"})}})));
    const Json before = articleRecord(partly);

    // Applies to the three tasks that are meant to end. The time goes back up before the fourth is
    // queued, so that one cannot finish before it is stopped.
    backend_->server().setJobMs(300);
    auto add = [&](const char* name, qint64 id, Json arg) {
        return call({{"method", "article.task.add"}, {"name", name}, {"arg", json::dump(arg)}, {"status", 1}, {"check_all", false},
                     {"check_ids", Json::array({id})}});
    };
    // Interval 0 with replace on puts a picture under each of the two headings, and the album's
    // only picture is used twice.
    QVERIFY(isOk(add("配图", illustrated, {{"album_ids", {album}}, {"every", 0}, {"replace", true}, {"align", ""}})));
    // The list names the parts to rewrite, here two of them. The next task sends no list, which
    // stands for the whole article.
    QVERIFY(isOk(add("改写", partly, {{"api_id", 1}, {"script", "{}"}, {"rewrite", {"title", "description"}}})));
    QVERIFY(isOk(add("改写", whole, {{"api_id", 1}, {"script", "{}"}})));
    backend_->server().setJobMs(600000);
    QVERIFY(isOk(add("改写", stopped, {{"api_id", 1}, {"script", "{}"}})));
    QVERIFY(isOk(call({{"method", "article.task.stop"}, {"check_all", false}, {"check_ids", Json::array({stopped})}})));
    // Refused before anything is queued: no picture to insert, no part to rewrite.
    const qint64 empty = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "空"}, {"album_id", 0}}), "album"), "id");
    // The stopped article is ticked in both refused requests, so the checks at the end also prove
    // that a refusal leaves its article alone.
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
    // Taking the picture paragraphs out again must give back the original body to the character.
    QCOMPARE(bare, QString::fromStdString(body));

    const Json part = articleRecord(partly);
    QVERIFY(textOf(part, "title") != "改写篇");
    QVERIFY(textOf(part, "description") != "旧摘要" && !textOf(part, "description").empty());
    QCOMPARE(textOf(part, "content"), textOf(before, "content"));
    QCOMPARE(listOf(part, "keywords"), listOf(before, "keywords"));

    const Json all = articleRecord(whole);
    QVERIFY(textOf(all, "title") != "全改篇");
    // The rewritten body must contain the new title. The title is escaped first because the body
    // is markup.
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
    // Creates with id 0, and renames or moves with an existing id. Only a creation notes the id,
    // so a renamed category is still found in ids_ under its first name. The whole reply is
    // returned because some calls are expected to be refused.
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
    // Reads the key from the server at every call, so after a move it gives the new one. The keys
    // from before the move are kept apart in oldB and oldC.
    auto key = [&](const char* name) { return textOf(cate(name), "uni_key"); };
    const std::string oldB = key("B"), oldC = key("C");
    article("x", "<p>x</p>", Json::array({oldB}));
    // Filed twice, under C which will move and under D which will not, so that both a replaced and
    // an untouched key can be checked in one article.
    article("y", "<p>y</p>", Json::array({oldC, key("D")}));
    article("z", "<p>z</p>", Json::array({key("A")}));
    const qint64 library = intOf(mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "L"},
                                             {"cate_keys", Json::array({oldC})}}), "group"), "id");
    auto filed = [&](const char* title) { return listOf(articleRecord(ids_[title]), "cate_keys"); };
    // Gives a null value if the library is no longer listed, which differs from the empty array of
    // a library filed nowhere.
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
    // A key is the parent's key with 6 characters added. Under D, B has D's 6 plus its own, 12 in
    // all, and C has those 12 plus 6 more, 18 in all.
    QCOMPARE(key("B").substr(0, 6), key("D"));
    QCOMPARE(key("B").size(), size_t(12));
    QCOMPARE(key("C").substr(0, 12), key("B"));
    QCOMPARE(key("C").size(), size_t(18));
    QCOMPARE(intOf(cate("B"), "parent_id"), ids_["D"]);
    QCOMPARE(listOf(cate("B"), "path"), Json::array({"D"}));
    QCOMPARE(listOf(cate("C"), "path"), Json::array({"D", "B"}));
    QCOMPARE(filed("x"), Json::array({key("B")}));
    // The new key takes the position of the old one, as the comparison depends on order.
    QCOMPARE(filed("y"), Json::array({key("C"), key("D")}));
    QCOMPARE(filed("z"), Json::array({key("A")}));
    QCOMPARE(libraryKeys(), Json::array({key("C")}));
    QCOMPARE(unreachable(cates()), QString());
    // The article list of D now holds those filed under B and C.
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", ids_["D"]}}), "total"), qint64(2));

    // A rename shows in the paths below.
    QVERIFY(isOk(save("D2", 0, ids_["D"])));
    // The path holds the names of the levels above and not the category's own. C is two levels
    // below the renamed one, so the new name has to reach further than the direct children.
    QCOMPARE(listOf(cate("C"), "path"), Json::array({"D2", "B"}));

    // Under itself or below itself it cannot go; nothing changes.
    const std::string keyB = key("B");
    // Three impossible parents are tried: its own child C, B itself, and 999, which is not stored.
    // Accepting either of the first two would close a loop and cut the branch off from the top.
    QCOMPARE(intOf(save("B", ids_["C"], ids_["B"]), "code"), qint64(1));
    QCOMPARE(intOf(save("B", ids_["B"], ids_["B"]), "code"), qint64(1));
    QCOMPARE(intOf(save("B", 999, ids_["B"]), "code"), qint64(1));
    QCOMPARE(key("B"), keyB);
    QCOMPARE(textOf(cate("B"), "name"), std::string("B"));

    // C moves to the top.
    QVERIFY(isOk(save("C", 0, ids_["C"])));
    // The key shrinks from 18 characters to 6, as the two levels above it are gone.
    QCOMPARE(key("C").size(), size_t(6));
    QCOMPARE(listOf(cate("C"), "path"), Json::array());
    QCOMPARE(filed("y"), Json::array({key("C"), textOf(cate("D2"), "uni_key")}));

    // Deleting D2 takes B with it; C, now at the top, stays. Articles keep what else they are filed under.
    save("E", ids_["B"]);
    // D2 is still noted under "D". Its sub-tree is now B with the newly added E below it, so the
    // deletion has to go two levels down.
    QVERIFY(isOk(call({{"method", "article.cate.delete"}, {"cate_id", ids_["D"]}})));
    QStringList left;
    for (const Json& c : cates())
        left << qtextOf(c, "name");
    left.sort();
    QCOMPARE(left, (QStringList{"A", "C"}));
    QCOMPARE(unreachable(cates()), QString());
    // x was filed under B alone and ends with an empty list; the article itself is not deleted.
    QCOMPARE(filed("x"), Json::array());
    QCOMPARE(filed("y"), Json::array({key("C")}));
    QCOMPARE(filed("z"), Json::array({key("A")}));
    QCOMPARE(libraryKeys(), Json::array({key("C")}));
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", ids_["C"]}}), "total"), qint64(1));
}

void StandinArticlesTest::tasksWorkOnTheArticleAsLastSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("title");     // the title afterwards
    QTest::addColumn<bool>("bodyKept");     // the saved body is there, pictures aside
    QTest::addColumn<QString>("inContent"); // else the body holds this
    // Illustrating leaves the title as the user last saved it and adds pictures to the saved body.
    QTest::newRow("配图") << "配图" << R"({"album_ids":["#album"],"every":0,"replace":true,"align":""})" << "用户标题" << true << "";
    // The expected title is the heading of the saved body, not the title saved with it. The two
    // differ on purpose of the check: a result taken from the queued text would give 旧标题 instead.
    QTest::newRow("改写 标题和摘要") << "改写" << R"({"api_id":0,"script":"{}","rewrite":["title","description"]})"
                               << "用户自己写的标题" << true << "";
    QTest::newRow("改写 全部") << "改写" << R"({"api_id":0,"script":"{}"})" << "用户自己写的标题" << false << "用户自己写的标题";
}

// An article saved while its rewrite or illustration runs is what the task works on when it ends: the save is
// never overwritten by a result worked out from the text as it was queued.
void StandinArticlesTest::tasksWorkOnTheArticleAsLastSaved()
{
    QFETCH(QString, name);
    QFETCH(QString, arg);
    QFETCH(QString, title);
    QFETCH(bool, bodyKept);
    QFETCH(QString, inContent);
    ids_["album"] = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "场景图"}, {"album_id", 0}}), "album"), "id");
    QVERIFY(picture(ids_["album"], Qt::red) > 0);
    const qint64 id = article("旧标题", "<h2>旧标题</h2><p>旧正文。</p>");
    // The character 旧 occurs in the queued title and body but nowhere in this text, so finding it
    // later would show that the task worked from the queued version.
    const std::string saved = "<h2>用户自己写的标题</h2><p>用户在改写进行中亲手写的正文，不应丢失。</p>";

    // Three seconds leave room to save the article while the task is still running.
    backend_->server().setJobMs(3000);
    QVERIFY(isOk(call({{"method", "article.task.add"}, {"name", name.toStdString()}, {"arg", json::dump(withIds(*json::parse(arg.toStdString())))},
                       {"status", 1}, {"check_all", false}, {"check_ids", Json::array({id})}})));
    backend_->server().setJobMs(600000);
    // If the task had already ended, the save would come after it and the row would prove nothing.
    QVERIFY(!taskDone(id));
    QVERIFY(isOk(call({{"method", "article.save"}, {"id", id}, {"title", "用户标题"}, {"content", saved}})));
    QTRY_VERIFY_WITH_TIMEOUT(taskDone(id), 15000);

    const Json a = articleRecord(id);
    QCOMPARE(qtextOf(a, "title"), title);
    QString body = qtextOf(a, "content");
    if (bodyKept) {
        body.remove(QRegularExpression("<p><img [^>]*></p>"));
        QCOMPARE(body, QString::fromStdString(saved));
    } else {
        QVERIFY2(body.contains(inContent) && !body.contains("旧"), qPrintable(body));
    }
}

void StandinArticlesTest::refusingAccountsRefuseEveryUse_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("atOnce"); // refused in the reply; else the queued article ends with the refusal
    // The arg entry is written as an object here and turned into text by the test once its
    // placeholders are filled in.
    QTest::newRow("改写") << R"({"method":"article.task.add","name":"改写","arg":{"api_id":"#text","script":"{}"},"status":1,"check_all":false,"check_ids":["#a1"]})" << true;
    QTest::newRow("配图 drawn by the account") << R"({"method":"article.task.add","name":"配图","arg":{"album_ids":["#-image"],"every":0,"replace":true},"status":1,"check_all":false,"check_ids":["#a1"]})" << true;
    QTest::newRow("图库配图") << R"({"method":"article.img.insert","content":"<h2>一</h2><p>x</p>","album_ids":["#-image"],"replace":true})" << true;
    QTest::newRow("生成标题") << R"({"method":"article.title.take","api_id":"#text","content":"<p>x</p>"})" << true;
    QTest::newRow("智能提取") << R"({"method":"article.keywords.take","api_id":"#text","content":"<p>x</p>"})" << true;
    QTest::newRow("智能辅写") << R"({"method":"article.write","api_id":"#text","title":"x","keywords":["x"],"script":"{}"})" << true;
    QTest::newRow("批量生成标题") << R"({"method":"ai.title.make","api_id":"#text","ask":["生成3个标题"]})" << true;
    // This row and the next queue the writing of a new article. The request is accepted, and the
    // refusal appears on that article when the job ends.
    QTest::newRow("开始写作") << R"({"method":"article.write.add","api_id":"#text","title":"拒绝测试文章一","keywords":["绿茶"],"script":"{}","language":"中文"})" << false;
    QTest::newRow("关键词写作") << R"({"method":"article.keyword.write","api_id":"#text","script":"{}","gid":"#lib","check_all":false,"check_ids":["#kw"]})" << false;
}

// An account whose alias holds "拒绝" refuses every call that uses it: at once where the window waits for the
// answer, and where it queues the writing, the article ends as an unwritten draft with the refusal as its message.
void StandinArticlesTest::refusingAccountsRefuseEveryUse()
{
    QFETCH(QString, request);
    QFETCH(bool, atOnce);
    ids_["text"] = account("text", "DeepSeek", "拒绝");
    // Negated because an image account is given in the album list as a negative number. If the
    // account was not set up this is 0 and the check below fails.
    ids_["-image"] = -account("image", "智谱清言", "拒绝");
    QVERIFY(ids_["text"] > 0 && ids_["-image"] < 0);
    const std::string body = "<h2>原文</h2><p>原来的正文。</p>";
    article("a1", body);
    library({"绿茶"});
    // Needs library() to have run, which stores the word and notes the group as "lib".
    ids_["kw"] = intOf(listOf(call({{"method", "article.keyword.search"}, {"gid", ids_["lib"]}}), "keyword_list")[0], "id");
    QVERIFY(ids_["kw"] > 0);

    Json form = withIds(*json::parse(request.toStdString()));
    // Must come after withIds(): once arg is text, it is one string starting with a brace and the
    // placeholders inside would no longer be found.
    if (json::has(form, "arg"))
        form["arg"] = json::dump(form["arg"]);
    backend_->server().setJobMs(300);
    const Json reply = call(form);
    const QString refusal = QStringLiteral("接口调用失败：账号额度已用完（模拟拒绝）");
    if (atOnce) {
        QCOMPARE(intOf(reply, "code"), qint64(1));
        // Only the end is compared, since other words may stand before the refusal.
        QVERIFY2(qtextOf(reply, "msg").endsWith(refusal), textOf(reply, "msg").c_str());
    } else {
        QVERIFY2(isOk(reply), textOf(reply, "msg").c_str());
        // The task list must hold exactly one article, the new draft, so an unrelated entry would
        // fail the check as well.
        auto refused = [&] {
            const Json list = listOf(call({{"method", "article.task.search"}}), "article_list");
            return list.size() == 1 && intOf(list[0], "status") == 1 && qtextOf(list[0], "msg").endsWith(refusal);
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused(), 10000);
        const Json written = listOf(call({{"method", "article.task.search"}}), "article_list")[0];
        QVERIFY(intOf(written, "id") != ids_["a1"]);
        QCOMPARE(textOf(articleRecord(intOf(written, "id")), "content"), std::string());
    }
    // In both kinds of row the existing article must come back to its normal state without a
    // message and with its body unchanged.
    QTRY_VERIFY_WITH_TIMEOUT(taskDone(ids_["a1"]), 10000);
    QCOMPARE(textOf(articleRecord(ids_["a1"]), "content"), body);
}

// A translation account has no alias: its APPID (or 密钥) holding "拒绝" refuses, "拒绝N" after N answers;
// saving it with other keys ends that.
void StandinArticlesTest::translationAccountsRefuseThroughTheirKeys()
{
    auto translate = [&] {
        return call({{"method", "ai.trans"}, {"trans_name", "百度翻译"}, {"query", "标题"}, {"from", "zh"}, {"to", "en"}});
    };
    // The number after the word allows one answer: the first translation succeeds and the second
    // is refused.
    QVERIFY(account("trans", "百度翻译", nullptr, R"({"APPID":"拒绝1","APISecret":"s"})") > 0);
    QVERIFY(isOk(translate()));
    const Json refused = translate();
    QCOMPARE(intOf(refused, "code"), qint64(1));
    QCOMPARE(qtextOf(refused, "msg"), QStringLiteral("百度翻译接口调用失败：账号额度已用完（模拟拒绝）"));
    // Here the other key holds the word, without a number, so the first call is already refused.
    QVERIFY(account("trans", "百度翻译", nullptr, R"({"APPID":"20240101","APISecret":"拒绝"})") > 0);
    QCOMPARE(intOf(translate(), "code"), qint64(1));
    QVERIFY(account("trans", "百度翻译", nullptr, R"({"APPID":"20240101","APISecret":"s"})") > 0);
    // Called twice, because one success would not show that the earlier limit of one answer is
    // gone.
    QVERIFY(isOk(translate()));
    QVERIFY(isOk(translate()));
}

void StandinArticlesTest::cannedTitlesAndKeywordsAreWhole_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected"); // the title, or the keywords joined by "|"
    QTest::newRow("title: the heading") << "article.title.take" << "<h2>用户增长实用指南（第42篇）</h2><p>本文围绕用户增长、外贸展开。</p>"
                                        << "用户增长实用指南（第42篇）";
    // The text has two commas. The title runs past the first and stops before the second, so it
    // ends at the last clause that fits.
    QTest::newRow("title: a long paragraph, at a clause end")
        << "article.title.take" << "<p>这是一段很长的正文，讲的是产品摄影的方法和工具，还有很多内容要说。</p>" << "这是一段很长的正文，讲的是产品摄影的方法和工具";
    // The result has 29 characters; the next word would make it 35, so it is left off whole.
    QTest::newRow("title: a long English line, at a space")
        << "article.title.take" << "<p>Product photography for small shops and the tools that make it easy</p>" << "Product photography for small";
    // The closing bracket is too far away to fit in a title, so the cut goes back to before the
    // opening one and no bracket is left unclosed.
    QTest::newRow("title: before a bracket left open")
        << "article.title.take" << "<p>产品摄影指南（适合新手阅读的一份非常详细的说明以及全部工具和器材的清单）</p>" << "产品摄影指南";
    QTest::newRow("title: plain lines") << "article.title.take" << "第一行标题\n第二行正文" << "第一行标题";
    // Empty content is not refused but gets a fixed placeholder title.
    QTest::newRow("title: nothing") << "article.title.take" << "" << "未命名文章";
    // The library words found in the text come first, and 博客 is missing because the text does not
    // contain it. The text's own pieces follow, split at punctuation, without the bracketed
    // number.
    QTest::newRow("keywords: the library's first, then whole pieces")
        << "article.keywords.take" << "<h2>产品摄影实用指南（第42篇）</h2><p>本文围绕产品摄影、外贸展开。</p>"
        << "产品摄影|外贸|产品摄影实用指南|本文围绕产品摄影|外贸展开";
    // The phrase stands in the text three times, in two paragraphs, and is returned once.
    QTest::newRow("keywords: a piece once") << "article.keywords.take" << "<p>绿茶功效</p><p>绿茶功效。绿茶功效</p>" << "绿茶功效";
    QTest::newRow("keywords: none from numbers") << "article.keywords.take" << "<p>2024，12</p>" << "";
}

// 生成标题 and 智能提取 (and the rewrite, which uses them) give whole titles and distinct whole keywords: a title
// ends where a clause or word ends, and a keyword is never a fragment cut at a length.
void StandinArticlesTest::cannedTitlesAndKeywordsAreWhole()
{
    QFETCH(QString, method);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    library({"产品摄影", "外贸", "博客"});
    const Json reply = call({{"method", method.toStdString()}, {"api_id", 0}, {"content", content.toStdString()}});
    QVERIFY(isOk(reply));
    // Both methods answer the same form of request but in different fields, so the title rows end
    // here and the keyword rows go on.
    if (method == "article.title.take") {
        QCOMPARE(qtextOf(reply, "title"), expected);
        return;
    }
    QStringList words;
    for (const Json& w : listOf(reply, "keywords"))
        words << QString::fromStdString(scalarText(w));
    QCOMPARE(words.join('|'), expected);
}

// 本地提取 finds the library's words in the text, whole words only.
void StandinArticlesTest::localExtractionFindsTheLibrarysWords()
{
    // One word is the beginning of another: 外贸 6 sits inside 外贸 60, and a plain substring search
    // would report it as well.
    library({"外贸 6", "外贸 60", "品牌 7", "博客 1"});
    const Json reply = call({{"method", "article.keyword.take"}, {"content", "<p>正文</p><p>外贸 60 与 品牌 7 的说明。</p>"}});
    QVERIFY(isOk(reply));
    QCOMPARE(listOf(reply, "keywords"), Json::array({"外贸 60", "品牌 7"}));
}

// An image-generation account chosen as the source draws a picture for each place, with an empty library too;
// an account that is gone is refused by name.
void StandinArticlesTest::imageAccountsDrawThePictures()
{
    const qint64 drawer = account("image", "智谱清言", "");
    QVERIFY(drawer > 0);
    const QString body = "<h2>一</h2><p>甲</p><h2>二</h2><p>乙</p>";
    // The negated account id stands in the album list, and no album holds a picture in this test.
    const Json reply = call({{"method", "article.img.insert"}, {"content", body.toStdString()}, {"album_ids", Json::array({-drawer})},
                             {"keywords", Json::array({"绿茶"})}, {"replace", true}});
    QVERIFY2(isOk(reply), textOf(reply, "msg").c_str());
    const QString res = qtextOf(reply, "res");
    QStringList sources;
    for (auto it = QRegularExpression("<img src=\"([^\"]+)\"").globalMatch(res); it.hasNext();)
        sources << it.next().captured(1);
    QCOMPARE(sources.size(), 2);
    // Two different sources show that a picture was drawn for each heading, not one drawn and used
    // twice.
    QVERIFY(sources[0] != sources[1]);
    for (const QString& src : sources) {
        QVERIFY2(src.startsWith("/files/"), qPrintable(src));
        QVERIFY2(!QImage(backend_->server().dataDir() + src).isNull(), qPrintable(src));
    }
    QString bare = res;
    bare.remove(QRegularExpression("<p><img [^>]*></p>"));
    QCOMPARE(bare, body);

    const qint64 id = article("配图篇", body.toStdString());
    backend_->server().setJobMs(300);
    QVERIFY(isOk(call({{"method", "article.task.add"}, {"name", "配图"}, {"status", 1}, {"check_all", false}, {"check_ids", Json::array({id})},
                       {"arg", json::dump(Json{{"album_ids", {-drawer}}, {"every", 0}, {"replace", true}})}})));
    QTRY_VERIFY_WITH_TIMEOUT(taskDone(id), 10000);
    QCOMPARE(qtextOf(articleRecord(id), "content").count("<img "), 2);

    const Json gone = call({{"method", "article.img.insert"}, {"content", "<p>x</p>"}, {"album_ids", Json::array({-9999})}});
    QCOMPARE(intOf(gone, "code"), qint64(1));
    // The message must not speak of a picture library, because what is missing is an account.
    QVERIFY(!qtextOf(gone, "msg").contains("图库"));
}

// A task that has published keeps saying so in the log, so its row does not fall back to waiting.
void StandinArticlesTest::finishedPublishTasksSaySo()
{
    seedSites();
    article("a1");
    const Json settings = {{"gid", 1}, {"title", "任务_1"}, {"one2more", false}, {"web", {{"check_ids", {ids_["alpha"]}}}}};
    QVERIFY(isOk(call({{"method", "article.publish.add"}, {"check_all", false}, {"check_ids", Json::array({ids_["a1"]})},
                       {"status", 1}, {"publish", json::dump(settings)}})));
    // Joins all messages in the log, so comparing with a single text also requires that there is
    // just one.
    auto messages = [&] {
        QStringList out;
        const Json log = mapOf(call({{"method", "article.publish.log"}}), "cron_msg");
        for (const auto& [key, msg] : log.items())
            out << QString::fromStdString(scalarText(msg));
        return out.join('|');
    };
    // The job time is still the ten minutes from init(), so the test counts on publishing to
    // finish within 20 seconds regardless of it.
    QTRY_COMPARE_WITH_TIMEOUT(messages(), QStringLiteral("发布完成"), 20000);
    QCOMPARE(intOf(tasks()[0], "status"), qint64(1));
    // Asked again after the task is known to be finished: the log must repeat the message on a
    // later request and not report it once and drop it.
    QCOMPARE(messages(), QStringLiteral("发布完成"));
}

// The canned translation marks the text, never the markup before it; the rewrite writes in its script's language.
void StandinArticlesTest::translationAndRewriteFollowTheLanguage()
{
    auto translate = [&](const char* query) {
        return textOf(call({{"method", "ai.trans"}, {"trans_name", "百度翻译"}, {"query", query}, {"from", "zh"}, {"to", "en"}}), "res");
    };
    // Each run of text gets its own mark, also the one inside the nested tag, and the line break
    // between the two blocks gets none.
    QCOMPARE(translate("<h2>标题</h2>\n<p>正文<b>加粗</b></p>"), std::string("<h2>[en] 标题</h2>\n<p>[en] 正文<b>[en] 加粗</b></p>"));
    QCOMPARE(translate("你好"), std::string("[en] 你好"));

    const qint64 id = article("绿茶", "<h2>绿茶的功效</h2><p>正文。</p>", Json::array());
    backend_->server().setJobMs(300);
    // The language sits two layers deep, in script text inside arg text. The title and body are
    // Chinese, so an English sentence in the result can only come from this setting.
    QVERIFY(isOk(call({{"method", "article.task.add"}, {"name", "改写"}, {"status", 1}, {"check_all", false}, {"check_ids", Json::array({id})},
                       {"arg", json::dump(Json{{"api_id", 0}, {"script", R"({"mode":"01","language":"英语"})"}, {"rewrite", {"content"}}})}})));
    QTRY_VERIFY_WITH_TIMEOUT(taskDone(id), 10000);
    QVERIFY2(qtextOf(articleRecord(id), "content").contains("This article is about"), textOf(articleRecord(id), "content").c_str());
    const Json written = call({{"method", "article.write"}, {"api_id", 0}, {"title", "绿茶"}, {"keywords", Json::array({"绿茶"})},
                               {"script", R"({"language":"英语"})"}});
    QVERIFY(qtextOf(written, "content").contains("This article is about 绿茶."));
}

// The generated moc source is included after this because the class with Q_OBJECT is defined in a
// .cpp, and its meta-object code needs the full class definition ahead of it.
TV_TEST_MAIN(StandinArticlesTest)
#include "test_standin_articles.moc"
