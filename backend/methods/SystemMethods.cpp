// api.*, admin.*, captcha.*: start-up, sign-in and the administrators.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include "core/Crypto.h"

#include <QDateTime>
#include <QFile>
#include <unistd.h>

namespace standin {
namespace {

// Answers the calls for start-up, sign-in and the administrators' accounts. The table at the end
// maps method names to handlers, which read c.form, work on "admin" records in the store and
// return ok or fail. Sign-ins end in signInData, which packs token, key and administrator into one
// protected text. A password reset takes two calls, captchaForgetSend and then adminForget, tied
// together by "_reset_" fields kept in the administrator's record. New passwords go through
// setPassword, which changes just the Json in hand, so its caller must store the record
// afterwards.
void setPassword(Call& c, Json& admin, const QString& password)
{
    // A fresh salt for each new password. It is kept as hex, so adminLogin must turn it back into
    // bytes before hashing.
    const QByteArray salt = crypto::randomBytes(16);
    admin["_pw_salt"] = salt.toHex().toStdString();
    admin["_pw_hash"] = passwordHash(salt, password).toStdString();
    // The password goes through sealSecrets in an object of its own, and the fields that come back
    // are copied into the record; salt and hash take no part in that step.
    Json f = {{"password", password.toStdString()}};
    sealSecrets(c, "admin", f, false);
    for (auto it = f.begin(); it != f.end(); ++it)
        admin[it.key()] = it.value();
    admin.erase("_login_fails"); // a new password owes nothing to the guesses at the old one
}

// Scans the whole collection for an exact, case-sensitive match. The result is a copy: a change to
// it reaches the store only when the caller puts it back.
std::optional<Json> adminByName(const Call& c, const QString& username)
{
    for (Json& a : c.env.store.all("admin"))
        if (qtextOf(a, "username") == username)
            return a;
    return std::nullopt;
}

Json apiPidGet(Call&) { return ok({{"pid", qint64(::getpid())}}); }

Json apiInit(Call& c)
{
    c.env.initialised = true;
    return ok({{"config",
                {{"site_url", "http://localhost/tarnvoxel"}, {"auto_upgrade", false}, {"logo", ""},
                 {"show_version", true}, {"open_user_api", false}, {"open_article", true}, {"open_product", true}}}});
}

// Raises a flag and returns instead of quitting on the spot, so the call can still give its reply.
Json apiExit(Call& c)
{
    c.env.exitRequested = true;
    return ok();
}

// Joins session key, administrator, time in seconds and two random parts with underscores, then
// protects the text with the shared key. The random parts make two keys of one session differ even
// within the same second.
QString newUniKey(const Env& env, qint64 adminId, const QString& sessionKey)
{
    const QString clear = QStringLiteral("u_%1_%2_%3_%4_%5")
                              .arg(sessionKey)
                              .arg(adminId)
                              .arg(QDateTime::currentSecsSinceEpoch())
                              .arg(crypto::randomHex(8), crypto::randomHex(8));
    return protectText(clear, env.sharedKey);
}

// The reply carries its data as one protected string, not as an object. The uni_key inside is
// protected once more by itself. The administrator is packed as given, so callers pass a stored
// record through present first.
Json signInData(Call& c, const Store::Session& s, const Json& admin, bool withStatus)
{
    Json data = Json::object();
    if (withStatus) {
        data["version"] = "26.06.03";
        data["status"] = 1;
    }
    data["access_token"] = s.token.toStdString();
    data["uni_key"] = newUniKey(c.env, s.adminId, s.sessionKey).toStdString();
    data["admin"] = admin;
    return ok({{"data", protectText(QString::fromStdString(data.dump()), c.env.sharedKey).toStdString()}});
}

// The session is stored before it is returned, so its token is on record before a client gets it.
// Administrator 0 marks a set-up session.
Store::Session newSession(Env& env, qint64 adminId)
{
    Store::Session s{crypto::randomHex(64), adminId, crypto::randomHex(32)};
    env.store.addSession(s);
    return s;
}

// Has three outcomes: a set-up session while there are no administrators, the data of the current
// session with status 1, or status 0 without token and key. A session whose administrator is gone
// from the store gets the last one.
Json adminAuth(Call& c)
{
    if (c.env.store.count("admin") == 0) {
        // First run: a set-up sign-in without an administrator, so the application can offer to create one.
        Store::Session s = c.session ? *c.session : newSession(c.env, 0);
        c.session = s;
        return signInData(c, s, {{"id", 0}}, true);
    }
    if (c.session) {
        // Keeps the session's token and gives out a new uni_key for it.
        if (auto admin = c.env.store.get("admin", c.session->adminId))
            return signInData(c, *c.session, present(c, "admin", *admin), true);
    }
    Json data = {{"version", "26.06.03"}, {"status", 0}};
    return ok({{"data", protectText(QString::fromStdString(data.dump()), c.env.sharedKey).toStdString()}});
}

// Reads record 1, the main administrator, whoever is asking.
Json adminGet(Call& c)
{
    auto admin = c.env.store.get("admin", 1);
    if (!admin)
        return fail(1, QStringLiteral("尚未设置管理员"));
    // Signed out, only what the reset dialog needs.
    QString email = qtextOf(*admin, "email");
    if (!c.session && email.contains('@'))
        email = email.left(1) + "***" + email.mid(email.indexOf('@'));
    return ok({{"admin", {{"id", 1}, {"username", textOf(*admin, "username")}, {"email", email.toStdString()}}}});
}

// Guessing a mailed code is bounded per account, across codes: a new code does not give new tries.
constexpr qint64 kResetWindowMs = 60 * 60 * 1000;
// Two codes with five wrong guesses each use this up; a third code then has to wait.
constexpr int kResetFailsPerWindow = 10;
constexpr int kResetTriesPerCode = 5;
constexpr int kResetSendsPerWindow = 5;
constexpr qint64 kResetSendGapMs = 60 * 1000;

// The times (ms) in rec's list field that still lie inside the window.
Json recentTimes(const Json& rec, const char* field, qint64 now, qint64 windowMs = kResetWindowMs)
{
    // Entries outside the window are left out, and callers that store the returned list thereby
    // prune the old ones. A missing field counts as an empty list.
    Json out = Json::array();
    const Json* times = json::find(rec, field);
    if (!times)
        return out;
    for (const Json& t : json::asList(*times))
        if (const auto ms = json::toInt(t); ms && *ms > now - windowMs && *ms <= now)
            out.push_back(*ms);
    return out;
}

// Guessing a password is bounded per account: after kLoginFails wrong ones within kLoginWindowMs, every sign-in
// of the name waits until the oldest of them has left the window, the right password too.
constexpr qint64 kLoginWindowMs = 15 * 60 * 1000;
constexpr int kLoginFails = 5;

// The lock is checked before the password, and a try refused by it is not recorded, so trying
// again does not lengthen the wait.
Json adminLogin(Call& c)
{
    const QString username = qtextOf(c.form, "username"), password = qtextOf(c.form, "password");
    auto admin = adminByName(c, username);
    if (!admin || username.isEmpty())
        return fail(1, QStringLiteral("用户名或密码错误"));
    const qint64 now = nowMs(c.env);
    Json fails = recentTimes(*admin, "_login_fails", now, kLoginWindowMs);
    if (fails.size() >= size_t(kLoginFails)) {
        // Times are appended, so the oldest come first. This picks the one whose expiry leaves
        // four: with failures at minutes 0, 1, 2, 3 and 4, the lock ends at minute 15.
        const qint64 until = fails[fails.size() - kLoginFails].get<qint64>() + kLoginWindowMs;
        // Rounds up to whole minutes: 60,001 ms left give 2. At minute 6 of the example above the
        // reply says 9.
        const qint64 minutes = std::max<qint64>(1, (until - now + 59999) / 60000);
        return fail(1, QStringLiteral("密码错误次数过多，请%1分钟后再试").arg(minutes));
    }
    const QByteArray salt = QByteArray::fromHex(QByteArray::fromStdString(textOf(*admin, "_pw_salt")));
    if (!sameText(passwordHash(salt, password), qtextOf(*admin, "_pw_hash"))) {
        fails.push_back(now);
        (*admin)["_login_fails"] = fails;
        c.env.store.put("admin", *admin);
        return fail(1, QStringLiteral("用户名或密码错误"));
    }
    // The store is written here only when there are failures to clear.
    if (json::find(*admin, "_login_fails")) {
        admin->erase("_login_fails");
        c.env.store.put("admin", *admin);
    }
    Store::Session s = newSession(c.env, intOf(*admin, "id"));
    c.session = s;
    return signInData(c, s, present(c, "admin", *admin), false);
}

// Makes a six-digit code from 100000 to 999999, writes it in clear to the mailbox file and keeps
// just its salted hash in the record. A new code replaces the one before it.
Json captchaForgetSend(Call& c)
{
    auto admin = adminByName(c, qtextOf(c.form, "username"));
    if (!admin)
        return fail(1, QStringLiteral("用户不存在"));
    const qint64 now = nowMs(c.env);
    Json sends = recentTimes(*admin, "_reset_sends", now);
    // The last entry is the latest send. One made exactly 60 seconds ago no longer blocks.
    if (!sends.empty() && sends.back().get<qint64>() > now - kResetSendGapMs)
        return fail(1, QStringLiteral("验证码已发送，请1分钟后再试"));
    if (sends.size() >= size_t(kResetSendsPerWindow) || recentTimes(*admin, "_reset_fails", now).size() >= size_t(kResetFailsPerWindow))
        return fail(1, QStringLiteral("尝试次数过多，请1小时后再试"));
    // No mail leaves this machine: the code goes into a file only the user can read.
    const QString code = QString::number(100000 + (crypto::randomBytes(4).toHex().toUInt(nullptr, 16) % 900000));
    const QString mailbox = c.env.dataDir + "/mailbox.txt";
    QFile f(mailbox);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Permissions are narrowed before the code is written, so the text is not in the file
        // while wider ones might still hold.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(QStringLiteral("验证码：%1\n").arg(code).toUtf8());
    }
    Json rec = *admin;
    sends.push_back(now);
    rec["_reset_sends"] = sends;
    // The salt's hex text is hashed as it stands, without decoding, unlike the password's salt.
    // adminForget must do the same or no code would match.
    rec["_reset_salt"] = crypto::randomHex(16).toStdString();
    rec["_reset_hash"] = passwordHash(QByteArray::fromStdString(textOf(rec, "_reset_salt")), code).toStdString();
    rec["_reset_until"] = now + 10 * 60 * 1000;
    // Tries start again with each code, but "_reset_fails" is left alone, which is what bounds
    // guessing across codes.
    rec["_reset_tries"] = 0;
    c.env.store.put("admin", rec);
    // Signed out, where it is but not the path: that would tell any local caller the user's home folder.
    return ok({{"to", c.session ? mailbox.toStdString() : std::string("本机数据文件夹中的 mailbox.txt")}});
}

// Checks the hourly bound, then the code's age and tries, then the code, and last the new
// password. Success uses the code up.
Json adminForget(Call& c)
{
    auto admin = adminByName(c, qtextOf(c.form, "username"));
    if (!admin || textOf(*admin, "_reset_hash").empty())
        return fail(1, QStringLiteral("请先获取验证码"));
    Json rec = *admin;
    const qint64 now = nowMs(c.env);
    Json fails = recentTimes(rec, "_reset_fails", now);
    if (fails.size() >= size_t(kResetFailsPerWindow)) {
        // The pending code goes too, so after the wait a new one has to be requested.
        rec.erase("_reset_hash");
        c.env.store.put("admin", rec);
        return fail(1, QStringLiteral("尝试次数过多，请1小时后再试"));
    }
    // This try is counted before the check: the fifth is still compared, the sixth finds the code
    // expired.
    const int tries = int(intOf(rec, "_reset_tries")) + 1;
    rec["_reset_tries"] = tries;
    const bool fresh = intOf(rec, "_reset_until") >= now && tries <= kResetTriesPerCode;
    const bool good = sameText(passwordHash(QByteArray::fromStdString(textOf(rec, "_reset_salt")), qtextOf(c.form, "code")),
                               qtextOf(rec, "_reset_hash"));
    // A right code that came too late is refused as well. An expired code is dropped without
    // counting as a failure; a wrong guess at a live one is recorded.
    if (!fresh || !good) {
        if (!fresh)
            rec.erase("_reset_hash");
        else
            fails.push_back(now);
        rec["_reset_fails"] = fails;
        c.env.store.put("admin", rec);
        return fail(1, fresh ? QStringLiteral("验证码错误") : QStringLiteral("验证码已失效，请重新获取"));
    }
    const QString password = qtextOf(c.form, "password");
    // Returns without storing rec, so the code stays usable and this try is not counted.
    if (password.isEmpty())
        return fail(1, QStringLiteral("请输入密码"));
    rec.erase("_reset_hash");
    rec.erase("_reset_fails");
    setPassword(c, rec, password);
    c.env.store.put("admin", rec);
    // No token is spared here, unlike in adminUpdate: the reset ends the account's sessions.
    c.env.store.dropSessions(intOf(rec, "id"));
    return ok();
}

// The list holds every administrator's password: only the main administrator may see it.
Json adminSearch(Call& c)
{
    // A set-up session has administrator 0 and is refused here too.
    if (!c.session || c.session->adminId != 1)
        return fail(1, QStringLiteral("只有主管理员可以查看用户"));
    return doList(c);
}

Json adminAdd(Call& c)
{
    // Read before the insert, after which the count would no longer be zero. It lets the first
    // administrator be created without the main administrator's session.
    const bool firstRun = c.env.store.count("admin") == 0;
    if (!firstRun && (!c.session || c.session->adminId != 1))
        return fail(1, QStringLiteral("只有主管理员可以添加用户"));
    const QString username = qtextOf(c.form, "username"), password = qtextOf(c.form, "password");
    if (username.isEmpty() || password.isEmpty())
        return fail(1, QStringLiteral("请输入用户名和密码"));
    if (adminByName(c, username))
        return fail(1, QStringLiteral("用户名已存在"));
    Json admin = {{"username", username.toStdString()}, {"email", textOf(c.form, "email")}};
    setPassword(c, admin, password);
    if (!c.env.store.insert("admin", admin))
        return fail(1, QStringLiteral("保存失败"));
    if (firstRun)
        c.env.store.dropSessions(0); // set-up sign-ins end with the first administrator
    return ok();
}

// The main administrator may change any account, others just their own. Changes gather in a copy
// that is stored once at the end, so a refusal on the way leaves the record as it was.
Json adminUpdate(Call& c)
{
    const qint64 id = intOf(c.form, "admin_id");
    if (!c.session || (c.session->adminId != 1 && c.session->adminId != id))
        return fail(1, QStringLiteral("没有权限修改该用户"));
    auto admin = c.env.store.get("admin", id);
    if (!admin)
        return fail(1, QStringLiteral("用户不存在"));
    const QString username = qtextOf(c.form, "username");
    if (!username.isEmpty()) {
        // Comparing ids lets an account send its own unchanged name.
        if (auto other = adminByName(c, username); other && intOf(*other, "id") != id)
            return fail(1, QStringLiteral("用户名已存在"));
        (*admin)["username"] = username.toStdString();
    }
    // An absent email keeps the old one; an empty one clears it.
    if (json::find(c.form, "email"))
        (*admin)["email"] = textOf(c.form, "email");
    const std::optional<Json> pw = openIncoming(c.form.value("password", Json("")), c);
    if (!pw)
        return fail(1, QStringLiteral("password已失效，请重新输入"));
    // An empty password means that the present one stays.
    const bool newPassword = pw->is_string() && !pw->get<std::string>().empty();
    if (newPassword)
        setPassword(c, *admin, QString::fromStdString(pw->get<std::string>()));
    c.env.store.put("admin", *admin);
    // A new password ends the account's other sign-ins; the caller's own stays.
    if (newPassword)
        c.env.store.dropSessions(id, c.session->token);
    return ok();
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. The
// admin.search row also fills coll, key and asc, because its handler goes on to doList.
const std::vector<MethodRow>& systemMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "api.pid.get", .special = apiPidGet},
        {.name = "api.init", .special = apiInit},
        {.name = "api.exit", .special = apiExit},
        {.name = "admin.auth", .special = adminAuth},
        {.name = "admin.login", .special = adminLogin},
        {.name = "admin.get", .special = adminGet},
        {.name = "captcha.forget.send", .special = captchaForgetSend},
        {.name = "admin.forget", .special = adminForget},
        {.name = "admin.search", .coll = "admin", .key = "admin_list", .asc = true, .special = adminSearch},
        {.name = "admin.add", .special = adminAdd},
        {.name = "admin.update", .special = adminUpdate},
    };
    return t;
}

} // namespace standin
