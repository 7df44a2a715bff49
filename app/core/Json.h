#pragma once
// Records are ordered JSON maps keyed exactly as the backend names its fields. Everything a reply holds is read
// through these accessors: they accept what a loose backend sends ("7" for 7, 1 for true) and fall back to a
// default, so a missing key or a wrong type never throws out of a wrapper or a page.
#include <nlohmann/json.hpp>

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace json {

// The value under key, or nullptr when rec is not a map or lacks the key.
const Json* find(const Json& rec, std::string_view key);

std::optional<std::int64_t> toInt(const Json& v);
std::optional<double> toReal(const Json& v);
std::optional<bool> toBool(const Json& v);
// Text of a scalar: strings as they are, numbers in decimal, booleans as "true"/"false".
std::optional<std::string> toText(const Json& v);

std::int64_t intOf(const Json& rec, std::string_view key, std::int64_t fallback = 0);
double realOf(const Json& rec, std::string_view key, double fallback = 0.0);
bool boolOf(const Json& rec, std::string_view key, bool fallback = false);
std::string textOf(const Json& rec, std::string_view key, std::string_view fallback = {});
QString qtextOf(const Json& rec, std::string_view key, const QString& fallback = {});
// A copy of the list (or map) under key; an empty list (map) when absent or of another type.
Json listOf(const Json& rec, std::string_view key);
Json mapOf(const Json& rec, std::string_view key);
// The list under key moved out of rec (no copy: for big replies); an empty list when absent or of another type.
Json takeList(Json& rec, std::string_view key);
bool has(const Json& rec, std::string_view key);
// The value itself when it is a list, else a shared empty list: no copy, safe to iterate and to point into.
const Json& asList(const Json& v);

// "code" 0 (number or text "0") is success; anything else, a missing code included, is a failure.
bool isOk(const Json& reply);
// "code" as a number where it reads as one; text codes such as "-1" become -1.
std::int64_t codeOf(const Json& reply, std::int64_t fallback = -1);
Json makeReply(const Json& code, std::string_view msg);

// Deeper nesting than this is refused before any recursive step (parsing, dumping and freeing recurse).
inline constexpr int kMaxDepth = 512;
// True when maps and lists in text nest deeper than maxDepth (a linear scan that skips strings).
bool nestsDeeperThan(std::string_view text, int maxDepth = kMaxDepth);
// Invalid UTF-8 sequences replaced by U+FFFD (one for each maximal invalid subpart); nullopt when text is valid.
std::optional<std::string> replaceInvalidUtf8(std::string_view text);

// Parse without throwing: nullopt for anything that is not JSON or nests deeper than kMaxDepth.
// Invalid UTF-8 in strings is replaced.
std::optional<Json> parse(std::string_view text);
// How many items of each list a parse keeps; the rest are skipped unread and counted.
struct ListBound {
    std::size_t topRows = SIZE_MAX;    // lists under the top-level map (a reply's "_list" fields)
    std::size_t nestedRows = SIZE_MAX; // lists deeper inside
    std::size_t dropped = 0;           // items skipped
};
// The same, keeping only the items the bound allows: a reply of 100,000 rows costs what its first rows cost.
std::optional<Json> parse(std::string_view text, ListBound& bound);
// Compact serialisation that never throws (invalid UTF-8 is replaced).
std::string dump(const Json& v);

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline std::string s(const QString& t) { return t.toStdString(); }

} // namespace json

using json::boolOf;
using json::intOf;
using json::isOk;
using json::listOf;
using json::mapOf;
using json::qtextOf;
using json::textOf;
