/*
 * Matches a new unit list against the one it replaces by key. A unit whose settings are the same
 * carries its progress over and records where it moved. A unit that was added or changed is listed
 * as fresh.
 */
#include "commission/units_replacement.h"

UnitLookup::UnitLookup(const std::vector<UnitSettings>& units) : byKey(units.size()), byAddress(units.size()) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Each index is given the entry kLookAhead units ahead before the current one is inserted.
        if (i + kLookAhead < units.size()) {
            byKey.Prefetch(KeyOf(units[i + kLookAhead]));
            byAddress.Prefetch(units[i + kLookAhead].ipAddress);
        }
        byKey.Insert(KeyOf(units[i]), static_cast<int>(i));
        byAddress.Insert(units[i].ipAddress, static_cast<int>(i));
    }
}

UnitsMatch MatchUnits(const std::vector<UnitSettings>& before, const std::vector<UnitProgress>& progress,
                      const UnitIndex& byKey, const std::vector<UnitSettings>& after) {
    UnitsMatch match;
    match.movedTo.assign(before.size(), -1);
    match.progress.resize(after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const int was = byKey.Find(KeyOf(after[i]));
        if (was < 0) {
            ++match.change.added;
        } else if (!SameSettings(before[static_cast<std::size_t>(was)], after[i])) {
            ++match.change.changed;
        } else {
            match.movedTo[static_cast<std::size_t>(was)] = static_cast<int>(i);
            match.progress[i] = progress[static_cast<std::size_t>(was)];
            continue;
        }
        match.fresh.push_back(i);
    }
    // Every after unit not added matched a before unit, so the rest were removed: 5 before and 4
    // after, 1 of them added, gives 5 − 3 = 2.
    match.change.removed = static_cast<int>(before.size() - (after.size() - static_cast<std::size_t>(match.change.added)));
    return match;
}
