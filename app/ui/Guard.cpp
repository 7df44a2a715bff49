/*
 * Wraps coroutines so that an escaping exception is caught, turned into text and shown. Both
 * launch forms drop the returned task; a QCoro task starts at once, so the work runs in the caller
 * until its first suspension.
 */
#include "ui/Guard.h"

#include "ui/Overlay.h"

#include <QDebug>
#include <exception>

QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return what.isEmpty() ? QStringLiteral("操作失败") : what;
    } catch (...) {
        return QStringLiteral("操作失败");
    }
}

namespace {
void report(std::exception_ptr failure)
{
    const QString text = describeFailure(failure);
    qWarning().noquote() << "unhandled failure in a UI task:" << text;
    showErrorToast(text); // replaces a loading indicator, so none is left spinning
    closeLoadingOverlay();
}
} // namespace

QCoro::Task<> guarded(QCoro::Task<> task)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        report(failure);
}

namespace {
// The by-value parameter lives in this coroutine's frame, so the lambda's captures outlast each
// suspension of the task it starts. Calling it inside the try also catches a throw before any task
// exists.
QCoro::Task<> runStarted(std::function<QCoro::Task<>()> start)
{
    std::exception_ptr failure;
    try {
        co_await start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        report(failure);
}
} // namespace

void launch(QCoro::Task<> task)
{
    guarded(std::move(task));
}

void launch(std::function<QCoro::Task<>()> start)
{
    runStarted(std::move(start));
}
