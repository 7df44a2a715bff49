/*
 * Turns the parts of a submitted form into nested JSON, then converts and checks its values.
 * decodeForm splits bracketed names into paths and stores the values as text; decodeJsonFields
 * expands fields that hold JSON text; coerceTypes turns known names into numbers and booleans;
 * checkNumbers and checkIds refuse bad paging values and ids. The order matters: JSON text must be
 * expanded before its inner names can be converted, and checkNumbers accepts a page number only
 * once it is an integer. Problems come back as message text, empty when there is none.
 */
#include "FormDecode.h"

#include <QHash>
#include <QSet>
#include <charconv>

namespace standin {
namespace {

// Deep nesting is never sent by the client; a cap keeps hostile names from exhausting the stack.
constexpr int kMaxDepth = 16;

bool isIndex(const QString& s)
{
    // The length cap keeps toInt within int's range. A longer run of digits counts as a map key,
    // not a position.
    if (s.isEmpty() || s.size() > 6)
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// Adds value at the end of path inside node. False when the shapes clash (a text where a map is needed).
bool place(Json& node, const QList<QString>& path, int at, Json value)
{
    const std::string key = path[at].toStdString();
    const bool last = at == path.size() - 1;
    if (node.is_array()) {
        // Inside a list only positions are valid; a position past the end appends, so no padding is needed.
        if (!isIndex(path[at]))
            return false;
        size_t index = size_t(path[at].toInt());
        if (last) {
            // The last position is checked for form but does not choose a place: values are
            // appended in the order they arrive, so ids[7] followed by ids[2] keeps that order.
            node.push_back(std::move(value));
            return true;
        }
        // Fields of one row meet in the same item when rows are numbered from 0 in order:
        // rows[0][id] appends the item and rows[0][name] then finds it.
        if (index >= node.size()) {
            node.push_back(nullptr);
            index = node.size() - 1;
        }
        Json& child = node[index];
        if (child.is_null())
            child = isIndex(path[at + 1]) ? Json::array() : Json::object();
        // A text already at this position cannot also hold members: rows[0]=x followed by
        // rows[0][id]=1 is a clash.
        if (!child.is_object() && !child.is_array())
            return false;
        return place(child, path, at + 1, std::move(value));
    }
    if (!node.is_object())
        return false;
    if (last) {
        // With a=1, a=2, a=3 the first is stored as text, the second turns it into a list of two
        // and the third is appended. A map, or a list whose last item is a map or list, cannot
        // take a plain value.
        auto it = node.find(key);
        if (it == node.end())
            node[key] = std::move(value);
        else if (it->is_array() && (it->empty() || !it->back().is_structured()))
            it->push_back(std::move(value)); // a repeated name: one more item
        else if (it->is_structured())
            return false;
        else
            *it = Json::array({*it, std::move(value)});
        return true;
    }
    auto it = node.find(key);
    if (it == node.end()) {
        // The next segment picks the container: user[0] starts a list, user[name] a map.
        node[key] = isIndex(path[at + 1]) ? Json::array() : Json::object();
        it = node.find(key);
    }
    if (!it->is_structured())
        return false;
    return place(*it, path, at + 1, std::move(value));
}

// Names whose text becomes an integer, in the form itself or in a nested map. Names ending in _id
// need no entry, as coerceValue matches the suffix.
const QSet<QString>& intKeys()
{
    static const QSet<QString> k{"id",        "gid",     "page",      "limit",   "page_size", "status", "sort",
                                 "port",      "every",   "max",       "ssl_auto", "value",    "parent_id",
                                 "day_total", "repeat",  "min_id",    "max_id",  "link_gid",  "bt_sid",
                                 "product_cate", "product_tag", "agent_id", "type_id"};
    return k;
}

const QSet<QString>& boolKeys()
{
    static const QSet<QString> k{"check_all", "ssl",     "rebuild",   "replace",    "refresh", "is_basic",
                                 "is_agent",  "re_index", "draft",    "reset",      "clear_html", "prefix",
                                 "all_same",  "del_web", "del_db",    "is_from",    "is_cache", "clear_cache",
                                 "fail2ban_status", "auto_write", "auto_push_on"};
    return k;
}

const QSet<QString>& intListKeys()
{
    // Lists whose name does not say so; a single item stays a scalar (readers accept both).
    static const QSet<QString> k{"ids",      "g_ids",        "album_ids", "gid_list",         "web_list",
                                 "product_check", "product_un_check", "cid_list"};
    return k;
}

std::optional<long long> intText(const std::string& s)
{
    // from_chars refuses what does not fit: a 19-digit text past 64 bits stays text and is refused later.
    if (s.empty() || s.size() > 20)
        return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be read: "12a", "+5" and " 5" are not integers here and stay text.
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Converts v in place by the name it is stored under. Text that does not convert is left as it
// was, so that the later checks can still see and refuse it.
void coerceValue(const QString& key, Json& v)
{
    const bool isInt = intKeys().contains(key) || key.endsWith("_id");
    const bool isIntList = intListKeys().contains(key) || key.endsWith("_ids");
    if (v.is_string()) {
        // s refers into v and is dead once v is assigned, so a branch must not read it after its
        // assignment.
        const std::string& s = v.get_ref<const std::string&>();
        // An empty text becomes an empty list under a list name but stays empty under a single
        // number's name, where the checks read it as no value given.
        if (isInt || isIntList) {
            if (auto n = intText(s))
                v = *n;
            else if (s.empty() && isIntList)
                v = Json::array();
        } else if (boolKeys().contains(key)) {
            if (s == "true" || s == "1")
                v = true;
            else if (s == "false" || s == "0" || s.empty())
                v = false;
        }
        return;
    }
    if (v.is_array()) {
        for (auto& item : v) {
            // Texts in a list are converted one by one under the list's name, so a list may end up
            // mixed: "1", "x" becomes 1, "x". Maps in it are converted by their own member names.
            if (item.is_string() && (isIntList || isInt)) {
                if (auto n = intText(item.get<std::string>()))
                    item = *n;
            } else if (item.is_object()) {
                coerceTypes(item);
            }
        }
        return;
    }
    if (v.is_object())
        coerceTypes(v);
}

bool isIdKey(const QString& key)
{
    return key == "id" || key == "gid" || key == "link_gid" || key.endsWith("_id") || key.endsWith("_ids")
        || intListKeys().contains(key) || key == "ids";
}

bool noValue(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

// Text that reads as a number (a sign, digits, a fraction, an exponent) but did not become an integer.
bool numberShaped(const std::string& s)
{
    // Looser than a real number format: "1.5", "1e9" and "1-2" all count, while "-" has no digit
    // and does not.
    bool digit = false;
    for (const char ch : s) {
        if (ch >= '0' && ch <= '9')
            digit = true;
        else if (!(ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || ch == '-'))
            return false;
    }
    return digit;
}

QString badId(const QString& key, const Json& v)
{
    // Text that is not number-shaped, such as "all", passes here. The name comes from the client,
    // so its length is cut before it goes into the message.
    if (v.is_number_float() || v.is_object() || (v.is_string() && numberShaped(v.get_ref<const std::string&>())))
        return QStringLiteral("参数%1无效：应为整数编号").arg(key.left(80));
    return {};
}

// An id whose number lies past kMaxId either way, or a number too large to read as one.
bool idOutOfRange(const Json& v)
{
    // Unsigned goes first because is_number_integer is also true for it, and reading a huge
    // unsigned value as signed would turn it negative.
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() > std::uint64_t(kMaxId);
    if (v.is_number_integer()) {
        const std::int64_t n = v.get<std::int64_t>();
        return n > kMaxId || n < -kMaxId;
    }
    if (v.is_number_float() || (v.is_string() && numberShaped(v.get_ref<const std::string&>()))) {
        const std::optional<std::int64_t> n = json::toInt(v);
        // A float that toInt cannot read counts as out of range, while such a text passes;
        // checkNumbers refuses number-shaped text in top-level ids through badId.
        return v.is_string() ? (n && (*n > kMaxId || *n < -kMaxId)) : (!n || *n > kMaxId || *n < -kMaxId);
    }
    return false;
}

QString idRangeText(const QString& key)
{
    return QStringLiteral("参数%1无效：编号超出范围（最大%2）").arg(key.left(80)).arg(kMaxId);
}

// The first id out of range in v, a value under key, at any depth.
QString idsInRange(const QString& key, const Json& v)
{
    // Map members are tested under their own names, list items under the list's name. The
    // recursion goes one call deeper per level, so the value's depth must be bounded beforehand,
    // as decodeForm and parseBounded do.
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (QString bad = idsInRange(QString::fromStdString(it.key()), it.value()); !bad.isEmpty())
                return bad;
        return {};
    }
    if (v.is_array()) {
        for (const Json& item : v)
            if (QString bad = idsInRange(key, item); !bad.isEmpty())
                return bad;
        return {};
    }
    return isIdKey(key) && idOutOfRange(v) ? idRangeText(key) : QString();
}

} // namespace

QString checkNumbers(const Json& form)
{
    if (!form.is_object())
        return {};
    // A missing, null or empty value passes; anything else must be an integer from 1 to top, so 0
    // and the text "5" are both refused.
    auto ranged = [&](const char* key, std::int64_t top) -> QString {
        const Json* v = json::find(form, key);
        if (!v || noValue(*v))
            return {};
        if (v->is_number_integer() && !v->is_number_unsigned()) {
            const std::int64_t n = v->get<std::int64_t>();
            if (n >= 1 && n <= top)
                return {};
        } else if (v->is_number_unsigned() && v->get<std::uint64_t>() >= 1 && v->get<std::uint64_t>() <= std::uint64_t(top)) {
            return {};
        }
        return QStringLiteral("参数%1无效：应为1到%2的整数").arg(QString::fromUtf8(key)).arg(top);
    };
    for (const auto& [key, top] : {std::pair{"page", kMaxPage}, {"limit", kMaxPageSize}, {"page_size", kMaxPageSize}})
        if (QString bad = ranged(key, top); !bad.isEmpty())
            return bad;
    for (auto it = form.begin(); it != form.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!isIdKey(key))
            continue;
        if (it->is_array()) {
            // Maps and lists inside an id list are skipped here; the closing checkIds call still
            // tests the range of ids within them.
            for (const Json& item : *it)
                if (QString bad = item.is_structured() ? QString() : badId(key, item); !bad.isEmpty())
                    return bad;
        } else if (QString bad = badId(key, *it); !bad.isEmpty()) {
            return bad;
        }
    }
    return checkIds(form);
}

QString checkIds(const Json& value) { return idsInRange(QString(), value); }

// "rows[0][id]" gives rows, 0, id, and "ids[]" gives ids and an empty segment, which decodeForm
// interprets.
std::optional<QList<QString>> splitFieldName(const QString& name)
{
    QList<QString> out;
    qsizetype open = name.indexOf(u'[');
    QString head = open < 0 ? name : name.left(open);
    if (head.isEmpty() || head.contains(u']'))
        return std::nullopt;
    out.append(head);
    while (open >= 0 && open < name.size()) {
        // After a closing bracket only another opening one may follow, so "a[0]x" is refused.
        if (name[open] != u'[')
            return std::nullopt;
        qsizetype close = name.indexOf(u']', open + 1);
        if (close < 0)
            return std::nullopt;
        const QString seg = name.mid(open + 1, close - open - 1);
        if (seg.contains(u'['))
            return std::nullopt;
        out.append(seg);
        open = close + 1;
        // At most 16 segments, head included, which also bounds the recursion of place.
        if (out.size() > kMaxDepth)
            return std::nullopt;
    }
    return out;
}

QString tooManyFieldsText() { return QStringLiteral("表单字段过多（最多%1个）").arg(kMaxFormParts); }

// Stops at the first error. Files handed to sink before that are not taken back here.
DecodeResult decodeForm(const QList<FormPart>& parts, const FileSink& sink)
{
    DecodeResult r;
    if (parts.size() > kMaxFormParts) {
        r.error = tooManyFieldsText();
        return r;
    }
    qsizetype textBytes = 0;
    // Both size limits are tested before the first sink call, so a form refused for its size
    // stores no file. File parts add nothing to the text total.
    for (const FormPart& p : parts)
        textBytes += p.isFile ? 0 : p.value.size() + p.name.size();
    if (textBytes > kMaxFormTextBytes) {
        r.error = QStringLiteral("表单内容过大（文本最多%1MB）").arg(kMaxFormTextBytes >> 20);
        return r;
    }
    // The form's names are found through an index: a map's own lookup is a linear scan, which would make
    // decoding quadratic in the number of names.
    QHash<QString, size_t> top;
    // The map's underlying sequence of entries. Appending to it directly skips the map's duplicate
    // test, so top must be asked first and updated with each new name.
    auto& fields = static_cast<Json::object_t::Container&>(r.form.get_ref<Json::object_t&>());
    for (const FormPart& p : parts) {
        const QString name = QString::fromUtf8(p.name);
        auto path = splitFieldName(name);
        if (!path) {
            r.error = QStringLiteral("表单字段名无效：%1").arg(name.left(80));
            return r;
        }
        // "ids[]" is the same as repeated "ids".
        if (path->size() > 1 && path->last().isEmpty())
            path->removeLast();
        // One empty pair at the end has been dropped by now; any other, as in "rows[][id]", is
        // refused.
        for (qsizetype i = 1; i < path->size(); ++i)
            if (path->at(i).isEmpty()) {
                r.error = QStringLiteral("表单字段名无效：%1").arg(name.left(80));
                return r;
            }
        Json value;
        if (p.isFile) {
            // Without a sink, a file part fails like a save that went wrong. On success the
            // field's value is the text sink returned.
            std::optional<std::string> stored = sink ? sink(p) : std::nullopt;
            if (!stored) {
                r.error = QStringLiteral("文件保存失败：%1").arg(QString::fromUtf8(p.filename).left(80));
                return r;
            }
            value = *stored;
        } else {
            value = QString::fromUtf8(p.value).toStdString(); // malformed UTF-8 is replaced, never thrown on
        }
        auto at = top.constFind(path->first());
        if (at == top.constEnd()) {
            // The index keeps positions, not pointers, because growing the sequence can move its
            // entries.
            top.insert(path->first(), fields.size());
            fields.emplace_back(path->first().toStdString(), path->size() == 1 ? Json(std::move(value)) : Json(nullptr));
            if (path->size() == 1)
                continue;
            Json& slot = fields.back().second;
            slot = isIndex(path->at(1)) ? Json::array() : Json::object();
            at = top.constFind(path->first());
        }
        // place works on a parent map, so the entry is moved into a one-member map and back. The
        // cost then does not depend on how many names the form has.
        Json holder = Json::object();
        auto& entry = fields[*at];
        holder[entry.first] = std::move(entry.second);
        const bool placed = place(holder, *path, 0, std::move(value));
        // Moved back before the result is tested, so a clash does not leave the entry emptied.
        entry.second = std::move(holder.begin().value());
        if (!placed) {
            r.error = QStringLiteral("表单字段冲突：%1").arg(name.left(80));
            return r;
        }
    }
    return r;
}

// Works together with coerceValue, which calls back here for nested maps. Anything but a map is
// left alone.
void coerceTypes(Json& form)
{
    if (!form.is_object())
        return;
    for (auto it = form.begin(); it != form.end(); ++it)
        coerceValue(QString::fromStdString(it.key()), it.value());
}

// A plain scan without recursion, so it can run on text of any depth before the parser does. It
// counts brackets without matching their kinds; malformed text is left to the parser.
bool nestedDeeper(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string and brackets inside
            // strings are not counted.
            if (ch == '\\')
                ++i;
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            // With a limit of 2, "[[1]]" passes and "[[[" stops at the third bracket.
            if (++depth > limit)
                return true;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parseBounded(std::string_view text)
{
    if (nestedDeeper(text, kMaxJsonDepth))
        return std::nullopt;
    return json::parse(text);
}

// Replaces the named text fields by the JSON they hold. Missing fields and fields that are not
// text are skipped.
QString decodeJsonFields(Json& form, const QList<QString>& names)
{
    for (const QString& n : names) {
        auto it = form.find(n.toStdString());
        if (it == form.end() || !it->is_string())
            continue;
        const std::string& text = it->get_ref<const std::string&>();
        // Tested here rather than through parseBounded, whose empty result could not tell
        // excessive depth from a failed parse.
        if (nestedDeeper(text, kMaxJsonDepth))
            return QStringLiteral("字段%1的JSON嵌套过深（最多%2层）").arg(n).arg(kMaxJsonDepth);
        auto parsed = json::parse(text);
        // Just maps and lists replace the text: "5" or text that does not parse stays as it was
        // sent.
        if (parsed && parsed->is_structured())
            *it = std::move(*parsed);
    }
    return {};
}

} // namespace standin
