#pragma once
// Wrappers of the system, sign-in and user methods.
#include "core/Json.h"

#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcApiPidGet();
QCoro::Task<Json> rpcApiExit();
// Both sign-in wrappers unwrap the protected "data" of a successful reply.
QCoro::Task<Json> rpcAdminAuth();
QCoro::Task<Json> rpcAdminLogin(Json args); // username, password
QCoro::Task<Json> rpcAdminGet();
QCoro::Task<Json> rpcCaptchaForgetSend(Json args); // username
QCoro::Task<Json> rpcAdminForget(Json args);       // username, password, code
QCoro::Task<Json> rpcAdminSearch();
QCoro::Task<Json> rpcAdminAdd(Json args);    // username, password, email
QCoro::Task<Json> rpcAdminUpdate(Json args); // admin_id, username, password, email

// Unwraps a sign-in reply; exposed for tests.
Json unwrapSignInReply(Json reply, int failureCode, const char* failureMsg);
