#include "SoftwareLogos.h"

#include <QFile>
#include <QRegularExpression>

namespace standin {

std::optional<QByteArray> softwareLogo(const QString& path)
{
    // One plain name: nothing of the path reaches the resource lookup but letters and digits.
    static const QRegularExpression logoPath(QStringLiteral("^/logos/([a-z0-9]{1,40})-60\\.png$"));
    const QRegularExpressionMatch m = logoPath.match(path);
    if (!m.hasMatch())
        return std::nullopt;
    QFile f(QStringLiteral(":/standin/logos/") + m.captured(1) + QStringLiteral("-60.png"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace standin
