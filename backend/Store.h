#pragma once
// The stand-in's storage: generic collections of JSON records with integer ids, sign-in sessions, pending
// jobs and a few settings, in one SQLite file. Used from one thread only (the server's).
#include "core/Json.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace standin {

class Store {
public:
    ~Store();
    bool open(const QString& file, const QString& connectionName);
    void close();
    bool isOpen() const { return db_.isOpen(); }
    QString lastError() const { return error_; }

    // Records in id order (ascending).
    std::vector<Json> all(const QString& coll) const;
    // The same without copies: the stored records by id, read from the file once and then kept in step with every
    // write. Stays valid while records are put, inserted and removed (a removed record's entry goes).
    const std::map<qint64, Json>& rows(const QString& coll) const;
    // Changes whenever a record of coll is written or removed (or the records are read again): what is worked
    // out from rows(coll) may be kept while it stays. Never the same for two different states, in any store.
    std::uint64_t revision(const QString& coll) const;
    std::optional<Json> get(const QString& coll, qint64 id) const;
    // Gives the record a new id (ids start at 1 and are never given twice), stores it and returns the id; 0 on
    // failure.
    qint64 insert(const QString& coll, Json& rec);
    // Stores rec under its "id" (insert or replace).
    bool put(const QString& coll, const Json& rec);
    int remove(const QString& coll, const QList<qint64>& ids);
    int count(const QString& coll) const;

    // Whether any record holds a sealed secret.
    bool holdsSealedSecrets() const;

    QString setting(const QString& key) const;
    void setSetting(const QString& key, const QString& value);

    struct Session {
        QString token;
        qint64 adminId = 0;
        QString sessionKey;
    };
    // A sign-in unused this long ends: the next request with its token is refused.
    static constexpr qint64 kSessionIdleSecs = 7 * 24 * 3600;
    // The sign-in of token while it is in use; each use keeps it alive (noted at most every few minutes).
    std::optional<Session> session(const QString& token) const;
    void addSession(const Session& s);
    // Ends the administrator's sign-ins, all but keepToken's.
    void dropSessions(qint64 adminId, const QString& keepToken = {});

    struct Job {
        QString coll;
        qint64 id = 0;
        qint64 finishAt = 0; // ms since the epoch
        Json done;           // fields set on the record when the job ends
    };
    void addJob(const Job& job);
    void dropJob(const QString& coll, qint64 id);
    std::vector<Job> dueJobs(qint64 nowMs) const;
    bool hasJob(const QString& coll, qint64 id) const;

    // One request runs in one transaction: committed when it ends, rolled back on failure.
    bool begin();
    bool commit();
    void rollback();

private:
    enum Stmt { SelectAll, InsertRecord, DeleteRecord, NextId, BumpSeq, SelectSession, TouchSession,
                DeleteSession, AddSession, DropSessions, AddJob, DropJob, DueJobs, HasJob, GetSetting, SetSetting,
                DataVersion, StmtCount };
    // One statement per shape, prepared on first use and kept for the connection's life.
    QSqlQuery& stmt(Stmt s) const;
    // Forgets the records read while another connection changed the file since (checked once per transaction).
    void dropStaleRows() const;
    bool exec(const QString& sql);
    bool addSessionUseColumn();
    bool createTables();
    QSqlDatabase db_;
    QString name_;
    mutable QString error_;
    mutable std::unique_ptr<QSqlQuery> stmts_[StmtCount];
    struct Rows {
        std::map<qint64, Json> recs;
        std::uint64_t revision = 0;
    };
    mutable std::map<QString, Rows> rows_;
    mutable qint64 dataVersion_ = -1;
    bool inTransaction_ = false;
};

// The key that seals stored secrets: dataDir/secrets.key, 64 hex characters, made on the first start. A key that
// exists is never replaced, since every stored secret would then be lost: a malformed one is moved aside, and
// then, or when the key is missing or belongs to other data while secrets are stored, nothing starts and error
// says what happened in words for the user. An empty file secrets.key.reset beside it is the user's word that the
// stored secrets may go: a new key is then made.
std::optional<QByteArray> openSealKey(Store& store, const QString& dataDir, QString& error);

// Opens the storage in dataDir and its seal key once, as a start would, and closes them again: the failure a
// start would meet, in words for the user, or empty. A first start (neither there yet, the folder writable)
// is not opened: nothing in it can be damaged.
QString checkStorage(const QString& dataDir);

} // namespace standin
