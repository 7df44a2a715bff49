// The stand-in's store at the size of a site farm, through its real methods and nothing else: seeding N sites
// and N articles (one transaction per bulk write of 1,000), the list searches a page of 20 at a time with the
// lists' filters, orders and keyword search, and the bulk move of every site but 100 to another group.
// Usage: bench_standin_store [count=1000] [searches per shape=21]
#include "StandinServer.h"

#include "core/Json.h"
#include "core/ProtectedField.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times a StandinServer in this process by handing it forms and reading its replies, with the
// results printed beside fixed goals. A first account and its sign-in come first, because the
// access token from that reply goes into the later forms. Sites and articles are then seeded, and
// two task requests are made on some of them, so that the searches have both plain and busy
// records to find. The bulk move comes last because it changes the groups that one of the searches
// filters on.
constexpr int kBatch = 1000;
constexpr int kRunning = 30;
constexpr double kSeedGoalS = 30.0;
constexpr double kSearchGoalMs = 5.0;
constexpr double kBulkGoalMs = 1000.0;
constexpr qint64 kSeedCapMs = 120000; // the old store seeds in quadratic time: it is stopped here

// Takes the list by value, so the sort leaves the caller's order alone. An even count gives the
// upper of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one record and
    // one round.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    QCoreApplication app(argc, argv);
    testenv::isolate();
    // Declared before the server, so it is destroyed after it and the folder outlasts the server
    // using it.
    QTemporaryDir dir;
    standin::StandinServer server(dir.path());
    server.setJobMs(10 * 60 * 1000); // the tasks keep running for the whole run
    if (!server.start(0)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    auto one = [&](Json form) {
        std::vector<Json> r = server.serveBatch({std::move(form)});
        return r.empty() ? Json() : r.front();
    };
    one({{"method", "api.init"}, {"agent_id", 1000}});
    one({{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
    // The sign-in reply is sealed with the key the application shares with the backend.
    const Json login = one({{"method", "admin.login"}, {"username", "root"}, {"password", "pw1"}});
    const std::optional<std::string> clear = openProtectedField(login.value("data", Json()));
    // A reply that can't be opened or parsed ends as an empty token, which stops the run with exit
    // code 2.
    const std::string token = clear ? textOf(json::parse(*clear).value_or(Json()), "access_token") : std::string();
    if (token.empty())
        return 2;
    // The form is a copy, so a search form kept for many rounds never gains the token itself.
    auto call = [&](Json form) {
        form["access_token"] = token;
        return one(std::move(form));
    };
    // Runs forms in bulk writes of kBatch; the number served before the cap.
    auto bulk = [&](int n, const QElapsedTimer& since, auto makeForm) {
        int done = 0;
        // The cap is looked at only between batches, so a batch already begun runs to its end and
        // the total time can pass the cap.
        while (done < n && since.elapsed() < kSeedCapMs) {
            std::vector<Json> forms;
            // With n = 2500 the batches cover 0 to 999, 1000 to 1999 and 2000 to 2499.
            for (int i = done; i < std::min(n, done + kBatch); ++i) {
                Json f = makeForm(i);
                f["access_token"] = token;
                forms.push_back(std::move(f));
            }
            server.serveBatch(forms);
            done += int(forms.size());
        }
        return done;
    };

    std::printf("stand-in store with %d sites and %d articles\n", count, count);
    // Started ahead of the host and the two groups, so those three calls count in the site time.
    // Articles have their own timer and so their own full cap.
    QElapsedTimer seed;
    seed.start();
    const std::int64_t host = intOf(mapOf(call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.8"}}), "host"), "id");
    call({{"method", "web.group.add"}, {"name", "博客"}});
    call({{"method", "web.group.add"}, {"name", "商城"}});
    const int sites = bulk(count, seed, [&](int i) {
        // Every third site, from the first, asks for group 1: 334 of 1000. None asks for group 2,
        // which the check after the bulk move relies on.
        return Json{{"method", "web.import"}, {"host_id", host}, {"bt_sid", i + 1}, {"gid", i % 3 == 0 ? 1 : 0},
                    {"bt_web_name", "site" + std::to_string(i) + ".example.com"}, {"path", "/www/wwwroot"}};
    });
    const double siteSeedS = seed.elapsed() / 1000.0;
    QElapsedTimer seedArticles;
    seedArticles.start();
    const int articles = bulk(count, seedArticles, [](int i) {
        // The status cycles through 0, 1 and 2, so the search for status 1 has about a third of
        // the articles to pick from.
        return Json{{"method", "article.save"}, {"id", 0}, {"title", "文章标题 " + std::to_string(i)},
                    {"description", "这是一篇关于建站与内容运营的文章，第 " + std::to_string(i) + " 篇。"},
                    {"keywords", Json::array({"建站", "运营", "k" + std::to_string(i)})}, {"status", i % 3}};
    });
    const double articleSeedS = seedArticles.elapsed() / 1000.0;
    // Ids 7, 14 and so on up to 210, used for both sites and articles. The task requests come
    // after both seed times are read and are not part of them.
    Json running = Json::array();
    for (int i = 1; i <= kRunning; ++i)
        running.push_back(i * 7);
    call({{"method", "web.ssl.apply"}, {"check_ids", running}, {"ssl_auto", -1}});
    call({{"method", "article.task.add"}, {"name", "改写"}, {"arg", "{}"}, {"status", 1}, {"check_ids", running}});
    // A seeding cut short by the cap misses the goal even if its time were low.
    std::printf("seeding %d sites: %.2f s, %d articles: %.2f s  [goal under %.0f s each: %s]\n", sites, siteSeedS,
                articles, articleSeedS, kSeedGoalS,
                verdict(sites == count && articles == count && siteSeedS < kSeedGoalS && articleSeedS < kSeedGoalS));
    if (sites < count || articles < count)
        std::printf("  (seeding stopped at the %.0f s cap)\n", kSeedCapMs / 1000.0);

    // The key says which array of the reply holds the page, so the printed line can set its size
    // beside the total.
    struct Shape {
        const char* name;
        Json form;
        const char* listKey;
    };
    // The middle page is count / 40 because a page holds 20: 1000 sites fill 50 pages and page 25
    // is asked for. Small counts fall back to page 1.
    const std::vector<Shape> shapes = {
        {"sites, page 1, newest change first", {{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "installed"}, {"order_by", "web.up_time desc"}}, "web_list"},
        {"sites, a page in the middle", {{"method", "web.search"}, {"page", std::max(1, count / 40)}, {"limit", 20}, {"tap", "installed"}, {"order_by", "web.up_time desc"}}, "web_list"},
        {"sites of a group", {{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "installed"}, {"gid", 1}, {"order_by", "web.up_time desc"}}, "web_list"},
        {"sites, keyword", {{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "installed"}, {"keyword", "site12"}, {"order_by", "web.up_time desc"}}, "web_list"},
        {"sites with a task", {{"method", "web.search"}, {"page", 1}, {"limit", 20}, {"tap", "task"}}, "web_list"},
        {"sites, running ones re-read", {{"method", "web.search"}, {"page", 1}, {"limit", 30}, {"ids", running}}, "web_list"},
        {"articles, page 1", {{"method", "article.search"}, {"page", 1}, {"limit", 20}}, "article_list"},
        {"articles, one status, keyword", {{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"status", Json::array({1})}, {"keyword", "标题 1"}}, "article_list"},
        {"articles with a task", {{"method", "article.task.search"}}, "article_list"},
    };
    bool searchesOk = true;
    for (const Shape& s : shapes) {
        std::vector<double> ms;
        // Keeps the reply of the last round, read for the counts once timing is over.
        Json last;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            last = call(s.form);
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        const double m = median(ms);
        // One miss keeps this false, yet the remaining shapes still run and print.
        searchesOk = searchesOk && m < kSearchGoalMs;
        std::printf("search %-32s median %7.2f ms, max %7.2f ms (%3zu of %5lld)  [goal median under %.0f ms: %s]\n",
                    s.name, m, *std::max_element(ms.begin(), ms.end()), listOf(last, s.listKey).size(),
                    (long long)intOf(last, "total"), kSearchGoalMs, verdict(m < kSearchGoalMs));
    }

    // 全选 but 100, then every one of them to the second group, as the list sends it.
    Json unticked = Json::array();
    // Ids 3, 6 and so on up to 300. The expected result of sites - 100 needs all hundred to exist,
    // so it takes a count of at least 300.
    for (int i = 1; i <= 100; ++i)
        unticked.push_back(i * 3);
    Json move = {{"method", "web.update"}, {"check_all", true}, {"check_ids", Json::array()},
                 {"uncheck_ids", unticked}, {"tap", "installed"}, {"column", "gid"}, {"value", 2}};
    QElapsedTimer t;
    t.start();
    const Json moved = call(move);
    const double bulkMs = t.nsecsElapsed() / 1e6;
    // Asked after the time is taken. One row is enough, as only the total is used.
    const Json inGroup = call({{"method", "web.search"}, {"page", 1}, {"limit", 1}, {"gid", 2}});
    std::printf("bulk move of %lld sites to a group (全选, 100 unticked): %.0f ms in one transaction, %lld now in "
                "the group  [goal under %.0f ms: %s]\n",
                (long long)intOf(moved, "total"), bulkMs, (long long)intOf(inGroup, "total"), kBulkGoalMs,
                verdict(bulkMs < kBulkGoalMs && intOf(inGroup, "total") == sites - 100));
    // The exit code reflects the search medians alone; the seeding and bulk move verdicts are only
    // printed.
    return searchesOk ? 0 : 3;
}
