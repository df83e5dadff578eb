// One unit of a commissioning run: what it is to receive, and the line of the units file it came
// from (0 for a unit given on the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/bootp_reply.h"

// A unit's name from the units file: at most this many characters, counted as a person counts
// them, not in bytes.
inline constexpr std::size_t kLongestUnitName = 63;
// Room for the longest name in UTF-8 (up to 4 bytes a character) and a NUL, so that an event can
// carry it without allocating.
inline constexpr std::size_t kUnitNameSize = kLongestUnitName * 4 + 1;

// What a unit is sent or asked with that is its own, beyond its address: each one empty when the
// units file gave none, for the run's own to take its place.
struct UnitOptions {
    std::string community;  // the file's community column: its verification probe's

    friend bool operator==(const UnitOptions&, const UnitOptions&) = default;
};

struct UnitSettings : UnitAddressing {
    int line = 0;
    std::string name;  // the file's name column; empty when none was given
    UnitOptions options;
};

// A unit listed again with these as they were (its address, mask, gateway, name and options;
// its line may move) keeps its state while serving; its key is matched first.
bool SameSettings(const UnitSettings& a, const UnitSettings& b);
