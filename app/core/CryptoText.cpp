// Text helpers over the crypto primitives: shared by the application and the stand-in backend, whichever
// implementation of the primitives they link.
#include "core/Crypto.h"

namespace crypto {

QString randomHex(int count)
{
    QByteArray hex = randomBytes((count + 1) / 2).toHex();
    hex.truncate(count);
    return QString::fromLatin1(hex);
}

QString protectField(const QString& clear, const QString& keyText, const QString& prefix)
{
    if (keyText.size() < 16)
        return {};
    auto sealed = aesCbcEncrypt(keyText.toUtf8(), keyText.left(16).toUtf8(), (prefix + clear).toUtf8());
    return sealed ? QString::fromLatin1(sealed->toBase64()) : QString();
}

} // namespace crypto
