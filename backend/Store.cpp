#include "Store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace standin {
namespace {

Json parseRecord(const QString& text, qint64 id)
{
    Json rec = Json::parse(text.toStdString(), nullptr, false);
    if (!rec.is_object())
        rec = Json::object();
    rec["id"] = id;
    return rec;
}

std::string dumpRecord(const Json& rec) { return rec.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

Store::~Store() { close(); }

bool Store::open(const QString& file, const QString& connectionName)
{
    name_ = connectionName;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db_.setDatabaseName(file);
    if (!db_.open()) {
        error_ = db_.lastError().text();
        return false;
    }
    // Full sync: a reply is sent only after its changes are on disk.
    return exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL")
        && exec("CREATE TABLE IF NOT EXISTS records (coll TEXT NOT NULL, id INTEGER NOT NULL, data TEXT NOT NULL,"
                " PRIMARY KEY (coll, id))")
        && exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
        && exec("CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, admin_id INTEGER NOT NULL,"
                " session_key TEXT NOT NULL, created INTEGER NOT NULL DEFAULT (strftime('%s','now')))")
        && exec("CREATE TABLE IF NOT EXISTS jobs (coll TEXT NOT NULL, id INTEGER NOT NULL, finish_at INTEGER NOT NULL,"
                " done TEXT NOT NULL, PRIMARY KEY (coll, id))")
        // The last id given out per collection: ids of deleted records are never given again.
        && exec("CREATE TABLE IF NOT EXISTS seq (coll TEXT PRIMARY KEY, last INTEGER NOT NULL)");
}

void Store::close()
{
    if (name_.isEmpty())
        return;
    if (db_.isOpen())
        db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
}

bool Store::exec(const QString& sql)
{
    QSqlQuery q(db_);
    if (!q.exec(sql)) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

std::vector<Json> Store::all(const QString& coll) const
{
    std::vector<Json> out;
    QSqlQuery q(db_);
    q.prepare("SELECT id, data FROM records WHERE coll = ? ORDER BY id");
    q.addBindValue(coll);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back(parseRecord(q.value(1).toString(), q.value(0).toLongLong()));
    return out;
}

std::optional<Json> Store::get(const QString& coll, qint64 id) const
{
    QSqlQuery q(db_);
    q.prepare("SELECT data FROM records WHERE coll = ? AND id = ?");
    q.addBindValue(coll);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return parseRecord(q.value(0).toString(), id);
}

qint64 Store::insert(const QString& coll, Json& rec)
{
    // Past both the counter and the highest stored id: records stored before the counter existed count too.
    QSqlQuery q(db_);
    q.prepare("SELECT MAX(COALESCE((SELECT last FROM seq WHERE coll = ?), 0),"
              " COALESCE((SELECT MAX(id) FROM records WHERE coll = ?), 0)) + 1");
    q.addBindValue(coll);
    q.addBindValue(coll);
    if (!q.exec() || !q.next())
        return 0;
    const qint64 id = q.value(0).toLongLong();
    QSqlQuery bump(db_);
    bump.prepare("INSERT OR REPLACE INTO seq (coll, last) VALUES (?, ?)");
    bump.addBindValue(coll);
    bump.addBindValue(id);
    if (!bump.exec()) {
        error_ = bump.lastError().text();
        return 0;
    }
    rec["id"] = id;
    return put(coll, rec) ? id : 0;
}

bool Store::put(const QString& coll, const Json& rec)
{
    const Json* id = rec.is_object() && rec.contains("id") ? &rec["id"] : nullptr;
    if (!id || !id->is_number_integer())
        return false;
    QSqlQuery q(db_);
    q.prepare("INSERT OR REPLACE INTO records (coll, id, data) VALUES (?, ?, ?)");
    q.addBindValue(coll);
    q.addBindValue(qint64(id->get<std::int64_t>()));
    q.addBindValue(QString::fromStdString(dumpRecord(rec)));
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

int Store::remove(const QString& coll, const QList<qint64>& ids)
{
    int n = 0;
    QSqlQuery q(db_);
    q.prepare("DELETE FROM records WHERE coll = ? AND id = ?");
    for (qint64 id : ids) {
        q.bindValue(0, coll);
        q.bindValue(1, id);
        if (q.exec())
            n += q.numRowsAffected();
        dropJob(coll, id);
    }
    return n;
}

int Store::count(const QString& coll) const
{
    QSqlQuery q(db_);
    q.prepare("SELECT COUNT(*) FROM records WHERE coll = ?");
    q.addBindValue(coll);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

QString Store::setting(const QString& key) const
{
    QSqlQuery q(db_);
    q.prepare("SELECT value FROM settings WHERE key = ?");
    q.addBindValue(key);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

void Store::setSetting(const QString& key, const QString& value)
{
    QSqlQuery q(db_);
    q.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
    q.addBindValue(key);
    q.addBindValue(value);
    q.exec();
}

std::optional<Store::Session> Store::session(const QString& token) const
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q(db_);
    q.prepare("SELECT admin_id, session_key FROM sessions WHERE token = ?");
    q.addBindValue(token);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return Session{token, q.value(0).toLongLong(), q.value(1).toString()};
}

void Store::addSession(const Session& s)
{
    QSqlQuery q(db_);
    q.prepare("INSERT OR REPLACE INTO sessions (token, admin_id, session_key) VALUES (?, ?, ?)");
    q.addBindValue(s.token);
    q.addBindValue(s.adminId);
    q.addBindValue(s.sessionKey);
    q.exec();
}

void Store::dropSessions(qint64 adminId)
{
    QSqlQuery q(db_);
    q.prepare("DELETE FROM sessions WHERE admin_id = ?");
    q.addBindValue(adminId);
    q.exec();
}

void Store::addJob(const Job& job)
{
    QSqlQuery q(db_);
    q.prepare("INSERT OR REPLACE INTO jobs (coll, id, finish_at, done) VALUES (?, ?, ?, ?)");
    q.addBindValue(job.coll);
    q.addBindValue(job.id);
    q.addBindValue(job.finishAt);
    q.addBindValue(QString::fromStdString(dumpRecord(job.done)));
    q.exec();
}

void Store::dropJob(const QString& coll, qint64 id)
{
    QSqlQuery q(db_);
    q.prepare("DELETE FROM jobs WHERE coll = ? AND id = ?");
    q.addBindValue(coll);
    q.addBindValue(id);
    q.exec();
}

std::vector<Store::Job> Store::dueJobs(qint64 nowMs) const
{
    std::vector<Job> out;
    QSqlQuery q(db_);
    q.prepare("SELECT coll, id, finish_at, done FROM jobs WHERE finish_at <= ? ORDER BY finish_at");
    q.addBindValue(nowMs);
    if (!q.exec())
        return out;
    while (q.next()) {
        Json done = Json::parse(q.value(3).toString().toStdString(), nullptr, false);
        out.push_back({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                       done.is_object() ? done : Json::object()});
    }
    return out;
}

bool Store::hasJob(const QString& coll, qint64 id) const
{
    QSqlQuery q(db_);
    q.prepare("SELECT 1 FROM jobs WHERE coll = ? AND id = ?");
    q.addBindValue(coll);
    q.addBindValue(id);
    return q.exec() && q.next();
}

bool Store::begin() { return db_.transaction(); }
bool Store::commit() { return db_.commit(); }
void Store::rollback() { db_.rollback(); }

} // namespace standin
