// The stand-in does what each request says: a list asked for without paging is the whole list, a fresh store holds
// nothing of the user's, tasks end with a message that says how, a push task works on the sites it was given within
// its daily numbers and keeps what it pushed, a publish task keeps each site's price rule as typed, imports name the
// file they refuse and why and keep no upload they are done with, groups keep their sites, and an account can be
// made to refuse.
#include "SignedInStandin.h"

#include "core/AiFileRpc.h"
#include "core/SiteRpc.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include "support/TestMain.h"

using standintest::SignedInStandin;

namespace {

// An empty list or an entry that does not convert to text gives an empty string. importSite
// compares the result with the domain it has just imported, so such a site simply does not match.
std::string standinRequestsFirstDomain(const Json& site)
{
    const Json d = listOf(site, "domain");
    return d.empty() ? std::string() : json::toText(d[0]).value_or(std::string());
}

// A multipart body with one file part, as the application uploads a dropped file.
QByteArray standinRequestsUploadForm(const QByteArray& method, const QString& token, const QByteArray& fileName, const QByteArray& bytes,
                      const QList<std::pair<QByteArray, QByteArray>>& fields = {})
{
    // The boundary is the single letter b, which upload() has to repeat in its content type. Each
    // part's headers end with an empty line, and file bytes holding a line that starts with "--b"
    // would end the part early.
    QByteArray body = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\n" + method + "\r\n"
                      "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token.toUtf8() + "\r\n";
    // Extra fields stand before the file part, each as a part of its own: {"album_id", "7"}
    // becomes a part named album_id whose content is 7.
    for (const auto& [name, value] : fields)
        body += "--b\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    return body + "--b\r\ncontent-disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n\r\n" + bytes
        + "\r\n--b--\r\n";
}

// Encodes a plain picture in memory, so the bytes carry a real PNG signature and pass a check of
// the content, not just of the name. The buffer writes straight into out, which is why out is
// declared before it.
QByteArray pngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Real JPEG bytes without a file name. The suffix test sends them under names such as "photo" to
// show that the kind is read from the content.
QByteArray jpgBytes()
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return out;
}

// Gives the path back once all bytes are written, or an empty string when the file cannot be
// opened or the write falls short. Empty content is fine: zero bytes written equals a size of
// zero. Truncating lets a later row reuse a name, and the file is closed on return, before a
// request reads it.
QString standinRequestsWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so a row begins with a new
// backend and must create its own host, sites and groups. Tests send raw JSON with call(), files
// with upload(), and where the application's own request matters they run its rpc functions
// through testenv::run. The helpers return ids, with 0 for a step that was refused.
class StandinRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once, ahead of the first init(), so both settings are in place before a backend
        // starts or preferences are read.
        standintest::privateHome();
        testenv::isolate();
    }
    void init()
    {
        // A failed check here makes Qt Test skip the test itself, so test bodies can rely on a
        // running backend.
        backend_ = std::make_unique<SignedInStandin>();
        QVERIFY2(backend_->start(), qPrintable(backend_->error));
        // Ten minutes is longer than any wait in these tests, so a job that is started stays
        // unfinished while a test looks at it. Tests that need the end of a product job shorten
        // this first, to 300 or 400 ms.
        backend_->server().setJobMs(600000);
    }
    void cleanup() { backend_.reset(); }

    void listsWithoutPagingAreWhole_data();
    void listsWithoutPagingAreWhole();
    void freshStoreHoldsNothingOfTheUsers();
    void productTasksEndSayingHow();
    void pushLogNamesTheChosenSites();
    void pushLogKeepsWhatWasPushed();
    void pushFollowsTheDailyNumbers_data();
    void pushFollowsTheDailyNumbers();
    void publishTasksShowEachSitesRule_data();
    void publishTasksShowEachSitesRule();
    void bingSettingsKeepTheSiteChoice();
    void groupNamesAreRefusedOrAnsweredWithCounts_data();
    void groupNamesAreRefusedOrAnsweredWithCounts();
    void deletedGroupLeavesItsSitesInTheDefault();
    void packageImportsTakeOnlyPackages();
    void uploadsNameTheFileAndTheReason_data();
    void uploadsNameTheFileAndTheReason();
    void localTablesNameTheFileAndTheReason_data();
    void localTablesNameTheFileAndTheReason();
    void articleSheetUploadGoesWithItsImport_data();
    void articleSheetUploadGoesWithItsImport();
    void picturesKeepTheirOwnSuffix();
    void accountsRefuseWhenTheirAliasSaysSo();

private:
    Json call(Json request) const { return backend_->call(std::move(request)); }
    // Read from the preferences at the moment of use, and empty when none is stored. upload()
    // sends it as a form field, next to the method.
    std::string token() const { return AppGlobals::appPreferences->getText("access_token").value_or(QString()).toStdString(); }
    Json upload(const QByteArray& method, const QByteArray& name, const QByteArray& bytes,
                const QList<std::pair<QByteArray, QByteArray>>& fields = {}) const
    {
        // The boundary named here must be the one standinRequestsUploadForm writes, or the body
        // cannot be split into its parts.
        return standintest::post(backend_->server().port(), {}, standinRequestsUploadForm(method, QString::fromStdString(token()), name, bytes, fields),
                                 "multipart/form-data; boundary=b");
    }
    // Adds the one host a test imports its sites from. The returned id goes to importSite as
    // host_id, and a single host serves as many sites as the test needs.
    qint64 addHost()
    {
        return intOf(mapOf(call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"},
                                 {"panel_name", "none"}}), "host"), "id");
    }
    // Imports a site by domain; its id.
    qint64 importSite(qint64 host, const std::string& domain, Json gid = nullptr)
    {
        // The counter gives each import its own bt_sid. Qt Test uses one object for the whole run,
        // so the numbers keep rising from test to test and do not start again with a new backend.
        Json r = {{"method", "web.import"}, {"host_id", host}, {"bt_sid", ++sid_}, {"bt_web_name", domain}, {"path", "/www/wwwroot/" + domain}};
        // Without a group the field is left out altogether instead of being sent as null, so the
        // request looks like an import that knows nothing of groups.
        if (!gid.is_null())
            r["gid"] = gid;
        if (!isOk(call(r)))
            return 0;
        // The id is looked up in the site list by domain, not taken from the import's reply. The
        // limit of 1000 is far above the 45 sites the largest test imports, so one page holds them
        // all. A refused import or a domain not found gives 0.
        for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 1000}}), "web_list"))
            if (standinRequestsFirstDomain(w) == domain)
                return intOf(w, "id");
        return 0;
    }

    qint64 pushTask(const Json& filter, int homes, int articles, const std::string& prefix);
    // The base argument chooses the tab: "必应" holds the pushed addresses and "日志" the notes on the
    // run, such as the line that closes the day.
    QStringList pushLog(qint64 id, const char* base);

    std::unique_ptr<SignedInStandin> backend_;
    int sid_ = 0;
    // Shared by all tests of the run and removed with the test object. A file written by one row
    // is still there for the next, so names used twice are overwritten.
    QTemporaryDir files_;
};

// A push task of the given sites with its Bing settings; its id.
qint64 StandinRequestsTest::pushTask(const Json& filter, int homes, int articles, const std::string& prefix)
{
    // Id 0 asks for a new task, and the id in the reply addresses the two saves that follow.
    // Nothing is pushed yet: the caller starts the task with auto_push "start" after checking that
    // the id is not 0.
    const qint64 id = intOf(mapOf(call({{"method", "seo.save"}, {"id", 0}, {"name", "推送"}}), "seo"), "id");
    // Here the filter travels as JSON text inside the request. bingSettingsKeepTheSiteChoice sends
    // it the other way, as an object through the application's own save.
    if (!isOk(call({{"method", "seo.save"}, {"id", id}, {"web_filter", json::dump(filter)}})))
        return 0;
    // Each daily number fills two fields, homes both bing_web and max_web, articles both
    // bing_article and max_article, so the two can never disagree in these tests.
    const Json bing = call({{"method", "seo.save"}, {"id", id}, {"base", "必应"}, {"username", "me@example.com"}, {"cookies", "c=1"},
                            {"bing_web", homes}, {"max_web", homes}, {"bing_article", articles}, {"max_article", articles},
                            {"link_prefix", prefix}});
    return isOk(bing) ? id : 0;
}

// Every line of one tab of a task's log, page by page.
QStringList StandinRequestsTest::pushLog(qint64 id, const char* base)
{
    QStringList out;
    // The total is read again with each page, because a running task may add lines meanwhile. With
    // a total of 45 and pages of 20, the list grows to 20, 40 and 45, and the third page ends the
    // loop.
    for (qint64 page = 1;; ++page) {
        const Json r = call({{"method", "seo.log.search"}, {"seo_id", id}, {"base", base}, {"page", page}});
        const Json lines = listOf(r, "log_list");
        for (const Json& l : lines)
            out << QString::fromStdString(json::toText(l).value_or(""));
        // The check for an empty page also ends the loop when the reply is an error or the total
        // is higher than the lines that can be fetched. Without it such a reply would keep the
        // loop going for ever.
        if (lines.empty() || out.size() >= intOf(r, "total"))
            return out;
    }
}

void StandinRequestsTest::listsWithoutPagingAreWhole_data()
{
    QTest::addColumn<QString>("request"); // besides "method" "web.search"
    QTest::addColumn<int>("listed");
    // 45 sites of status 1 and 2 of an installing one (status 0).
    QTest::newRow("no page, no limit") << R"({"status":[1,2],"gid":null,"host_id":null,"keyword":""})" << 45;
    // Paging fields sent as empty text count as not sent, so this row expects the same 45 sites as
    // the one before.
    QTest::newRow("empty page and limit") << R"({"page":"","limit":"","status":[1,2]})" << 45;
    // Without a status filter the site still being installed is listed too: 45 imported and 1
    // installing make 46.
    QTest::newRow("every status") << R"({})" << 46;
    QTest::newRow("a page of 20") << R"({"page":1,"limit":20,"status":[1,2]})" << 20;
    // 45 sites in pages of 20 fill two pages and leave 5 for the third.
    QTest::newRow("the last page of 20") << R"({"page":3,"limit":20,"status":[1,2]})" << 5;
    // One paging field is enough to turn paging on: a page alone gets 20 sites to the page, a
    // limit alone starts at page 1.
    QTest::newRow("a page, its size the list's own") << R"({"page":2,"status":[1,2]})" << 20;
    QTest::newRow("a size, the first page") << R"({"limit":30,"status":[1,2]})" << 30;
}

void StandinRequestsTest::listsWithoutPagingAreWhole()
{
    QFETCH(QString, request);
    QFETCH(int, listed);
    const qint64 host = addHost();
    for (int n = 0; n < 45; ++n)
        QVERIFY(importSite(host, "s" + std::to_string(n) + ".com") > 0);
    // Adding a site starts an installation, unlike an import. With the job time set in init() it
    // is still running when the list is asked for, which keeps this site at status 0.
    QVERIFY(isOk(call({{"method", "web.add"}, {"gid", 1}, {"host_id", host}, {"domain", "installing.com"}, {"app_base", "WordPress"},
                       {"app_pack", backend_->packagePath()}, {"ssl", false}, {"ssl_auto", 0}})));
    // The row's text is parsed and dereferenced without a check, so each row must hold a valid
    // JSON object. The method is added here to keep the rows down to what differs.
    Json r = *json::parse(request.toStdString());
    r["method"] = "web.search";
    const Json reply = call(r);
    QVERIFY2(isOk(reply), json::dump(reply).c_str());
    QCOMPARE(int(listOf(reply, "web_list").size()), listed);
    // The total counts all sites that match the filter, not those on the page: the last page lists
    // 5 and still says 45. The row without a status filter is the one that reaches 46.
    QCOMPARE(intOf(reply, "total"), listed == 46 ? 46 : 45);
    // The window's own request of the product dialogs.
    if (QTest::currentDataTag() == QByteArray("no page, no limit")) {
        // This request does not depend on the row's data, so running it for one row is enough. It
        // goes through the application's function and must bring all 45 sites, although it names
        // no page.
        Json statuses = Json::object();
        statuses["status"] = Json::array({1, 2});
        const Json sites = testenv::run(rpcWebSearchByStatus(statuses));
        QCOMPARE(listOf(sites, "web_list").size(), size_t(45));
    }
}

// A new backend has the default group and nothing of the user's; products, categories and tags come with an import.
void StandinRequestsTest::freshStoreHoldsNothingOfTheUsers()
{
    QCOMPARE(intOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}), "total"), 0);
    QCOMPARE(listOf(call({{"method", "product.cate.search"}, {"parent_key", ""}}), "cate_list").size(), size_t(0));
    QCOMPARE(listOf(call({{"method", "product.tag.search"}}), "tag_list").size(), size_t(0));
    const Json groups = listOf(call({{"method", "web.group.search"}}), "group_list");
    QCOMPARE(groups.size(), size_t(1));
    QCOMPARE(textOf(groups[0], "name"), std::string("默认分组"));
    // The replies keep their lists under different keys, so each array found in a reply must be
    // empty, whatever its name. The call must succeed first, because an error reply without arrays
    // would pass the loop.
    for (const char* m : {"host.search", "seo.search", "code.web.search", "image.album.search"}) {
        const Json r = call({{"method", m}});
        QVERIFY2(isOk(r), m);
        for (auto it = r.begin(); it != r.end(); ++it)
            if (it->is_array())
                QVERIFY2(it->empty(), m);
    }

    // The import has to finish within the ten seconds allowed below, which the job time from
    // init() would not permit.
    backend_->server().setJobMs(300);
    const qint64 site = importSite(addHost(), "shop.com");
    QVERIFY(isOk(call({{"method", "product.cron.add"}, {"type", "import"}, {"web_list", Json::array({site})}})));
    // Products appear when the job ends, so the total is polled. Categories and tags are read
    // after that, when the same import should have brought them.
    QTRY_VERIFY_WITH_TIMEOUT(intOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}), "total") > 0, 10000);
    const Json top = listOf(call({{"method", "product.cate.search"}, {"parent_key", ""}}), "cate_list");
    QVERIFY(!top.empty());
    QVERIFY(!listOf(call({{"method", "product.tag.search"}}), "tag_list").empty());
    // Every imported product is filed under a category and a tag the store holds.
    for (const Json& p : listOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}), "product_list")) {
        QCOMPARE(listOf(p, "cate_list").size(), size_t(1));
        QCOMPARE(listOf(p, "tag_list").size(), size_t(1));
    }
}

// A task's message says how it ended, and an import covers its site's card only while it runs.
void StandinRequestsTest::productTasksEndSayingHow()
{
    // Short enough to end within the waits below, yet long enough for the checks in between, which
    // must still find the job running right after it was added.
    backend_->server().setJobMs(400);
    const qint64 host = addHost();
    const qint64 a = importSite(host, "a.com"), b = importSite(host, "b.com");
    QVERIFY(isOk(call({{"method", "product.cron.add"}, {"type", "import"}, {"web_list", Json::array({a})}})));
    // This list is an object keyed by site id as text, so a site is covered while its id is among
    // the keys.
    auto logs = [&] { return mapOf(call({{"method", "product.cron.log.search"}, {"type", "import"}}), "log_list"); };
    QVERIFY(logs().contains(std::to_string(a)));
    QTRY_VERIFY_WITH_TIMEOUT(!logs().contains(std::to_string(a)), 10000);

    // A price item reads site id, amount added, factor, joined by hyphens: for a site with id 7,
    // "7-5-1.2" adds 5 and multiplies by 1.2. The products published are the five that the import
    // above brought in.
    QVERIFY(isOk(call({{"method", "product.cron.add"}, {"type", "publish"}, {"web_list", Json::array({a, b})},
                       {"price_list", Json::array({std::to_string(a) + "-0-1", std::to_string(b) + "-5-1.2"})},
                       {"product_cate", 0}, {"product_tag", 0}})));
    // Returns the first task of the type, or an empty object when there is none, so a missing task
    // fails the comparison of its message and does not crash.
    auto task = [&](const char* type) {
        for (const Json& t : listOf(call({{"method", "product.cron.search"}, {"type", type}}), "web_list"))
            return t;
        return Json::object();
    };
    QCOMPARE(qtextOf(task("publish"), "msg"), QString("任务执行中"));
    // Waits for the message to change, not for the expected text, so a wrong ending fails at the
    // next line, where the text found is shown.
    QTRY_VERIFY_WITH_TIMEOUT(qtextOf(task("publish"), "msg") != QString("任务执行中"), 10000);
    QCOMPARE(qtextOf(task("publish"), "msg"), QString("发布完成：5个商品已发布到2个网站"));
    QCOMPARE(qtextOf(task("import"), "msg"), QString("导入完成：从1个网站导入5个商品"));
}

// The log pushes the addresses of the task's own sites: its group, less the site left out.
void StandinRequestsTest::pushLogNamesTheChosenSites()
{
    const qint64 host = addHost();
    const qint64 g2 = intOf(mapOf(call({{"method", "web.group.add"}, {"name", "外贸站"}}), "group"), "id");
    const qint64 g3 = intOf(mapOf(call({{"method", "web.group.add"}, {"name", "博客"}}), "group"), "id");
    importSite(host, "a1.com", g2);
    importSite(host, "a2.com", g2);
    const qint64 left = importSite(host, "a3.com", g2);
    importSite(host, "b1.com", g3);
    // With check_all true the group is the starting set and uncheck_ids takes sites away: a1, a2
    // and a3 are in the group, a3 is left out, and b1 belongs to another group.
    const Json filter = {{"gid", g2}, {"keyword", ""}, {"check_all", true}, {"check_ids", Json::array()}, {"uncheck_ids", Json::array({left})}};
    const qint64 id = pushTask(filter, 0, 5, "");
    QVERIFY(id > 0);
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", id}, {"auto_push", "start"}})));
    auto lines = [&] { return listOf(call({{"method", "seo.log.search"}, {"seo_id", id}, {"base", "必应"}, {"page", 1}}), "log_list"); };
    // Three lines are waited for and both sites must be among them. Pushing has to alternate
    // between the sites, since a push that worked through one site's five articles first could
    // show a single domain here.
    QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= 3, 15000);
    QSet<QString> pushed;
    for (const Json& l : lines())
        pushed.insert(QString::fromStdString(json::toText(l).value_or("")).section("https://", 1).section('/', 0, 0));
    QCOMPARE(pushed, (QSet<QString>{"a1.com", "a2.com"}));
}

// What a round pushed stays in the log as it was pushed: sites chosen later change only the rounds after.
void StandinRequestsTest::pushLogKeepsWhatWasPushed()
{
    const qint64 host = addHost();
    const qint64 a = importSite(host, "a1.com"), b = importSite(host, "b1.com");
    // The opposite kind of filter: with check_all false, the sites in check_ids are the whole
    // choice.
    auto only = [](qint64 site) {
        return Json{{"gid", 0}, {"keyword", ""}, {"check_all", false}, {"check_ids", Json::array({site})}, {"uncheck_ids", Json::array()}};
    };
    // Fifty articles a day leave plenty over after the first lines, so the task is stopped in the
    // middle of its day and not because it is done.
    const qint64 id = pushTask(only(a), 0, 50, "");
    QVERIFY(id > 0);
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", id}, {"auto_push", "start"}})));
    QTRY_VERIFY_WITH_TIMEOUT(pushLog(id, "必应").size() >= 2, 15000);
    // The task is stopped before the logs are copied. A round running between the copy and the
    // comparisons below would add lines and make them fail for no good reason.
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", id}, {"auto_push", "stop"}})));
    const QStringList pushed = pushLog(id, "必应"), run = pushLog(id, "日志");
    for (const QString& l : pushed)
        QVERIFY2(l.contains("https://a1.com/"), qPrintable(l));

    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", id}, {"web_filter", json::dump(only(b))}})));
    // The choice is now b1, but the old lines must be word for word the same. A log that built its
    // lines from the current choice would show b1 here.
    QCOMPARE(pushLog(id, "必应"), pushed);
    QCOMPARE(pushLog(id, "日志"), run);
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", id}, {"auto_push", "start"}})));
    QTRY_VERIFY_WITH_TIMEOUT(pushLog(id, "必应").size() > pushed.size(), 15000);
    const QStringList after = pushLog(id, "必应");
    // The new lines come after the old ones, so the first part of the log must equal the copy, and
    // the last line belongs to the site chosen later.
    QCOMPARE(after.mid(0, pushed.size()), pushed);
    QVERIFY2(after.last().contains("https://b1.com/"), qPrintable(after.last()));
}

void StandinRequestsTest::pushFollowsTheDailyNumbers_data()
{
    QTest::addColumn<QStringList>("sites");
    QTest::addColumn<int>("homes");
    QTest::addColumn<int>("articles");
    QTest::addColumn<QString>("prefix");
    // Expected lines are sites times homes plus articles: 1 x (1 + 2) = 3 for this row, 2 x (1 +
    // 1) = 4 for the next, 1 x (2 + 0) = 2 for the last.
    QTest::newRow("a home page and two articles") << QStringList{"a1.com"} << 1 << 2 << "?x=xx";
    QTest::newRow("two sites, each its own share") << QStringList{"a1.com", "a2.com"} << 1 << 1 << "";
    QTest::newRow("home pages only, each a new address") << QStringList{"a1.com"} << 2 << 0 << "?v=xxxx";
}

// Each site takes the day's home pages and articles the task names, every address with the appended parameter
// (each x a random character); then the day's push is done.
void StandinRequestsTest::pushFollowsTheDailyNumbers()
{
    QFETCH(QStringList, sites);
    QFETCH(int, homes);
    QFETCH(int, articles);
    QFETCH(QString, prefix);
    const qint64 host = addHost();
    Json ids = Json::array();
    for (const QString& d : sites)
        ids.push_back(importSite(host, d.toStdString()));
    const Json filter = {{"gid", 0}, {"keyword", ""}, {"check_all", false}, {"check_ids", ids}, {"uncheck_ids", Json::array()}};
    const qint64 id = pushTask(filter, homes, articles, prefix.toStdString());
    QVERIFY(id > 0);
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", id}, {"auto_push", "start"}})));
    // Counts the closing lines in the run's tab. Once there is one, the day's pushing is over, and
    // the log read below no longer grows.
    auto doneToday = [&] { return int(pushLog(id, "日志").filter("今日推送已完成").size()); };
    QTRY_COMPARE_WITH_TIMEOUT(doneToday(), 1, 30000);

    const QStringList pushed = pushLog(id, "必应");
    QCOMPARE(pushed.size(), int(sites.size()) * (homes + articles));
    // The prefix is escaped first, so its question mark is matched as a character. Then each x
    // becomes a class of one letter or digit, including the x that is the parameter's name in
    // "?x=xx".
    const QString suffix = QRegularExpression::escape(prefix).replace("x", "[a-z0-9]");
    // A line is two words for the time, two spaces, the address and the closing word. The optional
    // second group is the article page; when it is empty, the address is the home page.
    const QRegularExpression line("^\\S+ \\S+  https://([^/]+)/(post-\\d+\\.html)?" + suffix + " 已推送$");
    QHash<QString, int> home, article;
    for (const QString& l : pushed) {
        const auto m = line.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        // The conditional picks the counter, home or article, and the site's domain is the key in
        // it. Counting by site shows that two sites do not share one daily number.
        ++(m.captured(2).isEmpty() ? home : article)[m.captured(1)];
    }
    for (const QString& d : sites) {
        QCOMPARE(home.value(d), homes);
        QCOMPARE(article.value(d), articles);
    }
    // Four random characters out of 36 give 1,679,616 combinations, so two equal addresses by
    // chance are very unlikely. Shorter prefixes are left out, as a chance repeat would be more
    // likely there.
    if (prefix.count('x') >= 4) {
        QSet<QString> urls;
        for (const QString& l : pushed)
            urls.insert(l.section("  ", 1));
        QCOMPARE(int(urls.size()), int(pushed.size()));
    }
}

// The settings dialog sends the task back whole, its site choice as fields: an empty list and a list of one
// must come back as the lists they were.
void StandinRequestsTest::bingSettingsKeepTheSiteChoice()
{
    const qint64 host = addHost();
    const qint64 a = importSite(host, "a.com");
    const qint64 id = intOf(mapOf(call({{"method", "seo.save"}, {"id", 0}, {"name", "推送"}}), "seo"), "id");
    Json form = {{"name", "推送"}, {"auto_push", false},
                 {"web_filter", {{"gid", 0}, {"keyword", ""}, {"check_all", false}, {"check_ids", Json::array({a})}, {"uncheck_ids", Json::array()}}},
                 {"base", "必应"}, {"username", "me@example.com"}, {"cookies", "c=1"}, {"bing_web", 5}, {"max_web", 5},
                 {"bing_article", 5}, {"max_article", 5}, {"link_prefix", ""}};
    // The application's function turns the nested filter into the request, and this is the step
    // that could flatten a list of one into a plain value or lose an empty list.
    const Json reply = testenv::run(rpcSeoSave(form, id));
    QVERIFY2(isOk(reply), json::dump(reply).c_str());
    const Json stored = mapOf(listOf(call({{"method", "seo.search"}}), "seo_list")[0], "web_filter");
    // Comparing the JSON text tells a list from its content: [5] differs from both 5 and "5".
    QCOMPARE(json::dump(stored["check_ids"]), json::dump(Json::array({a})));
    QCOMPARE(json::dump(stored["uncheck_ids"]), std::string("[]"));
    // The default is true, so a check_all that got lost on the way fails as well as one that was
    // changed.
    QCOMPARE(boolOf(stored, "check_all", true), false);
}

void StandinRequestsTest::publishTasksShowEachSitesRule_data()
{
    QTest::addColumn<QStringList>("items"); // "A" and "B" stand for the two sites' ids
    QTest::addColumn<QString>("diff");      // what the card shows; empty: refused
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("msg");
    // 400 digits exceed the range of a double, which ends near 1.8 x 10^308, so the number is well
    // formed but cannot be held.
    const QString huge(400, '9');
    QTest::newRow("one site, as typed") << QStringList{"A-5-1.2"} << "5" << "1.2" << "";
    // Rules that differ are shown with each site's domain. The next row gives both sites the same
    // rule, which is then shown once without domains.
    QTest::newRow("two sites, each its rule") << QStringList{"A-5-1.2", "B-0-1"} << "a.com 5，b.com 0" << "a.com 1.2，b.com 1" << "";
    QTest::newRow("two sites, one rule") << QStringList{"A-2-0.8", "B-2-0.8"} << "2" << "0.8" << "";
    // The first hyphen separates and the second is the minus sign. The factor must come back as
    // 1.10, so the text is kept and not a number that would print as 1.1.
    QTest::newRow("a negative amount") << QStringList{"A--3-1.10"} << "-3" << "1.10" << "";
    // Two hyphens with one number after them mean an empty amount, not minus one: the amount reads
    // 0 and the factor 1.
    QTest::newRow("a cleared field") << QStringList{"A--1"} << "0" << "1" << "";
    // The first site's rule is fine and the second's is not. The whole request is refused, so the
    // good site gets no task either.
    QTest::newRow("an amount of 400 digits") << QStringList{"A-0-1", "B-" + huge + "-1"} << "" << "" << "b.com：原价加的数值过大";
    QTest::newRow("a factor of 400 digits") << QStringList{"A-0-" + huge} << "" << "" << "a.com：原价乘的数值过大";
    QTest::newRow("not a number") << QStringList{"A-5元-1"} << "" << "" << "a.com：原价加只能填写数字，如1或-1";
}

// A publish task's card shows the price rules as they were typed, each site's own when they differ; a price
// that cannot be read is refused, naming its site and field, and queues nothing.
void StandinRequestsTest::publishTasksShowEachSitesRule()
{
    QFETCH(QStringList, items);
    QFETCH(QString, diff);
    QFETCH(QString, rate);
    QFETCH(QString, msg);
    // One product from a small CSV gives the publish tasks something to publish.
    QVERIFY(isOk(upload("product.import.csv", "p.csv", "title,sku\nA,1\n")));
    const qint64 host = addHost();
    const qint64 a = importSite(host, "a.com"), b = importSite(host, "b.com");
    Json prices = Json::array(), sites = Json::array();
    for (QString item : items) {
        const qint64 site = item.startsWith('A') ? a : b;
        sites.push_back(site);
        // Swaps the leading letter for the real id: with id 12, "A-5-1.2" becomes "12-5-1.2". Just
        // the first character is replaced, and item is a copy, so the row's data stays as it was.
        prices.push_back(item.replace(0, 1, QString::number(site)).toStdString());
    }
    const Json r = call({{"method", "product.cron.add"}, {"type", "publish"}, {"web_list", sites}, {"price_list", prices},
                         {"product_cate", 0}, {"product_tag", 0}});
    // Asked for before the outcome is looked at, since both need it: a refusal must leave no task,
    // an accepted request exactly one.
    const Json tasks = listOf(call({{"method", "product.cron.search"}, {"type", "publish"}}), "web_list");
    if (!msg.isEmpty()) {
        QCOMPARE(intOf(r, "code"), 1);
        QCOMPARE(qtextOf(r, "msg"), msg);
        QCOMPARE(tasks.size(), size_t(0));
        return;
    }
    QVERIFY2(isOk(r), json::dump(r).c_str());
    QCOMPARE(tasks.size(), size_t(1));
    QCOMPARE(qtextOf(tasks[0], "diff_price"), diff);
    QCOMPARE(qtextOf(tasks[0], "rate_price"), rate);
}

void StandinRequestsTest::groupNamesAreRefusedOrAnsweredWithCounts_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("msg"); // empty: taken
    QTest::newRow("a new name") << "web.group.add" << "资讯" << "";
    QTest::newRow("a name taken") << "web.group.add" << "外贸站" << "分组名称已存在";
    QTest::newRow("a name taken, spaces around") << "web.group.add" << " 外贸站 " << "分组名称已存在";
    QTest::newRow("the default group's name") << "web.group.add" << "默认分组" << "分组名称已存在";
    QTest::newRow("spaces") << "web.group.add" << "   " << "请输入分组名称";
    QTest::newRow("nothing") << "web.group.add" << "" << "请输入分组名称";
    QTest::newRow("renamed") << "web.group.update" << "外贸站2" << "";
    // The check for a name already taken must leave out the group being renamed, or saving an
    // unchanged name would be refused.
    QTest::newRow("renamed to itself") << "web.group.update" << "外贸站" << "";
    QTest::newRow("renamed to another's name") << "web.group.update" << "博客" << "分组名称已存在";
    QTest::newRow("renamed to spaces") << "web.group.update" << "  " << "请输入分组名称";
}

void StandinRequestsTest::groupNamesAreRefusedOrAnsweredWithCounts()
{
    QFETCH(QString, method);
    QFETCH(QString, name);
    QFETCH(QString, msg);
    const qint64 host = addHost();
    const qint64 trade = intOf(mapOf(call({{"method", "web.group.add"}, {"name", "外贸站"}}), "group"), "id");
    QVERIFY(isOk(call({{"method", "web.group.add"}, {"name", "博客"}})));
    importSite(host, "a.com", trade);
    importSite(host, "b.com", trade);
    const size_t before = listOf(call({{"method", "web.group.search"}}), "group_list").size();
    Json r = {{"method", method.toStdString()}, {"name", name.toStdString()}};
    // Rename rows always act on 外贸站, which holds two sites. For a new group no gid is sent.
    if (method == "web.group.update")
        r["gid"] = trade;
    const Json reply = call(r);
    const Json groups = listOf(call({{"method", "web.group.search"}}), "group_list");
    if (!msg.isEmpty()) {
        QCOMPARE(intOf(reply, "code"), 1);
        QCOMPARE(qtextOf(reply, "msg"), msg);
        QCOMPARE(groups.size(), before);
        // The list has the default group first and then the groups as they were added, so index 1
        // is 外贸站. A refused rename must leave its name alone.
        QCOMPARE(textOf(groups[1], "name"), std::string("外贸站"));
        return;
    }
    QVERIFY2(isOk(reply), json::dump(reply).c_str());
    const Json group = mapOf(reply, "group");
    QCOMPARE(qtextOf(group, "name"), name.trimmed());
    // The reply carries the count as the group list does.
    QVERIFY(json::find(group, "total_web"));
    // Both sites were imported into 外贸站, so a renamed group still counts 2, while a group just
    // added counts 0.
    QCOMPARE(intOf(group, "total_web"), method == "web.group.update" ? 2 : 0);
    for (const Json& g : groups)
        if (intOf(g, "id") == intOf(group, "id"))
            QCOMPARE(intOf(g, "total_web"), intOf(group, "total_web"));
}

// Every site has a group: a deleted group's sites go to the default group, which cannot be deleted, and a site
// imported without a group (the server import sends none) is in the default group too.
void StandinRequestsTest::deletedGroupLeavesItsSitesInTheDefault()
{
    const qint64 host = addHost();
    const qint64 test = intOf(mapOf(call({{"method", "web.group.add"}, {"name", "测试"}}), "group"), "id");
    for (const char* d : {"a.com", "b.com", "c.com"})
        importSite(host, d, test);
    // Sent through the application's import and not importSite, to test the request as the program
    // makes it, without a gid.
    const Json imported = testenv::run(rpcWebImport({{"host_id", host}, {"bt_sid", 99}, {"bt_web_name", "d.com"}, {"path", "/www/d"}}));
    QVERIFY2(isOk(imported), json::dump(imported).c_str());
    // Comparing the whole map also shows that no other group exists, which a look at single counts
    // would miss.
    auto counts = [&] {
        QMap<QString, int> out;
        for (const Json& g : listOf(call({{"method", "web.group.search"}}), "group_list"))
            out[qtextOf(g, "name")] = intOf(g, "total_web");
        return out;
    };
    QCOMPARE(counts(), (QMap<QString, int>{{"默认分组", 1}, {"测试", 3}}));
    QVERIFY(isOk(testenv::run(rpcWebGroupDelete({{"gid", test}}))));
    // The three sites of the deleted group join the one already there, 3 + 1 = 4, and the deleted
    // name is gone from the list.
    QCOMPARE(counts(), (QMap<QString, int>{{"默认分组", 4}}));
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"gid", 1}}), "total"), 4);
    const Json refused = call({{"method", "web.group.delete"}, {"gid", 1}});
    QCOMPARE(intOf(refused, "code"), 1);
    QCOMPARE(qtextOf(refused, "msg"), QString("默认分组不能删除"));
    QCOMPARE(intOf(call({{"method", "web.group.delete"}, {"gid", test}}), "code"), 1); // gone already
    QCOMPARE(counts(), (QMap<QString, int>{{"默认分组", 4}}));
}

// A package is a gzip-compressed tar; anything else named .zvt.gz is refused with its name and the reason, and the
// same bytes under another name leave the listed package as it was.
void StandinRequestsTest::packageImportsTakeOnlyPackages()
{
    const QByteArray goodBytes = standintest::makePackage(files_.filePath("made.zvt.gz"));
    QVERIFY(!goodBytes.isEmpty());
    QByteArray noise(300000, '\0');
    // A fixed pattern keeps the test repeatable. It begins with the bytes 13 and 151, while gzip
    // data begins with 31 and 139, so the file fails as gzip at its very start.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QByteArray gzippedText;
    {
        const QString plain = standinRequestsWriteFile(files_.filePath("plain.txt"), QByteArray(2000, 'x'));
        QProcess gz;
        // Valid gzip around plain text: it unpacks without error but is no tar, so a check of the
        // gzip signature alone would let it in. The test needs the gzip command on the machine.
        gz.start("gzip", {"-c", plain});
        QVERIFY(gz.waitForFinished(10000));
        gzippedText = gz.readAllStandardOutput();
    }
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* msg; // empty: taken
    };
    // The order matters, as all cases share one store. The good package must be listed before the
    // same bytes come under another name, and it is sent again last to show that a repeat under
    // its own name is accepted.
    const Case cases[] = {
        {"empty.zvt.gz", QByteArray(), "empty.zvt.gz：文件内容为空"},
        {"random.zvt.gz", noise, "random.zvt.gz：不是网站包（应为gzip压缩的tar文件）"},
        {"text.zvt.gz", gzippedText, "text.zvt.gz：不是网站包（应为gzip压缩的tar文件）"},
        {"good.zvt.gz", goodBytes, ""},
        {"中文 站包.zvt.gz", goodBytes, "中文 站包.zvt.gz：与本地站包「good」内容相同，无需重复导入"},
        {"good.zvt.gz", goodBytes, ""}, // the same file again changes nothing
    };
    for (const Case& k : cases) {
        const QString path = standinRequestsWriteFile(files_.filePath(QString::fromUtf8(k.file)), k.bytes);
        QVERIFY(!path.isEmpty());
        const Json r = call({{"method", "app.pack.add"}, {"pack_path", path.toStdString()}});
        if (*k.msg) {
            QCOMPARE(intOf(r, "code"), 1);
            QCOMPARE(qtextOf(r, "msg"), QString::fromUtf8(k.msg));
        } else {
            QVERIFY2(isOk(r), json::dump(r).c_str());
        }
    }
    const Json packs = listOf(call({{"method", "app.pack.search"}}), "app_pack_list");
    // Of the six requests two are accepted, both for the same package, so the list holds one
    // entry.
    QCOMPARE(packs.size(), size_t(1));
    QCOMPARE(textOf(packs[0], "name"), std::string("good"));
    // What the stand-in itself makes is a package it takes back.
    const Json basic = listOf(call({{"method", "app.basic.search"}}), "app_list")[0];
    const QString copy = files_.filePath("basic.zvt.gz");
    QVERIFY(QFile::copy(qtextOf(basic, "path"), copy));
    QVERIFY2(isOk(call({{"method", "app.pack.add"}, {"pack_path", copy.toStdString()}})), "basic package");
}

void StandinRequestsTest::uploadsNameTheFileAndTheReason_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("msg");
    const QByteArray png = pngBytes(40, 30);
    QTest::newRow("picture: empty") << QByteArray("image.upload") << QByteArray("a.png") << QByteArray() << "a.png：文件内容为空";
    QTest::newRow("picture: text") << QByteArray("image.upload") << QByteArray("b.png") << QByteArray("not a picture")
                                   << "b.png：文件不是图片（支持png、jpg、gif、webp、bmp）";
    // A real picture comes first and the filling after it, so the file is recognisable as PNG and
    // its size is the reason left to refuse it.
    QTest::newRow("picture: over 16 MB") << QByteArray("image.upload") << QByteArray("big.png") << png + QByteArray(16 << 20, 'x')
                                         << "big.png：文件过大（最多16MB）";
    // The header line of 10 bytes is followed by 16,777,216 more, which puts the file 10 bytes
    // over the limit.
    QTest::newRow("products: over 16 MB") << QByteArray("product.import.csv") << QByteArray("huge.csv")
                                          << "title,sku\n" + QByteArray(16 << 20, 'a') << "huge.csv：文件过大（最多16MB），未导入任何产品";
    QTest::newRow("products: empty") << QByteArray("product.import.csv") << QByteArray("empty.csv") << QByteArray()
                                     << "empty.csv：文件内容为空，未导入任何产品";
    QTest::newRow("products: a header only") << QByteArray("product.import.csv") << QByteArray("head.csv") << QByteArray("title,sku\n")
                                             << "head.csv：CSV文件中没有产品";
    // The content would do as a CSV, so the refusal must come from the suffix of the name.
    QTest::newRow("products: not a csv") << QByteArray("product.import.csv") << QByteArray("p.xlsx") << QByteArray("title\nA\n")
                                         << "p.xlsx：不是CSV文件，未导入任何产品";
}

// A refused upload names the file it came as and says why; nothing is stored.
void StandinRequestsTest::uploadsNameTheFileAndTheReason()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, msg);
    const qint64 album = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "产品图"}, {"album_id", 0}}), "album"), "id");
    const Json r = upload(method, file, bytes, {{"album_id", QByteArray::number(album)}});
    QCOMPARE(intOf(r, "code"), 1);
    QCOMPARE(qtextOf(r, "msg"), msg);
    // Both stores are checked whichever method the row used, so a picture must not turn up among
    // the products or the other way round.
    QCOMPARE(intOf(call({{"method", "image.search"}, {"page", 1}, {"album_id", Json::array({album})}}), "total"), 0);
    QCOMPARE(intOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}, {"cate_id", 0}, {"tag_id", 0}}), "total"), 0);
}

void StandinRequestsTest::localTablesNameTheFileAndTheReason_data()
{
    QTest::addColumn<QString>("method"); // "file.excel.head": uploaded first; "web.sql.excel.make": a local path
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("msg");
    QTest::newRow("article sheet: empty") << "file.excel.head" << "empty.xlsx" << QByteArray() << "empty.xlsx：文件内容为空";
    QTest::newRow("article sheet: text") << "file.excel.head" << "fake.xlsx" << QByteArray("no workbook") << "fake.xlsx：文件不是有效的xlsx表格";
    QTest::newRow("article sheet: not a table") << "file.excel.head" << "notes.txt" << QByteArray("a,b") << "notes.txt：请使用.xlsx或.csv格式的表格";
    // One byte over the limit, 16,777,217 in all. The content is no workbook either, so the size
    // has to be checked first for this message to appear.
    QTest::newRow("article sheet: over 16 MB") << "file.excel.head" << "huge.xlsx" << QByteArray((16 << 20) + 1, 'x') << "huge.xlsx：文件过大（最多16MB）";
    QTest::newRow("sql sheet: empty") << "web.sql.excel.make" << "empty.xlsx" << QByteArray() << "empty.xlsx：文件内容为空";
    QTest::newRow("sql sheet: text") << "web.sql.excel.make" << "fake.xlsx" << QByteArray("no workbook") << "fake.xlsx：文件不是有效的xlsx表格";
    QTest::newRow("sql sheet: over 16 MB") << "web.sql.excel.make" << "huge.xlsx" << QByteArray((16 << 20) + 1, 'x') << "huge.xlsx：文件过大（最多16MB）";
    // The sheet can be read and has a row, but its sql cell is empty, so there is nothing to run.
    QTest::newRow("sql sheet: no sql") << "web.sql.excel.make" << "only.csv" << QByteArray("domain,sql\na.com,\n") << "only.csv：表格中没有可用的SQL";
}

void StandinRequestsTest::localTablesNameTheFileAndTheReason()
{
    QFETCH(QString, method);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, msg);
    Json r;
    if (method == "file.excel.head") {
        // The upload itself takes any content, even an empty file. The refusal comes with
        // file.excel.head, which must still name the file as it was uploaded.
        const Json up = upload("file.upload", file.toUtf8(), bytes);
        QVERIFY2(isOk(up), json::dump(up).c_str());
        r = call({{"method", "file.excel.head"}, {"file", textOf(up, "file")}});
        // A refused upload is not kept.
        QVERIFY2(!QFile::exists(qtextOf(up, "file")), textOf(up, "file").c_str());
    } else {
        const QString path = standinRequestsWriteFile(files_.filePath(file), bytes);
        r = call({{"method", "web.sql.excel.make"}, {"excel_path", path.toStdString()}});
    }
    QCOMPARE(intOf(r, "code"), 1);
    QCOMPARE(qtextOf(r, "msg"), msg);
}

void StandinRequestsTest::articleSheetUploadGoesWithItsImport_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("msg"); // empty: imported
    QTest::newRow("imported") << QByteArray("title,content\nT,C\n") << "";
    // The single row has a title but an empty content, so the sheet is readable and yet yields no
    // article.
    QTest::newRow("nothing to import") << QByteArray("title,content\nT,\n") << "表格中没有可导入的文章";
}

// The sheet stays for the import that follows its head, and goes with that import, whatever it finds.
void StandinRequestsTest::articleSheetUploadGoesWithItsImport()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, msg);
    const Json up = upload("file.upload", "a.csv", bytes);
    QVERIFY2(isOk(up), json::dump(up).c_str());
    const QString stored = qtextOf(up, "file");
    QVERIFY(isOk(call({{"method", "file.excel.head"}, {"file", stored.toStdString()}})));
    // Reading the head must leave the file in place, because the import below is given the same
    // path.
    QVERIFY(QFile::exists(stored));
    const Json r = call({{"method", "article.import.excel"}, {"file", stored.toStdString()}, {"mark", Json::array({0, 2})}});
    // For the row that succeeds the message is compared with itself, so any wording passes. The
    // next line checks success or refusal for both rows.
    QCOMPARE(qtextOf(r, "msg"), msg.isEmpty() ? qtextOf(r, "msg") : msg);
    QCOMPARE(isOk(r), msg.isEmpty());
    QVERIFY2(!QFile::exists(stored), qPrintable(stored));
}

// A picture keeps the suffix its kind has: a jpg is no ".jpg.jpg", a picture without its suffix gets one.
void StandinRequestsTest::picturesKeepTheirOwnSuffix()
{
    const qint64 album = intOf(mapOf(call({{"method", "image.album.save"}, {"name", "产品图"}, {"album_id", 0}}), "album"), "id");
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* suffix;
    };
    // The content decides: JPEG bytes keep .jpg or .JPEG as typed and get .jpg when the name has
    // no suffix, while PNG bytes named shot.jpg become shot.jpg.png.
    for (const Case& k : {Case{"ad.jpg", jpgBytes(), "_ad.jpg"}, Case{"ad.JPEG", jpgBytes(), "_ad.JPEG"},
                          Case{"photo", jpgBytes(), "_photo.jpg"}, Case{"shot.jpg", pngBytes(20, 20), "_shot.jpg.png"},
                          Case{"p.png", pngBytes(20, 20), "_p.png"}}) {
        const Json r = upload("image.upload", k.file, k.bytes, {{"album_id", QByteArray::number(album)}});
        QVERIFY2(isOk(r), json::dump(r).c_str());
        const QString path = qtextOf(mapOf(r, "image"), "image_path");
        QVERIFY2(path.endsWith(QString::fromUtf8(k.suffix)) && !path.endsWith(".jpg.jpg"), qPrintable(path));
    }
}

// An account whose alias holds "拒绝" refuses the calls that use it; "拒绝2" answers two first. Saving it again
// starts the count afresh.
void StandinRequestsTest::accountsRefuseWhenTheirAliasSaysSo()
{
    const Json accounts = listOf(call({{"method", "api.account.search"}, {"type", ""}}), "account_list");
    Json trans, text;
    for (const Json& a : accounts) {
        // Takes the first translation account, and below it one text account by name. If either is
        // missing, its variable stays null and the check after the loop stops the test.
        if (textOf(a, "type") == "trans" && trans.is_null())
            trans = a;
        if (textOf(a, "type") == "text" && textOf(a, "name") == "DeepSeek")
            text = a;
    }
    QVERIFY(trans.is_object() && text.is_object());
    // Sends the account back under its own id, name and type, so that the alias is what the test
    // varies between saves.
    auto save = [&](const Json& a, const char* alias) {
        return isOk(call({{"method", "api.account.save"}, {"id", intOf(a, "id")}, {"name", textOf(a, "name")}, {"type", textOf(a, "type")},
                          {"alias", alias}, {"api", R"({"APPID":"1","APISecret":"2"})"}}));
    };
    auto translate = [&](const char* query) {
        return testenv::run(rpcAiTrans({{"trans_name", textOf(trans, "name")}, {"query", query}, {"from", "zh"}, {"to", "en"}}));
    };
    QVERIFY(isOk(translate("标题")));
    // The number in the alias is the count of calls still answered: after this save the first two
    // translations succeed, and the third and fourth are refused.
    QVERIFY(save(trans, "测试拒绝2"));
    QVERIFY(isOk(translate("标题")));
    QVERIFY(isOk(translate("正文")));
    const Json refused = translate("摘要");
    QCOMPARE(intOf(refused, "code"), 1);
    QCOMPARE(qtextOf(refused, "msg"), qtextOf(trans, "name") + "接口调用失败：账号额度已用完（模拟拒绝）");
    QCOMPARE(intOf(translate("作者"), "code"), 1);
    QVERIFY(save(trans, "测试拒绝2"));
    // The second save has set the count back, so this call is answered although the last two were
    // refused. The empty alias saved next ends the refusing altogether.
    QVERIFY(isOk(translate("标题")));
    QVERIFY(save(trans, ""));
    QVERIFY(isOk(translate("标题")));

    QVERIFY(isOk(call({{"method", "ai.title.make"}, {"api_id", intOf(text, "id")}, {"ask", Json::array({"独立站"})}})));
    // Without a number the refusal starts at the first call. Two different methods use this
    // account, and both must be refused.
    QVERIFY(save(text, "拒绝"));
    QCOMPARE(intOf(call({{"method", "ai.title.make"}, {"api_id", intOf(text, "id")}, {"ask", Json::array({"独立站"})}}), "code"), 1);
    QCOMPARE(intOf(call({{"method", "article.title.take"}, {"api_id", intOf(text, "id")}, {"content", "<p>正文</p>"}}), "code"), 1);
}

TV_TEST_MAIN(StandinRequestsTest)
#include "test_standin_requests.moc"
