#include "building/PlannedSiteChecks.h"

#include <QRegularExpression>
#include <QSet>

bool isWellFormedDomain(const QString& domain)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((?!-)([A-Za-z0-9_-]{1,63}|^[*])(?<!-)\.)+[A-Za-z\x{4e00}-\x{9fa5}]{2,6}$)"));
    return pattern.match(domain).hasMatch();
}

QStringList normalisedDomains(const QString& text)
{
    QString t = text.trimmed();
    t.remove(u'\r');
    t.remove(u'\n');
    t.replace(QStringLiteral("；"), QStringLiteral(";"));
    t.replace(u',', u';');
    t.replace(QStringLiteral("，"), QStringLiteral(";"));
    t.remove(u' ');
    return t.split(u';', Qt::SkipEmptyParts);
}

std::optional<QString> checkPlannedSites(Json& sites)
{
    if (!sites.is_array())
        return std::nullopt;
    QSet<QString> seen;
    int n = 0;
    for (Json& site : sites) {
        ++n;
        const QStringList pieces = normalisedDomains(qtextOf(site, "domain"));
        if (pieces.isEmpty())
            return QStringLiteral("请输入网站域名");
        for (const QString& p : pieces)
            if (!isWellFormedDomain(p))
                return QStringLiteral("网站%1：域名 %2 格式不正确").arg(n).arg(p);
        const QString text = pieces.join(u';');
        if (text.startsWith(QLatin1String("*.")))
            return QStringLiteral("网站%1：主域名不能为泛解析，请将%2域名置后").arg(n).arg(pieces.first());
        // Domains are case-insensitive: "A.com" repeats "a.com".
        if (seen.contains(text.toLower()))
            return QStringLiteral("域名「%1」重复输入。").arg(text);
        seen.insert(text.toLower());
        if (site.is_object())
            site["domain"] = text.toStdString();
    }
    return std::nullopt;
}
