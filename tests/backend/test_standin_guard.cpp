// The stand-in against a hostile signed-in caller or a bad file: sheets past their bounds, local paths that name
// the backend's own or the system's files, imports of text that is no text, guessing a reset code, and sign-ins
// that should have ended.
#include "SignedInBackend.h"
#include "methods/Sheets.h"

#include "core/KeyFiles.h"

#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>
#include "support/TestMain.h"

using standintest::post;
using standintest::rawGet;

namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// A multipart body with one file part, as the application uploads a dropped file.
QByteArray uploadForm(const QByteArray& method, const QString& token, const QByteArray& fileName, const QByteArray& bytes)
{
    return "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\n" + method + "\r\n"
           "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token.toUtf8() + "\r\n"
           "--b\r\ncontent-disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n\r\n"
        + bytes + "\r\n--b--\r\n";
}

// Runs sql on the stand-in's database through a connection of the test's own (the server keeps its own open).
void editDatabase(const QString& dataDir, const QString& sql)
{
    const QString name = "edit-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dataDir + "/standin.sqlite");
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    QSqlDatabase::removeDatabase(name);
}

// "中文标题" and a line break in GBK, written out so the test needs no converter of its own.
const QByteArray kGbkTitle("\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2\r\n");

} // namespace

class StandinGuardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void init()
    {
        backend_ = std::make_unique<standintest::SignedInStandin>();
        QVERIFY2(backend_->start(), qPrintable(backend_->error));
        token_ = AppGlobals::appPreferences->getText("access_token").value_or(QString());
    }
    void cleanup() { backend_.reset(); }

    void sheetsPastTheirBounds_data();
    void sheetsPastTheirBounds();
    void localPathsOnlyForWhatTheMethodOpens_data();
    void localPathsOnlyForWhatTheMethodOpens();
    void picturesTheUserPickedStillWork();
    void publicFilesOnlyWhatTheBackendPublishes_data();
    void publicFilesOnlyWhatTheBackendPublishes();
    void textImportsDecodeOrRefuse_data();
    void textImportsDecodeOrRefuse();
    void productCsvDecodesOrRefuses_data();
    void productCsvDecodesOrRefuses();
    void resetCodeGuessesAreBoundedAcrossCodes();
    void passwordGuessesAreBoundedPerName();
    void passwordChangesEndOtherSignIns();
    void idleSignInsExpire();

private:
    Json call(Json request) { return backend_->call(std::move(request)); }
    quint16 port() { return backend_->server().port(); }
    QString dataDir() { return backend_->server().dataDir(); }
    int articleTotal() { return int(intOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 10}}), "total")); }
    int productTotal() { return int(intOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 10}}), "total")); }
    // Signs in name/password as the application does, giving the token.
    QString login(const QString& name, const QString& password)
    {
        const Json reply = post(port(), {{"method", "admin.login"}, {"username", name.toStdString()}, {"password", password.toStdString()}});
        return qtextOf(unwrapSignInReply(reply, -101, "x"), "access_token");
    }
    // A new site on a new server, for the package export.
    qint64 siteId()
    {
        const Json host = call({{"method", "host.add"}, {"name", "10.0.0.1"}, {"port", "22"}, {"user", "root"}, {"password", "p"}});
        call({{"method", "web.import"}, {"host_id", intOf(mapOf(host, "host"), "id")}, {"bt_sid", 1}, {"bt_web_name", "a.example"}, {"path", "/www"}});
        const Json sites = listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 10}}), "web_list");
        return sites.empty() ? 0 : intOf(sites[0], "id");
    }
    bool signedIn(const QString& token)
    {
        return intOf(post(port(), {{"method", "host.search"}, {"access_token", token.toStdString()}}), "code") == 0;
    }

    std::unique_ptr<standintest::SignedInStandin> backend_;
    QString token_;
    QTemporaryDir files_;
};

void StandinGuardTest::sheetsPastTheirBounds_data()
{
    QTest::addColumn<int>("column"); // 0-based column of the one filled cell of each row
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("read");
    QTest::newRow("last column kept") << int(standin::kSheetMaxColumns - 1) << 3 << true;
    QTest::newRow("one column past") << int(standin::kSheetMaxColumns) << 3 << false;
    // One cell at XFD per row: the padding alone would cost 16,384 cells a row.
    QTest::newRow("column XFD") << 16383 << 40 << false;
}

void StandinGuardTest::sheetsPastTheirBounds()
{
    QFETCH(int, column);
    QFETCH(int, rows);
    QFETCH(bool, read);
    standin::Sheet sheet{{"domain", "sql"}};
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < column; ++c)
            row << QString(); // blank: written as no cell at all
        row << QStringLiteral("x%1").arg(r);
        sheet << row;
    }
    const QString path = files_.filePath(QStringLiteral("wide%1.xlsx").arg(column));
    QVERIFY(standin::writeXlsx(path, sheet));
    QString refusal;
    const auto got = standin::readXlsx(path, &refusal);
    QCOMPARE(bool(got), read);
    if (read) {
        QCOMPARE(got->value(1).size(), qsizetype(column + 1));
        return;
    }
    QCOMPARE(refusal, standin::sheetTooLarge());
    const Json made = call({{"method", "web.sql.excel.make"}, {"excel_path", path.toStdString()}});
    QCOMPARE(intOf(made, "code"), 1);
    QVERIFY2(qtextOf(made, "msg").endsWith("：" + standin::sheetTooLarge()), textOf(made, "msg").c_str()); // named by its file
    // The same sheet uploaded for the article import.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Json up = post(port(), {}, uploadForm("file.upload", token_, "wide.xlsx", f.readAll()), "multipart/form-data; boundary=b");
    QCOMPARE(intOf(up, "code"), 0);
    const Json head = call({{"method", "file.excel.head"}, {"file", textOf(up, "file")}});
    QCOMPARE(qtextOf(head, "msg"), "wide.xlsx：" + standin::sheetTooLarge());
    // A CSV as wide is refused the same way.
    const QString csv = writeFile(files_.filePath("wide.csv"), "a" + QByteArray(int(standin::kSheetMaxColumns), ',') + "\n");
    QCOMPARE(qtextOf(call({{"method", "web.sql.excel.make"}, {"excel_path", csv.toStdString()}}), "msg"), "wide.csv：" + standin::sheetTooLarge());
}

enum class Target { SealKey, Database, SharedKey, Environ, ShellRc, LinkToKey, HardLinkToKey, Upload, Fifo, Folder, Relative, DevZero };
Q_DECLARE_METATYPE(Target)

void StandinGuardTest::localPathsOnlyForWhatTheMethodOpens_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Target>("target");
    const QList<std::pair<const char*, const char*>> methods{{"article.import.txt", "txt_list"},
                                                             {"web.export", "image_path"},
                                                             {"image.url.get", "image_path"},
                                                             {"image.base64.get", "image_path"},
                                                             {"web.sql.excel.make", "excel_path"}};
    const QList<std::pair<const char*, Target>> targets{
        {"secrets.key", Target::SealKey}, {"database", Target::Database}, {"backend.key", Target::SharedKey},
        {"/proc/self/environ", Target::Environ}, {"~/.bashrc", Target::ShellRc}, {"link.txt to secrets.key", Target::LinkToKey},
        {"hard link hard.txt to secrets.key", Target::HardLinkToKey},
        {"another record's upload", Target::Upload}, {"fifo", Target::Fifo}, {"a folder", Target::Folder},
        {"relative", Target::Relative}, {"/dev/zero", Target::DevZero}};
    for (const auto& [m, f] : methods)
        for (const auto& [name, t] : targets)
            QTest::addRow("%s, %s", m, name) << QString(m) << QString(f) << t;
}

void StandinGuardTest::localPathsOnlyForWhatTheMethodOpens()
{
    QFETCH(QString, method);
    QFETCH(QString, field);
    QFETCH(Target, target);
    const qint64 site = siteId();
    QVERIFY(site > 0);
    const QString home = qEnvironmentVariable("HOME");
    QString path;
    switch (target) {
    case Target::SealKey: path = dataDir() + "/secrets.key"; break;
    case Target::Database: path = dataDir() + "/standin.sqlite"; break;
    case Target::SharedKey: path = keyfiles::sharedKeyPath(); keyfiles::sharedKey(); break;
    case Target::Environ: path = "/proc/self/environ"; break;
    case Target::ShellRc: path = writeFile(home + "/.bashrc", "export SECRET=1\n"); break;
    case Target::LinkToKey:
        path = files_.filePath("link.txt");
        QFile::remove(path);
        QVERIFY(QFile::link(dataDir() + "/secrets.key", path));
        break;
    case Target::HardLinkToKey:
        path = files_.filePath("hard.txt");
        QFile::remove(path);
        QCOMPARE(::link(QFile::encodeName(dataDir() + "/secrets.key").constData(), QFile::encodeName(path).constData()), 0);
        break;
    case Target::Upload: path = writeFile(dataDir() + "/uploads/abc_notes.txt", "其他记录的上传\n"); break;
    case Target::Fifo:
        path = files_.filePath("pipe.txt");
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Target::Folder:
        path = dataDir() + "/uploads";
        writeFile(path + "/abc_notes.txt", "其他记录的上传\n");
        break;
    case Target::Relative: path = "secrets.key"; break;
    case Target::DevZero: path = "/dev/zero"; break;
    }
    Json request = {{"method", method.toStdString()}, {field.toStdString(), path.toStdString()},
                    {"web_id", site}, {"name", "pack"}};
    if (method == "article.import.txt")
        request[field.toStdString()] = Json::array({path.toStdString()});
    const int articles = articleTotal();
    const size_t packs = listOf(call({{"method", "app.pack.search"}}), "app_pack_list").size();
    const Json reply = call(request);
    QVERIFY2(intOf(reply, "code") != 0, json::dump(reply).c_str());
    QVERIFY(!textOf(reply, "msg").empty());
    QCOMPARE(articleTotal(), articles);
    QCOMPARE(listOf(call({{"method", "app.pack.search"}}), "app_pack_list").size(), packs);
    QVERIFY(!QDir(dataDir() + "/files/images").exists() || QDir(dataDir() + "/files/images").isEmpty());
}

void StandinGuardTest::picturesTheUserPickedStillWork()
{
    // A picture and a text file the user picked anywhere outside the backend's folders.
    QImage cover(400, 300, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    const QString png = files_.filePath("cover.png");
    QVERIFY(cover.save(png));
    const Json base64 = call({{"method", "image.base64.get"}, {"image_path", png.toStdString()}});
    QCOMPARE(intOf(base64, "width"), 400);
    QCOMPARE(intOf(base64, "height"), 300);
    const Json url = call({{"method", "image.url.get"}, {"image_path", png.toStdString()}});
    QCOMPARE(intOf(url, "code"), 0);
    const QString address = qtextOf(url, "url");
    QVERIFY(address.startsWith(backend_->server().baseUrl() + "/files/images/"));
    const auto [status, body] = rawGet(port(), address.mid(backend_->server().baseUrl().size()).toUtf8());
    QCOMPARE(status, 200);
    QVERIFY(QImage::fromData(body).size() == QSize(400, 300));
    const Json pack = call({{"method", "web.export"}, {"web_id", siteId()}, {"name", "带封面"}, {"image_path", png.toStdString()}});
    QCOMPARE(intOf(pack, "code"), 0);
    QVERIFY(textOf(mapOf(pack, "app_pack"), "image").starts_with("data:image/png;base64,"));
    // A text file that is not an image is no cover.
    const QString txt = writeFile(files_.filePath("cover.png.txt"), "not a picture");
    QCOMPARE(qtextOf(call({{"method", "image.base64.get"}, {"image_path", txt.toStdString()}}), "msg"), QString("请选择图片文件"));
    // The backend's own exports may be read back: the sheet templates are meant to be filled in and dropped.
    const QString demo = qtextOf(call({{"method", "web.sql.excel.demo"}, {"domain_list", {"a.example"}}}), "excel_path");
    QCOMPARE(qtextOf(call({{"method", "web.sql.excel.make"}, {"excel_path", demo.toStdString()}}), "msg"), QString("sql_demo.xlsx：表格中没有可用的SQL"));
}

void StandinGuardTest::publicFilesOnlyWhatTheBackendPublishes_data()
{
    QTest::addColumn<QString>("file"); // under the public folder
    QTest::addColumn<int>("status");
    QTest::newRow("a picture") << "images/a.png" << 200;
    QTest::newRow("a cover") << "covers/tile.png" << 200;
    QTest::newRow("a built page") << "ai_sites/3.html" << 200;
    QTest::newRow("text in the pictures") << "images/notes.txt" << 404;
    QTest::newRow("a key in the pictures") << "images/secrets.key" << 404;
    QTest::newRow("a page among the pictures") << "images/x.html" << 404;
    QTest::newRow("loose in the folder") << "a.png" << 404;
    QTest::newRow("an unknown folder") << "other/a.png" << 404;
    QTest::newRow("a hidden file") << "images/.a.png" << 404;
}

void StandinGuardTest::publicFilesOnlyWhatTheBackendPublishes()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    const QString path = dataDir() + "/files/" + file;
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, "BYTES");
    QCOMPARE(rawGet(port(), ("/files/" + file).toUtf8()).first, status);
    // A link inside the public folder to a file that is published is still no file the backend wrote there.
    const QString link = dataDir() + "/files/images/link.png";
    QDir().mkpath(dataDir() + "/files/images");
    QFile::remove(link);
    QVERIFY(QFile::link(path, link));
    QCOMPARE(rawGet(port(), "/files/images/link.png").first, 404);
}

void StandinGuardTest::textImportsDecodeOrRefuse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("content"); // empty: refused
    QTest::newRow("UTF-8") << QByteArray("中文标题\r\n") << "中文标题\r\n";
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF中文") << "中文";
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE\x2D\x4E\x87\x65", 6) << "中文";
    QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF\x4E\x2D\x65\x87", 6) << "中文";
    QTest::newRow("GBK") << kGbkTitle << "中文标题\r\n";
    QTest::newRow("Latin-1") << QByteArray("caf\xE9 au lait") << "";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "";
    QTest::newRow("UTF-16 without BOM") << QByteArray("\x2D\x4E\x87\x65\x0A\x00", 6) << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("only blanks") << QByteArray(" \r\n\t\n") << "";
}

void StandinGuardTest::textImportsDecodeOrRefuse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, content);
    const QString good = writeFile(files_.filePath("good.txt"), "第一篇\n");
    const QString path = writeFile(files_.filePath("tested.txt"), bytes);
    const int before = articleTotal();
    // The good file first: a refused one after it costs only itself, and the reply names it (a message with
    // code 0 keeps the import dialog open on its list).
    const Json reply = call({{"method", "article.import.txt"}, {"txt_list", {good.toStdString(), path.toStdString()}}});
    if (content.isEmpty()) {
        QCOMPARE(intOf(reply, "code"), 0);
        QVERIFY2(qtextOf(reply, "msg").contains("\ntested.txt："), textOf(reply, "msg").c_str());
        QVERIFY2(!qtextOf(reply, "msg").contains("good.txt"), textOf(reply, "msg").c_str());
        QCOMPARE(articleTotal(), before + 1);
        // Alone, a refused file imports nothing and says so.
        const Json alone = call({{"method", "article.import.txt"}, {"txt_list", {path.toStdString()}}});
        QCOMPARE(intOf(alone, "code"), 1);
        QVERIFY2(qtextOf(alone, "msg").contains("tested.txt："), textOf(alone, "msg").c_str());
        QCOMPARE(articleTotal(), before + 1);
        return;
    }
    QCOMPARE(intOf(reply, "code"), 0);
    QCOMPARE(articleTotal(), before + 2);
    const Json list = listOf(call({{"method", "article.search"}, {"page", 1}, {"limit", 10}, {"keyword", "tested"}}), "article_list");
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(qtextOf(mapOf(call({{"method", "article.get"}, {"article_id", list[0]["id"]}}), "article"), "content"), content);
}

void StandinGuardTest::productCsvDecodesOrRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("imported"); // -1: refused
    QByteArray noise;
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += char(x >> 24);
    }
    QTest::newRow("UTF-8") << QByteArray("title,price\n产品甲,10\n产品乙,20\n") << 2;
    QTest::newRow("GBK") << QByteArray("title,price\n\xB2\xFA\xC6\xB7,10\n") << 1;
    QTest::newRow("UTF-16 with BOM") << QByteArray("\xFF\xFEt\0i\0t\0l\0e\0\n\0a\0\n\0", 18) << 1;
    QTest::newRow("Latin-1") << QByteArray("title\ncaf\xE9\n") << -1;
    QTest::newRow("random bytes") << noise << -1;
    QTest::newRow("unclosed quote") << QByteArray("title,price\n\"产品甲,10\n产品乙,20\n") << -1;
}

void StandinGuardTest::productCsvDecodesOrRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, imported);
    const int before = productTotal();
    const Json reply = post(port(), {}, uploadForm("product.import.csv", token_, "products.csv", bytes), "multipart/form-data; boundary=b");
    if (imported < 0) {
        QCOMPARE(intOf(reply, "code"), 1);
        QVERIFY2(qtextOf(reply, "msg").endsWith("未导入任何产品"), textOf(reply, "msg").c_str());
        QCOMPARE(productTotal(), before);
        return;
    }
    QCOMPARE(intOf(reply, "code"), 0);
    QCOMPARE(productTotal(), before + imported);
    if (QTest::currentDataTag() == QByteArray("GBK")) {
        const Json list = listOf(call({{"method", "product.search"}, {"page", 1}, {"limit", 1}}), "product_list");
        QCOMPARE(qtextOf(list[0], "title"), QString("产品"));
    }
}

void StandinGuardTest::resetCodeGuessesAreBoundedAcrossCodes()
{
    auto send = [&] { return post(port(), {{"method", "captcha.forget.send"}, {"username", "root"}}); };
    auto guess = [&](const QString& code) {
        return qtextOf(post(port(), {{"method", "admin.forget"}, {"username", "root"}, {"password", "new"}, {"code", code.toStdString()}}), "msg");
    };
    auto mailed = [&] {
        QFile f(dataDir() + "/mailbox.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(u'：', 1).trimmed() : QString();
    };
    // Moves the account's reset history back in time, as if that much had passed.
    auto age = [&](const char* field, qint64 ms) {
        editDatabase(dataDir(), QStringLiteral("UPDATE records SET data = json_set(data, '$.%1',"
                                               " (SELECT json_group_array(value - %2) FROM json_each(data, '$.%1')))"
                                               " WHERE coll = 'admin' AND id = 1").arg(field).arg(ms));
    };
    auto wrong = [&](const QString& code) { return code == "100000" ? QString("100001") : QString("100000"); };

    const Json sent = send();
    QCOMPARE(intOf(sent, "code"), 0);
    // Signed out, the reply says where the code is without the path of the user's home.
    QVERIFY2(!qtextOf(sent, "to").contains(u'/'), textOf(sent, "to").c_str());
    // A second code at once is refused: nothing new to guess at.
    QCOMPARE(qtextOf(send(), "msg"), QString("验证码已发送，请1分钟后再试"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(guess(wrong(mailed())), QString("验证码错误"));
    QCOMPARE(guess(mailed()), QString("验证码已失效，请重新获取"));

    // A new code gives new tries on that code, but the account's bound counts on.
    age("_reset_sends", 61000);
    QCOMPARE(intOf(send(), "code"), 0);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(guess(wrong(mailed())), QString("验证码错误"));
    age("_reset_sends", 61000);
    QCOMPARE(qtextOf(send(), "msg"), QString("尝试次数过多，请1小时后再试"));
    QCOMPARE(guess(mailed()), QString("尝试次数过多，请1小时后再试"));

    // An hour on, it works again, and a code expires after ten minutes.
    age("_reset_sends", 3600 * 1000);
    age("_reset_fails", 3600 * 1000);
    QCOMPARE(intOf(send(), "code"), 0);
    editDatabase(dataDir(), "UPDATE records SET data = json_set(data, '$._reset_until', 1) WHERE coll = 'admin' AND id = 1");
    QCOMPARE(guess(mailed()), QString("验证码已失效，请重新获取"));
    age("_reset_sends", 61000);
    QCOMPARE(intOf(send(), "code"), 0);
    QCOMPARE(guess(mailed()), QString(""));
    QVERIFY(!login("root", "new").isEmpty());
    QVERIFY(!signedIn(token_)); // a reset ends every sign-in of the account
}

void StandinGuardTest::passwordGuessesAreBoundedPerName()
{
    QCOMPARE(intOf(call({{"method", "admin.add"}, {"username", "u2"}, {"password", "pw2"}, {"email", ""}}), "code"), 0);
    auto attempt = [&](const char* name, const char* password) {
        return qtextOf(post(port(), {{"method", "admin.login"}, {"username", name}, {"password", password}}), "msg");
    };
    auto age = [&](qint64 ms) {
        editDatabase(dataDir(), QStringLiteral("UPDATE records SET data = json_set(data, '$._login_fails',"
                                               " (SELECT json_group_array(value - %1) FROM json_each(data, '$._login_fails')))"
                                               " WHERE coll = 'admin' AND id = 1").arg(ms));
    };
    // A sign-in clears the count: the mistakes after it start from nothing.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(attempt("root", "guess"), QString("用户名或密码错误"));
    QVERIFY(!login("root", "pw1").isEmpty());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(attempt("root", "guess"), QString("用户名或密码错误"));
    // Past the bound even the right password waits, and the reply says how long.
    QCOMPARE(attempt("root", "guess"), QString("密码错误次数过多，请15分钟后再试"));
    QCOMPARE(attempt("root", "pw1"), QString("密码错误次数过多，请15分钟后再试"));
    QVERIFY(login("root", "pw1").isEmpty());
    // Other names are not held by it.
    QVERIFY(!login("u2", "pw2").isEmpty());
    age(10 * 60 * 1000);
    QCOMPARE(attempt("root", "pw1"), QString("密码错误次数过多，请5分钟后再试"));
    age(5 * 60 * 1000);
    QVERIFY(!login("root", "pw1").isEmpty());
}

void StandinGuardTest::passwordChangesEndOtherSignIns()
{
    QCOMPARE(intOf(call({{"method", "admin.add"}, {"username", "u2"}, {"password", "old"}, {"email", ""}}), "code"), 0);
    const QString a = login("u2", "old"), b = login("u2", "old");
    QVERIFY(signedIn(a) && signedIn(b));
    const qint64 u2 = 2;
    // u2 changes its own password through sign-in a: a stays, b ends, the main administrator stays.
    QCOMPARE(intOf(post(port(), {{"method", "admin.update"}, {"access_token", a.toStdString()}, {"admin_id", u2}, {"password", "mine"}}), "code"), 0);
    QVERIFY(signedIn(a));
    QVERIFY(!signedIn(b));
    QVERIFY(signedIn(token_));
    // The main administrator sets u2's password: every sign-in of u2 ends.
    QCOMPARE(intOf(call({{"method", "admin.update"}, {"admin_id", u2}, {"password", "given"}}), "code"), 0);
    QVERIFY(!signedIn(a));
    QVERIFY(signedIn(token_));
    // Other changes end nothing.
    const QString c = login("u2", "given");
    QCOMPARE(intOf(call({{"method", "admin.update"}, {"admin_id", u2}, {"email", "u2@x.cn"}}), "code"), 0);
    QVERIFY(signedIn(c));
}

void StandinGuardTest::idleSignInsExpire()
{
    const QString kept = login("root", "pw1"), idle = login("root", "pw1");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 limit = standin::Store::kSessionIdleSecs;
    auto lastUsed = [&](const QString& token, qint64 at) {
        editDatabase(dataDir(), QStringLiteral("UPDATE sessions SET created = %1, last_used = %1 WHERE token = '%2'").arg(at).arg(token));
    };
    lastUsed(kept, now - limit + 3600);
    lastUsed(idle, now - limit - 60);
    QVERIFY(!signedIn(idle));
    QVERIFY(signedIn(kept));
    // Being used kept it alive: moved back by most of the limit once more, it still works.
    editDatabase(dataDir(), QStringLiteral("UPDATE sessions SET created = created - %1, last_used = last_used - %1 WHERE token = '%2'")
                                .arg(limit - 7200).arg(kept));
    QVERIFY(signedIn(kept));
    // admin.auth with an expired token says that nobody is signed in, as the application expects.
    Json auth = unwrapSignInReply(post(port(), {{"method", "admin.auth"}, {"access_token", idle.toStdString()}}), -101, "x");
    QCOMPARE(intOf(auth, "status"), 0);
}

TV_TEST_MAIN(StandinGuardTest)
#include "test_standin_guard.moc"
