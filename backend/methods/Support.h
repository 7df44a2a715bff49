#pragma once
// Plumbing of the special methods: tables as CSV, paths confined to our folders, local files, exports,
// password hashes.
#include "methods/Call.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace standin {

QString stripTags(QString html);
// dataDir/sub, made when missing.
QString ensureSubdir(const Env& env, const QString& sub);
// A path the client names that must lie inside root (canonical, no escape by links).
std::optional<QString> confined(const QString& path, const QString& root);
// A local file the user dropped in the application (same user, same machine): must be a regular file of
// bounded size.
std::optional<QByteArray> readLocalFile(const QString& path, qint64 maxBytes);
// The last path segment of a client's file name, reduced to word characters, dots and dashes.
QString safeFileName(QString name);

QList<QStringList> readCsv(const QByteArray& bytes);
// Writes an export under dataDir/exports and gives its path.
std::optional<QString> writeExport(const Env& env, const QString& name, const QByteArray& bytes);
// The rows of a table uploaded earlier ("file" names it inside the upload folder), or the failure reply.
std::optional<Json> readUploadedTable(Call& c, QList<QStringList>& rows);
// Domains separated by ";" or white space, as a list.
Json domainList(const QString& text);

QString passwordHash(const QByteArray& salt, const QString& password);
// Compares in time independent of where the texts differ.
bool sameText(const QString& a, const QString& b);

} // namespace standin
