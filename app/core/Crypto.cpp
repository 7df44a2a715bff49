/*
 * Runs AES-CBC, AES-GCM and random-byte generation on OpenSSL's EVP interface. Both CBC directions
 * go through one helper that takes the direction as a flag, while GCM sealing and opening are
 * written out separately and must agree on one byte layout. Failures come back as nullopt, except
 * a failing random source, which ends the process. Calls share no state here: each makes its own
 * cipher context, and a smart pointer frees it on every return path.
 */
#include "core/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace crypto {
namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// A null result marks an unsupported key length; cbc() turns it into nullopt before a context is
// made.
const EVP_CIPHER* cbcFor(int keyLength)
{
    switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
    }
}

std::optional<QByteArray> cbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in)
{
    const EVP_CIPHER* cipher = cbcFor(int(key.size()));
    if (!cipher || iv.size() != 16)
        return std::nullopt;
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    auto k = reinterpret_cast<const unsigned char*>(key.constData());
    auto v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // PKCS7 adds 1 to 16 bytes when encrypting, so 16 bytes of input become 32. The buffer holds
    // 48 then, and the resize below trims it to what was written.
    QByteArray out(in.size() + 32, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    auto o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1)
        return std::nullopt; // bad padding or length
    out.resize(n1 + n2);
    return out;
}

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // An uninitialised buffer must not pass for random bytes, so a failure aborts instead of
    // returning. A count of 0 skips the call and gives an empty array.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        qFatal("no random source");
    return out;
}

std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    return cbc(false, key, iv, data);
}

std::optional<QByteArray> aesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
{
    return cbc(true, key, iv, plain);
}

std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plain)
{
    if (key.size() != 32)
        return std::nullopt;
    Ctx ctx(EVP_CIPHER_CTX_new());
    // GCM loses its protection when a nonce repeats under one key, so each seal draws a new one;
    // sealing the same text twice therefore gives different results.
    QByteArray nonce = randomBytes(12);
    // The order matters: cipher first, then the nonce length, and only then the key and nonce,
    // which are read using that length.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
        return std::nullopt;
    QByteArray ct(plain.size() + 16, Qt::Uninitialized);
    int n = 0, m = 0;
    auto o = reinterpret_cast<unsigned char*>(ct.data());
    if (EVP_EncryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), o + n, &m) != 1)
        return std::nullopt;
    ct.resize(n + m);
    QByteArray tag(16, Qt::Uninitialized);
    // The tag exists only after EVP_EncryptFinal_ex has succeeded, so it is fetched last.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1)
        return std::nullopt;
    return nonce + ct + tag;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& sealed)
{
    // 28 is the 12-byte nonce plus the 16-byte tag. Input of exactly 28 bytes carries an empty
    // ciphertext; 40 bytes carry 12.
    if (key.size() != 32 || sealed.size() < 28)
        return std::nullopt;
    QByteArray nonce = sealed.left(12);
    QByteArray tag = sealed.right(16);
    QByteArray ct = sealed.mid(12, sealed.size() - 28);
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
        return std::nullopt;
    QByteArray out(ct.size() + 16, Qt::Uninitialized);
    int n = 0, m = 0;
    auto o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_DecryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(ct.constData()), int(ct.size())) != 1)
        return std::nullopt;
    // The tag has to be set before the final call, which compares it. Until that succeeds the
    // bytes in out are unauthenticated, so they are not returned earlier.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), o + n, &m) != 1)
        return std::nullopt; // tampered or wrong key
    out.resize(n + m);
    return out;
}

} // namespace crypto
