/*
 * Keeps four replaceable function objects. Each accessor returns a reference to its own static
 * object, which is made on the first call from a wrapper that forwards to the real dialog.
 * Assigning through that reference changes what later callers get, until it is assigned again.
 */
#include "building/InstallHooks.h"

#include "servers/CloudflareAccountChooser.h"
#include "servers/ServerEditDialog.h"
#include "sites/HostSitePlanDialog.h"

namespace {

// The shared plan outlives the dialog, which edits it in place.
QCoro::Task<std::optional<Json>> planInstallSites(QWidget* owner, Json server, std::shared_ptr<Json> plan, Json gids)
{
    // A null gids becomes an empty optional, so the dialog gets "no groups" and not a JSON null
    // wrapped in a value.
    std::optional<Json> packageGroups;
    if (!gids.is_null())
        packageGroups = gids;
    co_return co_await showHostSitePlanDialog(owner, server, plan.get(), packageGroups);
}

QCoro::Task<std::optional<Json>> addInstallServer(QWidget* owner)
{
    co_return co_await showServerEditDialog(owner);
}

QCoro::Task<std::int64_t> chooseInstallCloudflare(QWidget* owner, std::int64_t current)
{
    co_return co_await chooseCloudflareAccountForInstall(owner, current);
}

QCoro::Task<std::int64_t> chooseAiBuildCloudflare(QWidget* owner, std::int64_t current)
{
    co_return co_await chooseCloudflareAccountForAiBuild(owner, current);
}

} // namespace

namespace installhooks {

PlanServerSites& planServerSites()
{
    static PlanServerSites hook = planInstallSites;
    return hook;
}

AddServer& addServer()
{
    static AddServer hook = addInstallServer;
    return hook;
}

ChooseCloudflare& chooseCloudflareAccountForInstall()
{
    static ChooseCloudflare hook = chooseInstallCloudflare;
    return hook;
}

ChooseCloudflare& chooseCloudflareAccountForAiBuild()
{
    static ChooseCloudflare hook = chooseAiBuildCloudflare;
    return hook;
}

} // namespace installhooks
