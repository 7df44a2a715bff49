#pragma once
// The checks a planned site must pass before it is sent: the domain text normalised, every domain well formed,
// the main domain no wildcard, no domain text twice in one server's plan. The planning dialog runs them at its
// submission; the installation runs them again, because rows typed into a dialog that was then closed stay in
// the plan unchecked.
#include "core/Json.h"

#include <QString>
#include <optional>

// One domain: labels of A-Z a-z 0-9 "-" "_" (not starting or ending with "-"), the first label may be "*",
// then a last part of 2 to 6 ASCII letters or CJK characters.
bool isWellFormedDomain(const QString& domain);
// The domains of a typed text: trimmed, line breaks and spaces removed, "；" "," "，" read as ";", empty pieces
// dropped.
QStringList normalisedDomains(const QString& text);
// Checks the sites of one server's plan in order, writing each accepted row's normalised domain text back into
// it; the first refusal's message, or nothing when every row passes.
std::optional<QString> checkPlannedSites(Json& sites);
