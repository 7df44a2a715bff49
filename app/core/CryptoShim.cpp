// The application's crypto primitives come from the network module, which carries OpenSSL: loading it waits
// for the first use instead of delaying the first window.
#include "core/Crypto.h"
#include "core/NetServices.h"

namespace crypto {

QByteArray randomBytes(int count) { return netservices::module().randomBytes(count); }

std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    return netservices::module().aesCbcDecrypt(key, iv, data);
}

std::optional<QByteArray> aesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
{
    return netservices::module().aesCbcEncrypt(key, iv, plain);
}

std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plain)
{
    return netservices::module().aesGcmSeal(key, plain);
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& sealed)
{
    return netservices::module().aesGcmOpen(key, sealed);
}

} // namespace crypto
