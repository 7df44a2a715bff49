#pragma once
// Signing out, from the rail's account button or from a sign-in check the backend refused.
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

// Signs out and starts again at "/" with a fresh stack.
void logOut();
// "退出登录": confirming signs out.
QCoro::Task<> confirmSignOut(QWidget* owner);

// What the rail's lock button opens while a set-up key is held without an administrator ("设置管理员"). The
// window frame knows no account dialog; the route table installs it.
std::function<void(QWidget* owner)>& setupAdministratorAction();
