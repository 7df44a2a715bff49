#pragma once
// What the dialogs that pick an AI account share: the account search behind the loading form, with the words
// the account helpers use for a failure, and the accounts as dropdown options with the remembered one chosen.
#include "core/Json.h"
#include "ui/LoadingReply.h"

#include <QtGlobal>
#include <optional>
#include <qcoro/qcorotask.h>

class QObject;

namespace aichoice {

// The accounts of a search reply ("account_list") as dropdown options, each labelled in "title" (the provider
// name stays as the backend knows it), and the first usable one whose id is `wanted` (null when none is).
struct AccountOptions {
    Json options = Json::array();
    Json chosen;
};
AccountOptions accountOptions(const Json& reply, qint64 wanted);

// `request` with a failed reply's "msg" set to aiaccounts::failureText (a reply without words gets the
// general ones), for requestBehindLoading.
QCoro::Task<Json> withFailureText(QCoro::Task<Json> request);

// `request` behind the loading form as requestBehindLoading takes it, failing with failureText's words.
QCoro::Task<std::optional<Json>> behindLoading(QObject* owner, QCoro::Task<Json> request, LoadingStep step = {});

} // namespace aichoice
