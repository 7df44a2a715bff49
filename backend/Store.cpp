#include "Store.h"

#include "core/Crypto.h"
#include "core/KeyFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>
#include <atomic>

namespace standin {
namespace {

Json parseRecord(const std::string& text, qint64 id)
{
    Json rec = Json::parse(text, nullptr, false);
    if (!rec.is_object())
        rec = Json::object();
    rec["id"] = id;
    return rec;
}

std::string dumpRecord(const Json& rec) { return rec.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::uint64_t nextRevision()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

const char* const kStmtSql[] = {
    "SELECT id, data FROM records WHERE coll = ? ORDER BY id",
    "INSERT OR REPLACE INTO records (coll, id, data) VALUES (?, ?, ?)",
    "DELETE FROM records WHERE coll = ? AND id = ?",
    // Past both the counter and the highest stored id: records stored before the counter existed count too.
    "SELECT MAX(COALESCE((SELECT last FROM seq WHERE coll = ?), 0),"
    " COALESCE((SELECT MAX(id) FROM records WHERE coll = ?), 0)) + 1",
    "INSERT OR REPLACE INTO seq (coll, last) VALUES (?, ?)",
    "SELECT admin_id, session_key, MAX(created, last_used) FROM sessions WHERE token = ?",
    "UPDATE sessions SET last_used = ? WHERE token = ?",
    "DELETE FROM sessions WHERE token = ?",
    "INSERT OR REPLACE INTO sessions (token, admin_id, session_key, last_used) VALUES (?, ?, ?, ?)",
    "DELETE FROM sessions WHERE admin_id = ? AND token <> ?",
    "INSERT OR REPLACE INTO jobs (coll, id, finish_at, done) VALUES (?, ?, ?, ?)",
    "DELETE FROM jobs WHERE coll = ? AND id = ?",
    "SELECT coll, id, finish_at, done FROM jobs WHERE finish_at <= ? ORDER BY finish_at",
    "SELECT 1 FROM jobs WHERE coll = ? AND id = ?",
    "SELECT value FROM settings WHERE key = ?",
    "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)",
    "PRAGMA data_version",
};

} // namespace

Store::~Store() { close(); }

bool Store::open(const QString& file, const QString& connectionName)
{
    name_ = connectionName;
    // SQLite takes an emptied file for a new store: beside the seal key of earlier data it is data lost, and a
    // start would offer the set-up of an administrator to whoever came first.
    const QFileInfo info(file);
    if (info.isFile() && info.size() == 0 && QFileInfo::exists(info.absoluteDir().filePath(QStringLiteral("secrets.key")))) {
        error_ = QStringLiteral("数据文件 %1 是空的（0字节），但这份数据的密钥文件 secrets.key 还在：数据已经丢失，后台没有启动。"
                                "文件保持原样，恢复方法见说明文档 README 的“恢复数据”一节。")
                     .arg(file);
        return false;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db_.setDatabaseName(file);
    if (db_.open() ? createTables() : (error_ = db_.lastError().text(), false))
        return true;
    // A damaged file stays as it is: it may still be repaired.
    error_ = QStringLiteral("数据文件 %1 无法打开（%2），后台没有启动。文件保持原样，恢复方法见说明文档 README 的“恢复数据”一节。")
                 .arg(file, error_);
    return false;
}

bool Store::createTables()
{
    // Full sync: a reply is sent only after its changes are on disk. The schema is one transaction, so a fresh
    // file costs one sync instead of one per statement (a start waits for them).
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") || !exec("BEGIN"))
        return false;
    const bool made = exec("CREATE TABLE IF NOT EXISTS records (coll TEXT NOT NULL, id INTEGER NOT NULL, data TEXT NOT NULL,"
                " PRIMARY KEY (coll, id))")
        && exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
        && exec("CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, admin_id INTEGER NOT NULL,"
                " session_key TEXT NOT NULL, created INTEGER NOT NULL DEFAULT (strftime('%s','now')))")
        && addSessionUseColumn()
        && exec("CREATE TABLE IF NOT EXISTS jobs (coll TEXT NOT NULL, id INTEGER NOT NULL, finish_at INTEGER NOT NULL,"
                " done TEXT NOT NULL, PRIMARY KEY (coll, id))")
        // The job timer asks for the due ones four times a second; signing out ends an administrator's sign-ins.
        && exec("CREATE INDEX IF NOT EXISTS jobs_by_finish ON jobs (finish_at)")
        && exec("CREATE INDEX IF NOT EXISTS sessions_by_admin ON sessions (admin_id)")
        // The last id given out per collection: ids of deleted records are never given again.
        && exec("CREATE TABLE IF NOT EXISTS seq (coll TEXT PRIMARY KEY, last INTEGER NOT NULL)")
        // A file that is no database at all may still open: reading it is what tells.
        && exec("SELECT COUNT(*) FROM records");
    if (!made) {
        const QString why = error_;
        exec("ROLLBACK");
        error_ = why;
        return false;
    }
    return exec("COMMIT");
}

bool Store::addSessionUseColumn()
{
    // Files from before sign-ins expired lack the column; their sessions count as used when they were made.
    QSqlQuery q(db_);
    if (!q.exec("PRAGMA table_info(sessions)")) {
        error_ = q.lastError().text();
        return false;
    }
    while (q.next())
        if (q.value(1).toString() == QLatin1String("last_used"))
            return true;
    return exec("ALTER TABLE sessions ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0");
}

void Store::close()
{
    for (auto& q : stmts_)
        q.reset();
    rows_.clear();
    dataVersion_ = -1;
    inTransaction_ = false;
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

QSqlQuery& Store::stmt(Stmt s) const
{
    static_assert(std::size(kStmtSql) == StmtCount);
    std::unique_ptr<QSqlQuery>& q = stmts_[s];
    if (!q) {
        q = std::make_unique<QSqlQuery>(db_);
        if (!q->prepare(QString::fromLatin1(kStmtSql[s])))
            error_ = q->lastError().text();
    }
    return *q;
}

void Store::dropStaleRows() const
{
    QSqlQuery& q = stmt(DataVersion);
    const qint64 version = q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    if (version != -1 && version == dataVersion_)
        return;
    dataVersion_ = version;
    rows_.clear();
}

const std::map<qint64, Json>& Store::rows(const QString& coll) const
{
    if (!inTransaction_)
        dropStaleRows();
    auto it = rows_.find(coll);
    if (it != rows_.end())
        return it->second.recs;
    std::map<qint64, Json> recs;
    QSqlQuery& q = stmt(SelectAll);
    q.bindValue(0, coll);
    if (!q.exec()) {
        error_ = q.lastError().text();
        q.finish();
        static const std::map<qint64, Json> none;
        return none;
    }
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        recs.emplace_hint(recs.end(), id, parseRecord(q.value(1).toString().toStdString(), id));
    }
    q.finish();
    return rows_.emplace(coll, Rows{std::move(recs), nextRevision()}).first->second.recs;
}

std::uint64_t Store::revision(const QString& coll) const
{
    rows(coll);
    auto it = rows_.find(coll);
    return it == rows_.end() ? nextRevision() : it->second.revision;
}

std::vector<Json> Store::all(const QString& coll) const
{
    std::vector<Json> out;
    const std::map<qint64, Json>& recs = rows(coll);
    out.reserve(recs.size());
    for (const auto& [id, rec] : recs)
        out.push_back(rec);
    return out;
}

std::optional<Json> Store::get(const QString& coll, qint64 id) const
{
    const std::map<qint64, Json>& recs = rows(coll);
    auto it = recs.find(id);
    if (it == recs.end())
        return std::nullopt;
    return it->second;
}

qint64 Store::insert(const QString& coll, Json& rec)
{
    QSqlQuery& q = stmt(NextId);
    q.bindValue(0, coll);
    q.bindValue(1, coll);
    if (!q.exec() || !q.next()) {
        q.finish();
        return 0;
    }
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    QSqlQuery& bump = stmt(BumpSeq);
    bump.bindValue(0, coll);
    bump.bindValue(1, id);
    if (!bump.exec()) {
        error_ = bump.lastError().text();
        return 0;
    }
    rec["id"] = id;
    return put(coll, rec) ? id : 0;
}

bool Store::put(const QString& coll, const Json& rec)
{
    const Json* idField = rec.is_object() && rec.contains("id") ? &rec["id"] : nullptr;
    if (!idField || !idField->is_number_integer())
        return false;
    const qint64 id = idField->get<std::int64_t>();
    const std::string text = dumpRecord(rec);
    QSqlQuery& q = stmt(InsertRecord);
    q.bindValue(0, coll);
    q.bindValue(1, id);
    q.bindValue(2, QString::fromStdString(text));
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    // Kept as a read would give it back: the stored text parsed, not the record as it was handed in.
    if (auto it = rows_.find(coll); it != rows_.end()) {
        it->second.recs.insert_or_assign(id, parseRecord(text, id));
        it->second.revision = nextRevision();
    }
    return true;
}

int Store::remove(const QString& coll, const QList<qint64>& ids)
{
    int n = 0;
    QSqlQuery& q = stmt(DeleteRecord);
    auto cached = rows_.find(coll);
    for (qint64 id : ids) {
        q.bindValue(0, coll);
        q.bindValue(1, id);
        if (q.exec()) {
            n += q.numRowsAffected();
            if (cached != rows_.end() && cached->second.recs.erase(id))
                cached->second.revision = nextRevision();
        }
        dropJob(coll, id);
    }
    return n;
}

int Store::count(const QString& coll) const { return int(rows(coll).size()); }

bool Store::holdsSealedSecrets() const
{
    // Sealed fields are stored as "_s_<name>" (see sealSecrets).
    QSqlQuery q(db_);
    return q.exec("SELECT 1 FROM records WHERE instr(data, '\"_s_') > 0 LIMIT 1") && q.next();
}

QString Store::setting(const QString& key) const
{
    QSqlQuery& q = stmt(GetSetting);
    q.bindValue(0, key);
    const QString value = q.exec() && q.next() ? q.value(0).toString() : QString();
    q.finish();
    return value;
}

void Store::setSetting(const QString& key, const QString& value)
{
    QSqlQuery& q = stmt(SetSetting);
    q.bindValue(0, key);
    q.bindValue(1, value);
    q.exec();
}

std::optional<Store::Session> Store::session(const QString& token) const
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery& q = stmt(SelectSession);
    q.bindValue(0, token);
    if (!q.exec() || !q.next()) {
        q.finish();
        return std::nullopt;
    }
    const Session s{token, q.value(0).toLongLong(), q.value(1).toString()};
    const qint64 used = q.value(2).toLongLong(), now = QDateTime::currentSecsSinceEpoch();
    q.finish();
    if (now - used > kSessionIdleSecs) {
        QSqlQuery& drop = stmt(DeleteSession);
        drop.bindValue(0, token);
        drop.exec();
        return std::nullopt;
    }
    // Every use would cost a synced write: a few minutes' precision is plenty for an idle time of days.
    if (now - used > 300) {
        QSqlQuery& touch = stmt(TouchSession);
        touch.bindValue(0, now);
        touch.bindValue(1, token);
        touch.exec();
    }
    return s;
}

void Store::addSession(const Session& s)
{
    QSqlQuery& q = stmt(AddSession);
    q.bindValue(0, s.token);
    q.bindValue(1, s.adminId);
    q.bindValue(2, s.sessionKey);
    q.bindValue(3, QDateTime::currentSecsSinceEpoch());
    q.exec();
}

void Store::dropSessions(qint64 adminId, const QString& keepToken)
{
    QSqlQuery& q = stmt(DropSessions);
    q.bindValue(0, adminId);
    q.bindValue(1, keepToken.isNull() ? QString("") : keepToken); // a null text binds as NULL, which matches nothing
    q.exec();
}

void Store::addJob(const Job& job)
{
    QSqlQuery& q = stmt(AddJob);
    q.bindValue(0, job.coll);
    q.bindValue(1, job.id);
    q.bindValue(2, job.finishAt);
    q.bindValue(3, QString::fromStdString(dumpRecord(job.done)));
    q.exec();
}

void Store::dropJob(const QString& coll, qint64 id)
{
    QSqlQuery& q = stmt(DropJob);
    q.bindValue(0, coll);
    q.bindValue(1, id);
    q.exec();
}

std::vector<Store::Job> Store::dueJobs(qint64 nowMs) const
{
    std::vector<Job> out;
    QSqlQuery& q = stmt(DueJobs);
    q.bindValue(0, nowMs);
    if (!q.exec()) {
        q.finish();
        return out;
    }
    while (q.next()) {
        Json done = Json::parse(q.value(3).toString().toStdString(), nullptr, false);
        out.push_back({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                       done.is_object() ? done : Json::object()});
    }
    q.finish();
    return out;
}

bool Store::hasJob(const QString& coll, qint64 id) const
{
    QSqlQuery& q = stmt(HasJob);
    q.bindValue(0, coll);
    q.bindValue(1, id);
    const bool has = q.exec() && q.next();
    q.finish();
    return has;
}

bool Store::begin()
{
    if (!db_.transaction())
        return false;
    inTransaction_ = true;
    dropStaleRows();
    return true;
}

bool Store::commit()
{
    inTransaction_ = false;
    if (db_.commit())
        return true;
    // Whatever follows (a rollback, or the transaction left open) is read from the file again.
    dataVersion_ = -1;
    return false;
}

void Store::rollback()
{
    inTransaction_ = false;
    db_.rollback();
    dataVersion_ = -1; // the records kept in memory may hold what was just undone
}

} // namespace standin

namespace standin {
namespace {

bool isSealKeyText(const QString& s)
{
    if (s.size() != 64)
        return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// What the settings keep of the key: enough to tell it again, nothing that would open a secret.
QString keyCheck(const QString& hex)
{
    return QString::fromLatin1(
        QCryptographicHash::hash("tarnvoxel seal key check:" + hex.toLatin1(), QCryptographicHash::Sha256).toHex());
}

constexpr const char* kKeyCheckSetting = "seal_key_check";

} // namespace

std::optional<QByteArray> openSealKey(Store& store, const QString& dataDir, QString& error)
{
    const QString path = dataDir + "/secrets.key";
    const QString resetMark = path + ".reset";
    const bool reset = QFileInfo::exists(resetMark);
    const QString why = QStringLiteral("已保存的服务器、AI、SSH 和 CDN 的密码与密钥都要用它才能读取，后台因此没有启动。"
                                       "恢复方法见说明文档 README 的“恢复密钥”一节。");
    QString text;
    if (QFile f(path); f.open(QIODevice::ReadOnly))
        text = QString::fromLatin1(f.read(4096)).trimmed();
    if (QFileInfo::exists(path) && !isSealKeyText(text)) {
        // Kept, never overwritten: it may still be mended by hand.
        const QString aside = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
        const bool moved = QFile::rename(path, aside);
        if (!reset) {
            error = moved ? QStringLiteral("密钥文件 %1 已损坏，已移到 %2。").arg(path, aside) + why
                          : QStringLiteral("密钥文件 %1 已损坏。").arg(path) + why;
            return std::nullopt;
        }
        if (!moved) {
            error = QStringLiteral("密钥文件 %1 已损坏，也无法移走。").arg(path) + why;
            return std::nullopt;
        }
        text.clear();
    }
    const QString check = store.setting(kKeyCheckSetting);
    if (!QFileInfo::exists(path)) {
        if (!reset && (!check.isEmpty() || store.holdsSealedSecrets())) {
            // A copy moved aside at an earlier start is where the key most likely is: name it.
            const QStringList aside = QDir(dataDir).entryList({QStringLiteral("secrets.key.damaged-*")}, QDir::Files,
                                                              QDir::Name | QDir::Reversed);
            error = aside.isEmpty() ? QStringLiteral("密钥文件 %1 不见了。").arg(path)
                                    : QStringLiteral("密钥文件 %1 不见了（损坏的副本在 %2）。")
                                          .arg(path, QDir(dataDir).filePath(aside.first()));
            error += why;
            return std::nullopt;
        }
        text = keyfiles::readOrCreateKey(path, [] { return crypto::randomHex(64); }, isSealKeyText);
        // A key that did not reach the disk would seal secrets that no later start can open.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || QString::fromLatin1(f.read(4096)).trimmed() != text)
            text.clear();
    } else if (!check.isEmpty() && check != keyCheck(text) && !reset) {
        error = QStringLiteral("密钥文件 %1 不是这份数据的密钥。").arg(path) + why;
        return std::nullopt;
    }
    if (!isSealKeyText(text)) {
        error = QStringLiteral("密钥文件 %1 无法写入，后台没有启动。").arg(path);
        return std::nullopt;
    }
    if (check != keyCheck(text))
        store.setSetting(kKeyCheckSetting, keyCheck(text));
    if (reset)
        QFile::remove(resetMark);
    return QByteArray::fromHex(text.toLatin1());
}

QString checkStorage(const QString& dataDir)
{
    QDir().mkpath(dataDir);
    // A first start holds nothing that could be damaged: the server makes the store and its key on its own thread,
    // once, instead of this check making them and the server opening them again. A folder that cannot take them
    // still gets the whole check, for its words.
    const auto present = [&dataDir](const char* name) {
        const QFileInfo f(dataDir + "/" + QLatin1String(name));
        return f.exists() || f.isSymLink();
    };
    if (!present("standin.sqlite") && !present("secrets.key")) {
        QTemporaryFile probe(dataDir + "/.probe-XXXXXX");
        if (probe.open())
            return {};
    }
    Store store;
    if (!store.open(dataDir + "/standin.sqlite", "standin-check-" + QUuid::createUuid().toString(QUuid::WithoutBraces)))
        return store.lastError();
    QString error;
    openSealKey(store, dataDir, error);
    return error;
}

} // namespace standin
