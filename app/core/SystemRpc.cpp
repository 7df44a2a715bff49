/*
 * Sends the system and user requests through rpc::call. The two sign-in requests also await their
 * reply here and pass it through unwrapSignInReply, which puts the decrypted object in place of
 * the outer reply.
 */
#include "core/SystemRpc.h"

#include "core/ProtectedField.h"
#include "core/Rpc.h"
#include "core/Transport.h"

using rpc::call;

QCoro::Task<Json> rpcApiPidGet() { return call("api.pid.get", {}, {}); }
QCoro::Task<Json> rpcApiExit() { return call("api.exit", {}, {}); }
QCoro::Task<Json> rpcAdminGet() { return call("admin.get", {}, {}); }
QCoro::Task<Json> rpcCaptchaForgetSend(Json a) { return call("captcha.forget.send", std::move(a), {"username"}); }
QCoro::Task<Json> rpcAdminForget(Json a) { return call("admin.forget", std::move(a), {"username", "password", "code"}); }
QCoro::Task<Json> rpcAdminSearch() { return call("admin.search", {}, {}); }
QCoro::Task<Json> rpcAdminAdd(Json a) { return call("admin.add", std::move(a), {"username", "password", "email"}); }
QCoro::Task<Json> rpcAdminUpdate(Json a)
{
    return call("admin.update", std::move(a), {"admin_id", "username", "password", "email"});
}

// Three outcomes: a failed reply comes back unchanged with its own code, a decrypted object
// replaces the whole reply, and everything else becomes a failure with the given code and message.
Json unwrapSignInReply(Json reply, int failureCode, const char* failureMsg)
{
    if (!isOk(reply))
        return reply;
    // Only a field that really decrypts with the shared key counts: clear JSON text in "data" is refused.
    const Json* data = json::find(reply, "data");
    if (std::optional<std::string> clear = data ? openProtectedField(*data) : std::nullopt) {
        // Decrypted text that is no JSON object falls through to the failure below. On success
        // code is set to 0 whatever the inner object held.
        if (auto inner = json::parse(*clear); inner && inner->is_object()) {
            (*inner)["code"] = 0;
            return *inner;
        }
    }
    // Overwrites the success code, so a caller cannot take an unreadable reply for a sign-in;
    // rpcAdminAuth gives -101 here and rpcAdminLogin -102.
    reply["code"] = failureCode;
    reply["msg"] = failureMsg;
    return reply;
}

namespace {
// Kept outside the coroutines below: GCC 12 cannot keep a brace list's array in a coroutine frame.
QCoro::Task<Json> sendAdminAuth() { return call("admin.auth", {}, {"version=\"26.06.03\""}); }
QCoro::Task<Json> sendAdminLogin(Json a)
{
    return call("admin.login", std::move(a), {"username", "password", "version=\"26.06.03\""});
}
} // namespace

QCoro::Task<Json> rpcAdminAuth()
{
    Json reply = co_await sendAdminAuth();
    co_return unwrapSignInReply(std::move(reply), -101, "系统错误101");
}

QCoro::Task<Json> rpcAdminLogin(Json a)
{
    Json reply = co_await sendAdminLogin(std::move(a));
    co_return unwrapSignInReply(std::move(reply), -102, "系统错误102");
}
