/*
 * Answers API requests from a table: handleRequest finds the row of the form's method, checks
 * initialisation and sign-in, decodes the row's JSON fields and runs a generic handler, steered by
 * the row's collection, id field, filter and options, or the row's own function. Handlers share a
 * Call, which carries the row, the form and the session, and reach storage through Env. Records
 * are JSON objects whose secrets are sealed on saving and opened again by present() for replies.
 * Longer work is played out by startTasks, which marks a record and queues a job that
 * finishDueJobs applies once it is due.
 */
#include "Methods.h"

#include "FormDecode.h"

#include "core/Crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <charconv>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace standin {

// One request being handled. env and row are references and must outlive it, while form is a copy
// of its own that decodeJsonFields can rewrite without touching the caller's. session is empty
// when the caller is not signed in, and its adminId is 0 for the set-up sign-in. Because env is a
// reference, even a helper that takes a const Call can write to the store.
struct Call {
    Env& env;
    const MethodRow& row;
    Json form;
    std::optional<Store::Session> session;
    QString coll() const { return QString::fromUtf8(row.coll.data(), row.coll.size()); }
};

namespace {

// ---- reading the form -------------------------------------------------------------------------------------

std::string textOfValue(const Json& v)
{
    // Strings are taken as they are, since dump() would put quotes around them. Null, lists and
    // maps end up as empty text, so in a comparison through fieldEquals they equal an empty
    // string.
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    if (v.is_number())
        return v.dump();
    return {};
}

// The pointer leads into rec, so it is good only while rec lives and is not changed. Null means
// that the key is missing or that rec is no map; a key that holds JSON null still gives a pointer,
// and callers who care test is_null() themselves.
const Json* field(const Json& rec, std::string_view key)
{
    if (!rec.is_object())
        return nullptr;
    auto it = rec.find(key);
    return it == rec.end() ? nullptr : &*it;
}

// Gives a single value as text: 5 becomes "5" and true becomes "true". A missing key, null, a list
// and a map all give the fallback, so a caller that must tell an absent field from an empty one
// has to ask field() instead.
std::string str(const Json& rec, std::string_view key, std::string fallback = {})
{
    const Json* v = field(rec, key);
    if (!v || v->is_null())
        return fallback;
    return v->is_structured() ? fallback : textOfValue(*v);
}

QString qstr(const Json& rec, std::string_view key) { return QString::fromStdString(str(rec, key)); }

// Text counts as a number only when from_chars uses up all of it: "12" gives 12, while "12a", "
// 12", "+12" and "" give nothing. Fractions are cut toward zero, so 2.9 gives 2, and booleans
// count as 1 and 0.
std::optional<qint64> toNum(const Json& v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float())
        return qint64(v.get<double>());
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        qint64 out = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec == std::errc() && p == s.data() + s.size() && !s.empty())
            return out;
    }
    return std::nullopt;
}

// The fallback also stands in for a value that is there but is no number, such as "abc", null or a
// list. Handlers use the default 0 as "no id given", because the ids they accept are above zero.
qint64 num(const Json& rec, std::string_view key, qint64 fallback = 0)
{
    const Json* v = field(rec, key);
    if (!v)
        return fallback;
    return toNum(*v).value_or(fallback);
}

// Tries a boolean, then a number, then text. So 2 and "1" are true, "0" is false, and "true" and
// "false" are matched in lower case only. Null, lists and maps have empty text and give false;
// other words, such as "yes", give the fallback.
bool flag(const Json& rec, std::string_view key, bool fallback = false)
{
    const Json* v = field(rec, key);
    if (!v)
        return fallback;
    if (v->is_boolean())
        return v->get<bool>();
    if (auto n = toNum(*v))
        return *n != 0;
    const std::string s = textOfValue(*v);
    return s == "true" ? true : s == "false" || s.empty() ? false : fallback;
}

// A list field: one item arrives as a scalar, none as a missing key.
Json listField(const Json& rec, std::string_view key)
{
    // Brings the ways a list can arrive to one shape: [3,4] stays as it is, 7 becomes [7], and a
    // missing key, null or "" becomes []. A map counts as a single item.
    const Json* v = field(rec, key);
    if (!v || v->is_null())
        return Json::array();
    if (v->is_array())
        return *v;
    if (v->is_string() && v->get<std::string>().empty())
        return Json::array();
    // Json::array states the list outright; bare braces around one Json value could be taken as a
    // plain copy of it.
    return Json::array({*v});
}

// Keeps the order of the request and drops what cannot be an id, as well as repeats:
// ["3","3",0,"x",5] gives 3 and 5. An empty result therefore means that no usable id was sent, not
// that the field was absent.
QList<qint64> idsOf(const Json& rec, std::string_view key)
{
    QList<qint64> out;
    for (const Json& item : listField(rec, key))
        if (auto n = toNum(item); n && *n > 0 && !out.contains(*n))
            out.append(*n);
    return out;
}

// Nested lists and maps are left out, but null and empty items inside a list stay as empty texts,
// so callers that cannot use an empty text have to filter it themselves.
QStringList textList(const Json& rec, std::string_view key)
{
    QStringList out;
    for (const Json& item : listField(rec, key))
        if (!item.is_structured())
            out.append(QString::fromStdString(textOfValue(item)));
    return out;
}

// ---- options of a row ---------------------------------------------------------------------------------------

std::optional<std::string_view> opt(const MethodRow& row, std::string_view name)
{
    // Options are tokens split at spaces, either a bare word or name=value. A bare word gives an
    // empty view and a missing one gives nullopt, so callers can ask for presence alone. A value
    // ends at the next space and so cannot contain one. The name must be followed directly by "=",
    // which keeps a longer name that begins the same way from matching. The views point into the
    // row's own text.
    std::string_view s = row.opts;
    while (!s.empty()) {
        size_t end = s.find(' ');
        std::string_view tok = s.substr(0, end);
        if (tok == name)
            return std::string_view();
        if (tok.size() > name.size() && tok.substr(0, name.size()) == name && tok[name.size()] == '=')
            return tok.substr(name.size() + 1);
        if (end == std::string_view::npos)
            break;
        s.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The fallback is used only when the option is missing; an option written without a value gives
// empty text.
QString optText(const MethodRow& row, std::string_view name, const char* fallback = "")
{
    auto v = opt(row, name);
    return v ? QString::fromUtf8(v->data(), v->size()) : QString::fromUtf8(fallback);
}

// Parses with exceptions switched off, and a missing or unreadable option gives an empty map, so
// callers simply loop over nothing. Since opt() cuts at spaces, JSON in a row's options has to be
// written without any.
Json optJson(const MethodRow& row, std::string_view name)
{
    auto v = opt(row, name);
    if (!v)
        return Json::object();
    Json j = Json::parse(*v, nullptr, false);
    return j.is_discarded() ? Json::object() : j;
}

// "@name" in a template stands for the request's value of name.
Json substitute(const Json& tpl, const Json& form)
{
    // A string that is wholly "@name" is replaced by the form's value with its JSON type kept, or
    // by null when the form lacks it: {"gid":"@value"} with value 5 becomes {"gid":5}. A lone "@"
    // stays text, as does an "@" further inside a string. Maps are walked through; lists are
    // returned unchanged, so placeholders in them are not replaced.
    if (tpl.is_string()) {
        const std::string& s = tpl.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '@') {
            const Json* v = field(form, s.substr(1));
            return v ? *v : Json(nullptr);
        }
        return tpl;
    }
    if (tpl.is_object()) {
        Json out = Json::object();
        for (auto it = tpl.begin(); it != tpl.end(); ++it)
            out[it.key()] = substitute(it.value(), form);
        return out;
    }
    return tpl;
}

// Code 0 marks success. The given fields are laid over the base, so a handler may bring a "msg" of
// its own, as the article and product imports do.
Json ok(Json fields = Json::object())
{
    Json r = {{"code", 0}, {"msg", ""}};
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            r[it.key()] = it.value();
    return r;
}

// Code 1 is the general refusal; handleRequest uses 2 for a missing sign-in and 17 for a backend
// that has not been initialised.
Json fail(int code, const QString& msg) { return {{"code", code}, {"msg", msg.toStdString()}}; }

// When env.now is set it replaces the system clock. Due times of jobs and the expiry of reset
// codes are both written and checked through this function, so they stay on the same clock.
qint64 nowMs(const Env& env) { return env.now ? env.now() : QDateTime::currentMSecsSinceEpoch(); }

// ---- collections and their secrets ----------------------------------------------------------------------

enum class Reveal { Session, Clear };
// Names one field of a collection that must not be stored in the clear, and how replies show it. A
// record holds it under sealedKey(field), with a second member ending in "_json" that keeps
// whether the value was a string.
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
};

// The leading underscore matters: present() removes such members from replies, and recordFields()
// refuses them in requests, so a client can neither read nor set the sealed text.
std::string sealedKey(const char* f) { return std::string("_s_") + f; }

// Used with the session key for single fields of records, and with the shared key for whole
// sign-in replies, where the caller does not have a session key yet.
QString protectText(const QString& clear, const QString& key) { return crypto::protectField(clear, key); }

// The clear text of a value the client sent back as it received it (protected with its key), or the value.
Json unprotectIncoming(const Json& v, const Call& c)
{
    // A value passes for protected only if it is strict base64, its length is a non-zero multiple
    // of the 16-byte AES block, it decrypts, and the result begins with "tv". When one test fails
    // the value comes back unchanged, so a password typed anew goes through as plain text. The
    // tests need a session whose key has at least 16 characters.
    if (!v.is_string() || !c.session || c.session->sessionKey.size() < 16)
        return v;
    const QString key = c.session->sessionKey;
    QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>()),
                                             QByteArray::AbortOnBase64DecodingErrors);
    if (data.isEmpty() || data.size() % 16 != 0)
        return v;
    // The first 16 characters of the key serve as the initialisation vector, which is why shorter
    // keys were turned away above.
    auto clear = crypto::aesCbcDecrypt(key.toUtf8(), key.left(16).toUtf8(), data);
    if (!clear || !clear->startsWith("tv"))
        return v;
    // Cuts off the two-character mark, leaving the text itself.
    return clear->mid(2).toStdString();
}

// Replaces the plain secrets in rec by their sealed forms, so that rec can be merged into a stored
// record. A secret that rec does not mention is skipped; an update that sends no password thus
// leaves the sealed one in the stored record as it was.
void sealSecrets(Call& c, const QString& coll, Json& rec)
{
    for (const Secret& s : kSecrets) {
        if (coll != s.coll)
            continue;
        auto it = rec.find(s.field);
        if (it == rec.end())
            continue;
        // Only Session secrets go out protected and can come back that way. Clear ones were shown
        // as they are and are sealed as they arrive.
        Json clear = s.reveal == Reveal::Session ? unprotectIncoming(*it, c) : *it;
        // A secret may be a whole map, such as the api field of an account, and is then sealed as
        // its JSON text.
        const std::string text = clear.is_string() ? clear.get<std::string>() : clear.dump();
        auto sealed = crypto::aesGcmSeal(c.env.sealKey, QByteArray::fromStdString(text));
        rec[sealedKey(s.field)] = sealed ? sealed->toBase64().toStdString() : std::string();
        // Remembers the type for present(): the string "123" and the number 123 are sealed as the
        // same text, and only this mark tells them apart afterwards.
        rec[sealedKey(s.field) + "_json"] = !clear.is_string();
        rec.erase(s.field);
    }
}

// Gives nullopt when the record has no sealed member, when that is no string, or when it does not
// open with the sealing key. AES-GCM is authenticated, so a changed text or a different key ends
// in a failure rather than in garbled text.
std::optional<std::string> unsealSecret(const Env& env, const Json& rec, const char* f)
{
    const Json* sealed = field(rec, sealedKey(f));
    if (!sealed || !sealed->is_string())
        return std::nullopt;
    auto clear = crypto::aesGcmOpen(env.sealKey, QByteArray::fromBase64(QByteArray::fromStdString(sealed->get<std::string>())));
    if (!clear)
        return std::nullopt;
    return clear->toStdString();
}

// The record as replies show it: internal fields gone, secrets protected or revealed.
Json present(const Call& c, const QString& coll, Json rec)
{
    if (!rec.is_object())
        return rec;
    for (const Secret& s : kSecrets) {
        if (coll != s.coll)
            continue;
        // A secret that is not stored or cannot be opened leaves its field out of the reply.
        auto clear = unsealSecret(c.env, rec, s.field);
        if (!clear)
            continue;
        if (s.reveal == Reveal::Clear) {
            // Text sealed from a map or a number is parsed back to its type. Should it not parse,
            // the text itself is shown.
            Json parsed = flag(rec, sealedKey(s.field) + "_json") ? Json::parse(*clear, nullptr, false) : Json(*clear);
            rec[s.field] = parsed.is_discarded() ? Json(*clear) : parsed;
        } else if (c.session && c.session->sessionKey.size() >= 16) {
            rec[s.field] = protectText(QString::fromStdString(*clear), c.session->sessionKey).toStdString();
        } else {
            // Without a session key to protect it, the field is there but empty.
            rec[s.field] = "";
        }
    }
    // Has to run after the secrets are opened, because it erases the sealed members that
    // unsealSecret reads. It also removes other underscored members, such as password hashes and
    // stored paths. erase() returns the next position, so the iterator advances by hand only when
    // a member is kept.
    for (auto it = rec.begin(); it != rec.end();) {
        if (!it.key().empty() && it.key()[0] == '_')
            it = rec.erase(it);
        else
            ++it;
    }
    return rec;
}

// Runs the secrets of each record through decryption and protection, so callers cut a list to the
// page they need before they pass it here.
Json presentAll(const Call& c, const QString& coll, const std::vector<Json>& recs)
{
    Json out = Json::array();
    for (const Json& r : recs)
        out.push_back(present(c, coll, r));
    return out;
}

// New records start with the fields their pages read.
Json newRecordDefaults(const QString& coll)
{
    // Built once and handed out as copies. saveRecord starts a new record from it and lays the
    // request's fields on top, so these values hold only where the request is silent. Collections
    // without an entry start empty, and records inserted straight into the store, such as
    // administrators and relations, get none of this.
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
    };
    auto it = d.find(coll);
    return it == d.end() ? Json::object() : *it;
}

// ---- filters ------------------------------------------------------------------------------------------------

std::string recordText(const Json& v)
{
    // Puts a space after each item, so ["a","b"] becomes "a b " and a search for "ab" does not
    // match across two items. Nested lists are flattened the same way, and maps add no text.
    if (v.is_array()) {
        std::string out;
        for (const Json& i : v)
            out += recordText(i) + " ";
        return out;
    }
    return textOfValue(v);
}

// Compares as text, so a stored 5 equals a "5" from the request. A list field matches when one of
// its items does, which is how a site with several domains is found by any of them. A field the
// record lacks does not match, even when the wanted value is empty.
bool fieldEquals(const Json& rec, std::string_view f, const Json& want)
{
    const Json* have = field(rec, f);
    if (!have)
        return false;
    const std::string w = textOfValue(want);
    if (have->is_array()) {
        for (const Json& i : *have)
            if (textOfValue(i) == w)
                return true;
        return false;
    }
    return textOfValue(*have) == w;
}

// Null, empty text and the number 0 mean that the request does not ask for this filter. The text
// "0" does filter, because strings return before the number test, and so does false, which toNum
// would otherwise turn into 0.
bool noFilter(const Json* v)
{
    if (!v || v->is_null())
        return true;
    if (v->is_string())
        return v->get<std::string>().empty();
    if (auto n = toNum(*v); n && !v->is_boolean())
        return *n == 0;
    return false;
}

QStringList searchWords(const Json& form)
{
    // The single "keyword" text is read only when the form has no "keywords" at all; an empty
    // "keywords" list therefore means no search, whatever "keyword" says.
    QStringList words = textList(form, "keywords");
    if (!field(form, "keywords"))
        words = QStringList{qstr(form, "keyword")};
    // Removing empty words leaves an empty list when no text was typed, and that is what makes
    // matches() skip the search.
    words.removeAll(QString());
    return words;
}

// Filter tokens, separated by spaces:
//   f        record f equals request f (no filter when the request leaves it empty or 0)
//   p:f      record f equals request p
//   f[] p[]:f  record f is one of the request's list (no filter when the list is empty)
//   ~f1|f2   every search word ("keywords" list or one "keyword" text) is in one of the fields
//   f!       record f is set (not empty, not 0, not false)
//   tap      the site list tabs: "task" (msg set), "tip" (tip set), "installed" (no task)
bool matches(const Json& rec, const Json& form, std::string_view rule)
{
    // The tokens are joined by "and": the first one that fails rejects the record, and an empty
    // rule accepts it. With the rule "gid ~title", gid 0 and the keyword "sale", gid is ignored
    // and a record titled "Summer Sale" passes.
    while (!rule.empty()) {
        size_t end = rule.find(' ');
        std::string_view tok = rule.substr(0, end);
        rule = end == std::string_view::npos ? std::string_view() : rule.substr(end + 1);
        if (tok.empty())
            continue;
        if (tok == "tap") {
            // Each known tab rejects what does not belong to it; another value, or none, restricts
            // nothing.
            const std::string tap = str(form, "tap");
            const bool task = !str(rec, "msg").empty(), tip = !str(rec, "tip").empty();
            if ((tap == "task" && !task) || (tap == "tip" && !tip) || (tap == "installed" && task))
                return false;
            continue;
        }
        if (tok[0] == '~') {
            const QStringList words = searchWords(form);
            if (words.isEmpty())
                continue;
            // Joins the searched fields into one text with a line break after each, so a word
            // cannot match across a field border. Every word has to occur, but different words may
            // be found in different fields.
            std::string hay;
            std::string_view fs = tok.substr(1);
            while (!fs.empty()) {
                size_t bar = fs.find('|');
                const Json* v = field(rec, fs.substr(0, bar));
                if (v)
                    hay += recordText(*v) + "\n";
                fs = bar == std::string_view::npos ? std::string_view() : fs.substr(bar + 1);
            }
            const QString h = QString::fromStdString(hay);
            for (const QString& w : words)
                if (!h.contains(w, Qt::CaseInsensitive))
                    return false;
            continue;
        }
        // Looks only at the record, not at the request. It must come before the tokens below,
        // which would take the name with its "!" as a request field. A list counts as set even
        // when it is empty.
        if (tok.back() == '!') {
            const Json* v = field(rec, tok.substr(0, tok.size() - 1));
            if (!v || noFilter(v) || (v->is_boolean() && !v->get<bool>()))
                return false;
            continue;
        }
        // Without a colon both sides have the same name. "product_cate:cate_id" reads product_cate
        // from the request and compares it with the record's cate_id.
        std::string_view p = tok, f = tok;
        if (size_t colon = tok.find(':'); colon != std::string_view::npos) {
            p = tok.substr(0, colon);
            f = tok.substr(colon + 1);
        }
        const bool isList = p.size() > 2 && p.substr(p.size() - 2) == "[]";
        if (isList) {
            p.remove_suffix(2);
            // In "status[]" both names came from the same token, so the record's name has to lose
            // the brackets too. In "ids[]:id" it has none.
            if (f.size() > 2 && f.substr(f.size() - 2) == "[]")
                f.remove_suffix(2);
            const Json want = listField(form, p);
            // Only an empty list switches the filter off. A 0 in the request becomes [0] here and
            // does filter, unlike in a plain token.
            if (want.empty())
                continue;
            bool any = false;
            for (const Json& w : want)
                any = any || fieldEquals(rec, f, w);
            if (!any)
                return false;
            continue;
        }
        const Json* want = field(form, p);
        if (noFilter(want))
            continue;
        if (!fieldEquals(rec, f, *want))
            return false;
    }
    return true;
}

// Keeps the records in the order of the store. The request is passed separately from the call so
// that a caller can filter by an altered form.
std::vector<Json> filtered(const Call& c, const QString& coll, const Json& form, std::string_view rule)
{
    std::vector<Json> out;
    for (Json& r : c.env.store.all(coll))
        if (matches(r, form, rule))
            out.push_back(std::move(r));
    return out;
}

// The selection model: with "all", every record of the filter but the unticked ones; else the ticked ones.
QList<qint64> selection(const Call& c, const QString& coll)
{
    // The row's "sel" value picks the names under which the client sends its ticks. In the
    // "product" and "ids" forms there is no separate "all" flag: having no usable ticked id means
    // the whole filter. The default form decides by check_all. A row whose "sel" has no value uses
    // that default too.
    const auto variant = opt(c.row, "sel").value_or("");
    QList<qint64> checked, unchecked;
    bool all = false;
    if (variant == "product") {
        checked = idsOf(c.form, "product_check");
        unchecked = idsOf(c.form, "product_un_check");
        all = checked.isEmpty();
    } else if (variant == "ids") {
        checked = idsOf(c.form, "check_ids");
        all = checked.isEmpty(); // stopping with no ids stops every task of the filter
    } else {
        checked = idsOf(c.form, "check_ids");
        unchecked = idsOf(c.form, "uncheck_ids");
        all = flag(c.form, "check_all");
    }
    QList<qint64> out;
    if (all) {
        // Starts from the row's filter applied to this request. With records 3, 4 and 5 passing
        // and 4 unticked, the result is 3 and 5.
        for (const Json& r : filtered(c, coll, c.form, c.row.filter))
            if (qint64 id = num(r, "id"); !unchecked.contains(id))
                out.append(id);
    } else {
        // Ticked ids are not put through the filter; they only have to exist in the collection.
        for (qint64 id : checked)
            if (c.env.store.get(coll, id))
                out.append(id);
    }
    return out;
}

// The records a method acts on: the selection, or the ids in the row's id field.
QList<qint64> targets(const Call& c, const QString& coll)
{
    // The mere presence of "sel" switches to the selection model. Otherwise the id field may hold
    // one id or a list. Those ids are not looked up here, so the handlers that use them have to
    // cope with records that do not exist.
    if (opt(c.row, "sel"))
        return selection(c, coll);
    return idsOf(c.form, c.row.id);
}

// Reads through the collection and returns the first match in store order. The comparison is that
// of fieldEquals, so numbers match their text and a list field matches by one of its items.
std::optional<Json> findBy(const Call& c, const QString& coll, std::string_view f, const Json& want)
{
    for (Json& r : c.env.store.all(coll))
        if (fieldEquals(r, f, want))
            return r;
    return std::nullopt;
}

// ---- generic handlers ---------------------------------------------------------------------------------------

Json paged(const Call& c, std::vector<Json> recs, const char* listKey)
{
    const QString coll = c.coll();
    if (!opt(c.row, "asc"))
        std::reverse(recs.begin(), recs.end()); // newest first
    Json r = ok();
    // Taken before the list is cut, so that the client can work out the number of pages.
    const qint64 total = qint64(recs.size());
    if (auto fixed = opt(c.row, "paged")) {
        // limit is preferred to page_size. If neither is above zero, the row's own number applies:
        // "paged=100" gives 100 and a bare "paged" gives 20. Whatever the source, the result is
        // brought into 1 to 1000.
        qint64 limit = num(c.form, "limit", num(c.form, "page_size", 0));
        if (limit <= 0)
            limit = fixed->empty() ? 20 : QString::fromUtf8(fixed->data(), fixed->size()).toLongLong();
        limit = std::clamp<qint64>(limit, 1, 1000);
        const qint64 page = std::max<qint64>(1, num(c.form, "page", 1));
        // With 45 records and a limit of 20, page 3 runs from 40 to 45 and has five records. A
        // page beyond the end has both bounds at total and gives an empty list; without the two
        // min calls the iterators would leave the vector.
        const qint64 from = std::min<qint64>(total, (page - 1) * limit);
        const qint64 to = std::min<qint64>(total, from + limit);
        recs = std::vector<Json>(recs.begin() + from, recs.begin() + to);
    }
    // Presents only the records left after paging, so the secrets of the others are not opened for
    // nothing.
    r[listKey] = presentAll(c, coll, recs);
    if (opt(c.row, "paged") || opt(c.row, "total"))
        r["total"] = total;
    return r;
}

// Fills in the row's defaults only where the request has no such field. So article.search without
// a status shows 0, 1 and 2 and leaves out -1, the status of articles still being written, while
// an empty status sent on purpose removes the filter. The defaults go into a local form used for
// matching; paged() reads c.form, so a default page or limit would have no effect.
Json doList(Call& c)
{
    Json form = c.form;
    Json defaults = optJson(c.row, "defaults");
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (!field(form, it.key()))
            form[it.key()] = it.value();
    std::vector<Json> recs;
    for (Json& r : c.env.store.all(c.coll()))
        if (matches(r, form, c.row.filter))
            recs.push_back(std::move(r));
    return paged(c, std::move(recs), std::string(c.row.key).c_str());
}

// With the "by" option, the row's id field names the request field and the record field alike, as
// md5 does for app.pack.delete, and the first match counts. Without it the field holds a numeric
// id. An empty value or an id of 0 gives nullopt before the store is asked.
std::optional<Json> lookup(const Call& c)
{
    if (opt(c.row, "by")) {
        const Json* want = field(c.form, c.row.id);
        if (noFilter(want))
            return std::nullopt;
        return findBy(c, c.coll(), c.row.id, *want);
    }
    const qint64 id = num(c.form, c.row.id);
    return id > 0 ? c.env.store.get(c.coll(), id) : std::nullopt;
}

// Shows one record, normally under the row's reply key. With the "fields" option, the named
// members are placed directly in the reply instead, and those the record lacks become null. Either
// way the record goes through present() first, so a secret named there would be treated as in
// other replies.
Json doGet(Call& c)
{
    auto rec = lookup(c);
    if (!rec)
        return fail(1, QStringLiteral("记录不存在"));
    Json shown = present(c, c.coll(), *rec);
    if (auto fields = opt(c.row, "fields")) {
        Json r = ok();
        for (const QString& f : QString::fromUtf8(fields->data(), fields->size()).split('|'))
            r[f.toStdString()] = shown.value(f.toStdString(), Json());
        return r;
    }
    return c.row.key.empty() ? ok() : ok({{std::string(c.row.key), shown}});
}

// Fields of the request that belong in the record.
Json recordFields(const Call& c)
{
    // Leaves out the members that steer the request rather than describe the record.
    static const QSet<QString> transport{"method", "access_token"};
    Json rec = Json::object();
    // The id field of a row is skipped along with "id", so that ssh.update, for instance, does not
    // store an ssh_id in the record. Special rows name no id field; their requests keep host_id
    // and the like as ordinary fields, which hostBtDefaultSet depends on.
    const QString idParam = QString::fromUtf8(c.row.id.data(), c.row.id.size());
    QSet<QString> only;
    if (auto o = opt(c.row, "only"))
        for (const QString& f : QString::fromUtf8(o->data(), o->size()).split('|'))
            only.insert(f);
    for (auto it = c.form.begin(); it != c.form.end(); ++it) {
        const QString k = QString::fromStdString(it.key());
        // Names with a leading underscore are internal, among them sealed secrets, password hashes
        // and paths, and must not be settable by a request.
        if (transport.contains(k) || k == "id" || k == idParam || k.startsWith('_'))
            continue;
        // An "only" option narrows this further: web.admin.reset changes a_user and a_pwd,
        // whatever else is sent.
        if (!only.isEmpty() && !only.contains(k))
            continue;
        rec[it.key()] = it.value();
    }
    return rec;
}

// Inserts when id is 0 or less, otherwise lays the fields over the stored record, so that members
// not mentioned keep their values. The result is null when the record does not exist or the store
// refuses. Otherwise it is the record as stored, with its id and with secrets still sealed, so it
// must pass through present() before it goes into a reply.
Json saveRecord(Call& c, const QString& coll, qint64 id, const Json& fields, bool* created = nullptr)
{
    Json rec;
    if (id > 0) {
        auto old = c.env.store.get(coll, id);
        if (!old)
            return nullptr;
        rec = *old;
    } else {
        rec = newRecordDefaults(coll);
    }
    Json f = fields;
    // Sealed before the merge, so the record never holds the plain secret, and a new sealed text
    // replaces the old one under the same name.
    sealSecrets(c, coll, f);
    for (auto it = f.begin(); it != f.end(); ++it)
        rec[it.key()] = it.value();
    // Given once and then kept: a record that already has a uni_key keeps it through later saves.
    if (opt(c.row, "unikey") && str(rec, "uni_key").empty())
        rec["uni_key"] = crypto::randomHex(16).toStdString();
    if (id > 0) {
        // Set again after the merge, so that an "id" among the fields cannot send the write to a
        // different record.
        rec["id"] = id;
        if (!c.env.store.put(coll, rec))
            return nullptr;
    } else if (!c.env.store.insert(coll, rec)) {
        return nullptr;
    }
    if (created)
        *created = id <= 0;
    return rec;
}

// Saves one record, or with the "each" option one per item of a list. For a single record, "new"
// ignores an id in the request and "existing" refuses a request without one. With neither option
// the id decides: above zero it updates, otherwise it inserts.
Json doSave(Call& c)
{
    const QString coll = c.coll();
    Json fields = recordFields(c);
    if (auto each = opt(c.row, "each")) {
        // One record per item of a list field (code.add, article.keyword.add).
        const QString rule = QString::fromUtf8(each->data(), each->size());
        const std::string listKey = rule.section(':', 0, 0).toStdString();
        const std::string itemKey = rule.section(':', 1, 1).toStdString();
        Json items = listField(c.form, listKey);
        // The list itself must not be stored in each record. For "keywords:keyword", a request
        // with gid 3 and the keywords a and b makes {gid 3, keyword a} and {gid 3, keyword b}.
        fields.erase(listKey);
        Json made = Json::array();
        for (const Json& item : items) {
            if (item.is_string() && item.get<std::string>().empty())
                continue;
            Json f = fields;
            f[itemKey] = item;
            Json rec = saveRecord(c, coll, 0, f);
            // The first failure ends the loop with an error; the records made before it stay in
            // the store.
            if (rec.is_null())
                return fail(1, QStringLiteral("保存失败"));
            made.push_back(present(c, coll, rec));
        }
        return c.row.key.empty() ? ok() : ok({{std::string(c.row.key), made}});
    }
    const qint64 id = opt(c.row, "new") ? 0 : num(c.form, c.row.id);
    if (opt(c.row, "existing") && id <= 0)
        return fail(1, QStringLiteral("记录不存在"));
    Json rec = saveRecord(c, coll, id, fields);
    // saveRecord gives null for both reasons, so the wording goes by the id: an update is reported
    // as a missing record, an insert as a failed save.
    if (rec.is_null())
        return fail(1, id > 0 ? QStringLiteral("记录不存在") : QStringLiteral("保存失败"));
    return c.row.key.empty() ? ok() : ok({{std::string(c.row.key), present(c, coll, rec)}});
}

// Deletes what the request names, in one of three ways: a record found by a field, the selection,
// or the ids in the row's id field. Finding no record is no error; the reply then carries the
// count that remove() returned.
Json doDelete(Call& c)
{
    const QString coll = c.coll();
    QList<qint64> ids;
    if (opt(c.row, "by")) {
        if (auto rec = lookup(c))
            ids.append(num(*rec, "id"));
    } else {
        ids = targets(c, coll);
    }
    const int n = c.env.store.remove(coll, ids);
    return ok({{"total", n}});
}

// Writes the same fixed set of values into each target. The values come from the row's "set"
// template, so a request can supply only those values for which the template has a placeholder.
Json doPatch(Call& c)
{
    const QString coll = c.coll();
    // A client may name the column it wants to change, but only the row's own is accepted. Without
    // a column in the request the row's column is taken as meant.
    if (auto col = opt(c.row, "column"); col && field(c.form, "column") && str(c.form, "column") != *col)
        return fail(1, QStringLiteral("不支持修改该字段"));
    const Json patch = substitute(optJson(c.row, "set"), c.form);
    const QList<qint64> ids = targets(c, coll);
    // An empty selection is a valid outcome and ends with total 0, whereas a row that expects an
    // id reports an error when none arrives.
    if (ids.isEmpty() && !opt(c.row, "sel"))
        return fail(1, QStringLiteral("记录不存在"));
    for (qint64 id : ids) {
        auto rec = c.env.store.get(coll, id);
        if (!rec)
            continue;
        for (auto it = patch.begin(); it != patch.end(); ++it)
            (*rec)[it.key()] = it.value();
        c.env.store.put(coll, *rec);
    }
    return ok({{"total", ids.size()}});
}

// Starts a task on each record: "msg" shows while it runs, the job clears it and leaves a "tip".
int startTasks(Call& c, const QString& coll, const QList<qint64>& ids, const QString& msg, const QString& tip,
               Json done = Json::object())
{
    // Only records that still exist get a job, and only they are counted, so the result may be
    // lower than the number of ids. The running text is stored before the job is queued, and a tip
    // left by an earlier task is cleared with it.
    int n = 0;
    for (qint64 id : ids) {
        auto rec = c.env.store.get(coll, id);
        if (!rec)
            continue;
        (*rec)["msg"] = msg.toStdString();
        (*rec)["tip"] = "";
        c.env.store.put(coll, *rec);
        // Fields in done are written when the job is finished, not now. For webAdd, the site has
        // status 0 with a message first, and the job later writes status 1, an empty message and
        // the tip.
        Json d = done;
        d["msg"] = "";
        // A tip that the caller put into done wins over the tip argument.
        if (!d.contains("tip"))
            d["tip"] = tip.toStdString();
        // The due time is the present plus env.jobMs; until finishDueJobs runs after that moment,
        // the record goes on showing its running text.
        c.env.store.addJob({coll, id, nowMs(c.env) + c.env.jobMs, d});
        ++n;
    }
    return n;
}

// Unlike doPatch, this treats an empty selection as an error. Placeholders in the row's "done"
// template are filled from the form now, so the queued job carries the actual values and does not
// depend on the request any more.
Json doTaskStart(Call& c)
{
    const QString coll = c.coll();
    const QList<qint64> ids = targets(c, coll);
    if (ids.isEmpty())
        return fail(1, QStringLiteral("请选择要处理的记录"));
    const int n = startTasks(c, coll, ids, optText(c.row, "msg", "任务执行中"), optText(c.row, "tip", "任务已完成"),
                             substitute(optJson(c.row, "done"), c.form));
    return ok({{"total", n}});
}

Json doTaskStop(Call& c)
{
    const QString coll = c.coll();
    const QList<qint64> ids = targets(c, coll);
    const Json patch = optJson(c.row, "set");
    int n = 0;
    for (qint64 id : ids) {
        auto rec = c.env.store.get(coll, id);
        if (!rec)
            continue;
        // A record with neither a message nor a job has no task to stop. It is left as it is and
        // not counted, so an old tip on it survives.
        if (str(*rec, "msg").empty() && !c.env.store.hasJob(coll, id))
            continue;
        (*rec)["msg"] = "";
        (*rec)["tip"] = "任务已停止";
        for (auto it = patch.begin(); it != patch.end(); ++it)
            (*rec)[it.key()] = it.value();
        c.env.store.put(coll, *rec);
        // Without this the job would still come due, and finishDueJobs would overwrite the stopped
        // state with the values of a completed task.
        c.env.store.dropJob(coll, id);
        ++n;
    }
    return ok({{"total", n}});
}

// ---- fixtures: lists the real backend fetches from elsewhere ----------------------------------------------

Json fixture(std::string_view name)
{
    // Built on first use and returned as a copy. A name without an entry gives an empty list, so a
    // row with a misspelt fixture shows no items instead of failing.
    static const QHash<QString, Json> f{
        {"basic_apps", Json::array({{{"id", 1}, {"md5", "basic0000000000000000000000000001"}, {"name", "企业官网"},
                                     {"base", "WordPress"}, {"is_basic", true}, {"is_agent", false}, {"image", ""}},
                                    {{"id", 2}, {"md5", "basic0000000000000000000000000002"}, {"name", "个人博客"},
                                     {"base", "Typecho"}, {"is_basic", true}, {"is_agent", false}, {"image", ""}}})},
        {"agent_apps", Json::array({{{"id", 11}, {"md5", "agent0000000000000000000000000011"}, {"name", "外贸商城"},
                                     {"base", "WooCommerce"}, {"cid", 1}, {"is_basic", false}, {"is_agent", true},
                                     {"image", ""}},
                                    {{"id", 12}, {"md5", "agent0000000000000000000000000012"}, {"name", "资讯门户"},
                                     {"base", "DedeCMS"}, {"cid", 2}, {"is_basic", false}, {"is_agent", true},
                                     {"image", ""}}})},
        {"agent_cates", Json::array({{{"id", 1}, {"name", "商城"}}, {{"id", 2}, {"name", "资讯"}}})},
        {"ads", Json::array()},
        {"languages", Json::array({{{"id", 1}, {"name", "中文"}, {"language", "zh"}},
                                   {{"id", 2}, {"name", "英语"}, {"language", "en"}},
                                   {{"id", 3}, {"name", "日语"}, {"language", "ja"}}})},
        {"trans_languages", Json::array({{{"id", "auto"}, {"name", "自动检测"}}, {{"id", "zh"}, {"name", "中文"}},
                                         {{"id", "en"}, {"name", "英语"}}})},
        {"panel_sites", Json::array({{{"id", 1}, {"name", "example.com"}, {"path", "/www/wwwroot/example.com"}},
                                     {{"id", 2}, {"name", "demo.example.org"}, {"path", "/www/wwwroot/demo"}}})},
        {"files", Json::array({{{"name", "index.html"}, {"path", "/www/wwwroot/index.html"}, {"is_dir", false}, {"size", 1024}},
                               {{"name", "static"}, {"path", "/www/wwwroot/static"}, {"is_dir", true}, {"size", 0}}})},
    };
    auto it = f.find(QString::fromUtf8(name.data(), name.size()));
    return it == f.end() ? Json::array() : *it;
}

// Does for fixed lists what doList and paged do for stored ones: filter, order, cut and count. The
// items hold no secrets or internal members, so they go out without present().
Json doFixture(Call& c)
{
    std::vector<Json> recs;
    const Json list = fixture(opt(c.row, "fixture").value_or(""));
    for (const Json& r : list)
        if (matches(r, c.form, c.row.filter))
            recs.push_back(r);
    if (!opt(c.row, "asc"))
        std::reverse(recs.begin(), recs.end());
    Json r = ok();
    const qint64 total = qint64(recs.size());
    if (opt(c.row, "paged")) {
        // Here page_size is preferred to limit, the reverse of paged(), and the default is 20
        // whatever number the row's option carries. A page past the end gives an empty list.
        const qint64 limit = std::clamp<qint64>(num(c.form, "page_size", num(c.form, "limit", 20)), 1, 1000);
        const qint64 from = std::min<qint64>(total, (std::max<qint64>(1, num(c.form, "page", 1)) - 1) * limit);
        recs = std::vector<Json>(recs.begin() + from, recs.begin() + std::min<qint64>(total, from + limit));
        r["total"] = total;
    }
    r[std::string(c.row.key)] = recs;
    return r;
}

// ---- helpers of the special methods -------------------------------------------------------------------------

QString stripTags(QString html)
{
    // Cuts out the tags and then reduces each run of white space, line breaks included, to one
    // space. Two paragraphs on separate lines become "a b", while "<p>a</p><p>b</p>" becomes "ab".
    // Entities such as &amp; are left as they stand.
    static const QRegularExpression tags("<[^>]*>");
    return html.remove(tags).simplified();
}

// mkpath makes missing parent folders too and is content with a folder that exists. A failure is
// not reported here; it shows when the caller tries to create a file inside.
QString ensureSubdir(const Env& env, const QString& sub)
{
    const QString dir = env.dataDir + "/" + sub;
    QDir().mkpath(dir);
    return dir;
}

// A path the client names that must lie inside one of our folders (canonical, no escape by links).
std::optional<QString> confined(const QString& path, const QString& root)
{
    // canonicalFilePath resolves links and ".." and gives empty text for a path that does not
    // exist, so only existing files can pass and the root must exist as well. The slash added to
    // the root keeps a neighbour such as "uploads2" from counting as inside "uploads"; it also
    // excludes the root itself.
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    const QString canon = QFileInfo(path).canonicalFilePath();
    if (canonRoot.isEmpty() || canon.isEmpty() || !canon.startsWith(canonRoot + "/"))
        return std::nullopt;
    return canon;
}

// A local file the user dropped in the application (same user, same machine): must be a regular file of
// bounded size.
std::optional<QByteArray> readLocalFile(const QString& path, qint64 maxBytes)
{
    // The size is checked before any byte is read, with a limit set by each caller. Missing files,
    // folders and files that cannot be opened all give nullopt, whereas an empty file is a success
    // with no bytes.
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || fi.size() > maxBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// Makes one plain file name from whatever was given. It keeps the last component for both kinds of
// slash and turns each run of other characters into one underscore, while letters of any script
// stay. Leading dots go, and a name with no characters left becomes "file". So "../a b?.png" gives
// "a_b_.png". The cut to 80 characters takes the end, which preserves the extension.
QString safeFileName(QString name)
{
    name = name.section('/', -1).section('\\', -1);
    static const QRegularExpression bad(R"([^\w.\-]+)", QRegularExpression::UseUnicodePropertiesOption);
    name.replace(bad, "_");
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = "file";
    return name.right(80);
}

// Walks the text once with a single state, inside or outside quotes. Commas and line ends separate
// only outside; inside, a doubled quote stands for one. The line a,"b ""c"", d" gives the two
// cells a and b "c", d. A quote that is not closed takes the rest of the text into its cell.
QList<QStringList> readCsv(const QByteArray& bytes)
{
    QList<QStringList> rows;
    QString text = QString::fromUtf8(bytes);
    // A byte order mark would otherwise become part of the first column's name, which would then
    // match no field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            row << cell;
            cell.clear();
        } else if (ch == '\n' || ch == '\r') {
            // Takes a carriage return with a line feed as one line end; each of them alone ends a
            // line too.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row << cell;
            cell.clear();
            // A blank line arrives as one empty cell and is dropped. A line with just a comma has
            // two empty cells and is kept.
            if (!(row.size() == 1 && row[0].isEmpty()))
                rows << row;
            row.clear();
        } else {
            cell += ch;
        }
    }
    // Adds the last line when the text does not finish with a line end.
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}

// Adds quotes only where a comma, quote or line feed would break the row, doubling inner quotes
// the way readCsv undoes them: a"b becomes "a""b".
QString csvCell(QString s)
{
    if (s.contains(',') || s.contains('"') || s.contains('\n'))
        s = '"' + s.replace("\"", "\"\"") + '"';
    return s;
}

// Replaces an earlier file of the same name. A write that takes fewer bytes than given counts as a
// failure, so the caller does not report a path to a cut-off file.
std::optional<QString> writeExport(const Env& env, const QString& name, const QByteArray& bytes)
{
    const QString path = ensureSubdir(env, "exports") + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return std::nullopt;
    return path;
}

// SHA-256 over the salt followed by the password, in hex. Writer and checker must use the same
// salt bytes: setPassword stores its salt as hex and adminLogin decodes it first, whereas for
// reset codes the stored text itself is the salt.
QString passwordHash(const QByteArray& salt, const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Goes through all bytes and gathers the differences, so the time taken does not tell how far the
// two agree. Only differing lengths end it early. The hashes compared here have a fixed length,
// and an account without a stored hash therefore fails at once.
bool sameText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

// Draws a new salt on each call, so the same password gives a different hash each time. The
// password is kept twice: as a hash, which adminLogin checks, and sealed, so that present() can
// show it to a signed-in user. Only the given record is changed; the caller has to store it.
void setPassword(Call& c, Json& admin, const QString& password)
{
    const QByteArray salt = crypto::randomBytes(16);
    admin["_pw_salt"] = salt.toHex().toStdString();
    admin["_pw_hash"] = passwordHash(salt, password).toStdString();
    Json f = {{"password", password.toStdString()}};
    sealSecrets(c, "admin", f);
    for (auto it = f.begin(); it != f.end(); ++it)
        admin[it.key()] = it.value();
}

// Compares names exactly, including letter case. An administrator is stored as an ordinary record,
// so the result still holds hash and salt and goes through present() before it is shown.
std::optional<Json> adminByName(const Call& c, const QString& username)
{
    for (Json& a : c.env.store.all("admin"))
        if (qstr(a, "username") == username)
            return a;
    return std::nullopt;
}

// ---- system and sign-in -------------------------------------------------------------------------------------

Json apiPidGet(Call&) { return ok({{"pid", qint64(::getpid())}}); }

// Lifts the block in handleRequest, which answers other methods with code 17 until this has run;
// only api.pid.get is answered before.
Json apiInit(Call& c)
{
    c.env.initialised = true;
    return ok({{"config",
                {{"site_url", "http://localhost/tarnvoxel"}, {"auto_upgrade", false}, {"logo", ""},
                 {"show_version", true}, {"open_user_api", false}, {"open_article", true}, {"open_product", true}}}});
}

// Just leaves a mark in env and returns normally, so this request still gets its reply.
Json apiExit(Call& c)
{
    c.env.exitRequested = true;
    return ok();
}

// Joins the session key, the administrator's id, the time in seconds and two random parts, then
// protects the text with the shared key. The random parts make two keys differ even when they are
// made in the same second for the same session.
QString newUniKey(const Env& env, qint64 adminId, const QString& sessionKey)
{
    const QString clear = QStringLiteral("u_%1_%2_%3_%4_%5")
                              .arg(sessionKey)
                              .arg(adminId)
                              .arg(QDateTime::currentSecsSinceEpoch())
                              .arg(crypto::randomHex(8), crypto::randomHex(8));
    return protectText(clear, env.sharedKey);
}

// Sends the sign-in data as one protected text under the shared key, since the client has no
// session key before this reply. The session key itself travels inside uni_key. withStatus adds
// the version and status 1 that admin.auth replies carry; a plain login goes without them. The
// admin map is sent as given, so the caller has to present it first.
Json signInData(Call& c, const Store::Session& s, const Json& admin, bool withStatus)
{
    Json data = Json::object();
    if (withStatus) {
        data["version"] = "26.06.03";
        data["status"] = 1;
    }
    data["access_token"] = s.token.toStdString();
    data["uni_key"] = newUniKey(c.env, s.adminId, s.sessionKey).toStdString();
    data["admin"] = admin;
    return ok({{"data", protectText(QString::fromStdString(data.dump()), c.env.sharedKey).toStdString()}});
}

// Makes the token that the client sends with later requests and the separate key that protects
// secrets in its replies. The session must be in the store before the reply leaves, because
// handleRequest looks up the token there.
Store::Session newSession(Env& env, qint64 adminId)
{
    Store::Session s{crypto::randomHex(64), adminId, crypto::randomHex(32)};
    env.store.addSession(s);
    return s;
}

// Tells the client where it stands. With no administrator it gets a set-up session with admin id
// 0. With a valid session it gets its own data again, and otherwise status 0 without a token. A
// session that came with the request is used again instead of adding another one.
Json adminAuth(Call& c)
{
    if (c.env.store.count("admin") == 0) {
        // First run: a set-up sign-in without an administrator, so the application can offer to create one.
        Store::Session s = c.session ? *c.session : newSession(c.env, 0);
        c.session = s;
        return signInData(c, s, {{"id", 0}}, true);
    }
    // A session whose administrator has since been removed falls through to the signed-out reply.
    if (c.session) {
        if (auto admin = c.env.store.get("admin", c.session->adminId))
            return signInData(c, *c.session, present(c, "admin", *admin), true);
    }
    Json data = {{"version", "26.06.03"}, {"status", 0}};
    return ok({{"data", protectText(QString::fromStdString(data.dump()), c.env.sharedKey).toStdString()}});
}

// Gives the same message for an unknown name and for a wrong password, so the reply does not tell
// which names exist. good stays false unless the record is found, the name is not empty and the
// hashes agree.
Json adminLogin(Call& c)
{
    const QString username = qstr(c.form, "username"), password = qstr(c.form, "password");
    auto admin = adminByName(c, username);
    bool good = false;
    if (admin && !username.isEmpty()) {
        const QByteArray salt = QByteArray::fromHex(QByteArray::fromStdString(str(*admin, "_pw_salt")));
        good = sameText(passwordHash(salt, password), qstr(*admin, "_pw_hash"));
    }
    if (!good)
        return fail(1, QStringLiteral("用户名或密码错误"));
    Store::Session s = newSession(c.env, num(*admin, "id"));
    c.session = s;
    return signInData(c, s, present(c, "admin", *admin), false);
}

Json adminGet(Call& c)
{
    // Id 1 is the main administrator, the same id to which adminAdd and adminUpdate grant the
    // wider rights.
    auto admin = c.env.store.get("admin", 1);
    if (!admin)
        return fail(1, QStringLiteral("尚未设置管理员"));
    // Signed out, only what the reset dialog needs.
    QString email = qstr(*admin, "email");
    // Keeps the first letter and the part from the @ on, with three stars in between.
    if (!c.session && email.contains('@'))
        email = email.left(1) + "***" + email.mid(email.indexOf('@'));
    return ok({{"admin", {{"id", 1}, {"username", str(*admin, "username")}, {"email", email.toStdString()}}}});
}

Json captchaForgetSend(Call& c)
{
    auto admin = adminByName(c, qstr(c.form, "username"));
    if (!admin)
        return fail(1, QStringLiteral("用户不存在"));
    // No mail leaves this machine: the code goes into a file only the user can read.
    const QString code = QString::number(100000 + (crypto::randomBytes(4).toHex().toUInt(nullptr, 16) % 900000));
    // The code made above has six digits: four random bytes are read as a number, reduced to 0 to
    // 899999 and raised by 100000, which gives 100000 to 999999 with no leading zero.
    const QString mailbox = c.env.dataDir + "/mailbox.txt";
    QFile f(mailbox);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Access is narrowed to the owner after the file is opened but before the code is written
        // into it.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(QStringLiteral("验证码：%1\n").arg(code).toUtf8());
    }
    Json rec = *admin;
    // Only a salted hash of the code is stored with the account. A new request overwrites the
    // hash, so an earlier code stops working.
    rec["_reset_salt"] = crypto::randomHex(16).toStdString();
    rec["_reset_hash"] = passwordHash(QByteArray::fromStdString(str(rec, "_reset_salt")), code).toStdString();
    // Ten minutes in milliseconds, on the clock of nowMs.
    rec["_reset_until"] = nowMs(c.env) + 10 * 60 * 1000;
    rec["_reset_tries"] = 0;
    c.env.store.put("admin", rec);
    return ok({{"to", mailbox.toStdString()}});
}

Json adminForget(Call& c)
{
    auto admin = adminByName(c, qstr(c.form, "username"));
    if (!admin || str(*admin, "_reset_hash").empty())
        return fail(1, QStringLiteral("请先获取验证码"));
    Json rec = *admin;
    // Each try counts, the right one included, and the count is kept in the record so that it
    // holds across requests.
    const int tries = int(num(rec, "_reset_tries")) + 1;
    rec["_reset_tries"] = tries;
    // The code is good up to the stored time and for tries one to five; a sixth is refused even
    // with the right code.
    const bool fresh = num(rec, "_reset_until") >= nowMs(c.env) && tries <= 5;
    const bool good = sameText(passwordHash(QByteArray::fromStdString(str(rec, "_reset_salt")), qstr(c.form, "code")),
                               qstr(rec, "_reset_hash"));
    if (!fresh || !good) {
        // A code that has expired or has used up its tries loses its hash, and the next call is
        // told to request a new one. A wrong code with tries left keeps the hash, and only the
        // higher count is saved.
        if (!fresh)
            rec.erase("_reset_hash");
        c.env.store.put("admin", rec);
        return fail(1, fresh ? QStringLiteral("验证码错误") : QStringLiteral("验证码已失效，请重新获取"));
    }
    const QString password = qstr(c.form, "password");
    // Returns before the record is stored: the code stays usable, and this call does not add to
    // the tries.
    if (password.isEmpty())
        return fail(1, QStringLiteral("请输入密码"));
    // Used up, so the same code cannot set a password twice.
    rec.erase("_reset_hash");
    setPassword(c, rec, password);
    c.env.store.put("admin", rec);
    // Ends the sign-ins made with the old password, so each of them has to sign in again.
    c.env.store.dropSessions(num(rec, "id"));
    return ok();
}

// The very first administrator can be created without rights, which handleRequest allows only
// while there is none. Later ones need a session of administrator 1.
Json adminAdd(Call& c)
{
    const bool firstRun = c.env.store.count("admin") == 0;
    if (!firstRun && (!c.session || c.session->adminId != 1))
        return fail(1, QStringLiteral("只有主管理员可以添加用户"));
    const QString username = qstr(c.form, "username"), password = qstr(c.form, "password");
    if (username.isEmpty() || password.isEmpty())
        return fail(1, QStringLiteral("请输入用户名和密码"));
    if (adminByName(c, username))
        return fail(1, QStringLiteral("用户名已存在"));
    // Put together from named fields instead of recordFields, so the request cannot place other
    // members into an account.
    Json admin = {{"username", username.toStdString()}, {"email", str(c.form, "email")}};
    setPassword(c, admin, password);
    if (!c.env.store.insert("admin", admin))
        return fail(1, QStringLiteral("保存失败"));
    if (firstRun)
        c.env.store.dropSessions(0); // set-up sign-ins end with the first administrator
    return ok();
}

Json adminUpdate(Call& c)
{
    const qint64 id = num(c.form, "admin_id");
    // Administrator 1 may change any account, the others only their own.
    if (!c.session || (c.session->adminId != 1 && c.session->adminId != id))
        return fail(1, QStringLiteral("没有权限修改该用户"));
    auto admin = c.env.store.get("admin", id);
    if (!admin)
        return fail(1, QStringLiteral("用户不存在"));
    const QString username = qstr(c.form, "username");
    if (!username.isEmpty()) {
        // The name may be taken by the account itself; without the id test, saving an unchanged
        // name would be refused.
        if (auto other = adminByName(c, username); other && num(*other, "id") != id)
            return fail(1, QStringLiteral("用户名已存在"));
        (*admin)["username"] = username.toStdString();
    }
    // The email changes whenever the field is sent, even to an empty text, while an empty user
    // name or password means "leave as it is".
    if (field(c.form, "email"))
        (*admin)["email"] = str(c.form, "email");
    // A client may send the password back in the protected form in which it was shown. It has to
    // be opened first, or the hash would be made from the protected text and the next login would
    // fail.
    const Json pw = unprotectIncoming(c.form.value("password", Json("")), c);
    if (pw.is_string() && !pw.get<std::string>().empty())
        setPassword(c, *admin, QString::fromStdString(pw.get<std::string>()));
    c.env.store.put("admin", *admin);
    return ok();
}

// ---- servers and panels -------------------------------------------------------------------------------------

Json hostBtBind(Call& c)
{
    auto host = c.env.store.get("host", num(c.form, "host_id"));
    if (!host)
        return fail(1, QStringLiteral("服务器不存在"));
    // The two values only have to be filled in; they are neither tried out nor stored.
    if (str(c.form, "username").empty() || str(c.form, "password").empty())
        return fail(1, QStringLiteral("请输入宝塔账号和密码"));
    (*host)["bt_authed"] = true;
    c.env.store.put("host", *host);
    return ok();
}

Json btAccountCheck(Call& c)
{
    if (str(c.form, "username").empty() || str(c.form, "password").empty())
        return fail(1, QStringLiteral("请输入宝塔账号和密码"));
    return ok();
}

// Upsert of the one panel-login record of a server and panel kind.
Json hostBtDefaultSet(Call& c)
{
    const qint64 hostId = num(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    // Looks for an existing record of this server, so that a second save changes it and does not
    // add another.
    auto old = findBy(c, "bt_default", "host_id", hostId);
    // host_id stays among these fields, because the row names no id field. It ends up in the new
    // record, where the search above finds it next time.
    Json fields = recordFields(c);
    return saveRecord(c, "bt_default", old ? num(*old, "id") : 0, fields).is_null() ? fail(1, "保存失败") : ok();
}

Json hostBtDefaultGet(Call& c)
{
    auto rec = findBy(c, "bt_default", "host_id", num(c.form, "host_id"));
    // Without a saved record the reply has the same shape with empty texts, so the client need not
    // treat that case apart.
    Json shown = rec ? present(c, "bt_default", *rec)
                     : Json{{"host_id", num(c.form, "host_id")}, {"panel_url", ""}, {"username", ""}, {"password", ""}};
    return ok({{"bt_default", shown}});
}

Json btAccountSave(Call& c)
{
    // The collection is used for one record. The first save finds no id 1 and inserts; the later
    // ones update it, which depends on the store giving the first record that id.
    return saveRecord(c, "bt_account", c.env.store.get("bt_account", 1) ? 1 : 0, recordFields(c)).is_null()
        ? fail(1, "保存失败")
        : ok();
}

Json rsaMake(Call&)
{
    // A real pair each time: a fixed key would be a shared secret.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        return fail(1, QStringLiteral("密钥生成失败"));
    // Writes one half of the pair as PEM into a memory buffer. data points into the buffer owned
    // by bio, so the text is copied before BIO_free releases it. The null cipher leaves the
    // private key unencrypted.
    auto pem = [&](bool priv) {
        BIO* bio = BIO_new(BIO_s_mem());
        if (priv)
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        else
            PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        std::string out(data, size_t(n));
        BIO_free(bio);
        return out;
    };
    Json r = ok({{"private_key", pem(true)}, {"public_key", pem(false)}});
    // Freed only after both texts are made, since the lambda uses the key by reference.
    EVP_PKEY_free(key);
    return r;
}

// ---- sites ----------------------------------------------------------------------------------------------------

Json domainList(const QString& text)
{
    Json out = Json::array();
    // Splits at semicolons and any white space and drops empty pieces: "a; b" followed by c on a
    // new line gives three items. Commas do not split, so articleImportExcel changes them to
    // semicolons first.
    for (const QString& d : text.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts))
        out.push_back(d.toStdString());
    return out;
}

Json webGet(Call& c)
{
    std::optional<Json> rec;
    // A site can be asked for by its id or, when that is missing, by server and domain together.
    if (qint64 id = num(c.form, "web_id"); id > 0) {
        rec = c.env.store.get("web", id);
    } else {
        const qint64 host = num(c.form, "host_id");
        const std::string domain = str(c.form, "domain");
        // The loop does not stop at a match, so among several sites that fit, the last one in the
        // store is returned.
        for (Json& w : c.env.store.all("web"))
            if (num(w, "host_id") == host && !domain.empty() && fieldEquals(w, "domain", domain))
                rec = w;
    }
    if (!rec)
        return fail(1, QStringLiteral("网站不存在"));
    return ok({{"web", present(c, "web", *rec)}});
}

std::string hostName(const Call& c, qint64 hostId)
{
    auto host = c.env.store.get("host", hostId);
    return host ? str(*host, "name") : std::string();
}

// Creates the site at once in an unfinished state and leaves the rest to a task. Server and domain
// are checked first, so a refused request stores no record.
Json webAdd(Call& c)
{
    const qint64 hostId = num(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    Json domains = domainList(qstr(c.form, "domain"));
    if (domains.empty())
        return fail(1, QStringLiteral("请输入域名"));
    Json fields = recordFields(c);
    // These are set after recordFields and override what the request sent under the same names.
    // The text of domains becomes a list, and the server's name is copied, so a later renaming of
    // the server does not reach the site.
    fields["domain"] = domains;
    fields["host_name"] = hostName(c, hostId);
    fields["status"] = 0;
    Json rec = saveRecord(c, "web", 0, fields);
    if (rec.is_null())
        return fail(1, QStringLiteral("保存失败"));
    // The job raises the status to 1 when it is finished; until then the site shows the message
    // and stays at 0.
    startTasks(c, "web", {num(rec, "id")}, QStringLiteral("正在安装网站"), QStringLiteral("网站安装完成"),
               {{"status", 1}});
    return ok();
}

// Changes title and group at once but the domain only through a task, because the new list is part
// of the job's result. Until the job is done, the site goes on showing its old domains.
Json webEdit(Call& c)
{
    const qint64 id = num(c.form, "web_id");
    auto rec = c.env.store.get("web", id);
    if (!rec)
        return fail(1, QStringLiteral("网站不存在"));
    if (field(c.form, "title"))
        (*rec)["title"] = str(c.form, "title");
    if (field(c.form, "gid"))
        (*rec)["gid"] = num(c.form, "gid");
    Json domains = domainList(qstr(c.form, "domain"));
    // An empty domain field means no change, and a list equal to the stored one starts no task.
    const bool domainChanged = !domains.empty() && domains != rec->value("domain", Json::array());
    // Must come before startTasks, which reads the record from the store and writes its message
    // there. Storing this older copy afterwards would wipe that message out.
    c.env.store.put("web", *rec);
    if (domainChanged)
        startTasks(c, "web", {id}, QStringLiteral("即将替换整站域名"), QStringLiteral("域名替换完成"), {{"domain", domains}});
    // Read again, because startTasks may have changed the stored record since rec was loaded.
    return ok({{"web", present(c, "web", *c.env.store.get("web", id))}});
}

Json webImport(Call& c)
{
    const qint64 hostId = num(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    const std::string name = str(c.form, "bt_web_name");
    // The name of the site on the panel serves as its title and its only domain. No task is
    // started, and the record keeps the default status 1, whereas webAdd begins with 0.
    Json fields = {{"host_id", hostId},       {"host_name", hostName(c, hostId)}, {"bt_sid", num(c.form, "bt_sid")},
                   {"domain", Json::array({name})}, {"title", name},           {"path", str(c.form, "path")},
                   {"app_base", "导入"}};
    return saveRecord(c, "web", 0, fields).is_null() ? fail(1, "保存失败") : ok();
}

// The selection resolved to full records, in the selection's order. They are read again by id, so
// one that has disappeared in the meantime is left out. The copies are as stored and still hold
// their internal members.
std::vector<Json> selectedRecords(Call& c, const QString& coll)
{
    std::vector<Json> out;
    for (qint64 id : selection(c, coll))
        if (auto r = c.env.store.get(coll, id))
            out.push_back(*r);
    return out;
}

// Works for a domain stored as a list or as a single text, and gives empty text when the site has
// none.
QString firstDomain(const Json& web)
{
    const Json d = listField(web, "domain");
    return d.empty() ? QString() : QString::fromStdString(textOfValue(d[0]));
}

// Repeats the given statement for each selected site under a comment line with its first domain,
// and lists the domains in the same order.
Json webSqlMake(Call& c)
{
    Json domains = Json::array();
    QString script;
    const QString sql = qstr(c.form, "script");
    for (const Json& w : selectedRecords(c, "web")) {
        domains.push_back(firstDomain(w).toStdString());
        // Both texts go in through one arg() call. With two calls in a row, a "%2" inside the
        // first text would be taken for a marker.
        script += QStringLiteral("-- %1\n%2\n\n").arg(firstDomain(w), sql);
    }
    return ok({{"domain_list", domains}, {"script", script.trimmed().toStdString()}, {"all_same", false}});
}

Json webSqlExcelDemo(Call& c)
{
    QByteArray csv = "domain,sql\n";
    // One row for each domain with an empty second column, for the user to fill in and hand to
    // webSqlExcelMake.
    for (const QString& d : textList(c.form, "domain_list"))
        csv += (csvCell(d) + ",\n").toUtf8();
    auto path = writeExport(c.env, "sql_demo.csv", csv);
    return path ? ok({{"excel_path", path->toStdString()}}) : fail(1, QStringLiteral("文件写入失败"));
}

Json webSqlExcelMake(Call& c)
{
    auto bytes = readLocalFile(qstr(c.form, "excel_path"), 16 << 20);
    if (!bytes)
        return fail(1, QStringLiteral("无法读取文件"));
    QString script;
    const auto rows = readCsv(*bytes);
    // Starts at 1 because row 0 holds the column names. Rows without a second cell, or with an
    // empty one, are passed over.
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows[i].size() >= 2 && !rows[i][1].isEmpty())
            script += QStringLiteral("-- %1\n%2\n\n").arg(rows[i][0], rows[i][1]);
    if (script.isEmpty())
        return fail(1, QStringLiteral("表格中没有可用的SQL（请使用CSV模板）"));
    return ok({{"script", script.trimmed().toStdString()}});
}

Json webTdkMake(Call& c)
{
    Json lines = Json::array();
    for (const Json& w : selectedRecords(c, "web")) {
        const QString title = qstr(w, "title");
        // Five parts in the order that webTdkRun expects: domain, title, subtitle, keywords and
        // description. The site's title is the starting value for the last four, to be edited by
        // the user.
        lines.push_back(QStringLiteral("%1||%2||%2||%2||%2").arg(firstDomain(w), title).toStdString());
    }
    return ok({{"tdk_list", lines}});
}

Json webTdkRun(Call& c)
{
    int n = 0;
    for (const QString& line : textList(c.form, "tdk_list")) {
        // A line needs exactly five parts. One with a "||" inside a value has more and is skipped,
        // just like an incomplete one.
        const QStringList p = line.split("||");
        if (p.size() != 5)
            continue;
        // The domain may be any one in the site's list. The new texts travel in the job and appear
        // in the record only when it is finished.
        if (auto w = findBy(c, "web", "domain", p[0].toStdString()))
            n += startTasks(c, "web", {num(*w, "id")}, QStringLiteral("正在更新TDK"), QStringLiteral("TDK更新完成"),
                            {{"title", p[1].toStdString()},
                             {"subtitle", p[2].toStdString()},
                             {"keywords", p[3].toStdString()},
                             {"description", p[4].toStdString()}});
    }
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有匹配的网站"));
}

Json webAiBuild(Call& c)
{
    Json fields = recordFields(c);
    // The page is made within this request, so its status is 1 from the start and no job is
    // queued.
    fields["status"] = 1;
    fields["content"] = QStringLiteral("<h1>%1</h1><p>%2 %3 %4</p>")
                            .arg(qstr(c.form, "title"), qstr(c.form, "style"), qstr(c.form, "color"),
                                 qstr(c.form, "layout"))
                            .toStdString();
    Json rec = saveRecord(c, "ai_site", 0, fields);
    return rec.is_null() ? fail(1, "保存失败") : ok({{"web", present(c, "ai_site", rec)}});
}

Json seoAccountGet(Call& c)
{
    auto rec = c.env.store.get("seo_account", num(c.form, "id"));
    // An unknown id is answered with an empty account rather than an error.
    return ok({{"account", rec ? present(c, "seo_account", *rec) : Json{{"username", ""}, {"cookies", ""}}}});
}

// ---- site packages ----------------------------------------------------------------------------------------

Json appPackAdd(Call& c)
{
    const QString path = qstr(c.form, "pack_path");
    if (!path.endsWith(".zvt.gz"))
        return fail(1, QStringLiteral("请选择.zvt.gz格式的网站包"));
    QFile in(path);
    if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly))
        return fail(1, QStringLiteral("无法读取网站包"));
    // The MD5 of the content identifies a package: it names the stored copy and finds the record.
    // Adding the same file again, even under another name, updates that record and makes no second
    // one.
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&in))
        return fail(1, QStringLiteral("无法读取网站包"));
    const QString sum = QString::fromLatin1(md5.result().toHex());
    const QString stored = ensureSubdir(c.env, "packs") + "/" + sum + ".zvt.gz";
    // QFile::copy does not overwrite, so a copy left from an earlier upload has to be removed
    // first.
    QFile::remove(stored);
    if (!QFile::copy(path, stored))
        return fail(1, QStringLiteral("网站包保存失败"));
    auto old = findBy(c, "app_pack", "md5", sum.toStdString());
    // Cuts the seven characters of ".zvt.gz", whose presence was checked at the start.
    const QString name = QFileInfo(path).fileName().chopped(7);
    // Written out here because recordFields would refuse "_path". The underscore keeps the path
    // out of listings, and appPackPathGet is the method that gives it out.
    Json fields = {{"md5", sum.toStdString()}, {"name", name.toStdString()}, {"base", name.toStdString()},
                   {"is_basic", false},        {"is_agent", false},          {"image", ""},
                   {"_path", stored.toStdString()}};
    return saveRecord(c, "app_pack", old ? num(*old, "id") : 0, fields).is_null() ? fail(1, "保存失败") : ok();
}

Json appPackPathGet(Call& c)
{
    const std::string md5 = str(c.form, "md5");
    if (auto rec = findBy(c, "app_pack", "md5", md5))
        return ok({{"pack_path", str(*rec, "_path")}});
    // Packages from the fixed lists have no record. Their path is put together in the form
    // appPackAdd uses for its copies, without checking whether the file is there.
    for (const char* f : {"basic_apps", "agent_apps"})
        for (const Json& a : fixture(f))
            if (str(a, "md5") == md5)
                return ok({{"pack_path", (c.env.dataDir + "/packs/" + QString::fromStdString(md5) + ".zvt.gz").toStdString()}});
    return fail(1, QStringLiteral("网站包不存在"));
}

Json appGroupPackSearch(Call& c)
{
    // Collects the packages of all chosen groups as a set, so a package in two groups is listed
    // once.
    QSet<QString> md5s;
    const QList<qint64> groups = idsOf(c.form, "g_ids");
    for (qint64 g : groups)
        if (auto rec = c.env.store.get("app_group", g))
            for (const QString& m : textList(*rec, "md5s"))
                md5s.insert(m);
    std::vector<Json> packs;
    for (Json& p : c.env.store.all("app_pack"))
        if (groups.isEmpty() || md5s.contains(qstr(p, "md5")))
            packs.push_back(present(c, "app_pack", p));
    return ok({{"app_pack_list", packs}});
}

// ---- articles ---------------------------------------------------------------------------------------------

QStringList libraryKeywordsIn(const Call& c, const QString& text)
{
    // Finds the stored keywords that occur in the text, comparing letter case too. They come in
    // store order, not in the order of the text, and each word just once.
    QStringList out;
    for (const Json& k : c.env.store.all("keyword")) {
        const QString word = qstr(k, "keyword");
        if (!word.isEmpty() && text.contains(word) && !out.contains(word))
            out << word;
    }
    return out;
}

// Canned writing: the same input always gives the same text, and nothing leaves the machine.
Json cannedText(Call& c)
{
    const std::string_view m = c.row.name;
    // The text without markup serves the title, description and keyword branches; the branches
    // that insert something read the raw content again.
    const QString content = stripTags(qstr(c.form, "content"));
    if (m == "article.title.take")
        return ok({{"title", (content.isEmpty() ? QStringLiteral("未命名文章") : content.left(24)).toStdString()}});
    if (m == "article.desc.take")
        return ok({{"desc", content.left(120).toStdString()}});
    // Both methods look for known keywords first. Only article.keywords.take goes on when there
    // are none: it takes the first five pieces of the text, cut at spaces and punctuation, with at
    // most 12 characters each. The other method then returns an empty list.
    if (m == "article.keywords.take" || m == "article.keyword.take") {
        QStringList words = libraryKeywordsIn(c, content);
        if (words.isEmpty() && m == "article.keywords.take")
            for (const QString& w : content.split(QRegularExpression("[\\s,，。.;；]+"), Qt::SkipEmptyParts).mid(0, 5))
                words << w.left(12);
        Json list = Json::array();
        for (const QString& w : words)
            list.push_back(w.toStdString());
        return ok({{"keywords", list}});
    }
    if (m == "article.write") {
        const QString title = qstr(c.form, "title");
        const QString kws = textList(c.form, "keywords").join("、");
        // Title and keywords are plain text and are escaped before they go into the markup.
        // Without keywords the title takes their place.
        return ok({{"content", QStringLiteral("<h2>%1</h2><p>本文围绕%2展开。</p><p>%1的要点整理如下。</p>")
                                   .arg(title.toHtmlEscaped(), kws.isEmpty() ? title.toHtmlEscaped() : kws.toHtmlEscaped())
                                   .toStdString()}});
    }
    if (m == "article.img.insert") {
        QString img;
        const QList<qint64> albums = idsOf(c.form, "album_ids");
        // Takes the first picture that belongs to one of the albums, or the first of all when no
        // album is named. If none fits, the tag stays empty and the text gets no picture.
        for (const Json& i : c.env.store.all("image"))
            if (albums.isEmpty() || albums.contains(num(i, "album_id"))) {
                img = qstr(i, "image_path");
                break;
            }
        const QString tag = img.isEmpty() ? QString() : QStringLiteral("<p><img src=\"%1\"></p>").arg(img);
        const QString body = qstr(c.form, "content");
        // With "replace", the picture comes first and the content follows without its markup, so
        // old pictures disappear. Otherwise the content is kept and the picture is added at the
        // end.
        return ok({{"res", (flag(c.form, "replace") ? tag + stripTags(body) : body + tag).toStdString()}});
    }
    if (m == "article.code.insert") {
        QString codes;
        const QList<qint64> groups = idsOf(c.form, "gid_list");
        // At least one snippet is allowed even when max is missing or below one. Snippets are
        // taken in store order from the named groups; with no group named, none is added.
        const qint64 max = std::max<qint64>(1, num(c.form, "max", 1));
        int n = 0;
        for (const Json& code : c.env.store.all("code"))
            if (groups.contains(num(code, "gid")) && n < max) {
                codes += qstr(code, "content");
                ++n;
            }
        return ok({{"res", (qstr(c.form, "content") + codes).toStdString()}});
    }
    if (m == "ai.title.make") {
        Json titles = Json::array();
        int i = 1;
        for (const QString& ask : textList(c.form, "ask"))
            if (!ask.trimmed().isEmpty())
                titles.push_back(QStringLiteral("%1：标题%2").arg(ask.trimmed().left(30)).arg(i++).toStdString());
        return ok({{"title_list", titles}});
    }
    if (m == "ai.trans")
        return ok({{"res", QStringLiteral("[%1] %2").arg(qstr(c.form, "to"), qstr(c.form, "query")).toStdString()}});
    if (m == "ai.check") {
        for (const char* banned : {"违禁", "赌博", "色情"})
            if (qstr(c.form, "prompt").contains(QString::fromUtf8(banned)))
                return fail(1, QStringLiteral("提示词包含违禁内容：%1").arg(QString::fromUtf8(banned)));
        return ok();
    }
    return fail(1, QStringLiteral("暂不支持"));
}

Json articleWriteAdd(Call& c)
{
    Json fields = recordFields(c);
    // Status -1 keeps the article out of article.search, whose default shows only 0, 1 and 2,
    // until the job sets it to 1 together with the finished text.
    fields["status"] = -1;
    Json rec = saveRecord(c, "article", 0, fields);
    if (rec.is_null())
        return fail(1, "保存失败");
    const QString title = qstr(rec, "title");
    startTasks(c, "article", {num(rec, "id")}, QStringLiteral("排队写作中"), QStringLiteral("写作完成"),
               {{"status", 1},
                {"content", QStringLiteral("<h2>%1</h2><p>%1的正文。</p>").arg(title.toHtmlEscaped()).toStdString()}});
    // Read from the store again, since rec was returned before startTasks wrote the waiting
    // message.
    return ok({{"article", present(c, "article", *c.env.store.get("article", num(rec, "id")))}});
}

Json articleCateSet(Call& c)
{
    const Json keys = listField(c.form, "cate_keys");
    const bool reset = flag(c.form, "reset");
    int n = 0;
    for (Json a : selectedRecords(c, "article")) {
        // Adds to the article's categories, or begins anew with "reset": [1,2] with the keys 2 and
        // 3 becomes [1,2,3], or [2,3] after a reset. The items are compared as JSON, so the number
        // 2 and the text "2" count as different.
        Json now = reset ? Json::array() : listField(a, "cate_keys");
        for (const Json& k : keys)
            if (std::find(now.begin(), now.end(), k) == now.end())
                now.push_back(k);
        a["cate_keys"] = now;
        c.env.store.put("article", a);
        ++n;
    }
    return ok({{"total", n}});
}

Json articleExcelDemo(Call& c)
{
    auto path = writeExport(c.env, "article_demo.csv", "title,keywords,description,content\n示例标题,关键词,描述,正文\n");
    return path ? ok({{"excel_path", path->toStdString()}}) : fail(1, QStringLiteral("文件写入失败"));
}

// The rows of a table uploaded earlier ("file" names it inside the upload folder), or the failure reply.
std::optional<Json> readUploadedTable(Call& c, QList<QStringList>& rows)
{
    // The sense of the result is reversed: nullopt means success with rows filled, and a value is
    // the failure that the caller should return. The name must lead to an existing file inside the
    // upload folder.
    auto path = confined(qstr(c.form, "file"), uploadDir(c.env.dataDir));
    if (!path)
        return fail(1, QStringLiteral("文件不存在"));
    auto bytes = readLocalFile(*path, 64 << 20);
    if (!bytes || !path->endsWith(".csv", Qt::CaseInsensitive))
        return fail(1, QStringLiteral("请使用CSV格式的表格"));
    rows = readCsv(*bytes);
    return std::nullopt;
}

Json articleImportExcel(Call& c)
{
    QList<QStringList> rows;
    if (auto failed = readUploadedTable(c, rows))
        return *failed;
    // Each mark names the field for the column at the same position. Columns beyond the last mark
    // are ignored.
    const QStringList marks = textList(c.form, "mark");
    int n = 0;
    // Skips row 0, which holds the headings.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        Json fields = Json::object();
        // An empty mark leaves its column out. Since this path does not pass through recordFields,
        // the ban on "id" and on internal names with an underscore is repeated here.
        for (qsizetype col = 0; col < rows[i].size() && col < marks.size(); ++col)
            if (!marks[col].isEmpty() && !marks[col].startsWith('_') && marks[col] != "id")
                fields[marks[col].toStdString()] = rows[i][col].toStdString();
        // One cell becomes a list of keywords: "a,b c" gives a, b and c.
        if (fields.contains("keywords") && fields["keywords"].is_string())
            fields["keywords"] = domainList(QString::fromStdString(fields["keywords"].get<std::string>()).replace(',', ';'));
        // A row without any mapped column is neither saved nor counted.
        if (!fields.empty() && !saveRecord(c, "article", 0, fields).is_null())
            ++n;
    }
    return ok({{"msg", QStringLiteral("成功导入%1篇文章").arg(n).toStdString()}, {"total", n}});
}

Json articleImportTxt(Call& c)
{
    int n = 0;
    const Json cates = listField(c.form, "cate_keys");
    for (const QString& p : textList(c.form, "txt_list")) {
        // A file that is missing, unreadable or over 8 MiB is passed over, and the others are
        // still imported. Only when none could be saved is the whole request an error.
        auto bytes = readLocalFile(p, 8 << 20);
        if (!bytes)
            continue;
        // The title is the file name without its last extension, so "a.b.txt" gives "a.b".
        Json fields = {{"title", QFileInfo(p).completeBaseName().toStdString()},
                       {"content", QString::fromUtf8(*bytes).toStdString()},
                       {"cate_keys", cates}};
        if (!saveRecord(c, "article", 0, fields).is_null())
            ++n;
    }
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有可导入的文本文件"));
}

Json articleExport(Call& c)
{
    // Both export methods share this function, and the name of the row decides between a table and
    // plain text.
    const bool excel = c.row.name == "article.export.excel";
    QStringList fields = textList(c.form, "field");
    if (fields.isEmpty())
        fields = {"title", "keywords", "description", "content"};
    const bool clearHtml = flag(c.form, "clear_html");
    QByteArray out;
    if (excel)
        out += (fields.join(',') + "\n").toUtf8();
    for (const Json& a : selectedRecords(c, "article")) {
        QStringList cells;
        for (const QString& f : fields) {
            const Json* v = field(a, f.toStdString());
            // A field the article lacks becomes an empty cell, which keeps the columns of a table
            // aligned. Lists are joined with spaces, and the trim removes the one left at the end.
            QString t = v ? QString::fromStdString(v->is_array() ? recordText(*v) : textOfValue(*v)).trimmed() : QString();
            if (clearHtml)
                t = stripTags(t);
            // Plain text puts the field's name before each value unless the request switches
            // "prefix" off; a table has the names in its first line instead.
            cells << (excel ? csvCell(t) : (flag(c.form, "prefix", true) ? f + "：" + t : t));
        }
        // An article is one line in the table. In plain text it has a line for each field and an
        // empty line after it.
        out += (cells.join(excel ? "," : "\n") + (excel ? "\n" : "\n\n")).toUtf8();
    }
    // The time in milliseconds keeps a later export from overwriting an earlier one.
    const QString name = QStringLiteral("articles_%1.%2").arg(nowMs(c.env)).arg(excel ? "csv" : "txt");
    auto path = writeExport(c.env, name, out);
    return path ? ok({{"export_path", path->toStdString()}}) : fail(1, QStringLiteral("文件写入失败"));
}

void appendPublishLog(Call& c, const QString& line)
{
    QStringList lines = c.env.store.setting("publish_log").split('\n', Qt::SkipEmptyParts);
    lines << QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss ") + line;
    // Keeps the newest 50 lines: with 53, the first three are dropped. The max prevents a negative
    // start while the log is still short.
    c.env.store.setSetting("publish_log", lines.mid(std::max<qsizetype>(0, lines.size() - 50)).join('\n'));
}

Json queuePublish(Call& c, const std::vector<Json>& articles)
{
    const std::string publish = str(c.form, "publish");
    // The settings arrive as JSON text and are stored as that text. They are parsed here only to
    // copy the group id into the record, where the "gid" filter can see it; unreadable settings
    // give group 0.
    Json settings = Json::parse(publish, nullptr, false);
    int n = 0;
    for (const Json& a : articles) {
        // Each article gets a queue record of its own with status -1, which its job turns into 1.
        // The title is copied, so later changes to the article do not show in the queue.
        Json fields = {{"article_id", num(a, "id")}, {"title", str(a, "title")}, {"publish", publish},
                       {"gid", settings.is_object() ? settings.value("gid", Json(0)) : Json(0)}, {"status", -1}};
        Json rec = saveRecord(c, "article_publish", 0, fields);
        if (rec.is_null())
            continue;
        startTasks(c, "article_publish", {num(rec, "id")}, QStringLiteral("等待发布"), QStringLiteral("发布成功"),
                   {{"status", 1}});
        ++n;
    }
    // Written even when no article could be queued; the line then reports 0.
    appendPublishLog(c, QStringLiteral("加入发布队列%1篇文章").arg(n));
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有可发布的文章"));
}

Json articlePublishAdd(Call& c) { return queuePublish(c, selectedRecords(c, "article")); }

Json articlePublishStart(Call& c)
{
    // Both ends of the range are included. A missing max_id reads as 0 and therefore selects no
    // article.
    const qint64 lo = num(c.form, "min_id"), hi = num(c.form, "max_id");
    const QList<qint64> exclude = idsOf(c.form, "exclude_ids");
    std::vector<Json> picked;
    for (Json& a : c.env.store.all("article"))
        if (qint64 id = num(a, "id"); id >= lo && id <= hi && !exclude.contains(id))
            picked.push_back(a);
    return queuePublish(c, picked);
}

Json articlePublishLog(Call& c) { return ok({{"cron_msg", c.env.store.setting("publish_log").toStdString()}}); }

Json articlePublishRetry(Call& c)
{
    const qint64 id = num(c.form, "publish_id");
    // The ids are gathered first and the records changed afterwards. With a publish_id, that
    // record is retried whatever its status; without one, all records with status 3 are.
    QList<qint64> ids;
    for (const Json& p : c.env.store.all("article_publish"))
        if (id > 0 ? num(p, "id") == id : num(p, "status") == 3)
            ids.append(num(p, "id"));
    for (qint64 i : ids) {
        auto rec = c.env.store.get("article_publish", i);
        (*rec)["status"] = -1;
        c.env.store.put("article_publish", *rec);
    }
    const int n = startTasks(c, "article_publish", ids, QStringLiteral("等待发布"), QStringLiteral("发布成功"), {{"status", 1}});
    return ok({{"total", n}});
}

Json articlePublishDelete(Call& c)
{
    const QList<qint64> ids = selection(c, "article_publish");
    // With "draft", the articles behind the queue records get status 1 again. This has to happen
    // before the removal, because the link to the article is in the record to be deleted.
    if (flag(c.form, "draft"))
        for (qint64 id : ids)
            if (auto p = c.env.store.get("article_publish", id))
                if (auto a = c.env.store.get("article", num(*p, "article_id"))) {
                    (*a)["status"] = 1;
                    c.env.store.put("article", *a);
                }
    return ok({{"total", c.env.store.remove("article_publish", ids)}});
}

Json keywordGroupTask(Call& c)
{
    Json tasks = Json::object();
    // The reply is a map with the group's id as its key, so the client can look up one group
    // directly.
    for (const Json& g : c.env.store.all("keyword_group"))
        tasks[std::to_string(num(g, "id"))] = {{"id", num(g, "id")},
                                               {"msg", flag(g, "auto_write") ? "自动写作中" : ""},
                                               {"day_written", num(g, "day_written")}};
    return ok({{"task_list", tasks}});
}

Json keywordArticles(Call& c)
{
    // Read once before the loop instead of once for each keyword. The counts are also saved in the
    // keyword records, so that the keyword list can show them without counting.
    const std::vector<Json> articles = c.env.store.all("article");
    qint64 total = 0;
    for (Json k : selectedRecords(c, "keyword")) {
        qint64 n = 0;
        for (const Json& a : articles)
            n += num(a, "keyword_id") == num(k, "id") ? 1 : 0;
        k["article_count"] = n;
        c.env.store.put("keyword", k);
        total += n;
    }
    return ok({{"total", total}});
}

Json keywordWrite(Call& c)
{
    int n = 0;
    for (const Json& k : selectedRecords(c, "keyword")) {
        // keyword_id ties the article to its keyword, which is what keywordArticles counts. The
        // article waits with status -1 until its job brings text and status 1.
        Json fields = {{"title", str(k, "keyword")},
                       {"keywords", Json::array({str(k, "keyword")})},
                       {"keyword_id", num(k, "id")},
                       {"api_id", num(c.form, "api_id")},
                       {"script", str(c.form, "script")},
                       {"cate_keys", listField(c.form, "cate_keys")},
                       {"status", -1}};
        Json rec = saveRecord(c, "article", 0, fields);
        if (rec.is_null())
            continue;
        startTasks(c, "article", {num(rec, "id")}, QStringLiteral("排队写作中"), QStringLiteral("写作完成"),
                   {{"status", 1}, {"content", QStringLiteral("<p>%1</p>").arg(qstr(k, "keyword").toHtmlEscaped()).toStdString()}});
        ++n;
    }
    return ok({{"total", n}});
}

// ---- files and images -------------------------------------------------------------------------------------

Json fileUpload(Call& c)
{
    const QString path = qstr(c.form, "file");
    // Only confirms that the field names an existing file inside the upload folder; no file is
    // moved. The path in the reply can be sent on to the import methods.
    if (path.isEmpty() || !confined(path, uploadDir(c.env.dataDir)))
        return fail(1, QStringLiteral("请选择文件"));
    return ok({{"file", path.toStdString()}});
}

Json fileExcelHead(Call& c)
{
    QList<QStringList> rows;
    if (auto failed = readUploadedTable(c, rows))
        return *failed;
    Json columns = Json::array();
    // value(0) gives an empty row for an empty table, where direct indexing would fail. The number
    // of rows does not include the heading and cannot drop below zero.
    for (const QString& h : rows.value(0))
        columns.push_back(h.toStdString());
    return ok({{"excel", {{"columns", columns}, {"rows", std::max<qsizetype>(0, rows.size() - 1)}}}});
}

// Copies a picture into the public folder and returns its path beginning with "/files/", or empty
// text on failure. The random prefix keeps two pictures of the same name apart, which matters
// because QFile::copy does not overwrite. The path fits behind both the base URL and the data
// folder; imageUrlGet uses the first and imageDelete the second.
QString copyIntoImages(const Env& env, const QString& src)
{
    const QString dir = publicDir(env.dataDir) + "/images";
    QDir().mkpath(dir);
    const QString name = crypto::randomHex(12) + "_" + safeFileName(QFileInfo(src).fileName());
    return QFile::copy(src, dir + "/" + name) ? "/files/images/" + name : QString();
}

// Asks whether an image format recognises the file; the picture is not decoded in full.
bool isImage(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead();
}

Json imageUpload(Call& c)
{
    const QString stored = qstr(c.form, "file");
    if (!confined(stored, uploadDir(c.env.dataDir)) || !isImage(stored)) {
        QFile::remove(stored);
        return fail(1, QStringLiteral("请选择图片文件"));
    }
    // The picture moves to the public folder under a new name. The upload was only a stage on the
    // way and is removed even if the copy failed.
    const QString rel = copyIntoImages(c.env, stored);
    QFile::remove(stored);
    if (rel.isEmpty())
        return fail(1, QStringLiteral("图片保存失败"));
    Json fields = {{"album_id", num(c.form, "album_id")}, {"image_path", rel.toStdString()}, {"path", rel.toStdString()},
                   {"keywords", Json::array()}};
    Json rec = saveRecord(c, "image", 0, fields);
    return rec.is_null() ? fail(1, "保存失败") : ok({{"image", present(c, "image", rec)}});
}

Json imageUrlGet(Call& c)
{
    const QString src = qstr(c.form, "image_path");
    // The picture may come from anywhere on the machine, up to 32 MiB. It is copied to the public
    // folder and answered with a full URL; no image record is made, so it does not appear in the
    // library.
    if (!QFileInfo(src).isFile() || QFileInfo(src).size() > (32 << 20) || !isImage(src))
        return fail(1, QStringLiteral("请选择图片文件"));
    const QString rel = copyIntoImages(c.env, src);
    return rel.isEmpty() ? fail(1, QStringLiteral("图片保存失败")) : ok({{"url", (c.env.baseUrl + rel).toStdString()}});
}

Json imageBase64Get(Call& c)
{
    const QString src = qstr(c.form, "image_path");
    auto bytes = readLocalFile(src, 16 << 20);
    QImageReader reader(src);
    // Reads only the dimensions, usually from the file's header. A file for which no size can be
    // told is refused as not being a picture.
    const QSize size = reader.size();
    if (!bytes || !size.isValid())
        return fail(1, QStringLiteral("请选择图片文件"));
    return ok({{"width", size.width()}, {"height", size.height()}, {"base64", bytes->toBase64().toStdString()}});
}

Json imageKeywordSet(Call& c)
{
    auto rec = c.env.store.get("image", num(c.form, "image_id"));
    if (!rec)
        return fail(1, QStringLiteral("图片不存在"));
    (*rec)["keywords"] = listField(c.form, "keywords");
    c.env.store.put("image", *rec);
    return ok({{"image", present(c, "image", *rec)}});
}

Json imageDelete(Call& c)
{
    auto rec = c.env.store.get("image", num(c.form, "image_id"));
    if (!rec)
        return fail(1, QStringLiteral("图片不存在"));
    const QString rel = qstr(*rec, "image_path");
    // Joining the data folder and the "/files/" path leads to the stored copy. confined() makes
    // sure that it really lies in the public folder, and gives nullopt if the file is already
    // gone; the record is removed in either case.
    if (rel.startsWith("/files/"))
        if (auto p = confined(c.env.dataDir + rel, publicDir(c.env.dataDir)))
            QFile::remove(*p);
    c.env.store.remove("image", {num(*rec, "id")});
    return ok();
}

// ---- links and ad codes -------------------------------------------------------------------------------------

// Relations tie a link group or an ad code (kind, owner) to sites.
QList<qint64> relatedSites(const Call& c, const char* kind, qint64 owner)
{
    QList<qint64> out;
    for (const Json& r : c.env.store.all("relation"))
        if (str(r, "kind") == kind && num(r, "owner") == owner)
            out.append(num(r, "web_id"));
    return out;
}

// Adds only the ties that are missing, so inserting the same link group or code into a site again
// leaves a single relation.
void relate(Call& c, const char* kind, qint64 owner, const QList<qint64>& sites)
{
    const QList<qint64> have = relatedSites(c, kind, owner);
    for (qint64 w : sites)
        if (!have.contains(w)) {
            Json r = {{"kind", kind}, {"owner", owner}, {"web_id", w}};
            c.env.store.insert("relation", r);
        }
}

// A web of 0 stands for all sites of this owner. Ids are collected first and removed in one call
// after the loop.
void unrelate(Call& c, const char* kind, qint64 owner, qint64 web)
{
    QList<qint64> ids;
    for (const Json& r : c.env.store.all("relation"))
        if (str(r, "kind") == kind && num(r, "owner") == owner && (web == 0 || num(r, "web_id") == web))
            ids.append(num(r, "id"));
    c.env.store.remove("relation", ids);
}

Json relationList(Call& c, const char* kind, qint64 owner)
{
    const QList<qint64> sites = relatedSites(c, kind, owner);
    std::vector<Json> recs;
    for (Json& w : c.env.store.all("web"))
        if (sites.contains(num(w, "id")) && matches(w, c.form, "~domain|title"))
            recs.push_back(std::move(w));
    Call view{c.env, c.row, c.form, c.session};
    // paged() takes the collection from the row, which names none here. Internal members are still
    // removed from the sites, but no secret is opened, so the list carries no passwords.
    return paged(view, std::move(recs), "web_list");
}

Json codeLinkRelation(Call& c) { return relationList(c, "link", num(c.form, "link_gid")); }
Json codeWebRelation(Call& c) { return relationList(c, "code", num(c.form, "code_id")); }

Json codeWebRemove(Call& c)
{
    // Raised to at least 1, because unrelate takes 0 as "all sites", and a missing web_id would
    // read as 0.
    unrelate(c, "code", num(c.form, "code_id"), std::max<qint64>(1, num(c.form, "web_id")));
    return ok();
}

Json insertInto(Call& c, const char* kind, const char* ownerParam, const char* coll)
{
    const qint64 owner = num(c.form, ownerParam);
    // A link group has no record of its own; it exists as long as one link carries its gid. An ad
    // code is a record and is looked up by id.
    if (std::string_view(coll) == "link" ? !findBy(c, "link", "gid", owner) : !c.env.store.get(coll, owner))
        return fail(1, QStringLiteral("记录不存在"));
    const QList<qint64> sites = selection(c, "web");
    if (sites.isEmpty())
        return fail(1, QStringLiteral("请选择网站"));
    // The relations are stored straight away. The task started after it only shows progress on the
    // sites and changes nothing about them.
    relate(c, kind, owner, sites);
    startTasks(c, "web", sites, QStringLiteral("正在插入代码"), QStringLiteral("代码插入完成"));
    return ok({{"total", sites.size()}});
}

Json codeLinkInsert(Call& c) { return insertInto(c, "link", "link_gid", "link"); }
Json codeWebInsert(Call& c) { return insertInto(c, "code", "code_id", "ad_code"); }

Json codeLinkSearch(Call& c)
{
    const qint64 gid = num(c.form, "gid");
    Json list = Json::array();
    // Without a group or search words the client wants an overview of the groups; otherwise it
    // gets the single links.
    if (gid == 0 && !field(c.form, "keywords")) {
        // One entry per link group.
        QList<qint64> seen;
        for (const Json& l : c.env.store.all("link"))
            if (qint64 g = num(l, "gid"); !seen.contains(g)) {
                // The first link met stands for its group, and its fields are shown as the group's
                // entry.
                seen.append(g);
                Json e = present(c, "link", l);
                e["total"] = 0;
                list.push_back(e);
            }
        // A second pass fills in how many links each group has.
        for (Json& e : list) {
            qint64 n = 0;
            for (const Json& l : c.env.store.all("link"))
                n += num(l, "gid") == num(e, "gid") ? 1 : 0;
            e["total"] = n;
        }
        return ok({{"link_list", list}});
    }
    for (Json& l : c.env.store.all("link"))
        if ((gid == 0 || num(l, "gid") == gid) && matches(l, c.form, "~txt|href"))
            list.push_back(present(c, "link", l));
    return ok({{"link_list", list}});
}

Json codeLinkSave(Call& c)
{
    qint64 gid = num(c.form, "gid");
    if (gid <= 0) {
        // A link without a group starts a new group.
        for (const Json& l : c.env.store.all("link"))
            gid = std::max(gid, num(l, "gid"));
        // One above the highest number in use: with the groups 1 and 4, the new one is 5.
        ++gid;
    }
    Json fields = recordFields(c);
    // Set after recordFields, so a new group's number replaces the empty one from the request.
    fields["gid"] = gid;
    return saveRecord(c, "link", num(c.form, "id"), fields).is_null() ? fail(1, QStringLiteral("记录不存在")) : ok();
}

// One method with three meanings, tested in this order: with link_ids it deletes those links, with
// web_id it only unties the group from that site, and with neither it deletes the whole group
// along with its relations.
Json codeLinkDelete(Call& c)
{
    const qint64 gid = num(c.form, "link_gid");
    const QList<qint64> rows = idsOf(c.form, "link_ids");
    const qint64 web = num(c.form, "web_id");
    if (!rows.isEmpty()) {
        QList<qint64> mine;
        // An id from another group is ignored, so a request cannot reach beyond the group it
        // names.
        for (qint64 id : rows)
            if (auto l = c.env.store.get("link", id); l && num(*l, "gid") == gid)
                mine.append(id);
        return ok({{"total", c.env.store.remove("link", mine)}});
    }
    if (web > 0) {
        unrelate(c, "link", gid, web);
        return ok();
    }
    QList<qint64> all;
    for (const Json& l : c.env.store.all("link"))
        if (num(l, "gid") == gid)
            all.append(num(l, "id"));
    // The relations go too, or they would tie sites to a group that has no links left.
    unrelate(c, "link", gid, 0);
    return ok({{"total", c.env.store.remove("link", all)}});
}

// ---- products -----------------------------------------------------------------------------------------------

Json productImportCsv(Call& c)
{
    const QString path = qstr(c.form, "file");
    auto stored = confined(path, uploadDir(c.env.dataDir));
    auto bytes = stored ? readLocalFile(*stored, 64 << 20) : std::nullopt;
    // The bytes are in memory by now, so the upload is removed before the checks below and does
    // not stay behind when one of them fails.
    if (stored)
        QFile::remove(*stored);
    if (!bytes)
        return fail(1, QStringLiteral("请选择CSV文件"));
    const auto rows = readCsv(*bytes);
    if (rows.size() < 2)
        return fail(1, QStringLiteral("CSV文件中没有产品"));
    // The headings are the names of the record's fields, in contrast to the article import, where
    // the request assigns the columns.
    const QStringList head = rows[0];
    int n = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        Json fields = Json::object();
        // A short row fills only the columns it has, and cells beyond the headings are ignored.
        for (qsizetype col = 0; col < head.size() && col < rows[i].size(); ++col) {
            const QString k = head[col].trimmed();
            if (k.isEmpty() || k == "id" || k.startsWith('_'))
                continue;
            fields[k.toStdString()] = rows[i][col].toStdString();
        }
        // Table cells are text. Filters compare ids by their text, so "007" must become 7 to
        // match; a cell that is no number becomes 0.
        for (const char* k : {"cate_id", "tag_id"})
            if (fields.contains(k))
                fields[k] = num(fields, k);
        if (!saveRecord(c, "product", 0, fields).is_null())
            ++n;
    }
    return ok({{"msg", QStringLiteral("成功导入%1个产品").arg(n).toStdString()}, {"total", n}});
}

Json productCronAdd(Call& c)
{
    const QString type = qstr(c.form, "type");
    if (type != "import" && type != "publish")
        return fail(1, QStringLiteral("任务类型无效"));
    const QList<qint64> sites = idsOf(c.form, "web_list");
    if (sites.isEmpty())
        return fail(1, QStringLiteral("请选择网站"));
    const QStringList rules = textList(c.form, "price_list");
    // Only the first price rule sets the two numbers. It must have three parts joined by "-":
    // "0-5-1.2" gives a difference of 5 and a rate of 1.2. Any other shape gives 0 and 1, which
    // leaves prices unchanged.
    const QStringList first = rules.value(0).split('-');
    Json fields = {{"title", type == "import" ? "导入产品" : "发布产品"},
                   {"type", type.toStdString()},
                   {"web_ids", listField(c.form, "web_list")},
                   {"price_list", listField(c.form, "price_list")},
                   {"diff_price", first.size() == 3 ? first[1].toDouble() : 0.0},
                   {"rate_price", first.size() == 3 ? first[2].toDouble() : 1.0},
                   {"repeat", 0},
                   {"status", 1}};
    // The products are settled now and stored as ids, so products added later are not part of this
    // task. An import has no products to select yet.
    if (type == "publish") {
        Call sel{c.env, c.row, c.form, c.session};
        Json ids = Json::array();
        for (qint64 id : selection(sel, "product"))
            ids.push_back(id);
        fields["product_ids"] = ids;
    }
    Json rec = saveRecord(c, "product_cron", 0, fields);
    if (rec.is_null())
        return fail(1, "保存失败");
    startTasks(c, "product_cron", {num(rec, "id")}, QStringLiteral("任务执行中"), QStringLiteral("任务已完成"),
               {{"status", 2}});
    return ok();
}

Json productCronLogSearch(Call& c)
{
    Json logs = Json::object();
    for (const Json& cron : c.env.store.all("product_cron")) {
        // Only tasks that still show a message count as running. A request without a type asks for
        // imports.
        if (str(cron, "type") != str(c.form, "type", "import") || str(cron, "msg").empty())
            continue;
        for (const Json& site : listField(cron, "web_ids"))
            logs[textOfValue(site)] = {{"id", num(cron, "id")}, {"msg", str(cron, "msg")}, {"web_id", site}};
    }
    return ok({{"log_list", logs}});
}

// ---- the table ------------------------------------------------------------------------------------------------

const char* kSite = "tap gid host_id ~domain|title";
const char* kArticle = "cate_id:cate_id keyword_id ~title";
// Used by the keyword search as well as by the methods that act on a selection, so that "all but
// the unticked" covers the same records as the list on screen.
const char* kKeyword = "gid ~keyword";

} // namespace

// The columns are method name, kind, collection, reply key, id field, filter, options and, for
// special methods, the function. A special row still needs a collection, a filter or options if
// its function calls helpers that read them, such as selection() or paged(). The table is built on
// first use and must not change later, because findMethod keeps pointers to its rows.
const std::vector<MethodRow>& methodTable()
{
    using K = Kind;
    static const std::vector<MethodRow> t{
        // System and sign-in.
        {"api.pid.get", K::Special, {}, {}, {}, {}, {}, apiPidGet},
        {"api.init", K::Special, {}, {}, {}, {}, {}, apiInit},
        {"api.exit", K::Special, {}, {}, {}, {}, {}, apiExit},
        {"admin.auth", K::Special, {}, {}, {}, {}, {}, adminAuth},
        {"admin.login", K::Special, {}, {}, {}, {}, {}, adminLogin},
        {"admin.get", K::Special, {}, {}, {}, {}, {}, adminGet},
        {"captcha.forget.send", K::Special, {}, {}, {}, {}, {}, captchaForgetSend},
        {"admin.forget", K::Special, {}, {}, {}, {}, {}, adminForget},
        {"admin.search", K::List, "admin", "admin_list", {}, {}, "asc"},
        {"admin.add", K::Special, {}, {}, {}, {}, {}, adminAdd},
        {"admin.update", K::Special, {}, {}, {}, {}, {}, adminUpdate},
        // Servers, panels, key pairs, CDN accounts.
        {"host.search", K::List, "host", "host_list", {}, "~name|alias", "asc"},
        {"host.get", K::Get, "host", "host", "host_id"},
        {"host.add", K::Save, "host", "host", "id", {}, "new"},
        {"host.update", K::Save, "host", "host", "id", {}, "existing"},
        {"host.delete", K::Delete, "host", {}, "host_id"},
        {"host.config.set", K::Save, "host", {}, "host_id", {}, "existing only=fail2ban json=fail2ban"},
        {"host.bt.default.get", K::Special, {}, {}, {}, {}, {}, hostBtDefaultGet},
        {"host.bt.default.set", K::Special, {}, {}, {}, {}, {}, hostBtDefaultSet},
        {"bt.account.save", K::Special, {}, {}, {}, {}, {}, btAccountSave},
        {"bt.account.check", K::Special, {}, {}, {}, {}, {}, btAccountCheck},
        {"host.bt.bind", K::Special, {}, {}, {}, {}, {}, hostBtBind},
        {"host.web.search", K::Fixture, {}, "web_list", {}, "~name", "fixture=panel_sites paged asc"},
        {"host.file.search", K::Fixture, {}, "file_list", {}, {}, "fixture=files asc"},
        {"ssh.search", K::List, "ssh", "ssh_list", {}, {}, "asc"},
        {"ssh.add", K::Save, "ssh", "ssh", "id", {}, "new"},
        {"ssh.update", K::Save, "ssh", "ssh", "ssh_id", {}, "existing"},
        {"ssh.delete", K::Delete, "ssh", {}, "ssh_id"},
        {"rsa.make", K::Special, {}, {}, {}, {}, {}, rsaMake},
        {"cdn.account.search", K::List, "cdn_account", "account_list", {}, "base", "asc"},
        {"cdn.account.get", K::Get, "cdn_account", "account", "id"},
        {"cdn.account.save", K::Save, "cdn_account", "account", "id", {}, "json=api"},
        {"cdn.account.delete", K::Delete, "cdn_account", {}, "id"},
        // Sites.
        {"web.group.search", K::List, "web_group", "group_list", {}, {}, "asc"},
        {"web.search", K::List, "web", "web_list", {}, "tap ids[]:id status[] gid host_id ~domain|title", "paged"},
        {"web.get", K::Special, {}, {}, {}, {}, {}, webGet},
        {"web.add", K::Special, {}, {}, {}, {}, {}, webAdd},
        {"web.edit", K::Special, {}, {}, {}, {}, {}, webEdit},
        {"web.admin.reset", K::Save, "web", "web", "web_id", {}, "existing only=a_user|a_pwd"},
        {"web.import", K::Special, {}, {}, {}, {}, {}, webImport},
        {"web.export", K::TaskStart, "web", {}, "web_id", {}, "msg=正在导出整站 tip=整站导出完成"},
        {"web.tip.clear", K::Patch, "web", {}, {}, "gid host_id ~domain|title", R"(sel set={"tip":""})"},
        {"web.ssl.apply", K::TaskStart, "web", {}, {}, kSite,
         R"(sel msg=正在申请SSL证书 tip=SSL证书申请成功 done={"ssl":true,"ssl_auto":"@ssl_auto"})"},
        {"web.update", K::Patch, "web", {}, {}, kSite, R"(sel column=gid set={"gid":"@value"})"},
        {"web.delete", K::Delete, "web", {}, {}, kSite, "sel"},
        {"web.task.stop", K::TaskStop, "web", {}, {}, "gid host_id ~domain|title msg!", "sel=ids"},
        {"web.ssl.get", K::Get, "web", {}, "web_id", {}, "fields=ssl|ssl_auto"},
        {"web.ssl.close", K::Patch, "web", {}, "web_id", {}, R"(set={"ssl":false,"ssl_auto":0})"},
        {"web.group.add", K::Save, "web_group", "group", "gid", {}, "new only=name"},
        {"web.group.update", K::Save, "web_group", "group", "gid", {}, "existing only=name"},
        {"web.group.delete", K::Delete, "web_group", {}, "gid"},
        {"web.sql.make", K::Special, "web", {}, {}, kSite, "sel", webSqlMake},
        {"web.sql.excel.demo", K::Special, {}, {}, {}, {}, {}, webSqlExcelDemo},
        {"web.sql.excel.make", K::Special, {}, {}, {}, {}, {}, webSqlExcelMake},
        {"web.sql.run", K::TaskStart, "web", {}, {}, kSite, "sel msg=正在执行SQL tip=SQL执行完成"},
        {"web.tdk.make", K::Special, "web", {}, {}, kSite, "sel", webTdkMake},
        {"web.tdk.run", K::Special, {}, {}, {}, {}, {}, webTdkRun},
        {"seo.search", K::List, "seo", "seo_list", {}, {}, "asc"},
        {"seo.save", K::Save, "seo", "seo", "id", {}, "json=web_filter"},
        {"seo.delete", K::Delete, "seo", {}, "id"},
        {"seo.account.get", K::Special, {}, {}, {}, {}, {}, seoAccountGet},
        {"seo.log.search", K::List, "seo_log", "log_list", {}, "seo_id base", "paged"},
        // Site packages, AI site building, prompt history.
        {"app.basic.search", K::Fixture, {}, "app_list", {}, {}, "fixture=basic_apps asc"},
        {"app.agent.search", K::Fixture, {}, "app_list", {}, "cid_list[]:cid", "fixture=agent_apps paged asc"},
        {"app.agent.cate.search", K::Fixture, {}, "cate_list", {}, {}, "fixture=agent_cates asc"},
        {"app.pack.search", K::List, "app_pack", "app_pack_list"},
        {"app.pack.add", K::Special, {}, {}, {}, {}, {}, appPackAdd},
        {"app.pack.delete", K::Delete, "app_pack", {}, "md5", {}, "by"},
        {"app.pack.path.get", K::Special, {}, {}, {}, {}, {}, appPackPathGet},
        {"app.group.search", K::List, "app_group", "group_list", {}, {}, "asc"},
        {"app.group.get", K::Get, "app_group", "group", "id"},
        {"app.group.save", K::Save, "app_group", "group", "id"},
        {"app.group.delete", K::Delete, "app_group", {}, "id"},
        {"app.group.pack.search", K::Special, {}, {}, {}, {}, {}, appGroupPackSearch},
        {"ad.search", K::Fixture, {}, "ad_list", {}, {}, "fixture=ads"},
        {"web.ai.build", K::Special, {}, {}, {}, {}, {}, webAiBuild},
        {"script.history.add", K::Save, "script_history", {}, "id", {}, "new"},
        {"script.history.search", K::List, "script_history", "script_list", {}, "name"},
        {"script.history.delete", K::Delete, "script_history", {}, "id"},
        // Articles, categories, publishing.
        {"article.search", K::List, "article", "article_list", {}, "keyword_id cate_id status[] ~title ids[]:id",
         R"(paged defaults={"status":[0,1,2]})"},
        {"article.get", K::Get, "article", "article", "article_id"},
        {"article.save", K::Save, "article", "article", "id"},
        {"article.delete", K::Delete, "article", {}, {}, kArticle, "sel"},
        {"article.cate.search", K::List, "article_cate", "cate_list", {}, "~name", "asc"},
        {"article.cate.save", K::Save, "article_cate", "cate", "id", {}, "unikey"},
        {"article.cate.delete", K::Delete, "article_cate", {}, "cate_id"},
        {"article.cate.set", K::Special, "article", {}, {}, kArticle, "sel", articleCateSet},
        {"article.title.take", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.desc.take", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.keywords.take", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.keyword.take", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.write", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.img.insert", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.code.insert", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"article.write.add", K::Special, {}, {}, {}, {}, {}, articleWriteAdd},
        {"article.task.add", K::TaskStart, "article", {}, {}, kArticle, "sel json=arg msg=任务执行中 tip=任务已完成"},
        {"article.task.search", K::List, "article", "article_list", {}, "msg!", "total"},
        {"article.task.stop", K::TaskStop, "article", {}, {}, "msg!", "sel"},
        {"article.code.insert.all", K::TaskStart, "article", {}, {}, kArticle, "sel msg=正在插入代码 tip=代码插入完成"},
        {"article.excel.demo", K::Special, {}, {}, {}, {}, {}, articleExcelDemo},
        {"article.import.excel", K::Special, {}, {}, {}, {}, {}, articleImportExcel},
        {"article.import.txt", K::Special, {}, {}, {}, {}, {}, articleImportTxt},
        {"article.export.txt", K::Special, "article", {}, {}, kArticle, "sel", articleExport},
        {"article.export.excel", K::Special, "article", {}, {}, kArticle, "sel", articleExport},
        {"article.publish.add", K::Special, "article", {}, {}, kArticle, "sel", articlePublishAdd},
        {"article.publish.start", K::Special, {}, {}, {}, {}, {}, articlePublishStart},
        {"article.publish.search", K::List, "article_publish", "publish_list", {}, "gid status[] ~title", "paged=20"},
        {"article.publish.log", K::Special, {}, {}, {}, {}, {}, articlePublishLog},
        {"article.publish.retry", K::Special, {}, {}, {}, {}, {}, articlePublishRetry},
        {"article.publish.delete", K::Special, "article_publish", {}, {}, "gid status[] ~title", "sel", articlePublishDelete},
        // AI accounts and helpers, files.
        {"api.account.search", K::List, "api_account", "account_list", {}, "type", "asc"},
        {"api.account.save", K::Save, "api_account", "account", "id", {}, "json=api"},
        {"api.account.delete", K::Delete, "api_account", {}, "id"},
        {"ai.check", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"ai.title.make", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"ai.trans", K::Special, {}, {}, {}, {}, {}, cannedText},
        {"ai.trans.lan", K::Fixture, {}, "lan_list", {}, {}, "fixture=trans_languages asc"},
        {"lan.search", K::Fixture, {}, "lan_list", {}, {}, "fixture=languages asc"},
        {"file.upload", K::Special, {}, {}, {}, {}, "files", fileUpload},
        {"file.excel.head", K::Special, {}, {}, {}, {}, {}, fileExcelHead},
        // Content libraries.
        {"article.keyword.group.search", K::List, "keyword_group", "group_list", {}, {}, "asc"},
        {"article.keyword.group.task", K::Special, {}, {}, {}, {}, {}, keywordGroupTask},
        {"article.keyword.group.save", K::Save, "keyword_group", "group", "id"},
        {"article.keyword.group.delete", K::Delete, "keyword_group", {}, "id"},
        {"article.keyword.search", K::List, "keyword", "keyword_list", {}, kKeyword, "paged=100"},
        {"article.keyword.add", K::Save, "keyword", {}, "id", {}, "each=keywords:keyword"},
        {"article.keyword.delete", K::Delete, "keyword", {}, {}, kKeyword, "sel"},
        {"article.keyword.articles", K::Special, "keyword", {}, {}, kKeyword, "sel", keywordArticles},
        {"article.keyword.write", K::Special, "keyword", {}, {}, kKeyword, "sel", keywordWrite},
        {"image.album.search", K::List, "image_album", "album_list", {}, {}, "asc"},
        {"image.album.save", K::Save, "image_album", "album", "album_id", {}, "only=name"},
        {"image.album.delete", K::Delete, "image_album", {}, "album_id"},
        {"image.search", K::List, "image", "image_list", {}, "album_id[] ~keywords", "paged"},
        {"image.upload", K::Special, {}, {}, {}, {}, "files", imageUpload},
        {"image.keyword.set", K::Special, {}, {}, {}, {}, {}, imageKeywordSet},
        {"image.delete", K::Special, {}, {}, {}, {}, {}, imageDelete},
        {"image.url.get", K::Special, {}, {}, {}, {}, {}, imageUrlGet},
        {"image.base64.get", K::Special, {}, {}, {}, {}, {}, imageBase64Get},
        {"code.group.search", K::List, "code_group", "group_list", {}, {}, "asc"},
        {"code.group.save", K::Save, "code_group", "group", "id", {}, "only=name"},
        {"code.group.delete", K::Delete, "code_group", {}, "id"},
        {"code.search", K::List, "code", "code_list", {}, "gid ~content", "paged"},
        {"code.add", K::Save, "code", "code_list", "id", {}, "each=content_list:content"},
        {"code.update", K::Save, "code", {}, "id", {}, "existing only=content|sort"},
        {"code.delete", K::Delete, "code", {}, "id"},
        {"code.link.search", K::Special, {}, {}, {}, {}, {}, codeLinkSearch},
        {"code.link.save", K::Special, {}, {}, {}, {}, {}, codeLinkSave},
        {"code.link.delete", K::Special, {}, {}, {}, {}, {}, codeLinkDelete},
        {"code.link.relation", K::Special, {}, {}, {}, {}, "paged", codeLinkRelation},
        {"code.link.insert", K::Special, {}, {}, {}, kSite, "sel", codeLinkInsert},
        {"code.web.search", K::List, "ad_code", "code_list", {}, "~base|script", "asc"},
        {"code.web.get", K::Get, "ad_code", "item", "id"},
        {"code.web.save", K::Save, "ad_code", "item", "id", {}, "json=setup"},
        {"code.web.delete", K::Delete, "ad_code", {}, "id"},
        {"code.web.relation", K::Special, {}, {}, {}, {}, "paged", codeWebRelation},
        {"code.web.remove", K::Special, {}, {}, {}, {}, {}, codeWebRemove},
        {"code.web.insert", K::Special, {}, {}, {}, kSite, "sel", codeWebInsert},
        // Products.
        {"product.search", K::List, "product", "product_list", {}, "cate_id tag_id", "paged=10"},
        {"product.cate.search", K::List, "product_cate", "cate_list", {}, "parent_key", "asc"},
        {"product.tag.search", K::List, "product_tag", "tag_list", {}, {}, "asc"},
        {"product.delete", K::Delete, "product", {}, {}, "product_cate:cate_id product_tag:tag_id", "sel=product"},
        {"product.import.csv", K::Special, {}, {}, {}, {}, "files", productImportCsv},
        {"product.cron.add", K::Special, "product", {}, {}, "product_cate:cate_id product_tag:tag_id", "sel=product",
         productCronAdd},
        {"product.cron.search", K::List, "product_cron", "web_list", {}, "type"},
        {"product.cron.log.search", K::Special, {}, {}, {}, {}, {}, productCronLogSearch},
        {"product.cron.close", K::TaskStop, "product_cron", {}, "cron_id", {}, R"(set={"status":0})"},
    };
    return t;
}

// Gives null for an unknown name. The index is built once from the table; if a name were listed
// twice, the later row would win without notice, so names must be unique.
const MethodRow* findMethod(std::string_view name)
{
    static const QHash<QByteArray, const MethodRow*> index = [] {
        QHash<QByteArray, const MethodRow*> h;
        for (const MethodRow& r : methodTable())
            h.insert(QByteArray(r.name.data(), qsizetype(r.name.size())), &r);
        return h;
    }();
    return index.value(QByteArray(name.data(), qsizetype(name.size())), nullptr);
}

// Splits a row's "json" option into the names of the fields that arrive as JSON text. An unknown
// method and a row without the option both give an empty list.
QStringList jsonFieldsOf(std::string_view method)
{
    const MethodRow* row = findMethod(method);
    if (!row)
        return {};
    auto j = opt(*row, "json");
    return j ? QString::fromUtf8(j->data(), j->size()).split('|') : QStringList();
}

// copyIntoImages returns paths that begin with "/files/", and imageDelete appends them to the data
// folder; this folder name and that prefix have to change together.
QString publicDir(const QString& dataDir) { return dataDir + "/files"; }
QString uploadDir(const QString& dataDir) { return dataDir + "/uploads"; }

namespace {

// Methods that answer without an access token.
bool isOpenMethod(std::string_view m)
{
    // admin.add is not in this list; handleRequest admits it without a sign-in only as long as
    // there is no administrator.
    return m == "api.init" || m == "api.pid.get" || m == "admin.auth" || m == "admin.login" || m == "admin.get"
        || m == "captcha.forget.send" || m == "admin.forget";
}

} // namespace

// The order of the checks matters: the method must be known before its row can be used,
// initialisation comes before the sign-in, and no handler runs before both have passed. The
// handlers themselves test only for further rights, such as being the main administrator.
Json handleRequest(Env& env, const Json& form)
{
    const std::string method = str(form, "method");
    if (method.empty())
        return fail(1, QStringLiteral("缺少method参数"));
    const MethodRow* row = findMethod(method);
    if (!row)
        return fail(1, QStringLiteral("未知的方法：%1").arg(QString::fromStdString(method).left(80)));
    // These two must be answered before initialisation, since api.init is what brings it about.
    if (!env.initialised && method != "api.init" && method != "api.pid.get")
        return fail(17, QStringLiteral("请先初始化"));

    Call c{env, *row, form, env.store.session(qstr(form, "access_token"))};
    // A set-up sign-in (no administrator yet) is worth something only until the first administrator exists.
    if (c.session && c.session->adminId == 0 && env.store.count("admin") > 0)
        c.session.reset();
    // Lets the first administrator be created without a session. The count is taken for each
    // request, so the exception ends as soon as one exists.
    const bool firstRunAdd = method == "admin.add" && env.store.count("admin") == 0;
    if (!c.session && !isOpenMethod(method) && !firstRunAdd)
        return fail(2, QStringLiteral("登录已失效，请重新登录"));

    // Works on the call's copy of the form and comes after the sign-in check, so a rejected
    // request costs no parsing. It has to precede the handler: sealSecrets, for example, tells a
    // map in "api" from a text by its type.
    decodeJsonFields(c.form, jsonFieldsOf(method));
    switch (row->kind) {
    case Kind::List: return doList(c);
    case Kind::Get: return doGet(c);
    case Kind::Save: return doSave(c);
    case Kind::Delete: return doDelete(c);
    case Kind::Patch: return doPatch(c);
    case Kind::TaskStart: return doTaskStart(c);
    case Kind::TaskStop: return doTaskStop(c);
    case Kind::Fixture: return doFixture(c);
    case Kind::Special: return row->special ? row->special(c) : fail(1, QStringLiteral("暂不支持"));
    }
    return fail(1, QStringLiteral("暂不支持"));
}

// Applies the results of the jobs whose time has come; until it is called, a due job has no effect
// on its record.
void finishDueJobs(Env& env)
{
    for (const Store::Job& job : env.store.dueJobs(nowMs(env))) {
        // The record is read now, not when the job was queued, so changes made meanwhile survive
        // except in the fields that the job sets. If it has been deleted, the job is simply
        // discarded.
        if (auto rec = env.store.get(job.coll, job.id)) {
            for (auto it = job.done.begin(); it != job.done.end(); ++it)
                (*rec)[it.key()] = it.value();
            env.store.put(job.coll, *rec);
        }
        // Dropped only after the result is stored; a job left in the queue would be due again on
        // the next call and would overwrite later changes.
        env.store.dropJob(job.coll, job.id);
    }
}

} // namespace standin
