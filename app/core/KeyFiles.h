#pragma once
// Where the application and the local backend keep their files, and the key files they share.
#include <QByteArray>
#include <QString>

namespace keyfiles {

// Per-user folders (created on demand): configuration and keys, and the backend's data.
QString configDir();
QString dataDir();

// The key shared with the local backend: 32 lower-case hex characters in a file only the user can read,
// created at random on first use. Both sides read the same file.
QString sharedKey();
QString sharedKeyPath();

// The key that protects secrets in the preferences store (32 random bytes), kept the same way.
QByteArray preferencesKey();

// Reads the key file at path, or creates it with makeKey() when absent or malformed. The file ends up 0600.
// valid() tells a well-formed key. Creation and replacement are atomic and serialised by a lock file beside it,
// and the key is read back after writing: two processes (or threads) starting at once agree on one key.
QString readOrCreateKey(const QString& path, QString (*makeKey)(), bool (*valid)(const QString&));

// Port and base address: 16898 unless TARNVOXEL_TEST_PORT names another, which only tests and the
// stand-in backend set.
quint16 backendPort();

} // namespace keyfiles
