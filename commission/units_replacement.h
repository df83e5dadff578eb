// A new list of units (the units file read again) matched against the one served, by the units'
// keys: which units keep their state and where they now stand, which start afresh.
#pragma once

#include <cstddef>
#include <vector>

#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "commission/unit_progress.h"
#include "commission/unit_settings.h"

// What a new list of units changed against the one served, by the units' keys.
struct UnitsChange {
    int added = 0;
    int removed = 0;
    int changed = 0;  // listed before with another setting (address, mask, gateway, name or options)
};

// The units found by key and by IPv4 address, in constant time.
struct UnitLookup {
    explicit UnitLookup(const std::vector<UnitSettings>& units);
    UnitIndex byKey;
    AddressIndex byAddress;
};

struct UnitsMatch {
    UnitsChange change;
    // Each unit served before: its place in the new list when it keeps its state, else -1.
    std::vector<int> movedTo;
    // The new list's units that start afresh, in order.
    std::vector<std::size_t> fresh;
    // The new list's progress: a unit listed before with the same settings keeps its own.
    std::vector<UnitProgress> progress;
};

UnitsMatch MatchUnits(const std::vector<UnitSettings>& before, const std::vector<UnitProgress>& progress,
                      const UnitIndex& byKey, const std::vector<UnitSettings>& after);
