#pragma once
// Turns the parts of a multipart form back into the request map the client encoded: repeated names become
// lists, bracketed names (a[b], rows[0][id]) nested maps and lists, file parts stored files.
#include "FormParser.h"

#include "core/Json.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct DecodeResult {
    Json form = Json::object();
    QString error; // empty when the form was well formed
};

// Stores a file part's content and gives the value to put in the map (a path), or nullopt on failure.
using FileSink = std::function<std::optional<std::string>(const FormPart&)>;

// Splits "rows[0][id]" into {"rows", "0", "id"}; nullopt for a malformed name.
std::optional<QList<QString>> splitFieldName(const QString& name);

DecodeResult decodeForm(const QList<FormPart>& parts, const FileSink& sink = {});

// Everything arrives as text: ids, counts and flags whose names say so become integers and booleans.
void coerceTypes(Json& form);

// The range of the paging numbers, and of ids either way from zero: far from the ends of 64 bits, so that no
// sum or step on an id can overflow.
inline constexpr std::int64_t kMaxPage = 1000000000;
inline constexpr std::int64_t kMaxPageSize = 1000;
inline constexpr std::int64_t kMaxId = (std::int64_t(1) << 53) - 1;
// After coerceTypes: the refusal of a page, page size or id that is not an integer in its range, else empty.
// Ids are checked at any depth (bracketed names, lists of records). An empty field is no value. Ids that are no
// number at all are left to the handlers (they match nothing).
QString checkNumbers(const Json& form);
// The same for the ids inside a decoded JSON field.
QString checkIds(const Json& value);

// Bounds on what one request may hold; a hostile client must not exhaust the stack or the memory.
inline constexpr int kMaxJsonDepth = 512;
inline constexpr qsizetype kMaxFormParts = 10000;
inline constexpr qsizetype kMaxFormTextBytes = 16 << 20;
// The refusal of a form of more than kMaxFormParts parts.
QString tooManyFieldsText();

// Replaces the text of the named fields by the JSON they hold, when they hold an object or a list. A text
// nested deeper than kMaxJsonDepth is refused before it is parsed: the error, else empty.
QString decodeJsonFields(Json& form, const QList<QString>& names);
// Whether text nests lists and maps deeper than limit (counted without parsing).
bool nestedDeeper(std::string_view text, int limit);
// The JSON of text, or nullopt when it is not JSON or is nested deeper than kMaxJsonDepth.
std::optional<Json> parseBounded(std::string_view text);

} // namespace standin
