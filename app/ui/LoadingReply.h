#pragma once
// The loading step every page and dialog takes around a request: the loading form while it is out, then
// either the failure in the form's place or the form closing.
#include "core/Json.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QObject;

// False when the requester went away meanwhile (the loading form closes) or the reply failed (its "msg" shows
// as an error in the loading form's place); true after a success, with the loading form closing.
bool finishLoading(bool requesterAlive, const Json& reply);

struct LoadingStep {
    QString failText;        // shown for a failed reply that names no "msg"
    bool failAsInfo = false; // the information form, not the error form, takes the loading form's place
    bool keepOpen = false;   // after a success the loading form stays up for the step that follows
    QString loadingText;     // under the indicator
};

// Shows the loading form and awaits `request` behind it. Nothing (nullopt) when `owner` went away meanwhile
// (the form closes, the owner must not be touched) or the reply failed (the failure shows); otherwise the reply,
// with the form closed unless the step keeps it open. Usage, awaiting lvalues only:
//     QCoro::Task<Json> call = rpcWebUpdate(request);
//     QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), failStep);
//     const std::optional<Json> reply = co_await step;
//     if (!reply) co_return;
QCoro::Task<std::optional<Json>> requestBehindLoading(QObject* owner, QCoro::Task<Json> request, LoadingStep step = {});
// The same with only a failure text.
QCoro::Task<std::optional<Json>> requestBehindLoading(QObject* owner, QCoro::Task<Json> request, QString failText);
