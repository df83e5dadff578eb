// One unit of a commissioning run: what it is to receive, and the line of the units file it came
// from (0 for a unit given on the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/bootp_reply.h"

// A unit's name from the units file: at most this many bytes of UTF-8 and a NUL, so that an
// event can carry it without allocating.
inline constexpr std::size_t kUnitNameSize = 64;

struct UnitSettings : UnitAddressing {
    int line = 0;
    std::string name;       // the file's name column; empty when none was given
    std::string community;  // the file's community column; empty when none was given
};

// A unit listed again with these as they were (its address, mask, gateway, name and community;
// its line may move) keeps its state while serving; its key is matched first.
bool SameSettings(const UnitSettings& a, const UnitSettings& b);
