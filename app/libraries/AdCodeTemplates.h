#pragma once
// The built-in ad templates and what fills them: the sidebar ads at the left or right bottom corner and the
// couplet at both edges. Inputs are escaped for the JavaScript string literals they land in.
#include "core/Json.h"

#include <QString>
#include <functional>
#include <optional>

namespace adcode {

// A draw from 0 to 998.
using RandomSource = std::function<int()>;
RandomSource defaultRandom();

// The escaped form of text inside a quoted JavaScript string: backslash, quotes, CR, LF, U+2028/2029, and "<"
// as \x3C (no "</script>" can close the page's script); ordinary text is unchanged.
QString escapeJsString(const QString& text);

// Rewrites record["script"] from its "base" and "setup": a filled template for the three ad types, empty for
// any other type.
void generateAdScript(Json& record, const RandomSource& random);

// Whether base is one of the three ad types (whose script the inputs make).
bool isAdType(const std::string& base);

// The refusal of a file path of a "替换文件" code, or nothing for a path under the site root: a leading "/",
// no "..", "\", NUL or control character, no empty segment.
std::optional<QString> checkReplaceFilePath(const QString& path);

// The record in the shape the editor works on: "setup" a map with "text", "image", "link" lists of two texts
// and "file" (a setup stored as JSON text is decoded).
Json normalisedAdRecord(const Json& record);

} // namespace adcode
