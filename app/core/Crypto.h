#pragma once
// AES and random helpers over OpenSSL. Nothing here logs its inputs.
#include <QByteArray>
#include <QString>
#include <optional>

namespace crypto {

QByteArray randomBytes(int count);
// count random lower-case hexadecimal digits.
QString randomHex(int count);

// AES-CBC with PKCS7; the key length (16, 24 or 32 bytes) picks AES-128/192/256, the IV must be 16 bytes.
std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data);
std::optional<QByteArray> aesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain);

// AES-256-GCM: the result is nonce (12) | ciphertext | tag (16). The key must be 32 bytes.
std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plain);
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& sealed);

// The backend's protected-field form: Base64 of AES-CBC over prefix + clear text, keyed by the UTF-8 bytes of
// keyText and with its first 16 characters as IV. Empty when the key is unusable.
QString protectField(const QString& clear, const QString& keyText, const QString& prefix = QStringLiteral("tv"));

} // namespace crypto
