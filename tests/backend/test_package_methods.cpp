// The stand-in's package methods as the building pages read them: the catalogue in pages of 50 with its total
// and category filter, pictures it can serve, importing a package file (main administrator only), and groups
// that count their packages.
#include "StandinClient.h"
#include "StandinServer.h"

#include "core/AppGlobals.h"
#include "core/SystemRpc.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include "support/TestMain.h"

using standin::StandinServer;
using standintest::post;
using standintest::rawGet;

// Each test gets its own StandinServer on an empty temporary directory. init() starts it, points a
// client session at it and adds the administrator root, and cleanup() takes all of it down again,
// so nothing imported or saved in one test reaches the next. Tests sign in through signIn() and
// send their requests through call(), except where they need a raw picture fetch or a server
// without an administrator.
class PackageMethodsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Listens on whatever port it was given, so requests read port() each time and never assume a
    // number.
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<testenv::Session> session_;

    // Signs in as the named administrator (creating it through the main one when needed); the access token.
    std::string signIn(const char* user, const char* password)
    {
        // This only signs in: the account must already have been added with admin.add, as init()
        // does for root and the import test does for amy. Callers check for an empty token.
        const Json login = testenv::run(rpcAdminLogin({{"username", user}, {"password", password}}));
        return textOf(login, "access_token");
    }
    Json call(const std::string& token, Json request) const
    {
        // The request is taken by value, so the token goes into this call's own copy.
        request["access_token"] = token;
        return post(server_->port(), request);
    }

private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<StandinServer>(dir_->path());
        // Port 0 leaves the choice of a free port to the system, so test runs side by side do not
        // collide.
        QVERIFY2(server_->start(0), qPrintable(server_->lastError()));
        session_ = std::make_unique<testenv::Session>(server_->baseUrl());
        QVERIFY(isOk(post(server_->port(), {{"method", "api.init"}, {"agent_id", 1000}})));
        // The first administrator is added without a token, since nobody exists yet who could sign
        // in. Later ones, such as amy, are added with root's token.
        QVERIFY(isOk(post(server_->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", ""}})));
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(): the client before the server it talks to, and
        // the server before the directory it works in.
        session_.reset();
        server_.reset();
        dir_.reset();
    }

    void catalogueInPagesOfFifty();
    void picturesAreServed();
    void listsDoNotWaitForTheirPictures();
    void importIsForTheMainAdministrator();
    void aFirstStartImportsBeforeAnyAdministrator();
    void groupsCountTheirPackages();
};

void PackageMethodsTest::catalogueInPagesOfFifty()
{
    const std::string token = signIn("root", "pw1");
    QVERIFY(!token.empty());
    QList<size_t> sizes;
    std::int64_t total = 0;
    // The pages are asked for one after another, because the sizes together show the paging: 120
    // entries at 50 a page give 50, 50 and a last page of 20.
    for (int page = 1; page <= 3; ++page) {
        const Json r = call(token, {{"method", "app.agent.search"}, {"page", page}, {"page_size", 50}});
        QVERIFY(isOk(r));
        sizes << listOf(r, "app_list").size();
        total = intOf(r, "total");
    }
    QCOMPARE(sizes, (QList<size_t>{50, 50, 20}));
    QCOMPARE(total, std::int64_t(120));
    const Json one = call(token, {{"method", "app.agent.search"}, {"page", 1}, {"page_size", 50}, {"cid_list", 2}});
    // The total follows the filter, not the page: 60 entries match category 2 while one page holds
    // at most 50. The loop below therefore checks the entries of the first page only.
    QCOMPARE(intOf(one, "total"), std::int64_t(60));
    for (const Json& a : listOf(one, "app_list"))
        QCOMPARE(intOf(a, "cid"), 2);
}

void PackageMethodsTest::picturesAreServed()
{
    const std::string token = signIn("root", "pw1");
    const Json basic = call(token, {{"method", "app.basic.search"}});
    // The list gives a full address, so host and port are checked to point back at this very
    // server. rawGet() then needs only the path part.
    const QUrl image(qtextOf(listOf(basic, "app_list")[0], "image"));
    QCOMPARE(image.host(), QString("127.0.0.1"));
    QCOMPARE(image.port(), int(server_->port()));
    auto [status, body] = rawGet(server_->port(), image.path().toUtf8());
    QCOMPARE(status, 200);
    // These are the first four bytes of the PNG signature. The status alone would not show that
    // the body is a picture.
    QVERIFY(body.startsWith("\x89PNG"));
    // The home page's two fixed tiles are there as well.
    for (const char* tile : {"/files/covers/tile_ai.png", "/files/covers/tile_random.png"})
        QCOMPARE(rawGet(server_->port(), tile).first, 200);
}

// The home page's first lists are answered without drawing the ten pictures they name (a fresh start waited for
// them); each is drawn by its first fetch and served the same afterwards.
void PackageMethodsTest::listsDoNotWaitForTheirPictures()
{
    const std::string token = signIn("root", "pw1");
    const Json basic = call(token, {{"method", "app.basic.search"}});
    // Both lists must have been answered before the directory is looked at, otherwise finding it
    // empty would prove nothing about them.
    QVERIFY(isOk(call(token, {{"method", "app.agent.search"}, {"page", 1}, {"page_size", 50}})));
    const QDir covers(dir_->path() + "/files/covers");
    QCOMPARE(covers.entryList(QDir::Files), QStringList());
    const QByteArray path = QUrl(qtextOf(listOf(basic, "app_list")[0], "image")).path().toUtf8();
    const auto [status, body] = rawGet(server_->port(), path);
    QCOMPARE(status, 200);
    QVERIFY(body.startsWith("\x89PNG"));
    // Exactly one file: the fetch drew the picture asked for and not the others the lists name.
    QCOMPARE(covers.entryList(QDir::Files).size(), 1);
    // Status and bytes are compared as a pair, so the second fetch must return the same picture
    // byte for byte.
    QCOMPARE(rawGet(server_->port(), path), std::make_pair(200, body));
    // Only the pictures the lists name are drawn.
    QCOMPARE(rawGet(server_->port(), "/files/covers/cover_8.png").first, 404);
}

void PackageMethodsTest::importIsForTheMainAdministrator()
{
    const std::string root = signIn("root", "pw1");
    QVERIFY(isOk(call(root, {{"method", "admin.add"}, {"username", "amy"}, {"password", "pw2"}, {"email", ""}})));
    const std::string amy = signIn("amy", "pw2");
    QVERIFY(!amy.empty());
    QTemporaryDir files;
    const QString path = files.filePath("shop.zvt.gz");
    // Writes the package to path and hands back its bytes, which the md5 check below needs.
    const QByteArray bytes = standintest::makePackage(path);
    QVERIFY(!bytes.isEmpty());
    const Json refused = call(amy, {{"method", "app.pack.add"}, {"pack_path", path.toStdString()}});
    QVERIFY(!isOk(refused));
    // A refusal must also leave nothing behind, so root looks at the list before importing
    // anything.
    QVERIFY(listOf(call(root, {{"method", "app.pack.search"}}), "app_pack_list").empty());

    // The same file and the same request as amy's. That it succeeds with root's token shows that
    // the account was refused, not the package.
    QVERIFY(isOk(call(root, {{"method", "app.pack.add"}, {"pack_path", path.toStdString()}})));
    const Json packs = listOf(call(root, {{"method", "app.pack.search"}}), "app_pack_list");
    QCOMPARE(packs.size(), size_t(1));
    // The sum is taken over the package file's bytes as they lie on disk, still compressed.
    QCOMPARE(textOf(packs[0], "md5"), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
    QCOMPARE(textOf(packs[0], "name"), std::string("shop"));
    QVERIFY(!json::find(packs[0], "_path"));
}

// Before the first administrator exists the application runs on a set-up sign-in (id 0), which may import the
// first package; once an administrator exists that sign-in is worth nothing.
void PackageMethodsTest::aFirstStartImportsBeforeAnyAdministrator()
{
    // A server of its own, because init() has already added root to the shared one. The directory
    // is declared first and so outlives the server using it.
    QTemporaryDir fresh;
    StandinServer first(fresh.path());
    QVERIFY2(first.start(0), qPrintable(first.lastError()));
    QVERIFY(first.port() != 16898);
    QVERIFY(isOk(post(first.port(), {{"method", "api.init"}, {"agent_id", 1000}})));
    const Json auth = unwrapSignInReply(post(first.port(), {{"method", "admin.auth"}, {"version", "26.06.03"}}), -101, "x");
    QCOMPARE(intOf(mapOf(auth, "admin"), "id"), 0);
    const std::string setup = textOf(auth, "access_token");
    QVERIFY(!setup.empty());
    QTemporaryDir files;
    const QString path = files.filePath("first.zvt.gz");
    QVERIFY(!standintest::makePackage(path).isEmpty());
    // Posts to this test's server; call() would go to the fixture's. The token is a parameter, so
    // the same import can be tried before and after an administrator exists.
    auto add = [&](const std::string& token) {
        return post(first.port(), {{"method", "app.pack.add"}, {"pack_path", path.toStdString()}, {"access_token", token}});
    };
    const Json added = add(setup);
    QVERIFY2(isOk(added), json::dump(added).c_str());
    QCOMPARE(listOf(post(first.port(), {{"method", "app.pack.search"}, {"access_token", setup}}), "app_pack_list").size(),
             size_t(1));
    // From here on an administrator exists. The set-up token itself is unchanged, yet the import
    // sent with it next must be refused.
    QVERIFY(isOk(post(first.port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", ""}})));
    QVERIFY(!isOk(add(setup)));
}

void PackageMethodsTest::groupsCountTheirPackages()
{
    const std::string token = signIn("root", "pw1");
    // A name of blanks alone is refused. With id 0 the method makes a new group; with another id
    // it changes an existing one.
    QVERIFY(!isOk(call(token, {{"method", "app.group.save"}, {"name", "  "}, {"md5s", Json::array({"a"})}, {"id", 0}})));
    const Json saved = call(token, {{"method", "app.group.save"}, {"name", "G"}, {"md5s", Json::array({"a", "b"})}, {"id", 0}});
    QVERIFY(isOk(saved));
    const Json group = mapOf(saved, "group");
    // The total counts the md5s given. This test imports no package, so the sums need not belong
    // to one.
    QCOMPARE(intOf(group, "total"), 2);
    const std::int64_t id = intOf(group, "id");
    QVERIFY(id > 0);
    // Saving replaces the list of md5s and does not add to it: "a", "b" becomes just "a", and the
    // total drops from 2 to 1.
    const Json edited = call(token, {{"method", "app.group.save"}, {"name", "G2"}, {"md5s", Json::array({"a"})}, {"id", id}});
    QCOMPARE(intOf(mapOf(edited, "group"), "total"), 1);
    const Json got = call(token, {{"method", "app.group.get"}, {"id", id}});
    // Compared as JSON text, so a failure prints both lists.
    QCOMPARE(json::q(json::dump(listOf(mapOf(got, "group"), "md5s"))), json::q(json::dump(Json::array({"a"}))));
    const Json list = listOf(call(token, {{"method", "app.group.search"}}), "group_list");
    // Still one group after the edit, under its new name: the save changed it in place.
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(textOf(list[0], "name"), std::string("G2"));
    // An unknown id is refused and does not quietly make a new group.
    QVERIFY(!isOk(call(token, {{"method", "app.group.save"}, {"name", "X"}, {"md5s", Json::array({"a"})}, {"id", 999}})));
    // An emptied group stays a group, with nothing to count.
    const Json emptied = call(token, {{"method", "app.group.save"}, {"name", "G2"}, {"md5s", Json::array()}, {"id", id}});
    QVERIFY(isOk(emptied));
    QCOMPARE(intOf(mapOf(emptied, "group"), "total"), 0);
}

TV_TEST_MAIN(PackageMethodsTest)
#include "test_package_methods.moc"
