#pragma once
// The 37 routes: each name builds its page from an optional argument map, with the route's defaults when the
// caller gives none. A name not in the table builds the home page without any map.
#include "core/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

class Page;

namespace routes {

enum class Args {
    None,        // a constant page; any argument is ignored
    Map,         // a map, the route's default when none is given
    Required,    // a map every caller passes; {} when a caller does not
    MapIgnored,  // a map is accepted but the page does not get it
    FieldsMap,   // the page gets fields of the map (see the table)
};

QStringList names();
bool contains(const QString& name);
Args argsKind(const QString& name);
// The map a route uses when the caller gives none; nullopt for routes without a default.
std::optional<Json> defaultArgs(const QString& name);
// Route generation. An argument that is null counts as none; an argument of the wrong type (a non-map where a
// map is expected, a non-integer id) gives what the route uses without an argument, so no page build fails.
Page* build(const QString& name, const std::optional<Json>& args);

} // namespace routes
