/*
 * Converts loosely typed JSON values to plain types, and parses text into JSON under limits on
 * depth and list size. The keyed scalar readers go through find() and then a converter, and give
 * the caller's fallback when either yields nothing. Both parse() forms refuse text that nests too
 * deep, then repair its UTF-8, then run the parser with exceptions off; the bounded form adds a
 * callback that refuses surplus list items.
 */
#include "core/Json.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace json {

// The pointer goes into rec itself. An ordered map keeps its members in a vector, so adding or
// erasing a key can invalidate it. A key that holds null is still found, and the converters then
// refuse the null.
const Json* find(const Json& rec, std::string_view key)
{
    if (!rec.is_object())
        return nullptr;
    auto it = rec.find(key);
    return it == rec.end() ? nullptr : &*it;
}

std::optional<std::int64_t> toInt(const Json& v)
{
    // Unsigned values are tested first because is_number_integer() is true for them too, and one
    // above INT64_MAX would otherwise turn negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Casting a double outside the target range is undefined. The limit of 9.2e18 lies just
        // inside 2^63, about 9.223e18.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        // The cast drops the fraction: 7.9 gives 7 and -7.9 gives -7.
        return static_cast<std::int64_t>(d);
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        std::string_view t(s);
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        std::int64_t out = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        // The whole trimmed text must be a number: " -1 " gives -1, while "7.5" is refused because
        // reading stops at the point, and "+7" because from_chars takes no plus sign.
        if (ec == std::errc() && p == t.data() + t.size() && !t.empty())
            return out;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> toReal(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<bool> toBool(const Json& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0.0;
    // Text must match exactly: "TRUE", "yes" or " 1" give nullopt, so boolOf() returns its
    // fallback. Empty text counts as false, not as missing.
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "true" || s == "1")
            return true;
        if (s == "false" || s == "0" || s.empty())
            return false;
    }
    return std::nullopt;
}

std::optional<std::string> toText(const Json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number() || v.is_boolean())
        return dump(v);
    return std::nullopt;
}

// A value that is present but unreadable gets the same fallback as a missing key, so callers that
// must tell them apart need find() and toInt().
std::int64_t intOf(const Json& rec, std::string_view key, std::int64_t fallback)
{
    const Json* v = find(rec, key);
    if (!v)
        return fallback;
    return toInt(*v).value_or(fallback);
}

double realOf(const Json& rec, std::string_view key, double fallback)
{
    const Json* v = find(rec, key);
    if (!v)
        return fallback;
    return toReal(*v).value_or(fallback);
}

bool boolOf(const Json& rec, std::string_view key, bool fallback)
{
    const Json* v = find(rec, key);
    if (!v)
        return fallback;
    return toBool(*v).value_or(fallback);
}

std::string textOf(const Json& rec, std::string_view key, std::string_view fallback)
{
    const Json* v = find(rec, key);
    if (!v)
        return std::string(fallback);
    auto t = toText(*v);
    return t ? *t : std::string(fallback);
}

QString qtextOf(const Json& rec, std::string_view key, const QString& fallback)
{
    const Json* v = find(rec, key);
    if (!v)
        return fallback;
    auto t = toText(*v);
    return t ? QString::fromStdString(*t) : fallback;
}

Json listOf(const Json& rec, std::string_view key)
{
    const Json* v = find(rec, key);
    return v && v->is_array() ? *v : Json::array();
}

Json mapOf(const Json& rec, std::string_view key)
{
    const Json* v = find(rec, key);
    return v && v->is_object() ? *v : Json::object();
}

Json takeList(Json& rec, std::string_view key)
{
    if (!rec.is_object())
        return Json::array();
    auto it = rec.find(key);
    if (it == rec.end() || !it->is_array())
        return Json::array();
    // Moving out leaves null behind; the empty list put back means a later read of the key still
    // finds a list.
    Json out = std::move(*it);
    *it = Json::array();
    return out;
}

bool has(const Json& rec, std::string_view key) { return find(rec, key) != nullptr; }

bool isOk(const Json& reply)
{
    const Json* c = find(reply, "code");
    if (!c)
        return false;
    auto n = toInt(*c);
    // toInt() reads false as 0, so without the boolean test a code of false would count as
    // success.
    return n && *n == 0 && !c->is_boolean();
}

std::int64_t codeOf(const Json& reply, std::int64_t fallback)
{
    const Json* c = find(reply, "code");
    if (!c)
        return fallback;
    return toInt(*c).value_or(fallback);
}

Json makeReply(const Json& code, std::string_view msg)
{
    Json r = Json::object();
    r["code"] = code;
    r["msg"] = std::string(msg);
    return r;
}

// The count rises at each opening bracket outside strings: with maxDepth 1, "[1]" passes and "[["
// is refused at its second bracket. Balance is not checked here; that is left to the parser.
bool nestsDeeperThan(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 with *bad set to the length of its maximal invalid subpart.
std::size_t utf8Sequence(std::string_view s, std::size_t i, std::size_t* bad)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
    // C0, C1, F5 to FF and stray continuation bytes can start no valid sequence; they reach the
    // last branch as one bad byte.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    // n counts the bytes accepted so far, the lead byte included. For E2 82 41, E2 needs three
    // bytes, 82 fits and 41 does not, so *bad becomes 2 and the caller resumes at 41. Text that
    // ends mid-sequence is handled the same way.
    std::size_t n = 1;
    for (; n < need && i + n < s.size(); ++n) {
        const auto c = static_cast<unsigned char>(s[i + n]);
        const unsigned char min = n == 1 ? lo : 0x80, max = n == 1 ? hi : 0xBF;
        if (c < min || c > max)
            break;
    }
    if (n == need)
        return need;
    *bad = n;
    return 0;
}

} // namespace

std::optional<std::string> replaceInvalidUtf8(std::string_view text)
{
    // out stays unset until the first invalid sequence, so valid text is scanned without being
    // copied. copied marks where the input not yet appended begins.
    std::optional<std::string> out;
    std::size_t copied = 0, i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        if (std::size_t n = utf8Sequence(text, i, &bad)) {
            i += n;
            continue;
        }
        if (!out) {
            out.emplace();
            out->reserve(text.size() + 16);
        }
        out->append(text.substr(copied, i - copied));
        out->append("\xEF\xBF\xBD");
        i += bad;
        copied = i;
    }
    if (out)
        out->append(text.substr(copied));
    return out;
}

std::optional<Json> parse(std::string_view text)
{
    if (nestsDeeperThan(text, kMaxDepth))
        return std::nullopt;
    std::optional<std::string> repaired = replaceInvalidUtf8(text);
    // text now views the buffer inside repaired, which must therefore live until parsing ends.
    if (repaired)
        text = *repaired;
    Json out = Json::parse(text.begin(), text.end(), nullptr, false);
    if (out.is_discarded())
        return std::nullopt;
    return out;
}

std::optional<Json> parse(std::string_view text, ListBound& bound)
{
    if (nestsDeeperThan(text, kMaxDepth))
        return std::nullopt;
    std::optional<std::string> repaired = replaceInvalidUtf8(text);
    if (repaired)
        text = *repaired;
    // What each open container is, by depth; a container's items arrive one depth below it. Items past the bound
    // are refused as they come, so they are never built (nor anything inside them).
    enum Kind : unsigned char { Map, List, Dropped };
    struct Open {
        Kind kind = Map;
        std::size_t items = 0;
    };
    std::vector<Open> open;
    using Event = Json::parse_event_t;
    auto keep = [&](int depth, Event event, Json&) {
        const bool starts = event == Event::object_start || event == Event::array_start;
        // Keys and container ends pass through: they are not items and must not be counted.
        if (!starts && event != Event::value)
            return true;
        const std::size_t d = std::size_t(depth);
        Kind kind = event == Event::object_start ? Map : List;
        bool kept = true;
        if (d > 0) {
            // In {"_list":[{}]} the map is open[0], the list open[1], and the row arrives at depth
            // 2. So topRows covers lists at depth 0 and 1, nestedRows deeper ones. With topRows 2,
            // the third row raises items to 3 and is refused.
            Open& parent = open[d - 1];
            // The parser still reports content deeper inside a refused item; passing Dropped down
            // keeps it out of the counts.
            if (parent.kind == Dropped) {
                kind = Dropped;
            } else if (parent.kind == List && ++parent.items > (d - 1 <= 1 ? bound.topRows : bound.nestedRows)) {
                ++bound.dropped;
                kind = Dropped;
                kept = false;
            }
        }
        if (starts) {
            if (open.size() <= d)
                open.resize(d + 1);
            // Slots are reused by depth, so overwriting one restarts the item count for the next
            // sibling list.
            open[d] = Open{kind, 0};
        }
        return kept;
    };
    Json out = Json::parse(text.begin(), text.end(), keep, false);
    if (out.is_discarded())
        return std::nullopt;
    return out;
}

std::string dump(const Json& v)
{
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json& asList(const Json& v)
{
    // The empty list is static so that the returned reference outlives the call. When v is a list
    // the result refers to v itself, so do not pass a temporary and keep the reference.
    static const Json empty = Json::array();
    return v.is_array() ? v : empty;
}

} // namespace json
