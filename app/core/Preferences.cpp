/*
 * Keeps preferences in two maps: values_ holds clear values, sealed_ holds encrypted ones not yet
 * read. load() fills both, the getters call open() to move a sealed value across, and every change
 * ends in save(), which rewrites the whole file from both maps. A key sits in one map at a time.
 * Call load() before the first change, because save() writes only what is in memory and would
 * otherwise replace the stored values.
 */
#include "core/Preferences.h"

#include "core/Crypto.h"
#include "core/KeyFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr const char* kSealed = "sealed";

QString asideName(const QString& path)
{
    return path + ".unreadable-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
}
} // namespace

// Consulted only when saving. load() recognises a sealed value by its shape, so a key newly added
// here may still be stored in clear: it loads normally and is sealed at the next save.
bool Preferences::isProtectedKey(const QString& key)
{
    return key == u"access_token" || key == u"bt_account" || key == u"web_install_config" || key == u"ai_web_setup5";
}

QString Preferences::defaultPath() { return keyfiles::configDir() + "/preferences.json"; }

Preferences::Preferences(QString path, QByteArray sealKey) : path_(std::move(path)), sealKey_(std::move(sealKey)) {}

QByteArray Preferences::sealKey() const
{
    // An empty key given to the constructor means the user's own key, fetched at the first seal or
    // open and then kept.
    if (sealKey_.isEmpty())
        sealKey_ = keyfiles::preferencesKey();
    return sealKey_;
}

bool Preferences::load()
{
    values_ = Json::object();
    sealed_ = Json::object();
    movedAside_.clear();
    QFile f(path_);
    // A missing file is a normal first start, not a failure.
    if (!f.exists())
        return true;
    if (f.size() > kMaxFileBytes) {
        // The store holds a few short values; a file this big is not one we wrote, and reading it whole would
        // cost the start its memory.
        movedAside_ = asideName(path_);
        const qint64 size = f.size();
        QFile::rename(path_, movedAside_);
        qWarning("the preferences store is %lld bytes, more than the %lld it may hold; it was moved to %s and "
                 "defaults are used",
                 qlonglong(size), qlonglong(kMaxFileBytes), qPrintable(movedAside_));
        return false;
    }
    std::optional<Json> doc;
    // If the file can't be opened, doc stays empty and takes the same path as text that is not
    // JSON.
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray bytes = f.readAll();
        doc = json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        f.close();
    }
    const Json* stored = doc ? json::find(*doc, "values") : nullptr;
    if (!stored || !stored->is_object()) {
        movedAside_ = asideName(path_);
        QFile::rename(path_, movedAside_);
        qWarning("the preferences store could not be read; it was moved to %s and defaults are used",
                 qPrintable(movedAside_));
        return false;
    }
    // Values of other kinds, such as arrays, null and fractions, are skipped and so vanish at the
    // next save. setJson() stores its value as text, which comes back as a string.
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const Json& v = it.value();
        if (v.is_object())
            sealed_[it.key()] = textOf(v, kSealed); // a sealed secret, opened when first read
        else if (v.is_string() || v.is_boolean() || v.is_number_integer())
            values_[it.key()] = v;
    }
    return true;
}

void Preferences::open(const std::string& key) const
{
    auto it = sealed_.find(key);
    if (it == sealed_.end())
        return;
    const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(json::toText(*it).value_or("")));
    // Erased before the attempt, so a value that fails to open is tried once, and the next save
    // leaves it out of the file.
    sealed_.erase(it);
    if (auto clear = crypto::aesGcmOpen(sealKey(), sealed))
        values_[key] = clear->toStdString();
    else
        qWarning("a protected preference could not be opened and was dropped");
}

std::optional<QString> Preferences::getText(const QString& key) const
{
    // Must come before the lookup, or a value still sealed would look absent. The other getters
    // and contains() do the same.
    open(key.toStdString());
    const Json* v = json::find(values_, key.toStdString());
    if (!v)
        return std::nullopt;
    auto t = json::toText(*v);
    if (!t)
        return std::nullopt;
    return QString::fromStdString(*t);
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    open(key.toStdString());
    const Json* v = json::find(values_, key.toStdString());
    return v ? json::toBool(*v) : std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    open(key.toStdString());
    const Json* v = json::find(values_, key.toStdString());
    if (!v)
        return std::nullopt;
    auto n = json::toInt(*v);
    return n ? std::optional<qint64>(*n) : std::nullopt;
}

bool Preferences::contains(const QString& key) const
{
    // Opening first means a sealed value that can't be decrypted is reported as absent.
    open(key.toStdString());
    return json::has(values_, key.toStdString());
}

bool Preferences::setText(const QString& key, const QString& value) { return set(key, value.toStdString()); }
bool Preferences::setBool(const QString& key, bool value) { return set(key, value); }
bool Preferences::setInt(const QString& key, qint64 value) { return set(key, std::int64_t(value)); }

bool Preferences::remove(const QString& key)
{
    // Both maps are cleared of the key, or save() would write the unopened value back.
    values_.erase(key.toStdString());
    sealed_.erase(key.toStdString());
    return save();
}

bool Preferences::clear()
{
    values_ = Json::object();
    sealed_ = Json::object();
    return save();
}

Json Preferences::getJson(const QString& key, const Json& fallback) const
{
    auto text = getText(key);
    if (!text)
        return fallback;
    auto v = json::parse(text->toStdString());
    return v ? *v : fallback;
}

bool Preferences::setJson(const QString& key, const Json& value)
{
    return set(key, json::dump(value));
}

bool Preferences::set(const QString& key, Json value)
{
    // Without this, the second loop in save() would overwrite the new value with the old sealed
    // one.
    sealed_.erase(key.toStdString());
    values_[key.toStdString()] = std::move(value);
    return save();
}

bool Preferences::save()
{
    // The whole document is built before the file is touched, so a failed seal leaves the old file
    // as it was. The change stays in memory even when false is returned.
    Json out = Json::object();
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (isProtectedKey(QString::fromStdString(it.key()))) {
            // Sealing works on text, so a protected boolean or integer comes back from the file as
            // a string.
            auto text = json::toText(it.value()).value_or("");
            auto sealed = crypto::aesGcmSeal(sealKey(), QByteArray::fromStdString(text));
            if (!sealed)
                return false; // never fall back to the clear value
            out[it.key()] = Json{{kSealed, sealed->toBase64().toStdString()}};
        } else {
            out[it.key()] = it.value();
        }
    }
    // Sealed values never opened go back as they came.
    for (auto it = sealed_.begin(); it != sealed_.end(); ++it)
        out[it.key()] = Json{{kSealed, it.value()}};
    Json doc = Json{{"format", 1}, {"values", std::move(out)}};
    // QSaveFile writes to a temporary file and replaces the real one at commit(), so an
    // interrupted save keeps the previous contents.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Set before any content is written, so other accounts can't read the new file.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw.
    std::string bytes = doc.dump(1, '\t', false, Json::error_handler_t::replace);
    f.write(bytes.data(), qint64(bytes.size()));
    // commit() also fails if an earlier write failed, which is why the result of write() is not
    // looked at.
    return f.commit();
}
