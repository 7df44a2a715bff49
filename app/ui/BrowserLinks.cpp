/*
 * Checks a web address, hands it to the platform launcher and reports the outcome in a toast. The
 * functions build on each other, and launchUrlInBrowser repeats the check itself, so its callers
 * need not have made it.
 */
#include "ui/BrowserLinks.h"

#include "core/Platform.h"
#include "ui/Overlay.h"

#include <QUrl>

bool isBrowserAddress(const QString& address)
{
    // Strict parsing rejects malformed input instead of repairing it; surrounding spaces are
    // tolerated.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool launchUrlInBrowser(const QString& address)
{
    if (!isBrowserAddress(address))
        return false;
    platform::UrlLauncher* launcher = platform::plugins().urlLauncher;
    // A platform without a launcher is reported like a failed launch.
    if (!launcher)
        return false;
    return launcher->launch(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool openInBrowser(const QString& address, const QString& confirmation)
{
    if (!launchUrlInBrowser(address)) {
        showErrorToast(QStringLiteral("无法在浏览器打开：") + address);
        return false;
    }
    showInfoToast(confirmation.isEmpty() ? QStringLiteral("已在浏览器打开") : confirmation);
    return true;
}

bool openWebLink(const QString& address)
{
    if (!isBrowserAddress(address)) {
        showInfoToast(QStringLiteral("链接无效"));
        return false;
    }
    return openInBrowser(address);
}
