/*
 * Ends the administrator's session, with or without asking first, and holds the replaceable action
 * for setting up an administrator.
 */
#include "shell/SignOut.h"

#include "core/AppGlobals.h"
#include "core/Session.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"

#include <QPointer>

void logOut()
{
    // The session ends before the navigation, so "/" is opened already signed out; without a
    // current navigator only the sign-out happens.
    Session::signOut();
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/"));
}

namespace {
// Built outside the coroutine: GCC 12 destroys a temporary of a co_await expression twice.
QCoro::Task<bool> askSignOut(QWidget* owner)
{
    ConfirmDialogOptions options;
    options.title = QStringLiteral("退出登录");
    options.message = QStringLiteral("是否退出当前账号 ") + qtextOf(AppGlobals::currentAdmin, "username")
        + QStringLiteral(" ?");
    options.confirmText = QStringLiteral("退出");
    return askConfirmation(owner, std::move(options));
}
} // namespace

QCoro::Task<> confirmSignOut(QWidget* owner)
{
    const bool yes = co_await askSignOut(owner);
    if (yes)
        logOut();
}

std::function<void(QWidget* owner)>& setupAdministratorAction()
{
    // Empty until assigned through the returned reference; calling it while empty throws
    // std::bad_function_call.
    static std::function<void(QWidget*)> action;
    return action;
}
