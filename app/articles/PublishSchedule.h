#pragma once
// The daily publish schedule ("cron": "open", "start_time", "end_time", "every" minutes, "max" a day) and its
// rules, apart from the dialog that edits it.
#include "core/Json.h"

#include <QString>
#include <optional>

namespace publishschedule {

Json defaults();
// A stored or given "cron" map with its keys in their expected types; a bad interval or maximum stays as it came
// so that check() refuses it.
Json normalised(const Json& cron);
// "every" keeps a fractional interval; a whole one is written as an integer.
Json intervalValue(const Json& v);
// "H:MM" or "HH:MM" to seconds since midnight.
int parseClockToSeconds(const QString& text);

struct Verdict {
    bool runs = false;      // the schedule can run (perhaps with a lowered maximum)
    QString message;        // what to tell the user, empty for nothing
    bool asError = false;   // shown as an error rather than a notice
    std::optional<std::int64_t> loweredMax; // the maximum the interval allows, when "max" was above it
};

// The schedule's refusals in the order they are checked.
Verdict check(const Json& cron);

} // namespace publishschedule
