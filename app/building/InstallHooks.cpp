#include "building/InstallHooks.h"

namespace installhooks {

PlanServerSites& planServerSites()
{
    static PlanServerSites hook;
    return hook;
}

AddServer& addServer()
{
    static AddServer hook;
    return hook;
}

ChooseCloudflare& chooseCloudflareAccountForInstall()
{
    static ChooseCloudflare hook;
    return hook;
}

ChooseCloudflare& chooseCloudflareAccountForAiBuild()
{
    static ChooseCloudflare hook;
    return hook;
}

} // namespace installhooks
