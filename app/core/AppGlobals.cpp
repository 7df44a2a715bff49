/*
 * Defines the process-wide state with its start values, which reset() repeats by hand, so a
 * changed start value must be edited in both places. The preferences pointer keeps its value
 * across a reset.
 */
#include "core/AppGlobals.h"

#include "core/KeyFiles.h"
#include "core/PortOwner.h"

namespace {
QString initialBaseUrl() { return QStringLiteral("http://127.0.0.1:%1").arg(keyfiles::backendPort()); }
} // namespace

Json AppGlobals::appConfig = Json::object();
Preferences* AppGlobals::appPreferences = nullptr;
Json AppGlobals::currentAdmin = Json{{"id", 0}};
Json AppGlobals::startStatus = Json{{"status", false}, {"time", 0}};
QString AppGlobals::sessionKey;
QString AppGlobals::startErrorText;
// Runs during static initialisation, so backendPort() cannot rely on anything main() sets up.
QString AppGlobals::backendBaseUrl = initialBaseUrl();
const QString AppGlobals::appVersion = QStringLiteral("26.06.03");
QString AppGlobals::latestVersion;
int AppGlobals::selectedMenuIndex = 0;
int AppGlobals::selectedSubMenuIndex = 0;

void AppGlobals::reset()
{
    appConfig = Json::object();
    currentAdmin = Json{{"id", 0}};
    startStatus = Json{{"status", false}, {"time", 0}};
    sessionKey.clear();
    startErrorText.clear();
    // This flag is held outside the struct but is cleared with it.
    portowner::refused() = false;
    backendBaseUrl = initialBaseUrl();
    latestVersion.clear();
    selectedMenuIndex = 0;
    selectedSubMenuIndex = 0;
}
