#pragma once
// The domain entry shared by the site dialogs: one text of domains separated by ";" (or "；", ",", "，"),
// checked piece by piece against the domain pattern, the first one never a wildcard.
#include "core/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sitedomains {

// Separators unified, white space and line breaks removed, split at ";", empty pieces dropped.
QStringList normalise(const QString& text);
// Labels of letters, digits, "-" and "_" (no hyphen at either end), or "*" as the very first label, each
// followed by a dot, then 2 to 6 Latin letters or CJK ideographs.
bool isValid(const QString& domain);

struct Checked {
    QString joined;              // the accepted pieces joined by ";"
    QStringList pieces;
    enum Fault { None, Empty, BadPiece, WildcardFirst } fault = None;
    QString badPiece;            // the piece that failed the pattern (BadPiece), the first piece (WildcardFirst)
};
Checked check(const QString& text);

// The message of a failed check, with a prefix such as "网站2：" (none in single-site dialogs).
QString messageFor(const Checked& c, const QString& prefix = {});

} // namespace sitedomains

// A site's addresses, shared by its card and its "管理后台" dialog so both offer the same admin page.
struct SiteUrls {
    QString domain; // the first domain
    QString home;   // http(s):// + the first domain
    QString admin;  // the home address + the admin page of the site software; empty for unknown software
};
// All three empty when the site has no domain. The software is found in "app_base" as a part of it, so
// a name with a version ("WordPress 6") still has its admin page.
SiteUrls computeSiteUrls(const Json& site);
