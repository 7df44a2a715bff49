#include "core/KeyFiles.h"

#include "core/Crypto.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyfiles {
namespace {

QString ensureDir(QString path)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

bool isHex(const QString& s, int length)
{
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QString readKeyText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

} // namespace

QString configDir()
{
    return ensureDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/tarnvoxel");
}

QString dataDir()
{
    return ensureDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tarnvoxel");
}

QString readOrCreateKey(const QString& path, QString (*makeKey)(), bool (*valid)(const QString&))
{
    const QByteArray native = QFile::encodeName(path);
    QString existing = readKeyText(path);
    if (valid(existing)) {
        ::chmod(native.constData(), 0600);
        return existing;
    }
    // Write a temporary file readable only by us, then link it into place: link() fails when another
    // process won the race, and then its key is the one to use.
    const QString key = makeKey();
    const QByteArray tmp = QFile::encodeName(path + ".tmp" + crypto::randomHex(8));
    int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return key; // unwritable folder: the key lives for this run only
    const QByteArray bytes = key.toUtf8();
    bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(tmp.constData());
        return key;
    }
    if (!existing.isEmpty() || QFile::exists(path)) {
        // A malformed key file: replace it.
        qWarning("key file %s is malformed; a new key was made", native.constData());
        ::rename(tmp.constData(), native.constData());
        return key;
    }
    if (::link(tmp.constData(), native.constData()) != 0) {
        ::unlink(tmp.constData());
        QString other = readKeyText(path);
        return valid(other) ? other : key;
    }
    ::unlink(tmp.constData());
    return key;
}

QString sharedKeyPath() { return configDir() + "/backend.key"; }

QString sharedKey()
{
    return readOrCreateKey(
        sharedKeyPath(), [] { return crypto::randomHex(32); }, [](const QString& s) { return isHex(s, 32); });
}

QByteArray preferencesKey()
{
    QString hex = readOrCreateKey(
        configDir() + "/preferences.key", [] { return crypto::randomHex(64); },
        [](const QString& s) { return isHex(s, 64); });
    return QByteArray::fromHex(hex.toLatin1());
}

quint16 backendPort()
{
    bool ok = false;
    int port = qEnvironmentVariableIntValue("TARNVOXEL_TEST_PORT", &ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : quint16(16898);
}

} // namespace keyfiles
