#pragma once
// The checks a planned site must pass before it is sent, as the planning dialog makes them at its submission:
// the domain text normalised, every domain well formed, the main domain no wildcard, no domain text twice in one
// server's plan. The installation runs them again, because rows typed into a dialog that was then closed stay in
// the plan unchecked.
#include "core/Json.h"

#include <QString>
#include <optional>

// Checks the sites of one server's plan in order, writing each accepted row's normalised domain text back into
// it; the first refusal's message, or nothing when every row passes.
std::optional<QString> checkPlannedSites(Json& sites);
