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
// A file of the backend's own (an upload, an export): a regular file of at most maxBytes.
std::optional<QByteArray> readLocalFile(const QString& path, qint64 maxBytes);

// What a file the user names by its local path must be for the method that opens it.
enum class UserFile { Text, Image, Table };
// A file the user picked or dropped in the application (same user, same machine), for a method that takes a
// local path: a regular file of the kind and at most maxBytes, outside the backend's own files (keys, database,
// uploads; its exports excepted) and outside /proc, /sys and /dev. Gives its canonical path, or sets the
// refusal to answer.
std::optional<QString> userFilePath(const Env& env, const QString& path, UserFile kind, qint64 maxBytes, QString& refusal);
std::optional<QByteArray> readUserFile(const Env& env, const QString& path, UserFile kind, qint64 maxBytes, QString& refusal);
// The text of a file: UTF-8 (a BOM allowed), UTF-16 marked by its BOM, or GBK/GB18030. Empty files, binary
// data and other encodings set the refusal.
std::optional<QString> decodeText(const QByteArray& bytes, QString& refusal);
// The last path segment of a client's file name, reduced to word characters, dots and dashes.
QString safeFileName(QString name);
// The name an uploaded file came with, as it was stored (its random prefix gone): what a refusal names.
QString uploadedFileName(const QString& storedPath);
// The refusal of a file the user gave, naming it: "name：reason".
QString aboutFile(const QString& name, const QString& reason);
// The refusal of a file past its size bound.
QString tooLargeText(qint64 maxBytes);

// The rows of a CSV file, decoded as decodeText does; nullopt with the refusal for text that is no sound table
// (an unclosed quote, more cells than a sheet may hold).
std::optional<QList<QStringList>> readCsv(const QByteArray& bytes, QString& refusal);
// Writes an export under dataDir/exports and gives its path.
std::optional<QString> writeExport(const Env& env, const QString& name, const QByteArray& bytes);
// What an uploaded import may weigh.
constexpr qint64 kMaxImportBytes = 16 << 20;
// The rows of a table uploaded earlier ("file" names it inside the upload folder), or the failure reply. The
// upload is removed unless keep and it was read (a step after this one still reads it).
std::optional<Json> readUploadedTable(Call& c, QList<QStringList>& rows, bool keep = false);
// Domains separated by ";" or white space, as a list.
Json domainList(const QString& text);

// A site package file: a gzip-compressed tar holding one file (name) with bytes. The same input gives the
// same bytes.
QByteArray packageFile(const QString& name, const QByteArray& bytes);
// Why the file at path is no site package of at most maxBytes (empty, too large, not a gzip-compressed tar),
// else empty.
QString packageRefusal(const QString& path, qint64 maxBytes);

QString passwordHash(const QByteArray& salt, const QString& password);
// Compares in time independent of where the texts differ.
bool sameText(const QString& a, const QString& b);

} // namespace standin
