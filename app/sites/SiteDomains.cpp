#include "sites/SiteDomains.h"

#include <QRegularExpression>

namespace sitedomains {

QStringList normalise(const QString& text)
{
    static const QRegularExpression edges(QStringLiteral("^\\s+|\\s+$|[\\r\\n]"));
    QString t = text;
    t.remove(edges);
    t.replace(QChar(0xFF1B), QLatin1Char(';'));
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    t.replace(QChar(0xFF0C), QLatin1Char(';'));
    t.remove(QLatin1Char(' '));
    return t.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool isValid(const QString& domain)
{
    static const QRegularExpression pattern(
        QStringLiteral("^((?!-)([A-Za-z0-9_-]{1,63}|^[*])(?<!-)\\.)+[A-Za-z\\x{4e00}-\\x{9fa5}]{2,6}$"));
    return pattern.match(domain).hasMatch();
}

Checked check(const QString& text)
{
    Checked c;
    if (text.trimmed().isEmpty()) {
        c.fault = Checked::Empty;
        return c;
    }
    for (const QString& piece : normalise(text)) {
        if (!isValid(piece)) {
            c.fault = Checked::BadPiece;
            c.badPiece = piece;
            return c;
        }
        c.pieces << piece;
    }
    if (c.pieces.isEmpty()) {
        c.fault = Checked::Empty;
        return c;
    }
    c.joined = c.pieces.join(QLatin1Char(';'));
    if (c.joined.startsWith(QLatin1String("*."))) {
        c.fault = Checked::WildcardFirst;
        c.badPiece = c.pieces.first();
    }
    return c;
}

QString messageFor(const Checked& c, const QString& prefix)
{
    switch (c.fault) {
    case Checked::None:
        return {};
    case Checked::Empty:
        return QStringLiteral("请输入网站域名");
    case Checked::BadPiece:
        return prefix + QStringLiteral("域名 ") + c.badPiece + QStringLiteral(" 格式不正确");
    case Checked::WildcardFirst:
        return prefix + QStringLiteral("主域名不能为泛解析，请将") + c.badPiece + QStringLiteral("域名置后");
    }
    return {};
}

} // namespace sitedomains

SiteUrls computeSiteUrls(const Json& site)
{
    SiteUrls u;
    const Json domains = listOf(site, "domain");
    if (domains.empty())
        return u;
    u.domain = QString::fromStdString(json::toText(domains[0]).value_or(""));
    if (u.domain.isEmpty())
        return u;
    u.home = (boolOf(site, "ssl") ? QStringLiteral("https://") : QStringLiteral("http://")) + u.domain;
    const QString base = qtextOf(site, "app_base");
    if (base == QLatin1String("WordPress"))
        u.admin = u.home + QStringLiteral("/wp-admin");
    else if (base == QLatin1String("ZBlog"))
        u.admin = u.home + QStringLiteral("/zb_system/login.php");
    else if (base == QLatin1String("EYouCms"))
        u.admin = u.home + QStringLiteral("/login.php");
    return u;
}
