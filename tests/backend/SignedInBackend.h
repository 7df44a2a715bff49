#pragma once
// The stand-in backend in this process on a free loopback port, with a main administrator signed in the way the
// application signs in: the tests of the backend start from here and seed it through its own methods. Needs no
// widgets (the sanitizer build has none).
#include "StandinClient.h"
#include "StandinServer.h"
#include "core/AppGlobals.h"
#include "core/ProtectedField.h"
#include "core/Session.h"
#include "core/SystemRpc.h"
#include "support/TestEnv.h"

#include <QtTest>
#include <memory>

namespace standintest {

class SignedInStandin {
public:
    // False (with the reason in error) when the backend did not start or the sign-in failed.
    bool start()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<standin::StandinServer>(dir_->path());
        if (!server_->start(0)) {
            error = server_->lastError();
            return false;
        }
        if (server_->port() == 16898) {
            error = QStringLiteral("the stand-in took the real backend's port");
            return false;
        }
        session_ = std::make_unique<testenv::Session>(server_->baseUrl());
        post(server_->port(), {{"method", "api.init"}, {"agent_id", 1000}});
        post(server_->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
        Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
        const Json* key = json::find(login, "uni_key");
        if (!isOk(login) || !key || !storeSessionKey(*key)) {
            error = QStringLiteral("sign-in failed");
            return false;
        }
        token_ = qtextOf(login, "access_token");
        AppGlobals::appPreferences->setText("access_token", token_);
        AppGlobals::currentAdmin = Json{{"id", 1}, {"username", "root"}};
        Session::announce();
        return true;
    }

    // A request with the signed-in token, answered synchronously.
    Json call(Json request) const
    {
        request["access_token"] = token_.toStdString();
        return post(server_->port(), request);
    }

    // The file of the first basic package, which a "web.add" installs.
    std::string packagePath() const
    {
        return textOf(listOf(call({{"method", "app.basic.search"}}), "app_list")[0], "path");
    }

    standin::StandinServer& server() { return *server_; }
    QString error;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<standin::StandinServer> server_;
    std::unique_ptr<testenv::Session> session_;
    QString token_;
};

} // namespace standintest
