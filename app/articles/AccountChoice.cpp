/*
 * Turns an account reply into options for a choice and gives failed requests their message text
 * before the loading step sees the reply.
 */
#include "articles/AccountChoice.h"

#include "articles/AiAccounts.h"

namespace aichoice {

AccountOptions accountOptions(const Json& reply, qint64 wanted)
{
    AccountOptions out;
    for (const Json& a : listOf(reply, "account_list")) {
        if (!a.is_object())
            continue;
        Json option = aiaccounts::withTitle(a);
        // Only the first usable match is chosen, and it is copied before the move below. With
        // wanted 7 and an unusable account 7, that account is still listed but is not chosen.
        if (wanted > 0 && out.chosen.is_null() && intOf(a, "id") == wanted && aiaccounts::isUsable(a))
            out.chosen = option;
        out.options.push_back(std::move(option));
    }
    return out;
}

QCoro::Task<Json> withFailureText(QCoro::Task<Json> request)
{
    Json reply = co_await request;
    // A null reply becomes an object through the assignment; other kinds cannot take a "msg" key
    // and pass unchanged.
    if (!isOk(reply) && (reply.is_object() || reply.is_null()))
        reply["msg"] = aiaccounts::failureText(reply).toStdString();
    co_return reply;
}

QCoro::Task<std::optional<Json>> behindLoading(QObject* owner, QCoro::Task<Json> request, LoadingStep step)
{
    QCoro::Task<Json> worded = withFailureText(std::move(request));
    QCoro::Task<std::optional<Json>> loading = requestBehindLoading(owner, std::move(worded), std::move(step));
    co_return co_await loading;
}

} // namespace aichoice
