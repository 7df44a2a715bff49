#pragma once
// The small logos of the site software the stand-in installs, served at "/logos/<software>-60.png" (the
// software's name in lower case), the address the application's logo base points at by default.
#include <QByteArray>
#include <QString>
#include <optional>

namespace standin {

// The PNG for a request path, or nothing when the path names no logo of ours.
std::optional<QByteArray> softwareLogo(const QString& path);

} // namespace standin
