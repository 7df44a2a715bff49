#pragma once
// The package records the building pages hand to "/install", and the digests that name an install plan.
#include "core/Json.h"

#include <QString>

// MD5 of the UTF-8 bytes of text, 32 lowercase hex characters.
QString md5Hex(const QString& text);
// The first 8 characters of md5Hex of the record's compact JSON text, in the record's own key order.
QString installKey(const Json& record);

// The two fixed tile pictures (served by the backend, like every other picture the pages show).
QString aiTileImage();
QString randomTileImage();

// The AI entry of the home page's first tile.
Json aiPackageRecord();
// The random package of package groups: total packages in the chosen groups, gids the chosen ids ([0] = all).
Json randomPackageRecord(std::int64_t total, const Json& gids);
