#pragma once
// One request being served, with the readers of its form that differ on purpose from the record accessors,
// the reply builders, and what each collection keeps secret or starts with.
#include "methods/MethodTable.h"

#include "core/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct Call {
    Env& env;
    const MethodRow& row;
    Json form;
    std::optional<Store::Session> session;
    QString coll() const { return QString::fromUtf8(row.coll.data(), qsizetype(row.coll.size())); }
};

// Text of a scalar; empty for null, maps and lists.
inline std::string scalarText(const Json& v) { return json::toText(v).value_or(std::string()); }
inline QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// Multipart repeats a name for a list, so one item arrives as a scalar and none as a missing key.
Json listField(const Json& rec, std::string_view key);
// Positive ids of a list field, each once.
QList<qint64> idsOf(const Json& rec, std::string_view key);
QStringList textList(const Json& rec, std::string_view key);

Json ok(Json fields = Json::object());
Json fail(int code, const QString& msg);
qint64 nowMs(const Env& env);

QString protectText(const QString& clear, const QString& key);
// The clear text of a value the client sent back as it received it (protected with its key), or the value
// when it is not protected; nullopt when it is protected but does not open with the caller's key.
std::optional<Json> openIncoming(const Json& v, const Call& c);
// Secrets are sealed at rest: replaces each secret field of rec by its sealed form. fromClient: the values
// may come protected with the caller's key. The refusal, else empty.
QString sealSecrets(Call& c, const QString& coll, Json& rec, bool fromClient = true);
// The record as replies show it: internal fields gone, secrets protected or revealed.
Json present(const Call& c, const QString& coll, Json rec);
Json presentAll(const Call& c, const QString& coll, const std::vector<Json>& recs);
// New records start with the fields their pages read.
Json newRecordDefaults(const QString& coll);

} // namespace standin
