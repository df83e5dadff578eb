// The lines of a run in progress: how many units wait, and what a re-read of the units file did.
#include "commission/event_text.h"
#include "commission/event_text_shared.h"
#include "output/time_text.h"

namespace {

// One UnitsKept reason's words: its JSON name, and the line's text around the count of units, or
// `before` alone when `counted` is false.
struct KeptWords {
    UnitsKept key;
    const char* name;  // JSON's why
    const char* before;  // the words before the units served, which follow when `counted`
    const char* after;
    bool counted;
};
// Found by key through WordsOf. For kUnreadable and 41 units the line reads "Units file not read
// again: still serving the 41 units read before"; kCommandLine's line never names a count.
constexpr KeptWords kKept[] = {
    {UnitsKept::kUnreadable, "unreadable", "Units file not read again: still serving the ", " read before", true},
    {UnitsKept::kStandardInput, "standard_input", "Units read from standard input cannot be read again: still serving ",
     "", true},
    {UnitsKept::kCommandLine, "command_line",
     "No units file to read again: still serving the unit of the command line", "", false},
    {UnitsKept::kChanged, "changed", "Units file changed while it was read: still serving the ", " read before", true},
};

// Picks the singular only for exactly one: 1 gives "1 unit", 0 gives "0 units".
std::string UnitsText(int units) { return std::to_string(units) + (units == 1 ? " unit" : " units"); }

// "1 added, 0 removed, 0 changed; serving 41 units".
std::string ChangeCountsText(const UnitsChange& change, int units) {
    return std::to_string(change.added) + " added, " + std::to_string(change.removed) + " removed, " +
           std::to_string(change.changed) + " changed; serving " + UnitsText(units);
}

}  // namespace

// With 3 of 41 waiting, 38 configured, verifying on and 36 active: "Waiting for 3 of 41 units: 38
// configured, 36 active"; without verifying, the active count is left off.
std::string ProgressText(const RunCounts& counts) {
    return "Waiting for " + std::to_string(counts.waiting) + " of " + UnitsText(counts.units) + ": " +
           std::to_string(counts.configured) + " configured" +
           (counts.verifying ? ", " + std::to_string(counts.active) + " active" : "");
}

// Unlike the text, the event carries `active` whether or not the run verifies.
std::string ProgressJson(const RunCounts& counts, WallTime time) {
    return JsonText(nlohmann::json{{"event", "progress"},
                                   {"time", IsoTime(time)},
                                   {"units", counts.units},
                                   {"waiting", counts.waiting},
                                   {"configured", counts.configured},
                                   {"active", counts.active}});
}

std::string UnitsChangeText(const UnitsChange& change, int units) {
    return "Units file read again: " + ChangeCountsText(change, units);
}

// Same counts and tail as UnitsChangeText; only the opening words differ.
std::string UnitsListChangeText(const UnitsChange& change, int units) {
    return "Units list changed: " + ChangeCountsText(change, units);
}

std::string UnitsChangeJson(const UnitsChange& change, int units, WallTime time) {
    return JsonText(nlohmann::json{{"event", "units_read_again"},
                                   {"time", IsoTime(time)},
                                   {"added", change.added},
                                   {"removed", change.removed},
                                   {"changed", change.changed},
                                   {"units", units}});
}

// `units` is used only when the reason's words are `counted`.
std::string UnitsKeptText(UnitsKept why, int units) {
    const KeptWords& words = WordsOf(kKept, why);
    return words.counted ? words.before + UnitsText(units) + words.after : words.before;
}

// The event carries `units` for every reason, including those whose line does not show it.
std::string UnitsKeptJson(UnitsKept why, int units, WallTime time) {
    return JsonText(nlohmann::json{
        {"event", "units_kept"}, {"time", IsoTime(time)}, {"why", WordsOf(kKept, why).name}, {"units", units}});
}
