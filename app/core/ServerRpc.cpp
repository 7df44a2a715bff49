/*
 * Maps each server, panel, SSH key and CDN operation to a backend method name and its parameters.
 * Most wrappers are one-line rows that hand their map to rpc::call. The two add-or-update
 * functions work on the caller's record instead: an id above 0 sends it as an update without local
 * checks, otherwise the record is checked and added. None of the functions is a coroutine itself;
 * they return the task of the rpc function they call.
 */
#include "core/ServerRpc.h"

#include "core/Rpc.h"

#include <optional>

using rpc::call;

// The empty default also replaces a null keyword, so the field is sent as text in both cases.
QCoro::Task<Json> rpcHostSearch(Json a) { return call("host.search", std::move(a), {"keyword()"}); }
QCoro::Task<Json> rpcHostGet(Json a) { return call("host.get", std::move(a), {"host_id"}); }
QCoro::Task<Json> rpcHostDelete(Json a) { return call("host.delete", std::move(a), {"host_id"}); }
QCoro::Task<Json> rpcHostConfigSet(Json a) { return call("host.config.set", std::move(a), {"host_id", "fail2ban{json}"}); }
QCoro::Task<Json> rpcHostBtDefaultGet(Json a) { return call("host.bt.default.get", std::move(a), {"host_id", "type"}); }
QCoro::Task<Json> rpcHostBtDefaultSet(Json a)
{
    return call("host.bt.default.set", std::move(a), {"host_id", "panel_url", "username", "password"});
}
QCoro::Task<Json> rpcBtAccountSave(Json a) { return call("bt.account.save", std::move(a), {"username", "password"}); }
QCoro::Task<Json> rpcBtAccountCheck(Json a) { return call("bt.account.check", std::move(a), {"username", "password"}); }
QCoro::Task<Json> rpcHostBtBind(Json a) { return call("host.bt.bind", std::move(a), {"host_id", "username", "password"}); }
QCoro::Task<Json> rpcHostWebSearch(Json a) { return call("host.web.search", std::move(a), {"host_id", "page", "keyword"}); }
QCoro::Task<Json> rpcHostFileSearch(Json a) { return call("host.file.search", std::move(a), {"host_id", "path", "refresh"}); }
// With no arguments and no notation the request holds just "method".
QCoro::Task<Json> rpcSshSearch() { return call("ssh.search", {}, {}); }
QCoro::Task<Json> rpcSshDelete(Json a) { return call("ssh.delete", std::move(a), {"ssh_id"}); }
QCoro::Task<Json> rpcRsaMake() { return call("rsa.make", {}, {}); }
// A constant, so the empty base is sent whatever the caller does.
QCoro::Task<Json> rpcCdnAccountSearch() { return call("cdn.account.search", {}, {"base="}); }
QCoro::Task<Json> rpcCdnAccountGet(Json a) { return call("cdn.account.get", std::move(a), {"id"}); }
QCoro::Task<Json> rpcCdnAccountSave(Json a)
{
    // An id left out or null goes as 0; a missing base or name goes as an empty field.
    return call("cdn.account.save", std::move(a), {"id(0)", "base", "name", "api{json}"});
}
QCoro::Task<Json> rpcCdnAccountDelete(Json a) { return call("cdn.account.delete", std::move(a), {"id"}); }

namespace {

// Only the empty text counts as missing: an absent key or a number (ssh_id 0) passes.
bool isEmptyText(const Json& record, std::string_view key)
{
    const Json* v = json::find(record, key);
    return v && v->is_string() && v->get_ref<const std::string&>().empty();
}

// Id 0 counts as a new record, which takes the add path with its checks.
bool isExisting(const Json& record) { return json::intOf(record, "id") > 0; }

// The first failing check of a new record, in the order the dialogs show them.
std::optional<Json> checkNewHost(const Json& r)
{
    if (isEmptyText(r, "name"))
        return rpc::localFailure("请输入服务器IP");
    if (isEmptyText(r, "port"))
        return rpc::localFailure("请输入端口");
    if (isEmptyText(r, "user"))
        return rpc::localFailure("请输入SSH账号");
    // Either credential is enough: an empty ssh_id with a password passes, and so does a chosen
    // key with an empty password.
    if (isEmptyText(r, "ssh_id") && isEmptyText(r, "password"))
        return rpc::localFailure("请输入密钥或者选择私钥");
    return std::nullopt;
}

// The checks stop at the first failure, so the name is reported before the key.
std::optional<Json> checkNewSsh(const Json& r)
{
    if (isEmptyText(r, "name"))
        return rpc::localFailure("请输入密钥对名称");
    if (isEmptyText(r, "private_key"))
        return rpc::localFailure("RSA私钥不正确");
    return std::nullopt;
}

} // namespace

QCoro::Task<Json> rpcHostAddOrUpdate(Json& record)
{
    if (isExisting(record))
        return rpc::sendWhole("host.update", record);
    // The record must be a map before a key can be set on it; anything else is replaced by an
    // empty one.
    if (!record.is_object())
        record = Json::object();
    record["method"] = "host.add"; // stays on the record also when a check fails
    if (auto failed = checkNewHost(record))
        return rpc::ready(std::move(*failed));
    // Overwrites a fail2ban_status the caller may have set, both in the request and in the record.
    return rpc::sendWhole("host.add", record, Json{{"fail2ban_status", false}});
}

QCoro::Task<Json> rpcSshAddOrUpdate(Json& record)
{
    // The update carries the id twice, as "id" from the record and as the added "ssh_id", which
    // also stays in the caller's record.
    if (isExisting(record))
        return rpc::sendWhole("ssh.update", record, Json{{"ssh_id", record["id"]}});
    if (!record.is_object())
        record = Json::object();
    record["method"] = "ssh.add";
    if (auto failed = checkNewSsh(record))
        return rpc::ready(std::move(*failed));
    // Sets "method" once more to the same value; the assignment above serves the path where a
    // check fails.
    return rpc::sendWhole("ssh.add", record);
}
