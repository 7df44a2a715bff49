// The stand-in keeps records as a real backend does: a select-all acts on exactly the filter its request
// carries, saves keep only the fields their operation names, and what a page reads back is what happened.
#include "SignedInBackend.h"

#include "support/TestEnv.h"

#include <QtTest>
#include "support/TestMain.h"

using standintest::SignedInStandin;

namespace {
// A value that has no text form becomes an empty string, so a malformed reply shows up as a wrong
// name in a comparison and not as a bad optional access.
std::string standinRecordsScalarText(const Json& v) { return json::toText(v).value_or(std::string()); }
} // namespace

// One object serves all the cases, so whatever a case leaves in the members has to be renewed by
// init() and cleanup(). A case seeds the small world when it needs one, sends requests through
// call(), and judges the outcome mostly by asking the backend again, not by the reply to the
// change itself.
class StandinRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    // Qt Test runs this before each test function and before each data row as well, so every row
    // of the select-all table gets a fresh store. That is why a row may delete records freely and
    // why numbering can be relied on, as with product id 1.
    void init()
    {
        backend_ = std::make_unique<SignedInStandin>();
        QVERIFY2(backend_->start(), qPrintable(backend_->error));
        // Jobs last ten minutes here, far longer than a case runs, so a task started while seeding
        // is still running when it is looked at. Cases that wait for a job to end set 200 ms
        // themselves.
        backend_->server().setJobMs(600000);
        // The names are the same in each seeded world but the ids belong to one store, so ids from
        // the previous case must not be left to resolve.
        ids_.clear();
    }
    void cleanup() { backend_.reset(); }

    void selectAllTakesExactlyTheFilter_data();
    void selectAllTakesExactlyTheFilter();
    void categoryListsItsArticles();
    void savesKeepTheirOwnFields();
    void sitesListedByLastChange();
    void packagesInstallFromTheirFiles();
    void importsAndDeletesKeepSitesTrue();
    void codesAndProductTasksDoWhatTheySay();
    void keywordLibrariesWriteTheirKeywords();
    void listsTellTheirEntriesApart();
    void demoWorldWhenAsked();

private:
    Json call(Json request) const { return backend_->call(std::move(request)); }
    // Records by name: articles, sites, keywords and products of one small world every case starts from.
    void seedWorld();
    // "#name" in a request stands for the id of the record called name.
    Json withIds(const Json& v) const;
    // The names of the records the method acted on, in name order.
    QString affected(const QString& method, const Json& reply);
    // The request argument carries extra filter fields; method, page and limit are filled in by
    // the function. The names come back shortened and sorted, so this is no use for checking list
    // order or names with a space.
    QStringList namesIn(const char* method, const char* listKey, const char* nameKey, Json request = Json::object());

    std::unique_ptr<SignedInStandin> backend_;
    // Filled by seedWorld() and read by withIds() and affected(). Reading a name that was never
    // seeded with [] inserts it with id 0, so use value() where a missing name should be noticed.
    QHash<QString, qint64> ids_;
    // The names present before the tested request. Deletions are recognised by what is missing
    // from a later listing, so this must be set after seeding and before the request is sent.
    QStringList before_;
};

// The order of the steps matters: records are created before those that refer to them, and
// sitesListedByLastChange() depends on the order of the imports and of the two task requests. The
// expected names in the select-all table are worked out from this world, so a record added here
// can change many rows.
void StandinRecordsTest::seedWorld()
{
    // A save answers with the record under a key that differs by method, such as article, host or
    // group; the caller names that key and gets the record's id.
    auto id = [](const Json& r, const char* key) { return intOf(mapOf(r, key), "id"); };
    // Categories A > B, and C; the articles hold their keys.
    const Json a = mapOf(call({{"method", "article.cate.save"}, {"id", 0}, {"name", "A"}, {"parent_id", 0}}), "cate");
    // B is created with A's id as its parent, so A has to be saved first. An article filed under B
    // then belongs to A only through this link, which is what the sub-category rows test.
    const Json b = mapOf(call({{"method", "article.cate.save"}, {"id", 0}, {"name", "B"}, {"parent_id", intOf(a, "id")}}), "cate");
    const Json c = mapOf(call({{"method", "article.cate.save"}, {"id", 0}, {"name", "C"}, {"parent_id", 0}}), "cate");
    ids_["A"] = intOf(a, "id");
    ids_["B"] = intOf(b, "id");
    ids_["C"] = intOf(c, "id");
    // An article is filed by the categories' uni_key values, not by their ids, so keys holds those
    // texts.
    struct Art {
        const char* title;
        int status;
        Json keys;
        int keywordId;
    };
    // Each article differs from the others in one respect that a filter can pick out: a1 and a4
    // share category A but not the status, a2 is one level down, a3 is elsewhere, and a5 has no
    // category but has keyword id 7 and the word x in its title.
    for (const Art& art : {Art{"a1", 1, Json::array({textOf(a, "uni_key")}), 0}, Art{"a2", 1, Json::array({textOf(b, "uni_key")}), 0},
                           Art{"a3", 1, Json::array({textOf(c, "uni_key")}), 0}, Art{"a4", 2, Json::array({textOf(a, "uni_key")}), 0},
                           Art{"a5 x", 1, Json::array(), 7}}) {
        // Id 0 asks for a new record; the id it was given is read from the reply.
        Json r = call({{"method", "article.save"}, {"id", 0}, {"title", art.title}, {"status", art.status},
                       {"cate_keys", art.keys}, {"keyword_id", art.keywordId}});
        // The name is the title up to the first space, so "a5 x" is stored as a5. namesIn()
        // shortens titles the same way, which keeps both sides comparable.
        ids_[QString::fromUtf8(art.title).section(' ', 0, 0)] = id(r, "article");
    }

    // Two servers, two groups, four sites; s1 runs a task, s2 carries a message.
    ids_["h1"] = id(call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"}, {"panel_name", "none"}}), "host");
    ids_["h2"] = id(call({{"method", "host.add"}, {"name", "10.0.0.2"}, {"port", "22"}, {"user", "root"}, {"password", "p"}, {"panel_name", "none"}}), "host");
    ids_["g2"] = id(call({{"method", "web.group.add"}, {"name", "g2"}}), "group");
    ids_["g3"] = id(call({{"method", "web.group.add"}, {"name", "g3"}}), "group");
    ids_["g9"] = id(call({{"method", "web.group.add"}, {"name", "g9"}}), "group"); // no site: sites are moved to it
    // Server and group are given by their names in ids_, so both have to be added before the loop
    // below runs.
    struct Site {
        const char* name;
        const char* host;
        const char* group;
    };
    // Counts up across both servers: alpha gets 1, beta 2, alpha2 3 and delta 4. Panel site 1 is
    // therefore unused on h2, which importsAndDeletesKeepSitesTrue() makes use of.
    int sid = 1;
    // The four sites cover each pairing of two servers and two groups once. A filter on one of
    // them finds two sites and a filter on both finds one, so a condition that is ignored shows up
    // as an extra name.
    for (const Site& s : {Site{"alpha.com", "h1", "g2"}, Site{"beta.com", "h1", "g3"}, Site{"alpha2.com", "h2", "g2"},
                          Site{"delta.com", "h2", "g3"}}) {
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", ids_[s.host]}, {"bt_sid", sid++}, {"bt_web_name", s.name},
                           {"path", std::string("/www/wwwroot/") + s.name}, {"gid", ids_[s.group]}})));
    }
    // The ids are looked up by listing the sites afterwards. The key is the first domain up to its
    // first dot, so alpha2.com gives alpha2; the limit of 100 keeps all four on one page.
    for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}}), "web_list"))
        ids_[QString::fromStdString(standinRecordsScalarText(listOf(w, "domain")[0])).section('.', 0, 0)] = intOf(w, "id");
    // value() returns 0 for a name that was not found and does not insert it, so a site lost in
    // the import is reported here by name and not later as a puzzling filter result.
    for (const char* s : {"alpha", "beta", "alpha2", "delta"})
        QVERIFY2(ids_.value(s) > 0, s);
    // Starts a task on alpha and beta together. With ten-minute jobs alpha is still running when
    // the case looks at it, which puts it under the task tab.
    QVERIFY(isOk(call({{"method", "web.sql.run"}, {"script", "select 1"}, {"check_ids", Json::array({ids_["alpha"], ids_["beta"]})}})));
    // Stopping beta's task takes it off the task tab and leaves it with a message. As the later of
    // the two requests, it also makes beta the most recently changed site.
    QVERIFY(isOk(call({{"method", "web.task.stop"}, {"check_ids", Json::array({ids_["beta"]})}})));

    // Two keyword libraries.
    ids_["L1"] = id(call({{"method", "article.keyword.group.save"}, {"name", "L1"}}), "group");
    ids_["L2"] = id(call({{"method", "article.keyword.group.save"}, {"name", "L2"}}), "group");
    // The two libraries overlap on purpose: a search for "app" matches apple here and apple pie in
    // L2, so a request that loses its library filter would delete from both.
    QVERIFY(isOk(call({{"method", "article.keyword.add"}, {"gid", ids_["L1"]}, {"keywords", {"apple", "banana"}}})));
    QVERIFY(isOk(call({{"method", "article.keyword.add"}, {"gid", ids_["L2"]}, {"keywords", {"apple pie", "cherry"}}})));

    // Three products, as a CSV import brings them: 纯棉T恤 category 2 tag 1, 连衣裙 category 3 tag 2, 蓝牙耳机
    // category 4 tag 1.
    const QString csv = backend_->server().dataDir() + "/uploads/seed_products.csv";
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first line names the columns. The rows are imported in this order into an empty product
    // store, so 纯棉T恤 becomes product 1, the id that the "products of a tag but one" row leaves
    // out.
    f.write("title,sku,cate_id,tag_id\n纯棉T恤,TS-001,2,1\n连衣裙,DR-002,3,2\n蓝牙耳机,BT-003,4,1\n");
    // Closing writes out what is still buffered; without it the import could read an empty or
    // partial file.
    f.close();
    QCOMPARE(intOf(call({{"method", "product.import.csv"}, {"file", csv.toStdString()}}), "total"), 3);

    // An ad code and a link group to put on sites.
    ids_["ad"] = id(call({{"method", "code.web.save"}, {"id", 0}, {"base", "左侧栏广告"}, {"setup", "{}"}, {"script", "<script></script>"}}), "item");
    // Group id 0 makes the backend open a new link group for this link.
    QVERIFY(isOk(call({{"method", "code.link.save"}, {"id", 0}, {"gid", 0}, {"txt", "home"}, {"href", "https://a.example"}})));
    // The new group's id is read from the link list. Taking the first entry is enough because this
    // is the one link in the world.
    ids_["links"] = intOf(listOf(call({{"method", "code.link.search"}, {"gid", 0}}), "link_list")[0], "gid");
}

// Builds a copy of the value with the references replaced at any depth, so "#a2" inside
// uncheck_ids is found as well as "#A" at the top level. It must run after seedWorld(), when the
// ids are known.
Json StandinRecordsTest::withIds(const Json& v) const
{
    // The empty check comes first because the first character is read next. A reference turns from
    // text into a number: "#A" becomes A's id as an integer. An unknown name gives 999, the same
    // id the unknown-category row uses.
    if (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>()[0] == '#')
        return ids_.value(QString::fromStdString(v.get<std::string>().substr(1)), 999);
    Json out = v;
    // Iterating over an object visits its values and leaves the keys alone. Numbers, flags and
    // plain strings, including an empty gid, fall through unchanged.
    if (v.is_structured())
        for (auto it = out.begin(); it != out.end(); ++it)
            *it = withIds(*it);
    return out;
}

QStringList StandinRecordsTest::namesIn(const char* method, const char* listKey, const char* nameKey, Json request)
{
    // These three fields are set last and win over anything the caller put in the request. A list
    // with more than 100 records would be cut off, so this suits the seeded world but not the demo
    // one.
    request["method"] = method;
    request["page"] = 1;
    request["limit"] = 100;
    QStringList out;
    for (const Json& r : listOf(call(request), listKey)) {
        // The field may be missing, a plain value such as a title, or a list such as a site's
        // domains. A list stands for its first element and a missing field for an empty name.
        const Json* v = json::find(r, nameKey);
        const std::string name = v && v->is_array() && !v->empty() ? standinRecordsScalarText((*v)[0]) : v ? standinRecordsScalarText(*v) : "";
        // Cuts at the first space and then at the first dot: "a5 x" gives a5 and "alpha.com" gives
        // alpha. "apple pie" would shrink to apple, so keywords are not read through this
        // function.
        out << QString::fromStdString(name).section(' ', 0, 0).section('.', 0, 0);
    }
    // Sorting removes the backend's own order, so a case compares which records there are and not
    // where they stand.
    out.sort();
    return out;
}

// There is one branch for each method in the select-all table; a method without one would give an
// empty result and look as if nothing had been touched. Deletions are found by comparing with
// before_, the other actions by the mark they leave on a record or in a list.
QString StandinRecordsTest::affected(const QString& method, const Json& reply)
{
    QStringList out;
    // Collects the names in before_ that a new listing no longer has. It can only see removals, so
    // a record that changed but still exists is not reported.
    auto gone = [&](const QStringList& now) {
        for (const QString& n : before_)
            if (!now.contains(n))
                out << n;
    };
    if (method == "article.delete") {
        gone(namesIn("article.search", "article_list", "title"));
    } else if (method == "article.cate.set") {
        // The test row resets the categories to the single key zz, so the whole list is compared.
        // An article that gained zz but kept its old key would not count as acted on.
        for (const Json& r : listOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 100}}), "article_list"))
            if (listOf(r, "cate_keys") == Json::array({"zz"}))
                out << QString::fromStdString(textOf(r, "title")).section(' ', 0, 0);
    } else if (method == "article.task.add") {
        // The seeded world has no rewriting task, so the articles in the task list are the ones
        // this request put there.
        out = namesIn("article.task.search", "article_list", "title");
    } else if (method == "web.delete") {
        gone(namesIn("web.search", "web_list", "domain"));
    } else if (method == "web.update") {
        // No site is seeded in g9, so each site found there was moved by the request under test.
        for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}}), "web_list"))
            if (intOf(w, "gid") == ids_["g9"])
                out << QString::fromStdString(standinRecordsScalarText(listOf(w, "domain")[0])).section('.', 0, 0);
    } else if (method == "web.sql.make") {
        // This action is judged by its reply, the list of domains the script was made for, since
        // no later listing is consulted to tell which sites it took.
        for (const Json& d : listOf(reply, "domain_list"))
            out << QString::fromStdString(standinRecordsScalarText(d)).section('.', 0, 0);
    } else if (method == "code.web.insert") {
        // The seeded ad code is placed on no site, so its relation list holds just the sites of
        // this request. The link group in the next branch works the same way.
        out = namesIn("code.web.relation", "web_list", "domain", {{"code_id", ids_["ad"]}});
    } else if (method == "code.link.insert") {
        out = namesIn("code.link.relation", "web_list", "domain", {{"link_gid", ids_["links"]}});
    } else if (method == "article.keyword.delete") {
        // Keywords are compared by their full text in both libraries, because the shortening in
        // namesIn() would make apple and apple pie one name. A keyword counts as deleted when
        // neither library has it.
        for (const QString& k : before_) {
            bool found = false;
            for (const char* lib : {"L1", "L2"})
                for (const Json& r : listOf(call({{"method", "article.keyword.search"}, {"gid", ids_[lib]}, {"page", 1}, {"limit", 100}}), "keyword_list"))
                    found = found || qtextOf(r, "name") == k;
            if (!found)
                out << k;
        }
    } else if (method == "product.delete") {
        // Category 0 and tag 0 mean no filter, so the listing covers all products, as the one
        // taken into before_ did.
        gone(namesIn("product.search", "product_list", "title", {{"cate_id", 0}, {"tag_id", 0}}));
    }
    // Needed for keywords above all: before_ is typed in for them and is not in name order, while
    // the table lists its names sorted.
    out.sort();
    return out.join(' ');
}

// Each row names a method, a request and the records it should touch, with the names sorted and
// joined by one space as affected() returns them. An empty list of names also allows the request
// to be refused.
void StandinRecordsTest::selectAllTakesExactlyTheFilter_data()
{
    // The rows below fill the columns in this order, and QFETCH looks them up by the same names
    // and types.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("request"); // "#name": the id of that record
    QTest::addColumn<QString>("acted");   // names of the records acted on

    // Articles: a1, a2 (category B under A), a3 (C) drafts; a4 published in A; a5 a draft of keyword 7.
    QTest::newRow("articles of a category and its sub-categories") << "article.delete" << R"({"check_all":true,"status":1,"cate_id":"#A"})" << "a1 a2";
    QTest::newRow("articles of a sub-category") << "article.delete" << R"({"check_all":true,"status":1,"cate_id":"#B"})" << "a2";
    // a1 and a2 lie in the same category tree but are drafts, so only a4 is left when the status
    // is 2.
    QTest::newRow("published articles of a category") << "article.delete" << R"({"check_all":true,"status":2,"cate_id":"#A"})" << "a4";
    // A category that does not exist must match nothing. Treating it as no filter would delete all
    // four drafts.
    QTest::newRow("articles of an unknown category") << "article.delete" << R"({"check_all":true,"status":1,"cate_id":999})" << "";
    // The filter finds a1 and a2, and the exception then takes a2 away.
    QTest::newRow("a category but one") << "article.delete" << R"({"check_all":true,"status":1,"cate_id":"#A","uncheck_ids":["#a2"]})" << "a1";
    // Category 0 means any category, which leaves the keyword id as the condition that singles out
    // a5.
    QTest::newRow("articles of a keyword") << "article.delete" << R"({"check_all":true,"status":1,"cate_id":0,"keyword_id":7})" << "a5";
    QTest::newRow("articles of a search") << "article.delete" << R"({"check_all":true,"status":1,"keywords":["x"]})" << "a5";
    QTest::newRow("category set on a category") << "article.cate.set" << R"({"check_all":true,"status":1,"cate_id":"#C","reset":true,"cate_keys":["zz"]})" << "a3";
    // The same filter as in the first row but for another action, which shows that the
    // sub-category rule is not tied to deleting.
    QTest::newRow("rewriting a category") << "article.task.add" << R"({"check_all":true,"status":1,"cate_id":"#A","name":"改写","arg":"{}"})" << "a1 a2";

    // Sites: alpha (h1, g2, running), beta (h1, g3, message), alpha2 (h2, g2), delta (h2, g3).
    QTest::newRow("sites of the task tab") << "web.update" << R"({"check_all":true,"tap":"task","gid":"","host_id":"","column":"gid","value":"#g9"})" << "alpha";
    QTest::newRow("sites of the message tab") << "web.update" << R"({"check_all":true,"tap":"tip","gid":"","host_id":"","column":"gid","value":"#g9"})" << "beta";
    // h2 holds alpha2 and delta, which are in different groups, so the empty group must not narrow
    // the result.
    QTest::newRow("sites of a server") << "web.delete" << R"({"check_all":true,"tap":"installed","gid":"","host_id":"#h2"})" << "alpha2 delta";
    QTest::newRow("sites of a group") << "web.delete" << R"({"check_all":true,"tap":"installed","gid":"#g2","host_id":""})" << "alpha alpha2";
    // g3 holds beta and delta, h1 holds alpha and beta; both conditions must hold, and beta is the
    // one site in both.
    QTest::newRow("sites of a group and a server") << "web.sql.make" << R"({"check_all":true,"tap":"installed","gid":"#g3","host_id":"#h1","script":"s"})" << "beta";
    // The search for alpha matches alpha.com and alpha2.com alike, so the exception is what leaves
    // a single site.
    QTest::newRow("sites of a search but one") << "web.sql.make" << R"({"check_all":true,"tap":"installed","keywords":["alpha"],"uncheck_ids":["#alpha2"],"script":"s"})" << "alpha";
    QTest::newRow("ad code on a group") << "code.web.insert" << R"({"check_all":true,"tap":"installed","gid":"#g3","host_id":"","code_id":"#ad"})" << "beta delta";
    // The search alone would give alpha and alpha2, the server alone alpha2 and delta; together
    // they leave alpha2.
    QTest::newRow("links on a server's search") << "code.link.insert" << R"({"check_all":true,"tap":"installed","host_id":"#h2","keywords":["alpha"],"link_gid":"#links"})" << "alpha2";

    // Keywords: apple, banana in L1; apple pie, cherry in L2.
    QTest::newRow("keywords of a library") << "article.keyword.delete" << R"({"check_all":true,"gid":"#L1","keywords":[""]})" << "apple banana";
    // The text "app" also matches apple in L1, which has to survive because the request names L2.
    QTest::newRow("keywords of a library's search") << "article.keyword.delete" << R"({"check_all":true,"gid":"#L2","keywords":["app"]})" << "apple pie";

    // Products: 纯棉T恤 category 2 tag 1, 连衣裙 category 3 tag 2, 蓝牙耳机 category 4 tag 1.
    QTest::newRow("products of a tag") << "product.delete" << R"({"product_cate":0,"product_tag":1})" << "纯棉T恤 蓝牙耳机";
    // Product requests carry no check_all: the category and tag are the selection, and 0 in one of
    // them leaves that condition out.
    QTest::newRow("products of a category") << "product.delete" << R"({"product_cate":3,"product_tag":0})" << "连衣裙";
    // Tag 1 is on products 1 and 3; leaving out id 1 keeps 纯棉T恤 and deletes 蓝牙耳机.
    QTest::newRow("products of a tag but one") << "product.delete" << R"({"product_cate":0,"product_tag":1,"product_un_check":[1]})" << "蓝牙耳机";
}

void StandinRecordsTest::selectAllTakesExactlyTheFilter()
{
    QFETCH(QString, method);
    QFETCH(QString, request);
    QFETCH(QString, acted);
    // Seeding comes before the request is translated, since the references in it have no ids until
    // then.
    seedWorld();
    // The longer prefix is tested first because "article.keyword.delete" also starts with
    // "article" and would otherwise be compared against article titles.
    if (method.startsWith("article.keyword"))
        before_ = QStringList{"apple", "banana", "apple pie", "cherry"};
    else if (method.startsWith("article"))
        before_ = namesIn("article.search", "article_list", "title");
    else if (method.startsWith("product"))
        before_ = namesIn("product.search", "product_list", "title", {{"cate_id", 0}, {"tag_id", 0}});
    else
        before_ = namesIn("web.search", "web_list", "domain");
    // References are replaced while the request is still data from the table; the method is added
    // afterwards, just before sending.
    Json r = withIds(Json::parse(request.toStdString()));
    r["method"] = method.toStdString();
    const Json reply = call(r);
    // A refusal is accepted only where nothing should be touched. In the other rows the dumped
    // reply tells why the request failed before the names are compared.
    QVERIFY2(isOk(reply) || acted.isEmpty(), json::dump(reply).c_str());
    QCOMPARE(affected(method, reply), acted);
}

// "所有文章" of a category lists the articles filed under it and under its sub-categories.
void StandinRecordsTest::categoryListsItsArticles()
{
    seedWorld();
    auto titles = [&](Json filter) {
        QStringList out = namesIn("article.search", "article_list", "title", std::move(filter));
        return out.join(' ');
    };
    // a2 is filed under B and appears through its parent; a4 is published and appears because no
    // status is asked for.
    QCOMPARE(titles({{"cate_id", ids_["A"]}}), QStringLiteral("a1 a2 a4"));
    QCOMPARE(titles({{"cate_id", ids_["B"]}, {"status", {1}}}), QStringLiteral("a2"));
    QCOMPARE(titles({{"cate_id", ids_["C"]}}), QStringLiteral("a3"));
    QCOMPARE(titles({{"cate_id", 0}}), QStringLiteral("a1 a2 a3 a4 a5"));
    // The total has to count the filtered articles, three for A, and not the five in the store.
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", ids_["A"]}}), "total"), 3);
}

// The server dialog sends its row back whole, with the list's stale install state; the anti-brute-force dialog
// sends numbers as text. What is stored is what each dialog edits, in the types the record keeps.
void StandinRecordsTest::savesKeepTheirOwnFields()
{
    // The panel installation started below has to finish within the five seconds allowed for it.
    backend_->server().setJobMs(200);
    QVERIFY(isOk(call({{"method", "bt.account.save"}, {"username", "13800000000"}, {"password", "pw"}})));
    // This reply is kept as the row a list would still be showing: it dates from before the
    // installation ended and before the panel account was bound.
    const Json added = mapOf(call({{"method", "host.add"}, {"name", "10.0.0.9"}, {"port", "22"}, {"user", "root"},
                                   {"password", "p"}, {"ssh_id", 0}, {"alias", ""}, {"panel_name", "bt"}, {"bt_username", ""}}), "host");
    const qint64 id = intOf(added, "id");
    QCOMPARE(intOf(added, "bt_status"), 0);
    // Polls the backend until the installation is recorded as done. From here on the stored record
    // and the kept row disagree, which the stale save below needs.
    QTRY_COMPARE_WITH_TIMEOUT(intOf(mapOf(call({{"method", "host.get"}, {"host_id", id}}), "host"), "bt_status"), 1, 5000);
    QVERIFY(isOk(call({{"method", "host.bt.bind"}, {"host_id", id}, {"username", "13800000000"}, {"password", "pw"}})));

    Json stale = added; // the row as the list still holds it
    stale["method"] = "host.update";
    stale["alias"] = "主站";
    stale["port"] = "2222";
    // The processor count and the rules are not fields this dialog edits. Unlikely values are sent
    // so that it would show if they were stored.
    stale["cpu"] = 64;
    stale["config"] = {{"fail2Ban", {{"cc", "true"}, {"cc_max_try", "1"}}}};
    QVERIFY(isOk(call(stale)));
    const Json host = mapOf(call({{"method", "host.get"}, {"host_id", id}}), "host");
    QCOMPARE(qtextOf(host, "alias"), QStringLiteral("主站"));
    QCOMPARE(qtextOf(host, "port"), QStringLiteral("2222"));
    // The row sent bt_status 0, yet the installed state stays, as does the account binding checked
    // below. Storing the row whole would undo both.
    QCOMPARE(intOf(host, "bt_status"), 1);
    QCOMPARE(textOf(host, "msg"), std::string());
    QCOMPARE(boolOf(host, "bt_authed"), true);
    QCOMPARE(intOf(host, "cpu"), 2);
    const Json rules = mapOf(mapOf(host, "config"), "fail2Ban");
    QVERIFY(json::find(rules, "cc")->is_boolean());
    // The stored 12 stands although the row carried "1"; rules change through host.config.set
    // alone in this case.
    QCOMPARE(intOf(rules, "cc_max_try"), 12);

    // The rules stay flags and numbers; keys the dialog does not have are not kept.
    QVERIFY(isOk(call({{"method", "host.config.set"}, {"host_id", id},
                       {"fail2ban", R"({"status":"true","cc":false,"cc_max_try":"5","cc_port":"80","bogus":1})"}})));
    const Json set = mapOf(mapOf(mapOf(call({{"method", "host.get"}, {"host_id", id}}), "host"), "config"), "fail2Ban");
    // Text is converted to the kind the rule keeps: "true" becomes a flag and "5" the number 5.
    QCOMPARE(*json::find(set, "status"), Json(true));
    QCOMPARE(*json::find(set, "cc"), Json(false));
    QCOMPARE(*json::find(set, "cc_max_try"), Json(5));
    // This rule was not in the request and keeps its value, so a partial set of rules is merged
    // and does not replace the whole.
    QCOMPARE(*json::find(set, "scan_max_try"), Json(12));
    // The port is the exception among these values and stays text, so a blanket conversion of
    // digits to numbers would fail here.
    QCOMPARE(textOf(set, "cc_port"), std::string("80"));
    QVERIFY(!set.contains("bogus"));
    // Text that is not a number is refused with code 1 instead of being stored as zero or as text.
    QCOMPARE(intOf(call({{"method", "host.config.set"}, {"host_id", id}, {"fail2ban", R"({"cc_max_try":"many"})"}}), "code"), 1);

    // The editor's save leaves the list's task state alone; a library's save leaves its day's count alone.
    const qint64 art = intOf(mapOf(call({{"method", "article.save"}, {"id", 0}, {"title", "t"}, {"status", 1}}), "article"), "id");
    // The title belongs to the editor; msg and task_from are task state that the list held, and
    // neither may come back from the store.
    QVERIFY(isOk(call({{"method", "article.save"}, {"id", art}, {"title", "t2"}, {"msg", "正在改写"}, {"task_from", 1}})));
    const Json saved = listOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 10}}), "article_list")[0];
    QCOMPARE(textOf(saved, "title"), std::string("t2"));
    QCOMPARE(textOf(saved, "msg"), std::string());
    QVERIFY(!saved.contains("task_from"));
    const Json lib = mapOf(call({{"method", "article.keyword.group.save"}, {"name", "L"}, {"day_written", 9}, {"msg", "x"}}), "group");
    // A count that is absent and a count of zero are both accepted for a new library; what must
    // not appear is the 9 that was sent.
    QVERIFY(!lib.contains("day_written") || intOf(lib, "day_written") == 0);
    QCOMPARE(textOf(lib, "msg"), std::string());
}

// The site list asks for the most recently changed sites first: a task started on an old site brings it to the
// first page, where the list's refresh finds it.
void StandinRecordsTest::sitesListedByLastChange()
{
    seedWorld();
    // Keeps the order in which the backend lists the sites, unlike namesIn(), which sorts and
    // would hide what this case is about.
    auto order = [&](Json request) {
        request["method"] = "web.search";
        QStringList out;
        for (const Json& w : listOf(call(request), "web_list"))
            out << QString::fromStdString(standinRecordsScalarText(listOf(w, "domain")[0])).section('.', 0, 0);
        return out.join(' ');
    };
    const Json byChange = {{"page", 1}, {"limit", 10}, {"order_by", "web.up_time desc"}};
    // Without an order, the newest first; by change, the two with a task started after the imports lead.
    QCOMPARE(order({{"page", 1}, {"limit", 10}}), QStringLiteral("delta alpha2 beta alpha"));
    // Stopping beta's task was the last change while seeding, and starting it on alpha and beta
    // came just before. delta and alpha2 have only their imports, the later one first.
    QCOMPARE(order(byChange), QStringLiteral("beta alpha delta alpha2"));
    // Starting a certificate task counts as a change, so alpha2 moves from last place to first
    // while the others keep their order.
    QVERIFY(isOk(call({{"method", "web.ssl.apply"}, {"check_ids", Json::array({ids_["alpha2"]})}, {"ssl_auto", -1}})));
    QCOMPARE(order(byChange), QStringLiteral("alpha2 beta alpha delta"));
    // With one entry to a page, this fails if the page is cut before the sites are sorted.
    QCOMPARE(order({{"page", 1}, {"limit", 1}, {"tap", "installed"}, {"order_by", "web.up_time desc"}}), QStringLiteral("alpha2"));
    // Oldest change first: delta has not been touched since its import, and alpha2 was changed
    // last. Only these two ends are compared, so the order of alpha and beta between them is left
    // open.
    const QString ascending = order({{"page", 1}, {"limit", 10}, {"order_by", "web.up_time asc"}});
    QCOMPARE(ascending.section(' ', 0, 0) + " " + ascending.section(' ', -1), QStringLiteral("delta alpha2"));
    // An edit counts as a change too.
    QVERIFY(isOk(call({{"method", "web.edit"}, {"web_id", ids_["delta"]}, {"title", "Delta"}, {"domain", ""}, {"gid", ids_["g3"]}})));
    QCOMPARE(order({{"page", 1}, {"limit", 1}, {"order_by", "web.up_time desc"}}), QStringLiteral("delta"));
    const Json site = mapOf(call({{"method", "web.get"}, {"web_id", ids_["delta"]}}), "web");
    // The readable change time is part of the site, while the field _up_ms must not appear in a
    // reply.
    QVERIFY(!textOf(site, "up_time").empty());
    QVERIFY(!site.contains("_up_ms"));
}

// Online and local packages are looked up for their file; basic ones carry it. An installation needs the file.
void StandinRecordsTest::packagesInstallFromTheirFiles()
{
    const Json basic = listOf(call({{"method", "app.basic.search"}}), "app_list")[0];
    QCOMPARE(boolOf(basic, "is_basic"), true);
    QVERIFY(QFileInfo(qtextOf(basic, "path")).isFile());
    // Taken from the second page, so the lookup below is tried on an entry beyond the first page
    // as well as on one from it.
    const Json online = listOf(call({{"method", "app.agent.search"}, {"page", 2}, {"page_size", 50}}), "app_list")[0];
    const Json firstOnline = listOf(call({{"method", "app.agent.search"}, {"page", 1}, {"page_size", 50}}), "app_list")[0];
    for (const Json& app : {online, firstOnline}) {
        // The key has to be absent; a value of false would fail here too.
        QVERIFY2(!app.contains("is_basic"), json::dump(app).c_str());
        QCOMPARE(boolOf(app, "is_agent"), true);
        const Json path = call({{"method", "app.pack.path.get"}, {"md5", textOf(app, "md5")}, {"is_basic", false}, {"is_agent", true}});
        QVERIFY2(isOk(path), json::dump(path).c_str());
        QVERIFY(QFileInfo(qtextOf(path, "pack_path")).isFile());
    }
    // The directory and the package in it are removed when the case ends, so the file stays in
    // place for the requests below unless the backend moves it.
    QTemporaryDir local;
    QFile file(local.filePath("shop-theme-B.zvt.gz"));
    QVERIFY(!standintest::makePackage(file.fileName()).isEmpty());
    QVERIFY(isOk(call({{"method", "app.pack.add"}, {"pack_path", file.fileName().toStdString()}})));
    const Json pack = listOf(call({{"method", "app.pack.search"}}), "app_pack_list")[0];
    QVERIFY(!pack.contains("is_basic"));
    // A local package is found by its md5 alone, without the flags the online lookup sends.
    const Json localPath = call({{"method", "app.pack.path.get"}, {"md5", textOf(pack, "md5")}});
    QVERIFY(QFileInfo(qtextOf(localPath, "pack_path")).isFile());

    const qint64 host = intOf(mapOf(call({{"method", "host.add"}, {"name", "10.0.0.3"}, {"port", "22"}, {"user", "root"}, {"password", "p"}, {"panel_name", "none"}}), "host"), "id");
    // The domain is made from the length of the path, to give the added sites different names: an
    // empty path gives x0.example.com and "/etc/hostname" x13.example.com. Two accepted paths of
    // equal length would collide.
    auto add = [&](const std::string& base, const std::string& packFile) {
        return call({{"method", "web.add"}, {"gid", 0}, {"host_id", host}, {"domain", "x" + std::to_string(packFile.size()) + ".example.com"},
                     {"app_base", base}, {"app_pack", packFile}, {"title", ""}, {"ssl", false}, {"ssl_auto", 0}});
    };
    // Refused are an empty path, a path that is not one of the store's packages, and the place the
    // local package was imported from. The path to install from is the one the lookup returned.
    for (const std::string& missing : {std::string(), std::string("/etc/hostname"), local.filePath("shop-theme-B.zvt.gz").toStdString()}) {
        const Json refused = add("WordPress", missing);
        QCOMPARE(intOf(refused, "code"), 1);
        QCOMPARE(qtextOf(refused, "msg"), QStringLiteral("站包文件不存在，请重新上传。"));
    }
    QVERIFY(isOk(add("WordPress", textOf(localPath, "pack_path"))));
    QVERIFY(isOk(add("WordPress", textOf(basic, "path"))));
    // Two sites for the two accepted packages: the refused requests left no half-made site behind.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}}), "total"), 2);
    // A package exported from a site is a local package like an imported one.
    const qint64 site = intOf(listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}}), "web_list")[0], "id");
    QVERIFY(isOk(call({{"method", "web.export"}, {"web_id", site}, {"name", "导出包"}, {"version", "1.0"}, {"desc", ""},
                       {"dep_name", ""}, {"dep_site", ""}, {"image_path", ""}})));
    const Json packs = listOf(call({{"method", "app.pack.search"}}), "app_pack_list");
    // The imported package and the one just exported.
    QCOMPARE(packs.size(), size_t(2));
    for (const Json& p : packs)
        QVERIFY2(!p.contains("is_basic"), json::dump(p).c_str());
}

// A panel site imported twice is one site; a server deleted takes its sites with it.
void StandinRecordsTest::importsAndDeletesKeepSitesTrue()
{
    seedWorld();
    // Panel site 1 is not in use on h2, whose sites are 3 and 4, so the refusal rests on the
    // domain alpha.com, already present under h1.
    const Json again = call({{"method", "web.import"}, {"host_id", ids_["h2"]}, {"bt_sid", 1}, {"bt_web_name", "alpha.com"}, {"path", "/www"}});
    QCOMPARE(intOf(again, "code"), 1);
    QVERIFY(qtextOf(again, "msg").contains("alpha.com"));
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}}), "total"), 4);

    // The ad goes on one site of each server, so that deleting h1 has one placement to drop and
    // one to keep.
    QVERIFY(isOk(call({{"method", "code.web.insert"}, {"check_ids", Json::array({ids_["alpha"], ids_["alpha2"]})}, {"code_id", ids_["ad"]}})));
    QVERIFY(isOk(call({{"method", "host.delete"}, {"host_id", ids_["h1"]}})));
    QCOMPARE(namesIn("web.search", "web_list", "domain").join(' '), QStringLiteral("alpha2 delta"));
    // alpha's placement goes with the site; a relation that outlived it would still list a site
    // nobody can open.
    QCOMPARE(namesIn("code.web.relation", "web_list", "domain", {{"code_id", ids_["ad"]}}).join(' '), QStringLiteral("alpha2"));
    QCOMPARE(intOf(call({{"method", "web.group.search"}}), "code"), 0);
    QVERIFY(!isOk(call({{"method", "host.get"}, {"host_id", ids_["h1"]}})));
    // Imported again under the other server, the domain is free once more.
    QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", ids_["h2"]}, {"bt_sid", 1}, {"bt_web_name", "alpha.com"}, {"path", "/www"}})));
}

// Ad codes carry the name their tiles show; saving a placed code syncs its sites; a closed product task goes;
// an import from a site brings that site's products.
void StandinRecordsTest::codesAndProductTasksDoWhatTheySay()
{
    seedWorld();
    const Json item = mapOf(call({{"method", "code.web.get"}, {"id", ids_["ad"]}}), "item");
    // The name is the base text, a space and the record's id, which keeps two codes of the same
    // kind apart.
    QCOMPARE(qtextOf(item, "name"), QStringLiteral("左侧栏广告 %1").arg(ids_["ad"]));
    for (const Json& code : listOf(call({{"method", "code.web.search"}}), "code_list"))
        QVERIFY(!textOf(code, "name").empty());
    QVERIFY(isOk(call({{"method", "code.web.insert"}, {"check_ids", Json::array({ids_["delta"]})}, {"code_id", ids_["ad"]}})));
    // Ends the task that placing the ad started, so a task seen on delta afterwards can only come
    // from saving the code.
    QVERIFY(isOk(call({{"method", "web.task.stop"}, {"check_ids", Json::array({ids_["delta"]})}})));
    const Json saved = call({{"method", "code.web.save"}, {"id", ids_["ad"]}, {"base", "左侧栏广告"}, {"setup", "{}"}, {"script", "<p>new</p>"}});
    QCOMPARE(qtextOf(mapOf(saved, "item"), "name"), QStringLiteral("左侧栏广告 %1").arg(ids_["ad"]));
    QVERIFY(!textOf(mapOf(call({{"method", "web.get"}, {"web_id", ids_["delta"]}}), "web"), "msg").empty());
    // alpha is still in its seeded task and delta is in the sync. The other two sites do not carry
    // this code and stay out.
    QCOMPARE(namesIn("web.search", "web_list", "domain", {{"tap", "task"}}).join(' '), QStringLiteral("alpha delta"));

    // The import further down is awaited, so jobs started from here on must be short.
    backend_->server().setJobMs(200);
    QVERIFY(isOk(call({{"method", "product.cron.add"}, {"type", "publish"}, {"web_list", {ids_["alpha"]}}, {"price_list", {"1-0-1"}},
                       {"product_cate", 0}, {"product_tag", 0}})));
    const Json tasks = listOf(call({{"method", "product.cron.search"}, {"type", "publish"}}), "web_list");
    QCOMPARE(tasks.size(), size_t(1));
    QVERIFY(isOk(call({{"method", "product.cron.close"}, {"cron_id", intOf(tasks[0], "id")}})));
    QCOMPARE(listOf(call({{"method", "product.cron.search"}, {"type", "publish"}}), "web_list").size(), size_t(0));

    // Measured and not written as 3, so the check below depends on the difference alone.
    const qint64 before = intOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}), "total");
    QVERIFY(isOk(call({{"method", "product.cron.add"}, {"type", "import"}, {"web_list", {ids_["beta"]}}, {"product_cate", 0}, {"product_tag", 0}})));
    // Right after the request the import still has a log entry. Seeing it first makes sure that
    // the wait for an empty log is not satisfied by a job that never started.
    QVERIFY(!mapOf(call({{"method", "product.cron.log.search"}, {"type", "import"}}), "log_list").empty());
    QTRY_VERIFY_WITH_TIMEOUT(mapOf(call({{"method", "product.cron.log.search"}, {"type", "import"}}), "log_list").empty(), 5000);
    const Json after = call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}});
    // One import brings five products. They are listed newest first, so the first entry is one of
    // them and its title begins with the site's domain.
    QCOMPARE(intOf(after, "total"), before + 5);
    QVERIFY(qtextOf(listOf(after, "product_list")[0], "title").startsWith("beta.com"));
    QVERIFY(!listOf(listOf(after, "product_list")[0], "cate_list").empty());
    // Once: asking again imports nothing more.
    QCOMPARE(intOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}), "total"), before + 5);
}

// The built-in library keeps id 1, the user's start at 2. A running library writes the keywords it has, one an
// ask, up to its daily number; stopping with the cache cleared starts the day's count again.
void StandinRecordsTest::keywordLibrariesWriteTheirKeywords()
{
    const Json first = mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "词库一"}}), "group");
    QCOMPARE(intOf(first, "id"), 2);
    const Json libs = listOf(call({{"method", "article.keyword.group.search"}}), "group_list");
    // The built-in library and the one just saved. The built-in one is listed first, and asking to
    // delete it is refused.
    QCOMPARE(libs.size(), size_t(2));
    QCOMPARE(intOf(libs[0], "id"), 1);
    QCOMPARE(intOf(call({{"method", "article.keyword.group.delete"}, {"id", 1}}), "code"), 1);
    // One library stays without keywords and the other gets three, to show what a running library
    // does in both situations.
    const qint64 empty = intOf(first, "id");
    const qint64 full = intOf(mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "词库二"}}), "group"), "id");
    QVERIFY(isOk(call({{"method", "article.keyword.add"}, {"gid", full}, {"keywords", {"k3", "k2", "k1"}}})));
    // Both are started with a daily limit of 10. The day_written of 7 is sent to be ignored; were
    // it kept, the counts below would not be 0 and 3.
    for (qint64 id : {empty, full})
        QVERIFY(isOk(call({{"method", "article.keyword.group.save"}, {"id", id}, {"auto_write", true}, {"day_total", 10},
                           {"publish", "{}"}, {"day_written", 7}})));
    Json task;
    // Five asks for three keywords: the first three write one article each and the last two find
    // nothing left, so the count stops at 3 although the limit is 10.
    for (int i = 0; i < 5; ++i)
        task = mapOf(call({{"method", "article.keyword.group.task"}}), "task_list");
    // The status list is an object keyed by the library's id written as text. The library without
    // keywords has written nothing but still carries a message.
    QCOMPARE(intOf(mapOf(task, std::to_string(empty)), "day_written"), 0);
    QVERIFY(!textOf(mapOf(task, std::to_string(empty)), "msg").empty());
    QCOMPARE(intOf(mapOf(task, std::to_string(full)), "day_written"), 3);
    // The request lists its lines last first, as the window sends them: k1 was typed first and is written first
    // (the task list shows the oldest first).
    QCOMPARE(namesIn("article.task.search", "article_list", "title").join(' '), QStringLiteral("k1 k2 k3"));
    QVERIFY(isOk(call({{"method", "article.keyword.group.save"}, {"id", full}, {"auto_write", false}, {"clear_cache", true}})));
    task = mapOf(call({{"method", "article.keyword.group.task"}}), "task_list");
    // The count goes from 3 back to 0 because the stop asked for the cache to be cleared, and the
    // message goes with it.
    QCOMPARE(intOf(mapOf(task, std::to_string(full)), "day_written"), 0);
    QCOMPARE(textOf(mapOf(task, std::to_string(full)), "msg"), std::string());

    // 统计 counts the articles written for a keyword and those that carry it, and the list shows the counts.
    auto countK2 = [&] {
        // Looks the keyword up by name, has its articles counted, then reads the list again. It
        // returns the count only if the list shows the same number, and -1 otherwise.
        std::int64_t id = 0;
        for (const Json& k : listOf(call({{"method", "article.keyword.search"}, {"gid", full}, {"page", 1}}), "keyword_list"))
            if (textOf(k, "name") == "k2")
                id = intOf(k, "id");
        const Json counted = call({{"method", "article.keyword.articles"}, {"gid", full}, {"check_ids", Json::array({id})}});
        for (const Json& k : listOf(call({{"method", "article.keyword.search"}, {"gid", full}, {"page", 1}}), "keyword_list"))
            if (intOf(k, "id") == id && intOf(k, "articles") == intOf(counted, "total"))
                return intOf(counted, "total");
        // The type is spelled out because both returns of the lambda must have the same one.
        return std::int64_t(-1);
    };
    const std::int64_t before = countK2();
    // Rules out -1 before it is used: a failed count followed by a count of 0 would otherwise pass
    // as one more.
    QVERIFY(before >= 0);
    QVERIFY(isOk(call({{"method", "article.save"}, {"id", 0}, {"title", "带词的文章"}, {"keywords", {"k2", "其它"}}})));
    // k22 contains k2 as text but is a different keyword, so a count by substring would rise by
    // two and fail below.
    QVERIFY(isOk(call({{"method", "article.save"}, {"id", 0}, {"title", "无关的文章"}, {"keywords", {"k22"}}})));
    QCOMPARE(countK2(), before + 1);
}

// Albums show their newest picture (none without one); each model has its own languages; history entries carry
// names of their own.
void StandinRecordsTest::listsTellTheirEntriesApart()
{
    QVERIFY(isOk(call({{"method", "image.album.save"}, {"name", "空图库"}, {"album_id", 0}})));
    const Json album = listOf(call({{"method", "image.album.search"}}), "album_list")[0];
    // The key has to be there even for an album without a picture, with an empty text as its
    // value.
    QVERIFY(album.contains("thumbnail"));
    QCOMPARE(textOf(album, "thumbnail"), std::string());

    auto languages = [&](const char* model) {
        QStringList out;
        for (const Json& l : listOf(call({{"method", "lan.search"}, {"g_name", model}}), "lan_list"))
            out << qtextOf(l, "language");
        return out.join(' ');
    };
    QCOMPARE(languages("Kimi"), QStringLiteral("zh en"));
    QCOMPARE(languages("智谱清言"), QStringLiteral("zh en ja"));
    // Splitting an empty text still gives one piece, so ten pieces mean ten languages were listed.
    QCOMPARE(languages("").split(' ').size(), 10);
    QVERIFY(languages("OpenApi") != languages("Kimi"));

    // Both entries go under the same script name and differ in their title alone, which is what
    // their display names have to bring out.
    for (const char* ask : {"写一篇产品介绍", "写一篇行业新闻"})
        QVERIFY(isOk(call({{"method", "script.history.add"}, {"name", "article_start_script4"},
                           {"script", json::dump(Json{{"language", "中文"}, {"title", ask}})}})));
    QVERIFY(isOk(call({{"method", "script.history.add"}, {"name", "ai_web_setup5"}, {"script", R"({"script_title":"外贸站"})"}})));
    const Json list = listOf(call({{"method", "script.history.search"}, {"name", "article_start_script4"}}), "script_list");
    QCOMPARE(list.size(), size_t(2));
    QVERIFY(textOf(list[0], "name") != textOf(list[1], "name"));
    // The history lists the latest entry first, so the second question is at the top. The language
    // next to it comes from the stored script's own fields.
    QVERIFY(qtextOf(list[0], "name").contains("写一篇行业新闻"));
    QCOMPARE(qtextOf(list[0], "language"), QStringLiteral("中文"));
    QVERIFY(!list[0].contains("_history"));
    // The third entry was saved under another script name and must not mix with the two above, nor
    // they with it.
    QCOMPARE(listOf(call({{"method", "script.history.search"}, {"name", "ai_web_setup5"}}), "script_list").size(), size_t(1));
}

// TARNVOXEL_DEMO=1 fills an empty store with a world every page can be tried on; without it a store starts empty.
void StandinRecordsTest::demoWorldWhenAsked()
{
    QCOMPARE(listOf(call({{"method", "host.search"}, {"keyword", ""}}), "host_list").size(), size_t(0));
    backend_.reset();
    qputenv("TARNVOXEL_DEMO", "1");
    backend_ = std::make_unique<SignedInStandin>();
    // The result is kept and checked only after the variable is removed. A failed check returns at
    // once, and the setting would then fill the stores of later cases.
    const bool started = backend_->start();
    qunsetenv("TARNVOXEL_DEMO");
    QVERIFY2(started, qPrintable(backend_->error));

    const Json hosts = listOf(call({{"method", "host.search"}, {"keyword", ""}}), "host_list");
    QCOMPARE(hosts.size(), size_t(4));
    QVERIFY(!textOf(hosts[3], "msg").empty()); // a panel still installing
    auto total = [&](Json request) { return intOf(call(std::move(request)), "total"); };
    // Lower limits are used where the demo world may grow; exact numbers below mark the lists
    // whose size is fixed.
    QVERIFY(total({{"method", "web.search"}, {"page", 1}, {"limit", 20}}) >= 260);
    QVERIFY(total({{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "task"}}) >= 4);
    QVERIFY(total({{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "tip"}}) >= 2);
    QVERIFY(listOf(call({{"method", "web.group.search"}}), "group_list").size() >= 6);
    QVERIFY(total({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"status", {1}}}) >= 300);
    QVERIFY(total({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"status", {2}}}) >= 100);
    QVERIFY(total({{"method", "article.task.search"}}) >= 6);
    QVERIFY(total({{"method", "article.publish.search"}, {"page", 1}, {"limit", 20}, {"status", {-1, 0}}}) >= 20);
    const Json cates = listOf(call({{"method", "article.cate.search"}}), "cate_list");
    QCOMPARE(cates.size(), size_t(7));
    QCOMPARE(listOf(cates[6], "path").size(), size_t(2)); // 资讯 > 科技 > 人工智能
    const qint64 aiCate = intOf(cates[6], "id");
    // Strictly more, so the category filter has to tell the two categories apart and may not
    // return the same set for both.
    QVERIFY(total({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", intOf(cates[1], "id")}}) > 
            total({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"cate_id", aiCate}}));
    const Json libs = listOf(call({{"method", "article.keyword.group.search"}}), "group_list");
    QCOMPARE(libs.size(), size_t(4));
    QVERIFY(total({{"method", "article.keyword.search"}, {"gid", intOf(libs[1], "id")}, {"page", 1}, {"limit", 100}}) >= 50);
    int withPictures = 0;
    for (const Json& a : listOf(call({{"method", "image.album.search"}}), "album_list"))
        withPictures += textOf(a, "thumbnail").empty() ? 0 : 1;
    // Three albums have a picture to show; an album without one counts as 0 and does not fail the
    // case.
    QCOMPARE(withPictures, 3);
    QVERIFY(total({{"method", "image.search"}, {"page", 1}}) >= 24);
    QVERIFY(listOf(call({{"method", "code.group.search"}}), "group_list").size() >= 3);
    QVERIFY(listOf(call({{"method", "code.link.search"}, {"gid", 0}}), "link_list").size() >= 3);
    const Json ads = listOf(call({{"method", "code.web.search"}}), "code_list");
    QCOMPARE(ads.size(), size_t(3));
    QVERIFY(!textOf(ads[0], "name").empty());
    QVERIFY(total({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}) >= 80);
    QCOMPARE(listOf(call({{"method", "product.cron.search"}, {"type", "publish"}}), "web_list").size(), size_t(1));
    // The products are filed under the demo shop's categories and tags.
    const Json productCates = listOf(call({{"method", "product.cate.search"}, {"parent_key", ""}}), "cate_list");
    QVERIFY(!productCates.empty());
    QVERIFY(!listOf(call({{"method", "product.tag.search"}}), "tag_list").empty());
    const Json someProduct = listOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 1}, {"cate_id", 0}, {"tag_id", 0}}), "product_list")[0];
    // A product without a category or tag would be out of reach of the filters on the product
    // page.
    QVERIFY(!listOf(someProduct, "cate_list").empty() && !listOf(someProduct, "tag_list").empty());

    // A running library is one the page could have started (writing settings, a ready AI account, publish
    // settings with a schedule), and it stops as the page stops it.
    int running = 0;
    for (const Json& lib : listOf(call({{"method", "article.keyword.group.search"}}), "group_list")) {
        // Libraries that are not running need no settings, so they are passed over.
        if (!boolOf(lib, "auto_write"))
            continue;
        ++running;
        QVERIFY(!textOf(lib, "script").empty());
        QVERIFY(json::parse(textOf(lib, "script")).has_value());
        // Unreadable settings become an empty object, so the lookup of the schedule below has an
        // object to work on.
        const Json publish = json::parse(textOf(lib, "publish")).value_or(Json::object());
        QVERIFY(boolOf(mapOf(publish, "cron"), "open"));
        bool accountReady = false;
        // The account must be the one the library names and also have status 1; another ready
        // account does not make up for it.
        for (const Json& a : listOf(call({{"method", "api.account.search"}, {"type", "text"}}), "account_list"))
            accountReady = accountReady || (intOf(a, "id") == intOf(lib, "api_id") && intOf(a, "status") == 1);
        QVERIFY(accountReady);
        // Stops the library without clearing the cache, so the empty message checked next has to
        // come from the stop itself.
        QVERIFY(isOk(call({{"method", "article.keyword.group.save"}, {"id", intOf(lib, "id")}, {"auto_write", false}})));
        const Json status = mapOf(mapOf(call({{"method", "article.keyword.group.task"}}), "task_list"), std::to_string(intOf(lib, "id")));
        QCOMPARE(textOf(status, "msg"), std::string());
    }
    // Without this count the loop would pass even if no library were running and nothing had been
    // checked.
    QCOMPARE(running, 1);
}

// The moc file is included after this line because the class with Q_OBJECT is defined in a source
// file and not in a header; without it the test's meta-object code would be missing.
TV_TEST_MAIN(StandinRecordsTest)
#include "test_standin_records.moc"
