/*
 * Walks one server's planned sites in order and stops at the first refusal, so rows before it are
 * already rewritten in place while that row and the later ones keep their text.
 */
#include "building/PlannedSiteChecks.h"

#include "sites/SiteDomains.h"

#include <QSet>

std::optional<QString> checkPlannedSites(Json& sites)
{
    if (!sites.is_array())
        return std::nullopt;
    QSet<QString> seen;
    int n = 0;
    for (Json& site : sites) {
        // Counted before the check, so a fault in the first row is reported as site 1.
        ++n;
        const sitedomains::Checked c = sitedomains::check(qtextOf(site, "domain"));
        if (c.fault != sitedomains::Checked::None)
            return sitedomains::messageFor(c, QStringLiteral("网站%1：").arg(n));
        // Domains are case-insensitive: "A.com" repeats "a.com".
        if (seen.contains(c.joined.toLower()))
            return QStringLiteral("域名「%1」重复输入。").arg(c.joined);
        seen.insert(c.joined.toLower());
        if (site.is_object())
            site["domain"] = c.joined.toStdString();
    }
    return std::nullopt;
}
