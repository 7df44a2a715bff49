#include "core/ProtectedField.h"

#include "core/AppGlobals.h"
#include "core/Crypto.h"
#include "core/KeyFiles.h"

#include <QStringList>

QString sharedBackendKey()
{
    static QString path, key;
    const QString now = keyfiles::sharedKeyPath();
    if (now != path || key.isEmpty()) {
        key = keyfiles::sharedKey();
        path = now;
    }
    return key;
}

Json decryptProtectedField(const Json& value, bool useSessionKey)
{
    if (!value.is_string())
        return value;
    const QString key = useSessionKey ? AppGlobals::sessionKey : sharedBackendKey();
    if (key.size() < 16)
        return value;
    auto data = QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (data.isEmpty() && !value.get<std::string>().empty())
        return value;
    auto clear = crypto::aesCbcDecrypt(key.toUtf8(), key.left(16).toUtf8(), data);
    if (!clear)
        return value;
    QString text = QString::fromUtf8(*clear);
    if (text.size() < 2)
        return value;
    return text.mid(2).toStdString();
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
    const QStringList parts = QString::fromStdString(clear.get<std::string>()).split(u'_');
    if (parts.size() != 6)
        return false;
    AppGlobals::sessionKey = parts[1];
    return true;
}
