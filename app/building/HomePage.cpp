#include "building/HomePage.h"

#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"
#include "shell/PageScaffold.h"
#include "account/SessionCheck.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QCoro::Task<Json> loadAgentApps()
{
    Json args = Json::object();
    args["re_index"] = true;
    return rpcAppAgentSearch(std::move(args));
}
} // namespace

HomePage::HomePage(std::optional<Json> args, QWidget* parent)
    : Page(parent)
    , args_(std::move(args))
    , check_(std::make_shared<SessionCheckState>())
{
    auto* body = new QLabel(QStringLiteral("开始建站"));
    body->setObjectName(QStringLiteral("pageTitle"));
    body->setAlignment(Qt::AlignCenter);
    QFont f = body->font();
    f.setPixelSize(20);
    body->setFont(f);
    frame(body);

    check_->page = this;
    check_->started = boolOf(AppGlobals::startStatus, "status");
    // The check writes the access token into the preferences store; before start-up has opened it (and in tests
    // that build pages without a backend) there is nothing to check against.
    if (AppGlobals::appPreferences)
        launch(start());
}

QString HomePage::title() const
{
    return QStringLiteral("开始");
}

QCoro::Task<> HomePage::start()
{
    QPointer<HomePage> self(this);
    std::shared_ptr<SessionCheckState> check = check_;
    const bool ready = co_await startSessionCheck(check);
    if (!self || !ready)
        co_return;
    showLoadingOverlay();
    Json basic = co_await rpcAppBasicSearch();
    Json agent = co_await loadAgentApps();
    Json packs = co_await rpcAppPackSearch();
    if (!self)
        co_return;
    basicApps_ = std::move(basic);
    agentApps_ = std::move(agent);
    packs_ = std::move(packs);
    co_await hideLoadingOverlay();
    if (!self)
        co_return;
    loaded_ = true;
    checkForUpdate(*check);
}
