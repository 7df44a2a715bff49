// The stand-in backend served in-process on an ephemeral port: sign-in and protected data as the application
// reads them, the token check, paging, filters, selection deletes, tasks, the status socket and file serving.
#include "StandinClient.h"
#include "StandinServer.h"
#include "methods/Sheets.h"

#include "core/AppGlobals.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>
#include <unistd.h>
#include "support/TestMain.h"

using standin::StandinServer;
using standintest::post;
using standintest::rawGet;

// Each slot, and each row of a data-driven slot, runs against a new server on a new temporary
// folder, built by init and dropped by cleanup, so the expected ids and totals are exact. Requests
// travel two ways: call and post send a form straight to the server and show its reply, while
// testenv::run drives the application's own rpc functions through the session. Most slots begin
// with signIn, which initialises the backend, creates the first administrator and fills token_.
// From then on call adds that token to its requests, and a slot changes token_ to act as somebody
// else.
class StandinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void init();
    void cleanup();

    void methodTableIsSound();
    void initFirst();
    void signInAsTheApplicationReadsIt();
    void tokenCheck_data();
    void tokenCheck();
    void pagingAndFilters();
    void selectionDeletes_data();
    void selectionDeletes();
    void selectAllKeepsToItsTab_data();
    void selectAllKeepsToItsTab();
    void taskMsgClears();
    void protectedFieldsAtRestAndRoundTrip();
    void statusSocket();
    void fileConfinement_data();
    void fileConfinement();
    void malformedRequests();
    void exitKeepsData();
    void hostileRequests_data();
    void hostileRequests();
    void userListOnlyForMainAdministrator();
    void idsNeverReused();
    void typesAndSecretsKeptOnSave();
    void listsStayLists();
    void repliesAsPagesReadThem();
    void spreadsheets();

private:
    // A raw form of (name, value) parts, signed in when token is set.
    static QByteArray rawForm(const QList<std::pair<QByteArray, QByteArray>>& fields, const QString& token = {});
    // Initialises, creates the first administrator and signs in; returns the token.
    QString signIn();
    // Without a token the field is left out altogether. With one, it replaces any access_token in
    // the request, so a test that sends a forged token has to use post.
    Json call(Json request) const
    {
        if (!token_.isEmpty())
            request["access_token"] = token_.toStdString();
        return post(server_->port(), request);
    }

    // The order matters for destruction, which runs backwards: the session goes first, then the
    // server, then the folder with the server's files.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<testenv::Session> session_;
    QString token_;
};

void StandinTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<StandinServer>(dir_->path());
    // When a check in init fails, QtTest does not run the slot, so the slots use server_ without
    // testing it.
    QVERIFY2(server_->start(0), qPrintable(server_->lastError()));
    QVERIFY(server_->port() != 0 && server_->port() != 16898);
    session_ = std::make_unique<testenv::Session>(server_->baseUrl());
    // QtTest uses one test object for all slots, so a token of the previous server would otherwise
    // still be here.
    token_.clear();
}

void StandinTest::cleanup()
{
    // The session refers to the server's address and the server keeps files in the folder, so they
    // are dropped in that order.
    session_.reset();
    server_.reset();
    dir_.reset();
}

// Returns an empty text on failure instead of using QVERIFY, whose bare return does not compile in
// a function with a result. Callers therefore wrap it as QVERIFY(!signIn().isEmpty()).
QString StandinTest::signIn()
{
    if (!isOk(post(server_->port(), {{"method", "api.init"}, {"agent_id", 1000}})))
        return {};
    // The reply is left unchecked on purpose of reuse: a second signIn in the same slot finds the
    // administrator already there and is refused here, and the login below still works.
    post(server_->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
    Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    // The success test comes first, so uni_key is looked up only in a good reply. Storing it
    // replaces the previous session key, after which values protected under an earlier sign-in no
    // longer open.
    if (!isOk(login) || !storeSessionKey(*json::find(login, "uni_key"))) {
        qWarning("sign-in failed: %s", json::dump(login).c_str());
        return {};
    }
    token_ = qtextOf(login, "access_token");
    // The application's rpc functions take the token from the preferences, not from token_, so
    // both are set.
    AppGlobals::appPreferences->setText("access_token", token_);
    return token_;
}

// The rows are checked once at start-up; a bad row would make every start fail.
void StandinTest::methodTableIsSound()
{
    // The check returns a description of the problem, or an empty text when the table is sound,
    // and that text becomes the failure message.
    const QString bad = standin::checkMethodTable();
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    // A floor and not an exact count, so adding methods does not break the test while losing a
    // large part of the table does.
    QVERIFY(standin::methodTable().size() > 150);
    QVERIFY(!signIn().isEmpty());
    // The canned lists come from the resource.
    const Json apps = call({{"method", "app.basic.search"}});
    QCOMPARE(listOf(apps, "app_list").size(), size_t(2));
    QCOMPARE(textOf(listOf(apps, "app_list")[0], "md5"), std::string("basic0000000000000000000000000001"));
}

void StandinTest::initFirst()
{
    // A fresh start asks for "api.init" first, with the exact compact text the application looks for.
    Json early = post(server_->port(), {{"method", "host.search"}, {"keyword", ""}});
    // Code 17 is the answer to a method that arrives before api.init. exitKeepsData meets it again
    // after a new start.
    QCOMPARE(intOf(early, "code"), 17);
    // Compares text and not just the value: dump() writes no space after the colon, and the
    // trailing comma means another key has to follow code.
    QVERIFY(QString::fromStdString(early.dump()).contains("\"code\":17,"));
    // This method answers even before api.init. The server runs inside the test, so the process id
    // it reports is the test's own.
    Json pid = post(server_->port(), {{"method", "api.pid.get"}});
    QCOMPARE(intOf(pid, "code"), 0);
    QCOMPARE(intOf(pid, "pid"), qint64(::getpid()));

    Json init = post(server_->port(), {{"method", "api.init"}, {"agent_id", 1000}});
    const Json config = mapOf(init, "config");
    for (const char* key : {"site_url", "auto_upgrade", "logo", "show_version", "open_user_api", "open_article", "open_product"})
        QVERIFY2(config.contains(key), key);
    QCOMPARE(boolOf(config, "open_article"), true);
    QCOMPARE(boolOf(config, "open_product"), true);
    QCOMPARE(boolOf(config, "show_version"), true);
    QCOMPARE(boolOf(config, "auto_upgrade"), false);
    QVERIFY(!textOf(config, "site_url").empty());
    // The application's own transport re-initialises by itself.
    QCOMPARE(intOf(testenv::run(rpcApiPidGet()), "pid"), qint64(::getpid()));
}

void StandinTest::signInAsTheApplicationReadsIt()
{
    // First run: signed in without an administrator, which opens the set-up dialog.
    Json first = testenv::run(rpcAdminAuth());
    QCOMPARE(intOf(first, "code"), 0);
    QCOMPARE(intOf(first, "status"), 1);
    // Id 0 stands for the set-up sign-in, before any administrator exists. The first real one gets
    // id 1, as checked further down.
    QCOMPARE(intOf(mapOf(first, "admin"), "id"), 0);
    QVERIFY(storeSessionKey(*json::find(first, "uni_key")));

    // The first administrator needs no token; the next one does.
    QCOMPARE(intOf(post(server_->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}}), "code"), 0);
    // The same request as for the first administrator, again without a token, is refused now that
    // one exists.
    Json second = post(server_->port(), {{"method", "admin.add"}, {"username", "eve"}, {"password", "x"}, {"email", ""}});
    QVERIFY(intOf(second, "code") != 0);
    // The set-up sign-in ended with the first administrator.
    Json setupToken = post(server_->port(), {{"method", "host.search"}, {"access_token", textOf(first, "access_token")}});
    // The token was valid when rpcAdminAuth handed it out, so the refusal shows that creating the
    // administrator ended it.
    QVERIFY(intOf(setupToken, "code") != 0);

    // Nobody signed in: code 0 with status 0 inside the protected data.
    Json nobody = unwrapSignInReply(post(server_->port(), {{"method", "admin.auth"}, {"version", "26.06.03"}}), -101, "x");
    QCOMPARE(intOf(nobody, "code"), 0);
    QCOMPARE(intOf(nobody, "status"), 0);

    QCOMPARE(intOf(testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "wrong"}})), "code"), 1);
    Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    QCOMPARE(intOf(login, "code"), 0);
    QVERIFY(!textOf(login, "access_token").empty());
    QCOMPARE(intOf(mapOf(login, "admin"), "id"), 1);
    QCOMPARE(textOf(mapOf(login, "admin"), "username"), std::string("root"));
    // The opened key is a text of six pieces joined by underscores, and piece 1 is the
    // 32-character session key compared below. It is opened with the one-argument form, while
    // passwords inside records are opened with true as the second argument.
    const QStringList uni = QString::fromStdString(decryptProtectedField(*json::find(login, "uni_key")).get<std::string>()).split('_');
    QCOMPARE(uni.size(), 6);
    QVERIFY(storeSessionKey(*json::find(login, "uni_key")));
    QCOMPARE(AppGlobals::sessionKey, uni[1]);
    QCOMPARE(AppGlobals::sessionKey.size(), 32);

    // A second sign-in gets a fresh per-sign-in key.
    Json again = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    // The second sign-in's key is compared but not stored. value(1) yields an empty text if the
    // piece is missing, where an index would stop the test.
    QVERIFY(QString::fromStdString(decryptProtectedField(*json::find(again, "uni_key")).get<std::string>()).split('_').value(1) != uni[1]);

    // The stored token signs in again, with its administrator; the user list hands the password back protected.
    AppGlobals::appPreferences->setText("access_token", qtextOf(login, "access_token"));
    Json auth = testenv::run(rpcAdminAuth());
    QCOMPARE(intOf(auth, "status"), 1);
    QCOMPARE(intOf(mapOf(auth, "admin"), "id"), 1);
    // The key of this latest sign-in has to be stored before the user list is read, or the
    // password in it would not open.
    QVERIFY(storeSessionKey(*json::find(auth, "uni_key")));
    Json users = testenv::run(rpcAdminSearch());
    const Json list = listOf(users, "admin_list");
    QCOMPARE(list.size(), size_t(1));
    // Two checks belong together: the field opens to the password, and the field as sent is not
    // the password itself.
    QCOMPARE(decryptProtectedField(list[0]["password"], true), Json("pw1"));
    QVERIFY(list[0]["password"] != Json("pw1"));
    for (auto it = list[0].begin(); it != list[0].end(); ++it)
        QVERIFY2(it.key()[0] != '_', it.key().c_str()); // no hash or sealed copy leaves the backend
}

// The rows cover a read, a delete and an update, so the token check is tried on methods that
// change data as well as on lists.
void StandinTest::tokenCheck_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("method");
    QTest::newRow("no token, list") << "" << "host.search";
    QTest::newRow("no token, delete") << "" << "article.delete";
    QTest::newRow("no token, update") << "" << "host.update";
    QTest::newRow("forged token, list") << "0123456789abcdef" << "web.search";
    QTest::newRow("forged token, user list") << "deadbeef" << "admin.search";
}

void StandinTest::tokenCheck()
{
    QFETCH(QString, token);
    QFETCH(QString, method);
    QVERIFY(!signIn().isEmpty());
    // This article is what a delete that slipped past the token check would remove. The total of 1
    // further down shows that it survived.
    QCOMPARE(intOf(call({{"method", "article.save"}, {"id", 0}, {"title", "keep"}}), "code"), 0);
    // Uses post so that the row's token is sent and not the valid one. With check_all set, an
    // accepted delete would take every article.
    Json r = post(server_->port(), {{"method", method.toStdString()}, {"access_token", token.toStdString()}, {"check_all", true}});
    QVERIFY(intOf(r, "code") != 0);
    QVERIFY(!textOf(r, "msg").empty());
    // A refusal is an ordinary reply, and the server goes on serving after it.
    QVERIFY(server_->isServing());
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 10}}), "total"), 1);
    // admin.auth with a bad token says that nobody is signed in.
    Json auth = unwrapSignInReply(post(server_->port(), {{"method", "admin.auth"}, {"access_token", "nope"}}), -101, "x");
    QCOMPARE(intOf(auth, "code"), 0);
    QCOMPARE(intOf(auth, "status"), 0);
}

void StandinTest::pagingAndFilters()
{
    QVERIFY(!signIn().isEmpty());
    Json host = call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"}});
    QCOMPARE(intOf(host, "code"), 0);
    const qint64 hostId = intOf(mapOf(host, "host"), "id");
    // The sites are created in ascending order, so site25.com has the highest id and leads a list
    // that shows the newest first.
    for (int i = 1; i <= 25; ++i)
        QCOMPARE(intOf(call({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", i},
                             {"bt_web_name", QStringLiteral("site%1.com").arg(i).toStdString()}, {"path", "/www"}}), "code"), 0);
    Json p1 = call({{"method", "web.search"}, {"page", 1}, {"limit", 10}, {"tap", ""}});
    QCOMPARE(intOf(p1, "total"), 25);
    QCOMPARE(listOf(p1, "web_list").size(), size_t(10));
    QCOMPARE(listOf(p1, "web_list")[0]["domain"][0], Json("site25.com")); // newest first
    Json p3 = call({{"method", "web.search"}, {"page", 3}, {"limit", 10}});
    // Of 25 sites at 10 to a page, pages 1 and 2 take 20 and page 3 holds the remaining 5.
    QCOMPARE(listOf(p3, "web_list").size(), size_t(5));
    // A page past the end is not an error: it still reports the full total and has an empty list.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 4}, {"limit", 10}}), "total"), 25);
    QCOMPARE(listOf(call({{"method", "web.search"}, {"page", 4}, {"limit", 10}}), "web_list").size(), size_t(0));

    // Keywords: every word must match; an empty piece is no filter.
    Json kw = call({{"method", "web.search"}, {"page", 1}, {"limit", 100}, {"keywords", {"site1", ""}}});
    QCOMPARE(intOf(kw, "total"), 11); // site1 and site10..site19
    // The match is on part of the name: site2 and site20 to site25 make 7.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}, {"keyword", "site2"}}), "total"), 7);

    // A bulk patch moves two sites into group 3; the group filter finds them, "" means all.
    const Json l = listOf(p1, "web_list");
    for (const char* g : {"g2", "g3"}) // a move goes to a group that exists
        QVERIFY(isOk(call({{"method", "web.group.add"}, {"name", g}})));
    // The ids come from the first page, so site25.com and site24.com move. Group 3 exists only
    // because the loop above added two groups.
    QCOMPARE(intOf(call({{"method", "web.update"}, {"check_ids", {l[0]["id"], l[1]["id"]}}, {"column", "gid"}, {"value", 3}}), "code"), 0);
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}, {"gid", 3}}), "total"), 2);
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}, {"gid", ""}, {"host_id", ""}}), "total"), 25);
    // The ids filter narrows a search to the records named, here two sites that were not moved.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}, {"ids", {l[2]["id"], l[3]["id"]}}}), "total"), 2);
    // No server has the id hostId + 1, so the filter matches nothing and the call still succeeds
    // with a total of 0.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}, {"host_id", hostId + 1}}), "total"), 0);
    // Only the column the row names may be changed.
    QVERIFY(intOf(call({{"method", "web.update"}, {"check_ids", {l[0]["id"]}}, {"column", "a_pwd"}, {"value", 1}}), "code") != 0);

    // Article search defaults to statuses 0, 1, 2 (queued articles, -1, are not listed).
    call({{"method", "article.save"}, {"id", 0}, {"title", "draft"}, {"status", 1}});
    call({{"method", "article.save"}, {"id", 0}, {"title", "queued"}, {"status", -1}});
    // Two articles were saved just above, with statuses 1 and -1, and the default search counts
    // only the first.
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}}), "total"), 1);
    // Status is sent as a list here, and naming -1 in it brings the queued article out.
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 20}, {"status", {-1}}}), "total"), 1);
}

// Each row deletes from the same five articles, saved in selectionDeletes as ids 1 to 5: a, b x,
// c, d x and e x. The x in a title is what the keyword rows search for.
void StandinTest::selectionDeletes_data()
{
    QTest::addColumn<QString>("request"); // JSON of the selection and filter
    QTest::addColumn<QString>("left");    // titles that remain, in id order
    QTest::newRow("ticked ids") << R"({"check_ids":[1,3]})" << "b d e";
    // With check_all the unticked ids are the exceptions, so id 2, the article b, is the one that
    // stays.
    QTest::newRow("all but unticked") << R"({"check_all":true,"uncheck_ids":[2]})" << "b";
    QTest::newRow("all of a filter") << R"({"check_all":true,"keywords":["x"]})" << "a c";
    // The keyword matches ids 2, 4 and 5, and id 4 is unticked, so b and e go while a, c and d
    // stay.
    QTest::newRow("all of a filter but one") << R"({"check_all":true,"keywords":["x"],"uncheck_ids":[4]})" << "a c d";
    // Ticked ids are taken as they are: article a goes although its title has no x.
    QTest::newRow("ticked ids ignore the filter") << R"({"check_ids":[1],"keywords":["x"]})" << "b c d e";
    // Neither check_all nor any id is given, and that selects nothing. Reading it as everything
    // would empty the store.
    QTest::newRow("nothing ticked deletes nothing") << R"({"check_all":false})" << "a b c d e";
    QTest::newRow("always-split empty keyword is no filter") << R"({"check_all":true,"keywords":[""],"uncheck_ids":[5]})" << "e";
    // An id that matches no article neither fails the call nor removes anything.
    QTest::newRow("unknown ids are ignored") << R"({"check_ids":[99]})" << "a b c d e";
}

void StandinTest::selectionDeletes()
{
    QFETCH(QString, request);
    QFETCH(QString, left);
    QVERIFY(!signIn().isEmpty());
    for (const char* t : {"a", "b x", "c", "d x", "e x"})
        QCOMPARE(intOf(call({{"method", "article.save"}, {"id", 0}, {"title", t}}), "code"), 0);
    // The row supplies the selection, and the method is added afterwards.
    Json del = Json::parse(request.toStdString());
    del["method"] = "article.delete";
    QCOMPARE(intOf(call(del), "code"), 0);
    Json all = call({{"method", "article.search"}, {"page", 1}, {"limit", 100}});
    QStringList titles;
    // The list comes newest first, so prepending restores id order. section keeps the part before
    // the first space, turning "b x" into "b" to match the expected text.
    for (const Json& a : listOf(all, "article_list"))
        titles.prepend(QString::fromStdString(textOf(a, "title")).section(' ', 0, 0));
    QCOMPARE(titles.join(' '), left);
}

void StandinTest::selectAllKeepsToItsTab_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("request"); // ids: d1 1, d2 2, p1 3, p2 4
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("touched"); // titles whose categories were set
    QTest::newRow("delete all drafts") << "article.delete" << R"({"check_all":true,"status":1})" << "p1 p2" << "";
    // Ids 3 and 4 are the published ones. Id 4 is unticked, so p1 alone is deleted.
    QTest::newRow("delete all published but one") << "article.delete" << R"({"check_all":true,"status":2,"uncheck_ids":[4]})"
                                                  << "d1 d2 p2" << "";
    // The keyword 2 is in d2 and p2, but p2 has status 2, so status and keyword together leave
    // only d2 to delete.
    QTest::newRow("drafts of a search") << "article.delete" << R"({"check_all":true,"status":1,"keywords":["2"]})" << "d1 p1 p2" << "";
    // Nothing is deleted by this method, so all four titles remain and the last column names the
    // two drafts that got the key.
    QTest::newRow("categories for all drafts") << "article.cate.set" << R"({"check_all":true,"status":1,"reset":true,"cate_keys":["k"]})"
                                               << "d1 d2 p1 p2" << "d1 d2";
}

// A select-all on one tab acts on that tab's articles only: the request's "status" is a filter like the others.
void StandinTest::selectAllKeepsToItsTab()
{
    QFETCH(QString, method);
    QFETCH(QString, request);
    QFETCH(QString, left);
    QFETCH(QString, touched);
    QVERIFY(!signIn().isEmpty());
    for (const auto& [t, status] : {std::pair{"d1", 1}, {"d2", 1}, {"p1", 2}, {"p2", 2}})
        QCOMPARE(intOf(call({{"method", "article.save"}, {"id", 0}, {"title", t}, {"status", status}}), "code"), 0);
    Json r = Json::parse(request.toStdString());
    r["method"] = method.toStdString();
    QCOMPARE(intOf(call(r), "code"), 0);
    // Searched without a status, which lists drafts and published articles together, so a change
    // on the wrong tab shows up too.
    Json all = call({{"method", "article.search"}, {"page", 1}, {"limit", 100}});
    QStringList titles, withKeys;
    for (const Json& a : listOf(all, "article_list")) {
        titles.prepend(QString::fromStdString(textOf(a, "title")));
        // Collects the articles that carry any category key, in id order like the titles.
        if (!listOf(a, "cate_keys").empty())
            withKeys.prepend(QString::fromStdString(textOf(a, "title")));
    }
    QCOMPARE(titles.join(' '), left);
    QCOMPARE(withKeys.join(' '), touched);
}

void StandinTest::taskMsgClears()
{
    // Long enough for the two requests that look at the running task, also in the sanitizer build.
    server_->setJobMs(1500);
    QVERIFY(!signIn().isEmpty());
    Json host = call({{"method", "host.add"}, {"name", "10.0.0.2"}, {"port", "22"}, {"user", "root"}, {"password", "p"}});
    const qint64 hostId = intOf(mapOf(host, "host"), "id");
    call({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", 1}, {"bt_web_name", "a.com"}, {"path", "/www"}});
    const qint64 webId = intOf(listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}}), "web_list")[0], "id");

    QCOMPARE(intOf(call({{"method", "web.ssl.apply"}, {"tap", ""}, {"check_all", false}, {"check_ids", {webId}}, {"ssl_auto", -1}}), "code"), 0);
    Json running = mapOf(call({{"method", "web.get"}, {"web_id", webId}}), "web");
    // A site with a running task has a text in msg. When the task ends, msg is emptied and the
    // outcome is left in tip, which stays until web.tip.clear.
    QVERIFY(!textOf(running, "msg").empty());
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}, {"tap", "task"}}), "total"), 1);
    // Asks the backend again on each try, because the task ends on the server's own clock.
    QTRY_VERIFY_WITH_TIMEOUT(textOf(mapOf(call({{"method", "web.get"}, {"web_id", webId}}), "web"), "msg").empty(), 5000);
    Json done = mapOf(call({{"method", "web.get"}, {"web_id", webId}}), "web");
    QVERIFY(!textOf(done, "tip").empty());
    QCOMPARE(boolOf(done, "ssl"), true);
    // The -1 sent with the request is kept on the site as it was given.
    QCOMPARE(intOf(done, "ssl_auto"), -1);
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}, {"tap", "task"}}), "total"), 0);
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}, {"tap", "tip"}}), "total"), 1);
    QCOMPARE(intOf(call({{"method", "web.tip.clear"}, {"check_ids", {webId}}}), "code"), 0);
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}, {"tap", "tip"}}), "total"), 0);

    // Stopping with no ids stops every running task of the filter.
    server_->setJobMs(60000);
    // At 60 seconds the job cannot end by itself within the test, so the empty msg after
    // web.task.stop is the work of the stop.
    call({{"method", "web.sql.run"}, {"check_all", true}, {"script", "select 1"}});
    QVERIFY(!textOf(mapOf(call({{"method", "web.get"}, {"web_id", webId}}), "web"), "msg").empty());
    // The total in the reply counts the tasks that were stopped, here the one SQL run.
    QCOMPARE(intOf(call({{"method", "web.task.stop"}, {"gid", ""}, {"host_id", ""}}), "total"), 1);
    QVERIFY(textOf(mapOf(call({{"method", "web.get"}, {"web_id", webId}}), "web"), "msg").empty());

    // An installation's message advances a step before it clears with the site ready; each step long enough to
    // be seen between two requests in the sanitizer build.
    server_->setJobMs(1500);
    QVERIFY(isOk(call({{"method", "web.add"}, {"gid", 0}, {"host_id", hostId}, {"domain", "new.example.com"}, {"app_base", "WordPress"},
                       {"app_pack", textOf(listOf(call({{"method", "app.basic.search"}}), "app_list")[0], "path")}, {"title", "t"},
                       {"ssl", false}, {"ssl_auto", 0}})));
    Json added;
    // The earlier task was stopped, so the installation is the one site listed. If none were
    // listed, added would stay null and the comparison of its message would fail.
    for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}, {"tap", "task"}}), "web_list"))
        added = w;
    const qint64 addedId = intOf(added, "id");
    QCOMPARE(textOf(added, "msg"), std::string("正在安装网站"));
    // The second message has to be seen while it is up, so this polls from the first step on. A
    // job time too short for the polling would let it pass unseen.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(mapOf(call({{"method", "web.get"}, {"web_id", addedId}}), "web"), "msg"),
                              std::string("正在部署站包"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(textOf(mapOf(call({{"method", "web.get"}, {"web_id", addedId}}), "web"), "msg").empty(), 5000);
    const Json ready = mapOf(call({{"method", "web.get"}, {"web_id", addedId}}), "web");
    // Status 1 together with an empty msg and a filled tip is the state of a site that finished
    // installing.
    QCOMPARE(intOf(ready, "status"), 1);
    QCOMPARE(textOf(ready, "tip"), std::string("网站安装完成"));
}

void StandinTest::protectedFieldsAtRestAndRoundTrip()
{
    QVERIFY(!signIn().isEmpty());
    const std::string secret = "s3cret-Passw0rd";
    Json host = call({{"method", "host.add"}, {"name", "10.0.0.3"}, {"port", "22"}, {"user", "root"}, {"password", secret}});
    const Json rec = mapOf(host, "host");
    // Even the reply to the request that brought the password in clear carries it protected.
    QVERIFY(textOf(rec, "password") != secret);
    QCOMPARE(decryptProtectedField(rec["password"], true), Json(secret));
    // The edit dialog may send the protected text back unchanged: the password stays what it was.
    Json back = rec;
    // rec goes back whole, including its protected password, with only the alias changed.
    back["method"] = "host.update";
    back["alias"] = "renamed";
    QCOMPARE(intOf(call(back), "code"), 0);
    Json listed = listOf(call({{"method", "host.search"}, {"keyword", ""}}), "host_list")[0];
    // Opens once to the original secret. Had the update protected the protected text again, one
    // opening would not give it back.
    QCOMPARE(decryptProtectedField(listed["password"], true), Json(secret));
    QCOMPARE(textOf(listed, "alias"), std::string("renamed"));
    // Protection is steady, so the status card keeps its connection.
    QCOMPARE(listed["password"], rec["password"]);
    // Nothing on disk holds the clear secret or the administrator's clear password.
    for (const QString& f : QDir(dir_->path()).entryList(QDir::Files)) {
        // Reads the files while the server is running and has just stored the secret, and fails
        // with the name of the file that holds it.
        QFile file(dir_->filePath(f));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(QByteArray::fromStdString(secret)), qPrintable(f));
        // Searched with its quotes, as it would stand in JSON. The three bare characters could
        // turn up by chance in binary data.
        QVERIFY2(!bytes.contains("\"pw1\""), qPrintable(f));
    }
}

void StandinTest::statusSocket()
{
    // Three frames at 100 ms fit easily into the 5-second wait below.
    server_->setStatusIntervalMs(100);
    QVERIFY(!signIn().isEmpty());
    call({{"method", "host.add"}, {"name", "10.0.0.4"}, {"port", "22"}, {"user", "root"}, {"password", "p"}});
    QWebSocket ws;
    QList<Json> frames;
    connect(&ws, &QWebSocket::textMessageReceived, this, [&](const QString& t) {
        // Text that does not parse is skipped and not counted, so the wait is for three valid
        // frames.
        if (auto j = json::parse(t.toStdString()))
            frames << *j;
    });
    // The socket's address does not say which server is meant: the client names it in its first
    // message once connected. The handlers are attached before open so that no signal is missed.
    connect(&ws, &QWebSocket::connected, this, [&] { ws.sendTextMessage("10.0.0.4"); });
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket.host.system").arg(server_->port())));
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 5000);
    for (const Json& f : frames) {
        const Json sys = mapOf(f, "system");
        // The cpu list holds exactly one figure, and it has to be a number and not a text.
        QVERIFY(listOf(sys, "cpu").size() == 1 && listOf(sys, "cpu")[0].is_number());
        QVERIFY(intOf(mapOf(sys, "mem"), "memTotal") > 0);
        QVERIFY(intOf(mapOf(sys, "mem"), "memRealUsed") <= intOf(mapOf(sys, "mem"), "memTotal"));
        QVERIFY(json::realOf(mapOf(sys, "load"), "max") > 0);
        // The key must be present as well as false, so a frame without the flag does not pass.
        QVERIFY(json::find(sys, "bt_authed") && !boolOf(sys, "bt_authed"));
    }
    QVERIFY(QString::fromStdString(textOf(mapOf(frames[0], "logs"), "content")).contains("10.0.0.4"));
    ws.close();

    // An unknown server gets a panel message instead of figures.
    QWebSocket other;
    QList<Json> got;
    connect(&other, &QWebSocket::textMessageReceived, this, [&](const QString& t) { got << *json::parse(t.toStdString()); });
    connect(&other, &QWebSocket::connected, this, [&] { other.sendTextMessage("no-such-host"); });
    other.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket.host.system").arg(server_->port())));
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 5000);
    // The message sits inside the same system object that otherwise carries the figures, so a
    // reader looks in one place for both.
    QVERIFY(!textOf(mapOf(got[0], "system"), "msg").empty());
}

// Apart from the kept image, each row tries a path that must give 404. The files they aim at are
// in the data folder next to files, outside it altogether, or a link, a folder or a missing name
// inside it.
void StandinTest::fileConfinement_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("a kept image") << QByteArray("/files/images/a.png") << 200;
    QTest::newRow("dot dot") << QByteArray("/files/../standin.sqlite") << 404;
    QTest::newRow("encoded dot dot") << QByteArray("/files/%2e%2e/secrets.key") << 404;
    // Decoded, %2f becomes a slash and the path climbs out of images, so a check on the raw text
    // alone would miss it.
    QTest::newRow("encoded slash") << QByteArray("/files/images%2f..%2f..%2fsecrets.key") << 404;
    QTest::newRow("outside the public folder") << QByteArray("/standin.sqlite") << 404;
    // Joining the rest of this path carelessly would give the absolute path /etc/passwd.
    QTest::newRow("double slash") << QByteArray("/files//etc/passwd") << 404;
    QTest::newRow("backslash") << QByteArray("/files/images\\..\\..\\secrets.key") << 404;
    QTest::newRow("symlink out") << QByteArray("/files/images/link.png") << 404;
    QTest::newRow("a folder") << QByteArray("/files/images") << 404;
    QTest::newRow("missing") << QByteArray("/files/images/none.png") << 404;
}

void StandinTest::fileConfinement()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    const QString images = dir_->path() + "/files/images";
    // The data folder is new for each row, so the images folder and its files are made here every
    // time.
    QDir().mkpath(images);
    QFile png(images + "/a.png");
    QVERIFY(png.open(QIODevice::WriteOnly));
    png.write("PNGDATA");
    png.close();
    QFile outside(dir_->path() + "/outside.txt");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("SECRET");
    outside.close();
    // The link lies inside the public folder and its target outside it, so its name alone looks
    // harmless. The row expects the target to decide.
    QVERIFY(QFile::link(outside.fileName(), images + "/link.png"));
    auto [got, body] = rawGet(server_->port(), path);
    QCOMPARE(got, status);
    // A refusal is checked by its body too: it must hold neither the linked file's text nor the
    // start of a database file.
    if (status == 200)
        QCOMPARE(body, QByteArray("PNGDATA"));
    else
        QVERIFY(!body.contains("SECRET") && !body.contains("SQLite"));
}

void StandinTest::malformedRequests()
{
    QVERIFY(!signIn().isEmpty());
    // The body is a well-formed form of another content type, and it gets an ordinary reply with
    // code 1 and a message, not a dropped connection.
    Json notForm = post(server_->port(), {}, "x=1&y=2", "application/x-www-form-urlencoded");
    QCOMPARE(intOf(notForm, "code"), 1);
    QVERIFY(!textOf(notForm, "msg").empty());
    // The part is never closed by a boundary, so the body ends in the middle of a multipart form.
    Json broken = post(server_->port(), {}, "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\napi.init", "multipart/form-data; boundary=b");
    QCOMPARE(intOf(broken, "code"), 1);
    Json unknown = call({{"method", "no.such.method"}});
    QCOMPARE(intOf(unknown, "code"), 1);
    // The message repeats the method's name, which tells the caller which request was not
    // understood.
    QVERIFY(textOf(unknown, "msg").find("no.such.method") != std::string::npos);
    QCOMPARE(intOf(call({{"method", ""}}), "code"), 1);
    // Signed in: the sign-in is checked before the form is decoded.
    Json clash = post(server_->port(), {}, "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\nhost.search\r\n"
                                           "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n"
                                           + token_.toUtf8() + "\r\n"
                                           "--b\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                                           "--b\r\ncontent-disposition: form-data; name=\"a[x]\"\r\n\r\n2\r\n--b--\r\n",
                      "multipart/form-data; boundary=b");
    // The field a arrives first as a plain value and then, through a[x], as an object. It cannot
    // be both, so the form is refused.
    QCOMPARE(intOf(clash, "code"), 1);
    // Wrong types where numbers are expected do not upset a handler: a paging number out of its range is refused
    // by name, an id that is no number matches nothing.
    const Json badPage = call({{"method", "web.search"}, {"page", "x"}, {"limit", "-5"}, {"check_ids", {"a"}}});
    QCOMPARE(intOf(badPage, "code"), 1);
    QVERIFY2(textOf(badPage, "msg").find("page") != std::string::npos, json::dump(badPage).c_str());
    // The same unusable id as above with a valid page: the call succeeds, which shows that the
    // page was what got the other request refused.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"page", 1}, {"check_ids", {"a"}}}), "code"), 0);
    QVERIFY(intOf(call({{"method", "host.get"}, {"host_id", "abc"}}), "code") != 0);
    // A page from elsewhere cannot reach in.
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/api_v1").arg(server_->port())));
    // The Origin header is what a browser adds to requests from another site's page. The requests
    // made by post above go through, this one gets 403.
    req.setRawHeader("Origin", "http://evil.example");
    QNetworkReply* r = nam.get(req);
    QTRY_VERIFY(r->isFinished());
    QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    // QNetworkAccessManager leaves its replies to the caller to delete.
    delete r;
    // After all the refusals an ordinary request is still answered.
    QVERIFY(isOk(call({{"method", "api.pid.get"}})));
}

void StandinTest::exitKeepsData()
{
    QVERIFY(!signIn().isEmpty());
    QCOMPARE(intOf(call({{"method", "code.group.save"}, {"id", 0}, {"name", "g1"}}), "code"), 0);
    // The spy is attached before the request, since the signal may come as soon as the exit is
    // handled.
    QSignalSpy exited(server_.get(), &StandinServer::exitRequested);
    // The caller gets a proper reply with code 0 before the server goes down.
    QCOMPARE(intOf(testenv::run(rpcApiExit()), "code"), 0);
    QTRY_COMPARE(exited.count(), 1);
    QVERIFY(!server_->isServing());
    // Code 101 means that the transport got no reply at all, as in the hostile requests' table.
    QCOMPARE(intOf(post(server_->port(), {{"method", "api.pid.get"}}), "code"), 101);

    // A new start on the same folder has the records and the sign-in.
    server_ = std::make_unique<StandinServer>(dir_->path());
    // The assignment above builds the new server before the old one is destroyed, so both exist on
    // the folder for a moment. The old one has stopped serving by then.
    QVERIFY(server_->start(0));
    // Having been initialised is not stored: the new start asks for api.init again, although the
    // records and the sign-in are kept.
    QCOMPARE(intOf(call({{"method", "code.group.search"}}), "code"), 17);
    post(server_->port(), {{"method", "api.init"}});
    // call still sends the token of the first run, so a filled list shows that the sign-in was
    // kept along with the records.
    Json groups = call({{"method", "code.group.search"}});
    QCOMPARE(listOf(groups, "group_list").size(), size_t(1));
    QCOMPARE(textOf(listOf(groups, "group_list")[0], "name"), std::string("g1"));
}

// No widgets are used here, so the main without a GUI is enough. The moc include is needed because
// the Q_OBJECT class is defined in a .cpp file.
TV_TEST_GUILESS_MAIN(StandinTest)
#include "test_standin.moc"

QByteArray StandinTest::rawForm(const QList<std::pair<QByteArray, QByteArray>>& fields, const QString& token)
{
    // Builds the multipart body by hand, so a test decides on every byte of the field names and
    // values, repeated or malformed ones included.
    QByteArray body;
    // Uses the fixed boundary b, which the content type given to post must name. A value must not
    // contain a line starting with --b, or the form would split there.
    auto part = [&](const QByteArray& name, const QByteArray& value) {
        body += "--b\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // The token part goes first, ahead of the fields under test.
    if (!token.isEmpty())
        part("access_token", token.toUtf8());
    for (const auto& [n, v] : fields)
        part(n, v);
    return body + "--b--\r\n";
}

enum class Hostile { DeepJson, DeepName, ManyFieldsSignedOut, ManyFieldsSignedIn, LargeText, LargeBody, ExitSignedOut };
// Lets the enum travel through addColumn and QFETCH, which store their values in QVariant form.
Q_DECLARE_METATYPE(Hostile)

void StandinTest::hostileRequests_data()
{
    QTest::addColumn<Hostile>("kind");
    QTest::addColumn<int>("code");   // expected "code"; 101: the transport failed (refused before any reply)
    QTest::addColumn<QString>("msg"); // part of the expected "msg"
    QTest::newRow("JSON field nested 100000 deep") << Hostile::DeepJson << 1 << "嵌套过深";
    QTest::newRow("field name nested 100 deep") << Hostile::DeepName << 1 << "字段名无效";
    // Refused while the body is split, before the sign-in is even looked at: a million tiny parts cost no more.
    QTest::newRow("100000 names, signed out") << Hostile::ManyFieldsSignedOut << 1 << "字段过多";
    // The same answer as signed out, so the bound on the number of fields does not depend on the
    // sign-in.
    QTest::newRow("100000 names, signed in") << Hostile::ManyFieldsSignedIn << 1 << "字段过多";
    QTest::newRow("17 MB of text") << Hostile::LargeText << 1 << "内容过大";
    QTest::newRow("body over the bound") << Hostile::LargeBody << 101 << "";
    QTest::newRow("exit, signed out") << Hostile::ExitSignedOut << 0 << "";
}

// Each request is answered or refused with a clear message, and the backend stays up for the next one.
void StandinTest::hostileRequests()
{
    QFETCH(Hostile, kind);
    QFETCH(int, code);
    QFETCH(QString, msg);
    // Signs in for the signed-out rows too, because the checks at the end need a valid token.
    QVERIFY(!signIn().isEmpty());
    QSignalSpy exited(server_.get(), &StandinServer::exitRequested);
    QList<std::pair<QByteArray, QByteArray>> fields;
    // A copy, so that a row can drop the token from its own request while call keeps using token_.
    QString token = token_;
    switch (kind) {
    case Hostile::DeepJson:
        // The brackets are balanced, so the text is valid JSON and the refusal can only be about
        // its depth.
        fields = {{"method", "cdn.account.save"}, {"base", "x"},
                  {"api", QByteArray(100000, '[') + QByteArray(100000, ']')}};
        break;
    case Hostile::DeepName: {
        // Grows to a[0][0] and so on, a hundred levels deep in the name while the value stays
        // trivial.
        QByteArray name = "a";
        for (int i = 0; i < 100; ++i)
            name += "[0]";
        fields = {{"method", "host.search"}, {name, "1"}};
        break;
    }
    case Hostile::ManyFieldsSignedOut:
    case Hostile::ManyFieldsSignedIn:
        token = kind == Hostile::ManyFieldsSignedIn ? token_ : QString();
        fields = {{"method", "host.search"}};
        // The names f0 to f99999 are all different, so none can be merged into another.
        for (int i = 0; i < 100000; ++i)
            fields.append({"f" + QByteArray::number(i), "1"});
        break;
    case Hostile::LargeText:
        // 17 << 20 is 17,825,792 bytes in a single text field.
        fields = {{"method", "article.save"}, {"content", QByteArray(17 << 20, 'x')}};
        break;
    case Hostile::LargeBody:
        // Lowers the bound to 1 MiB so that a 3 MiB text is over it, which spares the test a body
        // larger than the real bound.
        standin::BodyLimitServer::setLimit(1 << 20);
        fields = {{"method", "article.save"}, {"content", QByteArray(3 << 20, 'x')}};
        break;
    case Hostile::ExitSignedOut:
        // Exit is accepted without a token, which the expected code 0 of this row states.
        token.clear();
        fields = {{"method", "api.exit"}};
        break;
    }
    const Json r = post(server_->port(), {}, rawForm(fields, token), "multipart/form-data; boundary=b");
    // The limit is static and outlives the server, so it is restored before the first check. A
    // failing check returns at once and would leave the low limit to later rows.
    standin::BodyLimitServer::setLimit(standin::BodyLimitServer::kMaxBodyBytes);
    QCOMPARE(intOf(r, "code"), qint64(code));
    QVERIFY2(textOf(r, "msg").find(msg.toStdString()) != std::string::npos, json::dump(r).c_str());
    // The server has stopped after this request, so the checks below, which need it serving, are
    // left out.
    if (kind == Hostile::ExitSignedOut) {
        QTRY_COMPARE(exited.size(), 1);
        return;
    }
    QVERIFY(server_->isServing());
    QVERIFY(isOk(call({{"method", "host.search"}})));
    // The article.save rows were refused as a whole, with no partly stored article left behind.
    QCOMPARE(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 10}}), "total"), 0);
}

void StandinTest::userListOnlyForMainAdministrator()
{
    QVERIFY(!signIn().isEmpty());
    const QString mainToken = token_;
    QVERIFY(isOk(call({{"method", "admin.add"}, {"username", "second"}, {"password", "pw2"}, {"email", ""}})));
    Json login = testenv::run(rpcAdminLogin({{"username", "second"}, {"password", "pw2"}}));
    QCOMPARE(intOf(mapOf(login, "admin"), "id"), 2);
    // From here call acts as the second administrator, until the main token is put back.
    token_ = qtextOf(login, "access_token");
    const Json refused = call({{"method", "admin.search"}});
    QCOMPARE(intOf(refused, "code"), 1);
    // The refusal is checked for what it must not carry: neither the list nor the word password
    // anywhere in the reply.
    QVERIFY(!json::has(refused, "admin_list"));
    QVERIFY(json::dump(refused).find("password") == std::string::npos);
    token_ = mainToken;
    // The same request under the main token lists both accounts, so the refusal above depended on
    // who asked.
    QCOMPARE(listOf(call({{"method", "admin.search"}}), "admin_list").size(), size_t(2));
}

void StandinTest::idsNeverReused()
{
    QVERIFY(!signIn().isEmpty());
    // Returns the new server's id. Only a name is sent, and that is enough for host.add.
    auto addHost = [&](const char* name) { return intOf(mapOf(call({{"method", "host.add"}, {"name", name}}), "host"), "id"); };
    QCOMPARE(addHost("a"), 1);
    QCOMPARE(addHost("b"), 2);
    const std::string pack = textOf(listOf(call({{"method", "app.basic.search"}}), "app_list")[0], "path");
    // Puts a site on server 2, which is deleted next, so the search at the end can show that the
    // site does not come back.
    QVERIFY(isOk(call({{"method", "web.add"}, {"host_id", 2}, {"domain", "b.example"}, {"app_pack", pack}})));
    QVERIFY(isOk(call({{"method", "host.delete"}, {"host_id", 2}})));
    // Server 2 was the highest and is gone, yet the next id is 3 and not 2 again.
    QCOMPARE(addHost("c"), 3);
    // Kept across a restart: the counter is stored.
    session_.reset();
    // The same server object is stopped and started again. With port 0 the new start may get
    // another port, so the session is dropped before and rebuilt after.
    server_->stop();
    QVERIFY(server_->start(0));
    session_ = std::make_unique<testenv::Session>(server_->baseUrl());
    QVERIFY(!signIn().isEmpty());
    QVERIFY(isOk(call({{"method", "host.delete"}, {"host_id", 3}})));
    // Server 1 is the only one left, so counting on from the highest id present would give 2. The
    // 4 shows that the counter itself was stored.
    QCOMPARE(addHost("d"), 4);
    // The deleted server's sites do not turn up under a new one.
    QCOMPARE(intOf(call({{"method", "web.search"}, {"host_id", 4}, {"page", 1}}), "total"), 0);
}

void StandinTest::typesAndSecretsKeptOnSave()
{
    QVERIFY(!signIn().isEmpty());
    Json host = mapOf(call({{"method", "host.add"}, {"name", "10.0.0.9"}, {"password", "pw-a"}}), "host");
    // Sent back whole, every field goes as text; the record keeps its numbers and flags.
    Json back = host;
    back["method"] = "host.update";
    QVERIFY(isOk(call(back)));
    const Json saved = mapOf(call({{"method", "host.get"}, {"host_id", intOf(host, "id")}}), "host");
    // Checks the stored type: the text "2" would fail here although it reads the same.
    for (const char* f : {"cpu", "mem", "bt_status"})
        QVERIFY2(saved[f].is_number_integer(), f);
    QVERIFY(saved["bt_authed"].is_boolean());
    QCOMPARE(saved["cpu"], Json(2));
    // A number that is no number is refused, not stored as text.
    QVERIFY(textOf(call({{"method", "article.keyword.group.save"}, {"name", "L"}, {"day_total", "many"}}), "msg").find("day_total")
            != std::string::npos);

    // A password protected under an earlier sign-in does not open now: refused, not stored as its Base64.
    const Json stale = saved;
    // Signs in again on the same server, which brings a new session key. The password in stale was
    // protected under the old one.
    QVERIFY(!signIn().isEmpty());
    Json again = stale;
    again["method"] = "host.update";
    const Json refused = call(again);
    QCOMPARE(intOf(refused, "code"), 1);
    QVERIFY(textOf(refused, "msg").find("password") != std::string::npos);
    // Fetched again under the new key, the password still opens to pw-a, so the refused update
    // changed nothing.
    const Json now = mapOf(call({{"method", "host.get"}, {"host_id", intOf(host, "id")}}), "host");
    QCOMPARE(decryptProtectedField(now["password"], true), Json("pw-a"));

    // The Bing cookies are sealed at rest like every other secret.
    const int taskId = intOf(mapOf(call({{"method", "seo.save"}, {"id", 0}, {"name", "t"}}), "seo"), "id");
    // The cookies go in with a save of the task, and the scan below then looks for their clear
    // text in the files of the data folder.
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", taskId}, {"base", "必应"}, {"username", "me@x.cn"},
                       {"cookies", "MUID=cookie-in-clear"}, {"bing_web", "5"}, {"max_web", "10"}})));
    for (const QString& f : QDir(dir_->path()).entryList(QDir::Files)) {
        QFile file(dir_->filePath(f));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("cookie-in-clear"), qPrintable(f));
    }
}

// Lists named by the wrappers' notation stay lists: one item, and none.
void StandinTest::listsStayLists()
{
    QVERIFY(!signIn().isEmpty());
    // Id 0 asks for a new record, and the id in the reply is used for the later saves. A list of
    // one item is the case where a form could turn it into a plain value.
    const Json group = mapOf(call({{"method", "app.group.save"}, {"id", 0}, {"name", "g"}, {"md5s", {"m1"}}}), "group");
    QCOMPARE(group["md5s"], Json::array({"m1"}));
    const qint64 gid = intOf(group, "id");
    QVERIFY(isOk(call({{"method", "app.group.save"}, {"id", gid}, {"name", "g"}, {"md5s", Json::array()}})));
    // Read back through a separate get, so this is what was stored and not an echo of the request.
    QCOMPARE(mapOf(call({{"method", "app.group.get"}, {"id", gid}}), "group")["md5s"], Json::array());

    Json article = mapOf(call({{"method", "article.save"}, {"id", 0}, {"title", "t"}, {"keywords", {"k1"}},
                               {"cate_keys", {"c1"}}}), "article");
    QCOMPARE(article["keywords"], Json::array({"k1"}));
    QCOMPARE(article["cate_keys"], Json::array({"c1"}));
    // The edit page sends the record whole; emptied lists send nothing.
    article["method"] = "article.save";
    article["keywords"] = Json::array();
    article["cate_keys"] = Json::array({"c2"});
    // The article goes back with one list emptied and the other replaced, which are the two
    // changes compared below.
    QVERIFY(isOk(call(article)));
    const Json got = mapOf(call({{"method", "article.get"}, {"article_id", intOf(article, "id")}}), "article");
    // Nothing was sent for the emptied list, so the save has to clear k1 and not take the missing
    // field as unchanged.
    QCOMPARE(got["keywords"], Json::array());
    QCOMPARE(got["cate_keys"], Json::array({"c2"}));
}

void StandinTest::repliesAsPagesReadThem()
{
    QVERIFY(!signIn().isEmpty());
    // One running site for the push task to choose: its log names only the sites it chose.
    const Json host = call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"}});
    QCOMPARE(intOf(call({{"method", "web.import"}, {"host_id", intOf(mapOf(host, "host"), "id")}, {"bt_sid", 1},
                         {"bt_web_name", "push1.com"}, {"path", "/www"}}), "code"), 0);
    // SEO tasks: the flag is a flag, the Bing settings bind an account the page can read back.
    Json task = mapOf(call({{"method", "seo.save"}, {"id", 0}, {"name", "push"}}), "seo");
    QVERIFY(task["auto_push"].is_boolean());
    // A bing_id of 0 means that no account is bound yet. Saving the Bing settings below creates
    // one and fills it in.
    QCOMPARE(intOf(task, "bing_id"), 0);
    Json form = task;
    form["base"] = "必应";
    form["username"] = "me@x.cn";
    form["cookies"] = "MUID=1";
    form["bing_web"] = 3;
    form["method"] = "seo.save";
    task = mapOf(call(form), "seo");
    QVERIFY(intOf(task, "bing_id") > 0);
    QVERIFY(task["auto_push"].is_boolean());
    // The cookies went in with the task but do not come back with it. They are read from the bound
    // account through seo.account.get.
    QVERIFY(!json::has(task, "cookies"));
    QCOMPARE(intOf(task, "bing_web"), 3);
    const Json account = mapOf(call({{"method", "seo.account.get"}, {"id", intOf(task, "bing_id")}}), "account");
    QCOMPARE(textOf(account, "username"), std::string("me@x.cn"));
    QCOMPARE(textOf(account, "cookies"), std::string("MUID=1"));
    // Gives the task its choice of sites, here all of them, before it is started. Only the id and
    // the filter are sent.
    QVERIFY(isOk(call({{"method", "seo.save"}, {"id", intOf(task, "id")}, {"web_filter", R"({"gid":0,"keyword":"","check_all":true})"}})));
    // The field takes the words start and stop, and comes back as true and false.
    task = mapOf(call({{"method", "seo.save"}, {"id", intOf(task, "id")}, {"auto_push", "start"}}), "seo");
    QCOMPARE(task["auto_push"], Json(true));
    // A running task logs as lines "time  text" on both tabs.
    for (const char* base : {"日志", "必应"}) {
        const Json log = call({{"method", "seo.log.search"}, {"seo_id", intOf(task, "id")}, {"base", base}, {"page", 1}});
        const Json lines = listOf(log, "log_list");
        QVERIFY2(!lines.empty() && lines[0].is_string(), base);
        // The time and the text are separated by two spaces, and splitting on them has to give at
        // least two pieces.
        QVERIFY(QString::fromStdString(lines[0].get<std::string>()).split("  ").size() >= 2);
        // Just after the start the log fits on one page, so the total equals the number of lines
        // returned.
        QCOMPARE(intOf(log, "total"), qint64(lines.size()));
    }
    task = mapOf(call({{"method", "seo.save"}, {"id", intOf(task, "id")}, {"auto_push", "stop"}}), "seo");
    QCOMPARE(task["auto_push"], Json(false));
    // Stopping the task keeps its log.
    QVERIFY(!listOf(call({{"method", "seo.log.search"}, {"seo_id", intOf(task, "id")}, {"base", "日志"}}), "log_list").empty());
    // An unknown task has an empty log and is not an error, unlike an unknown server further down.
    const Json none = call({{"method", "seo.log.search"}, {"seo_id", 9999}, {"base", "日志"}});
    QVERIFY(isOk(none) && listOf(none, "log_list").empty());

    // Prompt history: the script comes back as "content" with its "language".
    const std::string script = R"({"language":"英语","words":800})";
    QVERIFY(isOk(call({{"method", "script.history.add"}, {"name", "article_start_script4"}, {"script", script}})));
    const Json history = listOf(call({{"method", "script.history.search"}, {"name", "article_start_script4"}}), "script_list");
    QCOMPARE(history.size(), size_t(1));
    QCOMPARE(textOf(history[0], "content"), script);
    // The language is taken out of the script's own JSON text. The request did not send it as a
    // field.
    QCOMPARE(textOf(history[0], "language"), std::string("英语"));

    // The panel's sites and files answer for the server and path asked; an unknown server is refused.
    const qint64 hostId = intOf(mapOf(call({{"method", "host.add"}, {"name", "10.0.0.5"}}), "host"), "id");
    // Files are read only inside a site of that server (the site pages' own test walks a site's tree).
    QCOMPARE(intOf(call({{"method", "host.file.search"}, {"host_id", hostId}, {"path", "/www/wwwroot/shop"}}), "code"), 1);
    QCOMPARE(intOf(call({{"method", "host.file.search"}, {"host_id", 99}, {"path", "/"}}), "code"), 1);
    const Json sites = listOf(call({{"method", "host.web.search"}, {"host_id", hostId}, {"page", 1}}), "web_list");
    QVERIFY(!sites.empty());
    // The entries carry the id of the server that was asked for, not a fixed one.
    QCOMPARE(intOf(sites[0], "host_id"), hostId);
    QCOMPARE(intOf(call({{"method", "host.web.search"}, {"host_id", 99}}), "code"), 1);

    // Imported sites carry their group.
    QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", hostId}, {"bt_sid", 1}, {"bt_web_name", "example.com"},
                       {"path", "/www/wwwroot/example.com"}, {"gid", 0}})));
    const Json imported = listOf(call({{"method", "web.search"}, {"page", 1}}), "web_list");
    QCOMPARE(imported.size(), size_t(2)); // with the push task's site
    // The newest comes first, so this is example.com, the site imported with a group.
    QVERIFY(imported[0].contains("gid"));

    // Product categories one level at a time, tags, and a banner the stand-in serves itself.
    // A fresh store holds no product, category or tag of the user's: they come with an import from a site.
    const Json top = call({{"method", "product.cate.search"}, {"parent_key", ""}});
    QVERIFY(isOk(top) && listOf(top, "cate_list").empty());
    const Json tags = call({{"method", "product.tag.search"}});
    QVERIFY(isOk(tags) && listOf(tags, "tag_list").empty());
    QCOMPARE(intOf(call({{"method", "product.search"}, {"page", 1}}), "total"), 0);
    const Json ads = listOf(call({{"method", "ad.search"}, {"position", "host_1"}}), "ad_list");
    QCOMPARE(ads.size(), size_t(1));
    const QString img = qtextOf(ads[0], "img_url");
    QVERIFY(img.startsWith(server_->baseUrl() + "/files/"));
    // The address is absolute, so the base is cut off to leave the path that rawGet asks for.
    QCOMPARE(rawGet(server_->port(), img.mid(server_->baseUrl().size()).toUtf8()).first, 200);
}

// Templates and exports are workbooks; imports read workbooks and CSV files alike.
void StandinTest::spreadsheets()
{
    QVERIFY(!signIn().isEmpty());
    const QString demo = qtextOf(call({{"method", "web.sql.excel.demo"}, {"domain_list", {"a.example", "b.example"}}}), "excel_path");
    QVERIFY2(demo.endsWith(".xlsx"), qPrintable(demo));
    auto template_ = standin::readXlsx(demo);
    QVERIFY(template_);
    // Row 0 is the header and the domains follow in the order sent, so row 2 holds the second one.
    QCOMPARE(template_->value(0), (QStringList{"domain", "sql"}));
    QCOMPARE(template_->value(2).value(0), QString("b.example"));

    QTemporaryDir tmp;
    // The extension in capitals shows that the kind of file is recognised regardless of case.
    const QString filled = tmp.filePath("sql.XLSX");
    QVERIFY(standin::writeXlsx(filled, {{"domain", "sql"}, {"a.example", "UPDATE t SET x='中文';"}, {"b.example", ""}}));
    const std::string script = textOf(call({{"method", "web.sql.excel.make"}, {"excel_path", filled.toStdString()}}), "script");
    // A row turns into a comment line with its domain followed by its SQL. No section for
    // b.example is expected.
    QCOMPARE(script, std::string("-- a.example\nUPDATE t SET x='中文';"));
    QFile csv(tmp.filePath("sql.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The quoted cell contains a comma, which must not split it, and the quotes are gone from the
    // resulting SQL.
    csv.write("domain,sql\nc.example,\"SELECT 1, 2\"\n");
    csv.close();
    QCOMPARE(textOf(call({{"method", "web.sql.excel.make"}, {"excel_path", csv.fileName().toStdString()}}), "script"),
             std::string("-- c.example\nSELECT 1, 2"));
    QFile junk(tmp.filePath("junk.xlsx"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // Begins with the signature of a zip archive, which an xlsx file is, so the first bytes look
    // right and the reading itself has to fail with code 1.
    junk.write("PK\x03\x04 not really a workbook");
    junk.close();
    QCOMPARE(intOf(call({{"method", "web.sql.excel.make"}, {"excel_path", junk.fileName().toStdString()}}), "code"), 1);

    // The article template goes up, its head is read, and it imports by the marked columns.
    const QString articleDemo = qtextOf(call({{"method", "article.excel.demo"}}), "excel_path");
    QVERIFY(articleDemo.endsWith(".xlsx"));
    QFile book(articleDemo);
    QVERIFY(book.open(QIODevice::ReadOnly));
    // Written out here because rawForm makes parts with a name and a value only, and an upload
    // also needs a file name.
    const QByteArray upload = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\nfile.upload\r\n"
                              "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token_.toUtf8() + "\r\n"
                              "--b\r\ncontent-disposition: form-data; name=\"file\"; filename=\"article_demo.xlsx\"\r\n\r\n"
        + book.readAll() + "\r\n--b--\r\n";
    // The reply names the stored file, and the later calls pass that name on instead of sending
    // the contents again.
    const std::string stored = textOf(post(server_->port(), {}, upload, "multipart/form-data; boundary=b"), "file");
    QVERIFY(!stored.empty());
    const Json head = mapOf(call({{"method", "file.excel.head"}, {"file", stored}}), "excel");
    // The head is the workbook's first row, and the example is the row under it.
    QCOMPARE(head["head"], Json::array({"标题", "关键词", "摘要", "内容"}));
    QCOMPARE(head["example"], Json::array({"示例标题", "关键词", "描述", "正文"}));
    // Marks are the dialog's option ids: 0 title, 5 keywords, 1 description, 2 content.
    const Json imported = call({{"method", "article.import.excel"}, {"file", stored}, {"mark", {0, 5, 1, 2}}});
    // The marks follow the columns by position: 标题 0, 关键词 5, 摘要 1, 内容 2. The template holds one
    // example row, so one article is imported.
    QCOMPARE(intOf(imported, "total"), 1);
    // The first mark is now -1, so no column is marked as the title, and the import is refused.
    QCOMPARE(intOf(call({{"method", "article.import.excel"}, {"file", stored}, {"mark", {-1, 5, 1, 2}}}), "code"), 1);

    // The field list sets both which columns are exported and their order.
    const QString exported = qtextOf(call({{"method", "article.export.excel"}, {"check_all", true},
                                           {"field", {"title", "content"}}}), "export_path");
    QVERIFY(exported.endsWith(".xlsx"));
    auto sheet = standin::readXlsx(exported);
    QVERIFY(sheet);
    QCOMPARE(sheet->value(0), (QStringList{"title", "content"}));
    // This is the article from the import, so the title and content columns ended up in the right
    // fields on the way in and out.
    QCOMPARE(sheet->value(1), (QStringList{"示例标题", "正文"}));
}
