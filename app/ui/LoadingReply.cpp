/*
 * Puts an awaited request between showing the loading form and ending it. On a failed reply the
 * toast takes over the overlay's single entry, so closeLoadingOverlay() is called only after a
 * success or when the requester is gone.
 */
#include "ui/LoadingReply.h"

#include "ui/Overlay.h"

#include <QObject>
#include <QPointer>

bool finishLoading(bool requesterAlive, const Json& reply)
{
    if (!requesterAlive) {
        closeLoadingOverlay();
        return false;
    }
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        return false;
    }
    closeLoadingOverlay();
    return true;
}

QCoro::Task<std::optional<Json>> requestBehindLoading(QObject* owner, QCoro::Task<Json> request, LoadingStep step)
{
    // Taken before the await, since the owner may be destroyed while the coroutine is suspended; a
    // null owner counts as gone too.
    QPointer<QObject> self(owner);
    showLoadingOverlay(step.loadingText);
    Json reply = co_await request;
    if (!self) {
        closeLoadingOverlay();
        co_return std::nullopt;
    }
    if (!isOk(reply)) {
        const QString text = qtextOf(reply, "msg", step.failText);
        if (step.failAsInfo)
            showInfoToast(text);
        else
            showErrorToast(text);
        co_return std::nullopt;
    }
    if (!step.keepOpen)
        closeLoadingOverlay();
    co_return reply;
}

QCoro::Task<std::optional<Json>> requestBehindLoading(QObject* owner, QCoro::Task<Json> request, QString failText)
{
    LoadingStep step;
    step.failText = std::move(failText);
    QCoro::Task<std::optional<Json>> inner = requestBehindLoading(owner, std::move(request), std::move(step));
    co_return co_await inner;
}
