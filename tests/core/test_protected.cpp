// Protected fields, the per-sign-in key and the unwrapping of the sign-in replies.
#include "core/AppGlobals.h"
#include "core/Crypto.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QtTest>
#include "support/TestMain.h"

namespace {
// Checks how protected text is opened, with the shared backend key or with the key of the current
// sign-in, and how sign-in replies that carry such text are unwrapped. The helper seals the input
// with the program's own crypto code, so a case decides by the key it passes whether the text can
// be opened. The session key is global state in AppGlobals: tests assign it to sign in or out, and
// init() resets it before each test function and data row. The last test takes the same replies
// through the RPC calls and a scripted backend.
Json protect(const QString& clear, const QString& key) { return crypto::protectField(clear, key).toStdString(); }
} // namespace

class ProtectedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { AppGlobals::reset(); }
    void decrypts_data();
    void decrypts();
    void keyLengths();
    void sessionKey();
    void wrongKeyNeverOpens();
    void signInUnwrap_data();
    void signInUnwrap();
    void signInOverTheWire();
};

void ProtectedTest::decrypts_data()
{
    QTest::addColumn<QString>("input"); // "@clear" protects clear with the shared key first
    QTest::addColumn<QString>("expected");
    QTest::newRow("clear value") << "@hello 世界" << "hello 世界";
    // Empty clear text must open to empty text; a failure would show as the sealed input coming
    // back.
    QTest::newRow("clear value is only the prefix") << "@" << "";
    QTest::newRow("not base64 comes back") << "***" << "***";
    QTest::newRow("plain text comes back") << "secret" << "secret";
    // This gets further than the two rows above, since it is proper base64, yet it does not open
    // under the shared key and is returned unchanged.
    QTest::newRow("base64 of garbage comes back") << "AAAAAAAAAAAAAAAAAAAAAA==" << "AAAAAAAAAAAAAAAAAAAAAA==";
}

void ProtectedTest::decrypts()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // "@hello 世界" loses its first character and is sealed from "hello 世界", while "***" goes in as
    // it stands.
    Json value = input.startsWith('@') ? protect(input.mid(1), sharedBackendKey()) : Json(input.toStdString());
    QCOMPARE(QString::fromStdString(decryptProtectedField(value).get<std::string>()), expected);
}

// A wrong key passes the padding check about once in 256 keys: such a key must still open nothing (a stored
// password read with it showed as junk in its field).
void ProtectedTest::wrongKeyNeverOpens()
{
    const QString right = crypto::randomHex(32);
    const Json sealed = protect("amy-pw 9", right);
    // The sealed value is base64 text, but aesCbcDecrypt() below works on the raw bytes.
    const QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(sealed.get<std::string>()));
    int paddingPassed = 0;
    // At one key in 256, 4000 tries let about 16 past the padding check, so the loop normally
    // stops at 5 after some 1300 tries.
    for (int i = 0; i < 4000 && paddingPassed < 5; ++i) {
        const QString wrong = crypto::randomHex(32);
        // The key's 32 characters are used as the key bytes and the first 16 of them as the
        // initialization vector. Keys that fail here are passed over, because they do not reach
        // the case under test.
        if (!crypto::aesCbcDecrypt(wrong.toUtf8(), wrong.left(16).toUtf8(), data))
            continue;
        ++paddingPassed;
        AppGlobals::sessionKey = wrong;
        QCOMPARE(decryptStoredPassword(sealed), std::nullopt);
        // The two functions refuse differently: the password reader gives no value, while this one
        // hands the sealed input back. The true selects the session key instead of the shared one.
        QCOMPARE(decryptProtectedField(sealed, true), sealed);
    }
    QVERIFY2(paddingPassed > 0, "no wrong key passed the padding check: the case was not tried");
    AppGlobals::sessionKey = right;
    // The same sealed value opens with its own key, so the refusals above were due to the keys and
    // not to the data.
    QCOMPARE(decryptStoredPassword(sealed), std::optional<QString>(QStringLiteral("amy-pw 9")));
}

void ProtectedTest::keyLengths()
{
    // Absent and non-text values come back as they are.
    QVERIFY(decryptProtectedField(Json()).is_null());
    QCOMPARE(decryptProtectedField(Json(5)), Json(5));
    // The per-sign-in key works at 16, 24 and 32 bytes; signed out, the field is unchanged.
    for (int n : {16, 24, 32}) {
        AppGlobals::sessionKey = crypto::randomHex(n);
        Json p = protect("pw", AppGlobals::sessionKey);
        QCOMPARE(decryptProtectedField(p, true), Json("pw"));
        AppGlobals::sessionKey.clear();
        QCOMPARE(decryptProtectedField(p, true), p);
    }
    AppGlobals::sessionKey = crypto::randomHex(20); // AES takes no 20-byte key
    // A key of unusable length gives an empty result, which a caller can test for.
    QVERIFY(crypto::protectField("pw", crypto::randomHex(20)).isEmpty());
}

void ProtectedTest::sessionKey()
{
    const QString shared = sharedBackendKey();
    const QString fresh = crypto::randomHex(32);
    // The opened text has six parts joined by underscores, and the second is the session key. Hex
    // digits contain no underscore, so the key cannot be cut by the split.
    QVERIFY(storeSessionKey(protect("a_" + fresh + "_c_d_e_f", shared)));
    QCOMPARE(AppGlobals::sessionKey, fresh);
    // Five parts and seven parts, one fewer and one more than the accepted text has.
    for (QString bad : {QString("a_b_c_d_e"), QString("a_b_c_d_e_f_g")})
        QVERIFY(!storeSessionKey(protect(bad, shared)));
    QVERIFY(!storeSessionKey(Json("not protected")));
    QVERIFY(!storeSessionKey(Json()));
    QCOMPARE(AppGlobals::sessionKey, fresh); // unchanged by the failures
}

void ProtectedTest::signInUnwrap_data()
{
    // "@json" protects the text with the shared key, "#json" with another key, "=text" sends it unprotected
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("outerCode");
    // Here -1 stands for the failure code that the caller passes in; signInUnwrap() puts -101 and
    // then -102 in its place.
    QTest::addColumn<int>("code");
    // The 5 inside the data must not become the code of the result: a reply that unwraps has code
    // 0.
    QTest::newRow("good data") << R"(@{"access_token":"t","uni_key":"u","code":5})" << 0 << 0;
    QTest::newRow("another key") << R"(#{"access_token":"t"})" << 0 << -1;
    QTest::newRow("not an object") << "@[1,2]" << 0 << -1;
    // Text without one of the three marks adds no data field to the reply at all.
    QTest::newRow("missing") << "" << 0 << -1;
    QTest::newRow("clear JSON text is not protected") << R"(={"access_token":"t","admin":{"id":1}})" << 0 << -1;
    QTest::newRow("clear text") << "=hello" << 0 << -1;
    // An outer failure passes through with its own code and message, so the caller's failure pair
    // is not used.
    QTest::newRow("failure kept") << "" << -7 << -7;
}

void ProtectedTest::signInUnwrap()
{
    QFETCH(QString, data);
    QFETCH(int, outerCode);
    QFETCH(int, code);
    Json reply = Json{{"code", outerCode}, {"msg", "outer"}, {"extra", 1}};
    if (data.startsWith('@'))
        reply["data"] = protect(data.mid(1), sharedBackendKey());
    else if (data.startsWith('#'))
        reply["data"] = protect(data.mid(1), crypto::randomHex(32));
    else if (data.startsWith('='))
        reply["data"] = data.mid(1).toStdString();
    for (auto [failure, msg] : {std::pair{-101, "系统错误101"}, std::pair{-102, "系统错误102"}}) {
        Json out = unwrapSignInReply(reply, failure, msg);
        const int expected = code == -1 ? failure : code;
        QCOMPARE(json::codeOf(out), expected);
        if (expected == 0) {
            QCOMPARE(textOf(out, "access_token"), std::string("t"));
            // The result is the inner object, not the outer reply with the data merged into it, so
            // outer fields are gone.
            QVERIFY(!json::has(out, "extra"));
        } else if (expected == failure) {
            QCOMPARE(textOf(out, "msg"), std::string(msg));
        } else {
            QCOMPARE(textOf(out, "msg"), std::string("outer"));
        }
    }
}

void ProtectedTest::signInOverTheWire()
{
    TestBackend backend;
    testenv::Session s(backend.baseUrl());
    AppGlobals::appConfig = Json{{"x", 1}};
    const std::string inner = R"({"status":1,"access_token":"tok","admin":{"id":1}})";
    backend.script("admin.auth", Json{{"code", 0}, {"data", protect(QString::fromStdString(inner), sharedBackendKey())}});
    for (int i = 0; i < 2; ++i) {
        Json r = testenv::run(rpcAdminAuth());
        QVERIFY(isOk(r));
        QCOMPARE(intOf(mapOf(r, "admin"), "id"), 1);
    }
    // Both calls must reach the backend; the first reply is not kept for the second.
    QCOMPARE(backend.requests.size(), 2);
    // rpcAdminAuth() was given no arguments, so the call itself adds the version.
    for (const auto& req : backend.requests)
        QCOMPARE(req.field("version"), QByteArray("26.06.03"));

    // The outer code says success, but this data was not sealed with the shared key, so the login
    // must end in its own failure code.
    backend.script("admin.login", Json{{"code", 0}, {"data", "QUJD"}});
    Json login = testenv::run(rpcAdminLogin(Json{{"username", "u"}, {"password", "p"}}));
    QCOMPARE(json::codeOf(login), -102);
    // The order counts here: the method first, then the caller's fields, then the version.
    QCOMPARE(backend.requests.last().names(),
             (QList<QByteArray>{"method", "username", "password", "version"}));
}

TV_TEST_GUILESS_MAIN(ProtectedTest)
#include "test_protected.moc"
