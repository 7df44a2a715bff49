#include "core/KeyFiles.h"

#include "core/Crypto.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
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
    if (QString existing = readKeyText(path); valid(existing)) {
        ::chmod(native.constData(), 0600);
        return existing;
    }
    // Absent or malformed: decide under a lock, so the application and an in-process backend (or two processes
    // starting at once) never each keep a key of their own. flock() also holds between two descriptors of one
    // process.
    const QByteArray lockPath = native + ".lock";
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool locked = lock >= 0 && ::flock(lock, LOCK_EX) == 0;
    const QString key = [&] {
        // Whoever held the lock before us may have written it by now.
        if (QString existing = readKeyText(path); valid(existing))
            return existing;
        if (QFile::exists(path))
            qWarning("key file %s is malformed; a new key was made", native.constData());
        // Write a temporary file readable only by us and rename it into place: readers see the old file or
        // the whole new one, never a part.
        const QString made = makeKey();
        const QByteArray tmp = native + ".tmp" + crypto::randomHex(8).toLatin1();
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return made; // unwritable folder: the key lives for this run only
        const QByteArray bytes = made.toUtf8();
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || ::rename(tmp.constData(), native.constData()) != 0) {
            ::unlink(tmp.constData());
            return made;
        }
        // Read back what is on disk: that is the key the other side reads too.
        QString stored = readKeyText(path);
        return valid(stored) ? stored : made;
    }();
    if (locked)
        ::flock(lock, LOCK_UN);
    if (lock >= 0)
        ::close(lock);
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
