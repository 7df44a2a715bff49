/*
 * Reads request form fields, builds replies, and moves secret fields between their sealed stored
 * form and the form a reply shows. On the way in, sealSecrets undoes the session protection
 * through openIncoming, then seals the clear text under env.sealKey. On the way out, present opens
 * it with the same key, protects or reveals it, and strips the internal fields. Both directions
 * are driven by kSecrets and the key names from sealedKey, so a change to either affects records
 * already stored.
 */
#include "methods/Call.h"

#include "core/Crypto.h"

#include <QDateTime>
#include <QHash>

namespace standin {

Json listField(const Json& rec, std::string_view key)
{
    const Json* v = json::find(rec, key);
    if (!v || v->is_null())
        return Json::array();
    if (v->is_array())
        return *v;
    // An empty string counts as no items, so "" gives [] while "5" gives ["5"].
    if (v->is_string() && v->get<std::string>().empty())
        return Json::array();
    return Json::array({*v});
}

QList<qint64> idsOf(const Json& rec, std::string_view key)
{
    // Keeps first-seen order: [7, 7, 0, -2, 3] yields 7, 3. Items that do not convert to an
    // integer are skipped.
    QList<qint64> out;
    for (const Json& item : listField(rec, key))
        if (auto n = json::toInt(item); n && *n > 0 && !out.contains(*n))
            out.append(*n);
    return out;
}

QStringList textList(const Json& rec, std::string_view key)
{
    // Nested maps and lists are dropped, but a null item stays as an empty string and duplicates
    // are kept.
    QStringList out;
    for (const Json& item : listField(rec, key))
        if (!item.is_structured())
            out.append(QString::fromStdString(scalarText(item)));
    return out;
}

Json ok(Json fields)
{
    Json r = {{"code", 0}, {"msg", ""}};
    // Fields are merged last, so a caller's own code or msg replaces the default. Anything but an
    // object leaves the plain success reply.
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            r[it.key()] = it.value();
    return r;
}

Json fail(int code, const QString& msg) { return {{"code", code}, {"msg", msg.toStdString()}}; }

// A clock set in env takes precedence over the system clock.
qint64 nowMs(const Env& env) { return env.now ? env.now() : QDateTime::currentMSecsSinceEpoch(); }

namespace {

enum class Reveal { Session, Clear };
// One row ties a secret field to its collection; sealing and presenting both loop over these rows,
// so a new row takes effect in both.
struct Secret {
    const char* coll;
    const char* field;
    Reveal reveal;
};
// Secrets are sealed at rest; in replies they go protected with the caller's per-sign-in key, or clear where
// the application shows them as they are.
constexpr Secret kSecrets[] = {
    {"host", "password", Reveal::Session},  {"web", "a_pwd", Reveal::Session},
    {"ssh", "private_key", Reveal::Session}, {"admin", "password", Reveal::Session},
    {"bt_default", "password", Reveal::Clear}, {"bt_account", "password", Reveal::Clear},
    {"api_account", "api", Reveal::Clear},   {"cdn_account", "api", Reveal::Clear},
    {"seo_account", "cookies", Reveal::Clear},
};

// The leading underscore matters: present removes keys that start with it, which keeps the sealed
// value out of replies.
std::string sealedKey(const char* f) { return std::string("_s_") + f; }

} // namespace

QString protectText(const QString& clear, const QString& key) { return crypto::protectField(clear, key); }

std::optional<Json> openIncoming(const Json& v, const Call& c)
{
    // A key under 16 characters cannot supply the 16 taken by left(16) below, so the value passes
    // through unchanged, as it does without a session.
    if (!v.is_string() || !c.session || c.session->sessionKey.size() < 16)
        return v;
    const QString key = c.session->sessionKey;
    const QByteArray text = QByteArray::fromStdString(v.get<std::string>());
    // Strict decoding makes text with characters outside base64 fail here and count as clear,
    // instead of having them skipped.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Ciphertext comes in whole 16-byte blocks, and one block takes 24 base64 characters with
    // padding.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0 || text.size() < 24)
        return v; // not protected: a clear value
    auto clear = crypto::aesCbcDecrypt(key.toUtf8(), key.left(16).toUtf8(), decoded.decoded);
    if (!clear || !clear->startsWith("tv"))
        return std::nullopt; // protected under another key, most likely an earlier sign-in's
    // Drops the two-character marker checked above.
    return clear->mid(2).toStdString();
}

QString sealSecrets(Call& c, const QString& coll, Json& rec, bool fromClient)
{
    for (const Secret& s : kSecrets) {
        if (coll != s.coll)
            continue;
        // A field absent from rec is skipped, so no sealed keys are written for it.
        auto it = rec.find(s.field);
        if (it == rec.end())
            continue;
        std::optional<Json> clear = s.reveal == Reveal::Session && fromClient ? openIncoming(*it, c) : *it;
        // No collection has more than one row, so a refusal leaves rec unchanged.
        if (!clear)
            return QStringLiteral("%1已失效，请重新输入").arg(QString::fromUtf8(s.field));
        const std::string text = clear->is_string() ? clear->get<std::string>() : json::dump(*clear);
        auto sealed = crypto::aesGcmSeal(c.env.sealKey, QByteArray::fromStdString(text));
        rec[sealedKey(s.field)] = sealed ? sealed->toBase64().toStdString() : std::string();
        // Records that the value was dumped as JSON: a list [1] is sealed as the text "[1]" with
        // this flag true, and present parses it back.
        rec[sealedKey(s.field) + "_json"] = !clear->is_string();
        rec.erase(s.field);
    }
    return {};
}

namespace {

std::optional<std::string> unsealSecret(const Env& env, const Json& rec, const char* f)
{
    // A missing sealed value and one that does not open both give nullopt, so callers cannot tell
    // them apart.
    const Json* sealed = json::find(rec, sealedKey(f));
    if (!sealed || !sealed->is_string())
        return std::nullopt;
    auto clear = crypto::aesGcmOpen(env.sealKey, QByteArray::fromBase64(QByteArray::fromStdString(sealed->get<std::string>())));
    if (!clear)
        return std::nullopt;
    return clear->toStdString();
}

} // namespace

Json present(const Call& c, const QString& coll, Json rec)
{
    // rec is a copy, so the caller's record keeps its sealed fields.
    if (!rec.is_object())
        return rec;
    for (const Secret& s : kSecrets) {
        if (coll != s.coll)
            continue;
        auto clear = unsealSecret(c.env, rec, s.field);
        if (!clear)
            continue;
        if (s.reveal == Reveal::Clear) {
            // Parsing runs without exceptions; text that does not parse is shown as it is.
            Json parsed = boolOf(rec, sealedKey(s.field) + "_json") ? Json::parse(*clear, nullptr, false) : Json(*clear);
            rec[s.field] = parsed.is_discarded() ? Json(*clear) : parsed;
        } else if (c.session && c.session->sessionKey.size() >= 16) {
            rec[s.field] = protectText(QString::fromStdString(*clear), c.session->sessionKey).toStdString();
        } else {
            // With no usable session key the field is still present, but empty.
            rec[s.field] = "";
        }
    }
    // Must follow the loop above, which reads the sealed values from these underscore keys. erase
    // returns the next position, so the iterator advances only when nothing is removed.
    for (auto it = rec.begin(); it != rec.end();) {
        if (!it.key().empty() && it.key()[0] == '_')
            it = rec.erase(it);
        else
            ++it;
    }
    return rec;
}

Json presentAll(const Call& c, const QString& coll, const std::vector<Json>& recs)
{
    Json out = Json::array();
    for (const Json& r : recs)
        out.push_back(present(c, coll, r));
    return out;
}

Json newRecordDefaults(const QString& coll)
{
    // Built once and returned by copy, so callers may change the result. A collection not listed
    // starts as an empty object.
    static const QHash<QString, Json> d{
        {"host", {{"alias", ""}, {"cpu", 2}, {"mem", 4}, {"os", "Linux"}, {"bt_status", 1}, {"panel_name", "bt"},
                  {"bt_authed", false}, {"msg", ""}, {"tip", ""}}},
        {"web", {{"title", ""}, {"image", ""}, {"status", 1}, {"msg", ""}, {"tip", ""}, {"ssl", false}, {"ssl_auto", 0}}},
        {"article", {{"title", ""}, {"content", ""}, {"description", ""}, {"keywords", Json::array()}, {"status", 1},
                     {"msg", ""}, {"cate_keys", Json::array()}}},
        {"article_publish", {{"status", -1}, {"msg", ""}}},
        {"keyword_group", {{"auto_write", false}, {"publish", ""}, {"day_total", 0}}},
        {"api_account", {{"status", 1}}},
        {"image", {{"keywords", Json::array()}}},
        {"seo", {{"name", ""}, {"web_filter", Json::object()}, {"auto_push", false}, {"bing_id", 0}, {"warn", false},
                 {"bing_web", 0}, {"max_web", 0}, {"bing_article", 0}, {"max_article", 0}, {"link_prefix", ""}}},
        {"app_group", {{"name", ""}, {"md5s", Json::array()}}},
    };
    auto it = d.find(coll);
    return it == d.end() ? Json::object() : *it;
}

} // namespace standin
