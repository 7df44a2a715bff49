/*
 * Turns sealed reply fields into clear text: Base64 is decoded, AES-CBC undone and two leading
 * characters cut off. The other decrypting functions build on openProtectedField and differ in how
 * they report a failure. storeSessionKey has to succeed before fields can be opened with
 * useSessionKey, since it fills AppGlobals::sessionKey.
 */
#include "core/ProtectedField.h"

#include "core/AppGlobals.h"
#include "core/Crypto.h"
#include "core/KeyFiles.h"

#include <QStringDecoder>
#include <QStringList>

QString sharedBackendKey()
{
    static QString path, key;
    const QString now = keyfiles::sharedKeyPath();
    // A changed path reads the key again, and so does an empty key, so a failed first read is
    // retried.
    if (now != path || key.isEmpty()) {
        key = keyfiles::sharedKey();
        path = now;
    }
    return key;
}

std::optional<std::string> openProtectedField(const Json& value, bool useSessionKey)
{
    if (!value.is_string())
        return std::nullopt;
    const QString key = useSessionKey ? AppGlobals::sessionKey : sharedBackendKey();
    // The key's first 16 characters also serve as the initialization vector, one AES block; an
    // empty session key ends here.
    if (key.size() < 16)
        return std::nullopt;
    auto data = QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // Invalid Base64 and an empty text both decode to empty data; only the former is refused here.
    if (data.isEmpty() && !value.get<std::string>().empty())
        return std::nullopt;
    auto clear = crypto::aesCbcDecrypt(key.toUtf8(), key.left(16).toUtf8(), data);
    if (!clear)
        return std::nullopt;
    // A wrong key still passes the padding check once in 256 tries; what it yields is then never valid UTF-8,
    // while every field the backend seals is text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*clear);
    if (utf8.hasError())
        return std::nullopt;
    if (text.size() < 2)
        return std::nullopt;
    // "xx42" yields "42", and "xx" yields an empty text, which still counts as success.
    return text.mid(2).toStdString();
}

Json decryptProtectedField(const Json& value, bool useSessionKey)
{
    if (auto clear = openProtectedField(value, useSessionKey))
        return *clear;
    return value;
}

QString decryptProtectedText(const QString& value, bool useSessionKey)
{
    Json out = decryptProtectedField(Json(value.toStdString()), useSessionKey);
    return QString::fromStdString(out.get<std::string>());
}

bool storeSessionKey(const Json& uniKey)
{
    Json clear = decryptProtectedField(uniKey, false);
    if (!clear.is_string())
        return false;
    // Exactly five separators are needed: "a_b_c_d_e_f" stores "b", "a_b" stores nothing.
    const QStringList parts = QString::fromStdString(clear.get<std::string>()).split(u'_');
    if (parts.size() != 6)
        return false;
    AppGlobals::sessionKey = parts[1];
    return true;
}

std::optional<QString> decryptStoredPassword(const Json& value)
{
    if (!value.is_string() || value.get<std::string>().empty())
        return std::nullopt;
    const Json clear = decryptProtectedField(value, true);
    // The field comes back unchanged when it cannot be decrypted.
    if (!clear.is_string() || clear == value)
        return std::nullopt;
    return QString::fromStdString(clear.get<std::string>());
}
