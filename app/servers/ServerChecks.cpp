/*
 * Tests text against fixed patterns and ranges without trimming it, so callers strip blanks first;
 * each pattern is compiled once, on first use.
 */
#include "servers/ServerChecks.h"

#include <QRegularExpression>
#include <QStringList>

bool validateServerAddress(const QString& text)
{
    static const QRegularExpression ipv4(
        QStringLiteral(R"(^((2(5[0-5]|[0-4]\d))|[0-1]?\d{1,2})(\.((2(5[0-5]|[0-4]\d))|[0-1]?\d{1,2})){3}$)"));
    static const QRegularExpression domain(
        QStringLiteral(R"(^((?!-)[A-Za-z0-9-]{1,63}(?<!-)\.)+[A-Za-z\x{4e00}-\x{9fa5}]{2,6}$)"));
    return ipv4.match(text).hasMatch() || domain.match(text).hasMatch();
}

bool isPortText(const QString& text, bool many)
{
    static const QRegularExpression one(QStringLiteral(R"(^\d{1,5}$)"));
    // split() keeps empty parts, so "80,,443", a trailing comma and an empty text all fail the
    // pattern below.
    const QStringList parts = many ? text.split(QLatin1Char(',')) : QStringList{text};
    for (const QString& p : parts) {
        if (!one.match(p).hasMatch())
            return false;
        // At most five digits get here, so toInt() cannot overflow; the range check still has to
        // refuse 0 and 65536 to 99999.
        const int n = p.toInt();
        if (n < 1 || n > 65535)
            return false;
    }
    return !parts.isEmpty();
}

bool isSshAccount(const QString& text)
{
    static const QRegularExpression account(QStringLiteral(R"(^[A-Za-z0-9._-]{1,32}$)"));
    return account.match(text).hasMatch();
}
