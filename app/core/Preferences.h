#pragma once
// The persistent preferences store: text, boolean and integer values by key, held in memory and written
// atomically to a JSON file on every change. Secrets (the access token and the remembered passwords) are
// sealed with AES-256-GCM under a per-user key before they reach the file. A sealed value is opened when it is
// first read, not when the store is loaded: the start reads none, and the cipher is not loaded for it.
#include "core/Json.h"

#include <QString>
#include <optional>

class Preferences {
public:
    // Keys whose whole value is kept sealed on disk.
    static bool isProtectedKey(const QString& key);
    static QString defaultPath();

    explicit Preferences(QString path = defaultPath(), QByteArray sealKey = {});

    // A file larger than this is refused unread, as an unreadable one.
    static constexpr qint64 kMaxFileBytes = qint64(4) << 20;

    // Reads the file. A file that cannot be read, or is larger than kMaxFileBytes, is moved aside and the store
    // starts empty; returns false then.
    bool load();

    std::optional<QString> getText(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    bool contains(const QString& key) const;

    // Each change is in memory at once and on disk when the call returns; false when the write failed.
    bool setText(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool remove(const QString& key);
    bool clear();

    // Convenience for the JSON-text keys: the parsed value, or fallback when absent or not JSON.
    Json getJson(const QString& key, const Json& fallback = Json::object()) const;
    bool setJson(const QString& key, const Json& value);

    QString path() const { return path_; }
    QString movedAsidePath() const { return movedAside_; }

private:
    bool set(const QString& key, Json value);
    bool save();
    QByteArray sealKey() const;
    // Opens the sealed value of key, if one waits: into the values, or dropped when the key no longer fits.
    void open(const std::string& key) const;

    QString path_;
    mutable QByteArray sealKey_;
    mutable Json values_ = Json::object();
    // Sealed values not opened yet, as stored: key to the sealed text.
    mutable Json sealed_ = Json::object();
    QString movedAside_;
};
