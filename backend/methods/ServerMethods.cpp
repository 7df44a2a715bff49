// host.*, bt.*, ssh.*, rsa.*, cdn.*, and the status frames of the server socket.
#include "methods/ServerMethods.h"

#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include "core/Crypto.h"

#include <QDateTime>
#include <algorithm>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace standin {
namespace {

Json hostBtBind(Call& c)
{
    auto host = c.env.store.get("host", intOf(c.form, "host_id"));
    if (!host)
        return fail(1, QStringLiteral("服务器不存在"));
    if (textOf(c.form, "username").empty() || textOf(c.form, "password").empty())
        return fail(1, QStringLiteral("请输入宝塔账号和密码"));
    (*host)["bt_authed"] = true;
    c.env.store.put("host", *host);
    return ok();
}

Json btAccountCheck(Call& c)
{
    if (textOf(c.form, "username").empty() || textOf(c.form, "password").empty())
        return fail(1, QStringLiteral("请输入宝塔账号和密码"));
    return ok();
}

// Upsert of the one panel-login record of a server and panel kind.
Json hostBtDefaultSet(Call& c)
{
    const qint64 hostId = intOf(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    auto old = findBy(c, "bt_default", "host_id", hostId);
    Json fields = recordFields(c);
    return saveRecord(c, "bt_default", old ? intOf(*old, "id") : 0, fields).is_null() ? fail(1, "保存失败") : ok();
}

Json hostBtDefaultGet(Call& c)
{
    const qint64 hostId = intOf(c.form, "host_id");
    auto host = c.env.store.get("host", hostId);
    if (!host)
        return fail(1, QStringLiteral("服务器不存在"));
    const std::string base = "https://" + textOf(*host, "name") + ":8888";
    if (textOf(c.form, "type") == "temp")
        return ok({{"bt_default", {{"host_id", hostId},
                                   {"panel_url", base + "/login?tmp_token=" + crypto::randomHex(16).toStdString()},
                                   {"username", ""},
                                   {"password", ""}}}});
    auto rec = findBy(c, "bt_default", "host_id", hostId);
    Json shown = rec ? present(c, "bt_default", *rec)
                     : Json{{"host_id", hostId}, {"panel_url", base + "/tarn"}, {"username", "tarnadmin"}, {"password", "tarn-panel"}};
    return ok({{"bt_default", shown}});
}

Json btAccountSave(Call& c)
{
    return saveRecord(c, "bt_account", c.env.store.get("bt_account", 1) ? 1 : 0, recordFields(c)).is_null()
        ? fail(1, "保存失败")
        : ok();
}

// The rules a new server starts with, as the dialog reads them.
Json defaultFail2ban()
{
    return Json{{"status", false},        {"cc_max_try", 12},      {"scan_max_try", 12},    {"cc_find_time", 6},
                {"scan_find_time", 6},    {"cc_band_time", 86400}, {"scan_band_time", 86400}, {"cc_port", "80,443"},
                {"scan_port", "80,443"},  {"cc", true},            {"scan", true},          {"web_old", true},
                {"web_new", true}};
}

// The Chinese edition needs a vendor account: -10 until one has been checked and saved.
Json hostAdd(Call& c)
{
    const std::string panel = textOf(c.form, "panel_name");
    if (panel == "bt" && textOf(c.form, "bt_username").empty() && !c.env.store.get("bt_account", 1))
        return fail(-10, QStringLiteral("宝塔中文版需要绑定宝塔账号"));
    const bool installs = panel == "bt" || panel == "aaPanel";
    c.form["bt_status"] = installs ? 0 : 1;
    c.form["bt_authed"] = !textOf(c.form, "bt_username").empty();
    c.form["config"] = Json{{"fail2Ban", defaultFail2ban()}};
    Json r = doSave(c);
    const qint64 id = intOf(mapOf(r, "host"), "id");
    if (isOk(r) && installs && id > 0) {
        startTasks(c, "host", {id}, QStringLiteral("正在安装宝塔面板，请稍候…"), QStringLiteral("宝塔面板安装完成"),
                   {{"bt_status", 1}});
        if (auto rec = c.env.store.get("host", id))
            r["host"] = present(c, "host", *rec);
    }
    return r;
}

// The rules live in the record's "config"."fail2Ban"; the request names them "fail2ban".
Json hostConfigSet(Call& c)
{
    auto host = c.env.store.get("host", intOf(c.form, "host_id"));
    if (!host)
        return fail(1, QStringLiteral("服务器不存在"));
    const Json* sent = json::find(c.form, "fail2ban");
    if (!sent || !sent->is_object())
        return fail(1, QStringLiteral("防爆破配置格式错误"));
    // The rules the dialog edits, kept as flags and numbers whatever form the request gave them.
    Json config = mapOf(*host, "config");
    Json rules = defaultFail2ban();
    // Held here: a pointer into a temporary copy would outlive it.
    const Json kept = mapOf(config, "fail2Ban");
    for (auto it = rules.begin(); it != rules.end(); ++it)
        if (const Json* had = json::find(kept, it.key()); had && had->type() == it->type())
            *it = *had;
    Json given = Json::object();
    for (auto it = sent->begin(); it != sent->end(); ++it)
        if (rules.contains(it.key()))
            given[it.key()] = it.value();
    if (const QString bad = keepTypes(rules, given); !bad.isEmpty())
        return fail(1, bad);
    for (auto it = given.begin(); it != given.end(); ++it)
        rules[it.key()] = it.value();
    config["fail2Ban"] = rules;
    (*host)["config"] = config;
    return c.env.store.put("host", *host) ? ok() : fail(1, QStringLiteral("保存失败"));
}

// A server goes with its sites, as the confirmation says, and with what hangs on them.
Json hostDelete(Call& c)
{
    const qint64 hostId = intOf(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    QList<qint64> sites, links, logins;
    for (const Json& w : c.env.store.all("web"))
        if (intOf(w, "host_id") == hostId)
            sites.append(intOf(w, "id"));
    for (const Json& r : c.env.store.all("relation"))
        if (sites.contains(intOf(r, "web_id")))
            links.append(intOf(r, "id"));
    for (const Json& b : c.env.store.all("bt_default"))
        if (intOf(b, "host_id") == hostId)
            logins.append(intOf(b, "id"));
    for (qint64 id : sites)
        c.env.store.dropJob("web", id);
    c.env.store.dropJob("host", hostId);
    c.env.store.remove("relation", links);
    c.env.store.remove("bt_default", logins);
    c.env.store.remove("web", sites);
    return ok({{"total", c.env.store.remove("host", {hostId})}});
}

Json rsaMake(Call&)
{
    // A real pair each time: a fixed key would be a shared secret.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        return fail(1, QStringLiteral("密钥生成失败"));
    auto pem = [&](bool priv) {
        BIO* bio = BIO_new(BIO_s_mem());
        if (priv)
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        else
            PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        std::string out(data, size_t(n));
        BIO_free(bio);
        return out;
    };
    Json r = ok({{"private_key", pem(true)}, {"public_key", pem(false)}});
    EVP_PKEY_free(key);
    return r;
}

} // namespace

// Served further down: the panel's sites of a server, and saves that fill in what the pages read.
Json hostWebSearch(Call& c);
Json sshAdd(Call& c);
Json cdnAccountSave(Call& c);

const std::vector<MethodRow>& serverMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "host.search", .kind = Kind::List, .coll = "host", .key = "host_list", .filter = "~name|alias", .asc = true},
        {.name = "host.get", .kind = Kind::Get, .coll = "host", .key = "host", .id = "host_id"},
        {.name = "host.add", .coll = "host", .key = "host", .create = true, .json = "config", .special = hostAdd},
        // The dialog sends the whole row back, stale state and all: only what it edits is taken.
        {.name = "host.update", .kind = Kind::Save, .coll = "host", .key = "host", .existing = true, .only = "name|port|user|password|ssh_id|alias|bt_username"},
        {.name = "host.delete", .coll = "host", .id = "host_id", .special = hostDelete},
        {.name = "host.config.set", .coll = "host", .id = "host_id", .json = "fail2ban", .special = hostConfigSet},
        {.name = "host.bt.default.get", .special = hostBtDefaultGet},
        {.name = "host.bt.default.set", .special = hostBtDefaultSet},
        {.name = "bt.account.save", .special = btAccountSave},
        {.name = "bt.account.check", .special = btAccountCheck},
        {.name = "host.bt.bind", .special = hostBtBind},
        {.name = "host.web.search", .filter = "~name", .fixture = "panel_sites", .special = hostWebSearch},
        {.name = "ssh.search", .kind = Kind::List, .coll = "ssh", .key = "ssh_list", .asc = true},
        {.name = "ssh.add", .coll = "ssh", .key = "ssh", .create = true, .special = sshAdd},
        {.name = "ssh.update", .kind = Kind::Save, .coll = "ssh", .key = "ssh", .id = "ssh_id", .existing = true, .only = "name|private_key|public_key"},
        {.name = "ssh.delete", .kind = Kind::Delete, .coll = "ssh", .id = "ssh_id"},
        {.name = "rsa.make", .special = rsaMake},
        {.name = "cdn.account.search", .kind = Kind::List, .coll = "cdn_account", .key = "account_list", .filter = "base", .asc = true},
        {.name = "cdn.account.get", .kind = Kind::Get, .coll = "cdn_account", .key = "account"},
        {.name = "cdn.account.save", .coll = "cdn_account", .key = "account", .only = "base|name|api", .json = "api", .special = cdnAccountSave},
        {.name = "cdn.account.delete", .kind = Kind::Delete, .coll = "cdn_account"},
    };
    return t;
}


QHash<QString, Json> hostsByName(const Store& store)
{
    QHash<QString, Json> out;
    for (Json& h : store.all("host"))
        out.insert(qtextOf(h, "name"), std::move(h));
    return out;
}

Json statusFrame(const Json* host, const QString& name, int frames, QStringList& log)
{
    Json frame = Json::object();
    if (!host) {
        frame["system"] = {{"msg", QStringLiteral("未找到服务器：%1").arg(name).toStdString()}};
        return frame;
    }
    // A panel still being installed reports only its progress.
    const qint64 btStatus = intOf(*host, "bt_status", 1);
    if (btStatus == 0 || btStatus == -1) {
        const std::string msg = textOf(*host, "msg");
        frame["system"] = {{"msg", msg.empty() ? std::string("正在安装宝塔面板，请稍候…") : msg}};
        return frame;
    }
    // Made-up but steady figures: the stand-in never reaches the server.
    const int n = frames;
    const qint64 id = intOf(*host, "id");
    const qint64 cores = std::max<qint64>(1, intOf(*host, "cpu", 2));
    const qint64 memGb = std::max<qint64>(1, intOf(*host, "mem", 4));
    const double cpu = 5.0 + double((n * 13 + id * 7) % 60);
    const qint64 total = memGb * 1024;
    const qint64 used = total * (30 + (n * 3) % 40) / 100;
    frame["system"] = {{"cpu", Json::array({cpu})},
                       {"mem", {{"memRealUsed", used}, {"memTotal", total}}},
                       {"load", {{"one", double((n % 10) * cores) / 10.0}, {"max", cores * 2}}},
                       {"bt_authed", boolOf(*host, "bt_authed")}};
    if (n > 0 && n % 10 == 0)
        log << QDateTime::currentDateTime().toString("HH:mm:ss ") + QStringLiteral("面板运行正常");
    // The panel log shows for a few frames after connecting and while a task runs on the server.
    const bool busy = !textOf(*host, "msg").empty();
    if (n < 3 || busy)
        frame["logs"] = {{"title", "面板日志"},
                         {"content", log.mid(std::max<qsizetype>(0, log.size() - 50)).join('\n').toStdString()}};
    return frame;
}

// A server's control panel holds the canned sites plus a few of its own, pages of 100 like the real panel.
Json hostWebSearch(Call& c)
{
    const qint64 hostId = intOf(c.form, "host_id");
    auto host = c.env.store.get("host", hostId);
    if (!host)
        return fail(1, QStringLiteral("服务器不存在"));
    std::vector<Json> all;
    for (const Json& r : fixture(c.row.fixture))
        all.push_back(r);
    const std::string hostName = textOf(*host, "name");
    for (int i = 1; i <= 3; ++i)
        all.push_back({{"id", 100 + i}, {"name", "site" + std::to_string(i) + "." + hostName},
                       {"path", "/www/wwwroot/site" + std::to_string(i)}});
    for (Json& site : all)
        site["host_id"] = hostId; // the sites of the server asked
    std::vector<Json> hits;
    for (Json& r : all)
        if (matches(r, c.form, c.row.filter))
            hits.push_back(std::move(r));
    constexpr qint64 kPage = 100;
    const qint64 total = qint64(hits.size());
    const auto [from, to] = pageWindow(total, intOf(c.form, "page", 1), kPage);
    return ok({{"web_list", std::vector<Json>(hits.begin() + from, hits.begin() + to)}, {"total", total}});
}

// A new key pair carries the time it was made, which its tile shows.
Json sshAdd(Call& c)
{
    if (textOf(c.form, "name").empty())
        return fail(1, QStringLiteral("请输入密钥对名称"));
    if (textOf(c.form, "private_key").empty())
        return fail(1, QStringLiteral("RSA私钥不正确"));
    Json fields = recordFields(c);
    fields["create_time"] = QDateTime::fromMSecsSinceEpoch(nowMs(c.env)).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    Json rec = saveRecord(c, "ssh", 0, fields);
    return rec.is_null() ? fail(1, QStringLiteral("保存失败")) : ok({{"ssh", present(c, "ssh", rec)}});
}

// Accounts made in the application come without a name: the backend names them after their e-mail account.
Json cdnAccountSave(Call& c)
{
    Json fields = recordFields(c);
    const qint64 id = intOf(c.form, "id");
    if (textOf(fields, "name").empty()) {
        if (auto old = id > 0 ? c.env.store.get("cdn_account", id) : std::nullopt; old && !textOf(*old, "name").empty())
            fields["name"] = textOf(*old, "name");
        else
            fields["name"] = textOf(fields, "base", "Cloudflare") + " " + textOf(mapOf(fields, "api"), "account");
    }
    Json rec = saveRecord(c, "cdn_account", id, fields);
    if (rec.is_null())
        return fail(1, id > 0 ? QStringLiteral("记录不存在") : QStringLiteral("保存失败"));
    return ok({{"account", present(c, "cdn_account", rec)}});
}

} // namespace standin
