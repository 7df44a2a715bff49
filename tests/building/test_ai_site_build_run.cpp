// The AI site build's run without a window, against the scripted backend: the titles' request and where its
// titles go, the generation run with one request per account at a time, a refused row waiting and taken again,
// a reply finding its row after another was removed, a rebuild, and a run that is gone mid-request.
#include "building/AiSiteBuildRun.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "BuildingTestUtil.h"

#include <QSignalSpy>
#include <QtTest>
#include "support/TestMain.h"

using namespace buildingtest;

namespace {

Json aiSiteBuildRunAccount(int id, const char* alias)
{
    return Json{{"id", id}, {"name", "DeepSeek"}, {"alias", alias}};
}

Json aiSiteBuildRunSite(const std::string& domain, int hostId, const std::string& title = "")
{
    return Json{{"domain", domain}, {"title", title}, {"gid", 3}, {"host_id", hostId}};
}

QStringList fieldOf(const std::vector<AiSiteBuildRun::Record>& rows, const char* key)
{
    QStringList out;
    for (const auto& r : rows)
        out << qtextOf(*r, key);
    return out;
}

} // namespace

class AiSiteBuildRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<AiSiteBuildRun::State> state;
    std::unique_ptr<AiSiteBuildRun> run;
    QHash<QByteArray, int> refusals; // per domain: how many refusals its next requests get
    int inFlight = 0;
    int maxInFlight = 0;
    int served = 0;
    int nextId = 100;

    QList<const TestBackend::Request*> all(const QByteArray& method) const
    {
        QList<const TestBackend::Request*> out;
        for (const auto& r : backend->requests)
            if (r.method() == method)
                out << &r;
        return out;
    }
    // Three sites on two servers, two accounts chosen; ticks only when the test says.
    void prepare(bool link = false)
    {
        Json plan = Json::object();
        plan["1"] = Json::array({aiSiteBuildRunSite("a.com", 1, "A站"), aiSiteBuildRunSite("b.com", 1, "B站")});
        plan["2"] = Json::array({aiSiteBuildRunSite("c.com", 2, "C站")});
        run->setPlan(plan);
        run->takeRowsFromPlan();
        state->form = Json{{"ai_ids", {1, 2}}, {"ai_list", {aiSiteBuildRunAccount(1, "甲"), aiSiteBuildRunAccount(2, "乙")}}, {"script_title", "茶叶"},
                           {"style", "极简"}, {"color", "蓝"}, {"layout", "卡片"}, {"script", "多图"}, {"link", link},
                           {"lang", {{"id", 1}, {"name", "英文"}}}};
        run->setTimings(600000, 200);
    }
    bool allGenerated() const
    {
        for (const auto& r : state->rows)
            if (!json::find(*r, "id"))
                return false;
        return !state->rows.empty();
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        state = std::make_unique<AiSiteBuildRun::State>();
        run = std::make_unique<AiSiteBuildRun>(*state);
        refusals.clear();
        inFlight = maxInFlight = served = 0;
        backend->handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "web.ai.build")
                return std::nullopt;
            // The first two replies stay out long enough for the checks made while both are out, however slowly a
            // loaded machine brings the second request; the rest come back at once.
            const int delayMs = ++served <= 2 ? 2000 : 80;
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            QTimer::singleShot(delayMs, [this] { --inFlight; });
            const QByteArray domain = r.field("domain");
            if (refusals.value(domain) > 0) {
                --refusals[domain];
                return TestBackend::json(Json{{"code", 1}, {"msg", "AI接口繁忙"}}, delayMs);
            }
            const Json web{{"id", nextId++}, {"domain", domain.toStdString()}, {"title", r.field("title").toStdString()},
                           {"preview", "http://127.0.0.1/p"}};
            return TestBackend::json(Json{{"code", 0}, {"web", web}}, delayMs);
        };
    }
    void cleanup()
    {
        run.reset();
        state.reset();
        session.reset();
        backend.reset();
    }

    void titlesGoToEveryRowAndThePlan();
    void titleReplies_data();
    void titleReplies();
    void generationOneRequestPerAccountAndRetry();
    void replyFindsItsRowAfterRemoval();
    void rebuildMakesTheRowWait();
    void goneRunSendsNothingMore();
};

void AiSiteBuildRunTest::titlesGoToEveryRowAndThePlan()
{
    prepare();
    backend->script("ai.title.make", Json{{"code", 0}, {"title_list", Json::array({"T1", "T2"})}});
    QSignalSpy titles(run.get(), &AiSiteBuildRun::titlesChanged);
    run->tick(); // no run under way: nothing goes out
    QCOMPARE(backend->requests.size(), 0);
    run->start(AiSiteBuildRun::titleRun());
    QCOMPARE(fieldOf(state->rows, "msg"), QStringList(3, "准备生成标题"));
    run->tick();
    QCOMPARE(state->runLabel, QString("正在生成标题"));
    run->tick(); // the titles' request is out: a second tick sends nothing
    QTRY_COMPARE_WITH_TIMEOUT(state->runLabel, QString(), 10000);
    QCOMPARE(all("ai.title.make").size(), 1);
    const auto* req = all("ai.title.make").first();
    QCOMPARE(req->field("api_id"), QByteArray("1"));
    QCOMPARE(req->values("ask"), (QList<QByteArray>{"茶叶", "请根据上面的提示使用英文生成3个网站的标题"}));
    // Fewer titles than rows: they are used again in turn.
    QCOMPARE(fieldOf(state->rows, "title"), (QStringList{"T1", "T2", "T1"}));
    QCOMPARE(fieldOf(state->rows, "msg"), QStringList(3, ""));
    QCOMPARE(titles.size(), 1);
    QCOMPARE(run->titles(), (Json{{"a.com", "T1"}, {"b.com", "T2"}, {"c.com", "T1"}}));
}

void AiSiteBuildRunTest::titleReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("notice");
    QTest::newRow("refused") << QByteArray(R"({"code":1,"msg":"额度不足"})") << "额度不足" << "";
    QTest::newRow("no titles") << QByteArray(R"({"code":0,"title_list":[]})") << "" << "GPT无法理解指令，请优化指令。";
    QTest::newRow("titles not text") << QByteArray(R"({"code":0,"title_list":[{"a":1},null]})") << ""
                                     << "GPT无法理解指令，请优化指令。";
}

void AiSiteBuildRunTest::titleReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, failed);
    QFETCH(QString, notice);
    prepare();
    backend->script("ai.title.make", TestBackend::raw(reply, "application/json"));
    QSignalSpy failures(run.get(), &AiSiteBuildRun::failed);
    QSignalSpy notices(run.get(), &AiSiteBuildRun::notice);
    run->start(AiSiteBuildRun::titleRun());
    run->tick();
    QTRY_COMPARE_WITH_TIMEOUT(state->runLabel, QString(), 10000);
    QCOMPARE(failures.size(), failed.isEmpty() ? 0 : 1);
    if (!failed.isEmpty())
        QVERIFY2(failures[0][0].toString().contains(failed), qPrintable(failures[0][0].toString()));
    QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty())
        QCOMPARE(notices[0][0].toString(), notice);
    // The planned titles stay.
    QCOMPARE(fieldOf(state->rows, "title"), (QStringList{"A站", "B站", "C站"}));
}

void AiSiteBuildRunTest::generationOneRequestPerAccountAndRetry()
{
    prepare(true);
    refusals["b.com"] = 1;
    run->start(AiSiteBuildRun::siteRun());
    // Each tick sends the next free row; two accounts: the third tick sends nothing while both are out.
    run->tick();
    QTRY_COMPARE_WITH_TIMEOUT(all("web.ai.build").size(), 1, 10000);
    run->tick();
    QTRY_COMPARE_WITH_TIMEOUT(all("web.ai.build").size(), 2, 10000);
    run->tick();
    QCOMPARE(state->concurrency, 2);
    QCOMPARE(state->buildingDomains, (QStringList{"a.com", "b.com"}));
    QCOMPARE(qtextOf(*state->rows[0], "msg"), QString("正在生成网站 [甲]"));
    QCOMPARE(qtextOf(*state->rows[1], "msg"), QString("正在生成网站 [乙]"));
    QCOMPARE(qtextOf(*state->rows[2], "msg"), QString("准备生成网站"));
    const auto* first = all("web.ai.build")[0];
    QCOMPARE(first->field("domain"), QByteArray("a.com"));
    QCOMPARE(first->field("account_id"), QByteArray("1"));
    QCOMPARE(first->field("style"), QByteArray("极简"));
    QCOMPARE(first->field("rebuild"), QByteArray("false"));
    // The link ring: the first row links to the last.
    QCOMPARE(QString::fromUtf8(first->field("script_link")), QString("底部增加友情链接 标题 C站 链接到 http://c.com"));
    QCOMPARE(all("web.ai.build")[1]->field("account_id"), QByteArray("2"));
    // The refused row says why and stays taken for the retry wait.
    QTRY_VERIFY_WITH_TIMEOUT(qtextOf(*state->rows[1], "msg").startsWith("准备重试 [乙] "), 10000);
    QVERIFY(qtextOf(*state->rows[1], "msg").contains("AI接口繁忙"));
    QVERIFY(state->buildingDomains.contains("b.com"));
    // Ticks take the rest until every row is generated; then the run ends.
    QTRY_VERIFY_WITH_TIMEOUT((run->tick(), allGenerated() && state->runLabel.isEmpty()), 10000);
    QCOMPARE(maxInFlight, 2);
    QCOMPARE(all("web.ai.build").size(), 4);
    QVERIFY(state->buildingDomains.isEmpty());
    QCOMPARE(fieldOf(state->rows, "domain"), (QStringList{"a.com", "b.com", "c.com"}));
    QCOMPARE(fieldOf(state->rows, "msg"), QStringList(3, ""));
    // A generated row keeps the planned values its record lacks.
    QCOMPARE(intOf(*state->rows[2], "host_id"), 2);
}

void AiSiteBuildRunTest::replyFindsItsRowAfterRemoval()
{
    prepare();
    run->start(AiSiteBuildRun::siteRun());
    run->tick();
    QTRY_COMPARE_WITH_TIMEOUT(all("web.ai.build").size(), 1, 10000);
    run->tick();
    QTRY_COMPARE_WITH_TIMEOUT(all("web.ai.build").size(), 2, 10000);
    // The first row goes while its request is out; the second's reply still lands on its own row, now the first.
    run->removeRow(state->rows[0]);
    QCOMPARE(fieldOf(state->rows, "domain"), (QStringList{"b.com", "c.com"}));
    QCOMPARE(state->sitePlan.size(), std::size_t(2));
    QTRY_VERIFY_WITH_TIMEOUT(json::find(*state->rows[0], "id"), 10000);
    QCOMPARE(fieldOf(state->rows, "domain"), (QStringList{"b.com", "c.com"}));
    QVERIFY2(run->titles() == (Json{{"b.com", "B站"}, {"c.com", "C站"}}), json::dump(run->titles()).c_str());
}

void AiSiteBuildRunTest::rebuildMakesTheRowWait()
{
    prepare();
    run->start(AiSiteBuildRun::siteRun());
    QTRY_VERIFY_WITH_TIMEOUT((run->tick(), allGenerated() && state->runLabel.isEmpty()), 10000);
    const int before = all("web.ai.build").size();
    const Json reply = testenv::run(run->rebuild(state->rows[2]));
    QVERIFY(isOk(reply));
    const auto* req = all("web.ai.build").last();
    QCOMPARE(all("web.ai.build").size(), before + 1);
    QCOMPARE(req->field("rebuild"), QByteArray("true"));
    QCOMPARE(req->field("account_id"), QByteArray("1")); // the third row, of two accounts
    QCOMPARE(req->field("style"), QByteArray()); // no random pick on a rebuild
    QVERIFY(!json::find(*state->rows[2], "id"));
    QCOMPARE(qtextOf(*state->rows[2], "msg"), QString("准备重构网站"));
    QCOMPARE(state->runLabel, QString("生成网站"));
}

void AiSiteBuildRunTest::goneRunSendsNothingMore()
{
    prepare();
    state->form["ai_ids"] = Json::array({1});
    state->form["ai_list"] = Json::array({aiSiteBuildRunAccount(1, "甲")});
    run->start(AiSiteBuildRun::siteRun());
    run->tick();
    QTRY_COMPARE_WITH_TIMEOUT(all("web.ai.build").size(), 1, 10000);
    run.reset();
    // The reply comes back to nothing; no request follows it.
    QTRY_COMPARE_WITH_TIMEOUT(inFlight, 0, 10000);
    QTest::qWait(300);
    QCOMPARE(all("web.ai.build").size(), 1);
    QCOMPARE(state->buildingDomains, QStringList{"a.com"});
}

TV_TEST_GUILESS_MAIN(AiSiteBuildRunTest)
#include "test_ai_site_build_run.moc"
