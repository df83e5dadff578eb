// One unit of a commissioning run: what it is to receive, and the line of the units file it came
// from (0 for a unit given on the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/bootp_reply.h"

// A unit's name from the units file: at most this many characters, counted as a person counts
// them, not in bytes.
inline constexpr std::size_t kLongestUnitName = 63;
// Room for the longest name in UTF-8 (up to 4 bytes a character) and a NUL, so that an event can
// carry it without allocating.
inline constexpr std::size_t kUnitNameSize = kLongestUnitName * 4 + 1;

// Up to this many name servers or time servers a unit is given.
inline constexpr std::size_t kMostServers = 4;
// The longest boot file: the reply's file field less its terminating NUL.
inline constexpr std::size_t kLongestBootFile = 127;

// An option sent as the administrator wrote it, whatever the client asked for.
struct RawOption {
    std::uint8_t tag = 0;
    std::vector<std::uint8_t> value;

    friend bool operator==(const RawOption&, const RawOption&) = default;
};

// What a unit is sent beyond its address, mask and gateway: each one empty or 0 when it has none.
struct UnitExtras {
    std::string hostName;                // 12
    std::vector<Ipv4Net> nameServers;    // 6
    std::string domain;                  // 15
    std::vector<Ipv4Net> timeServers;    // 42
    Ipv4Net bootServer = 0;              // siaddr, and 66 as text when asked for
    std::string bootFile;                // file, and 67 when asked for
    std::vector<RawOption> raw;          // in the order of their columns

    bool Empty() const;
    friend bool operator==(const UnitExtras&, const UnitExtras&) = default;
};

// What a unit is sent or asked with that is its own, beyond its address: each one empty when the
// units file gave none, for the run's own to take its place.
struct UnitOptions {
    std::string community;  // the file's community column: its verification probe's
    // One block for a unit that has any extras, none for one that has not: most runs give few or
    // none, and a run of 10,000 units keeps each unit's settings small. Never changed once read.
    std::shared_ptr<const UnitExtras> extras;

    friend bool operator==(const UnitOptions& a, const UnitOptions& b) {
        return a.community == b.community &&
               (a.extras == b.extras || (a.extras && b.extras && *a.extras == *b.extras));
    }
};

struct UnitSettings : UnitAddressing {
    int line = 0;
    std::string name;  // the file's name column; empty when none was given
    UnitOptions options;
};

// A unit listed again with these as they were (its address, mask, gateway, name and options;
// its line may move) keeps its state while serving; its key is matched first.
bool SameSettings(const UnitSettings& a, const UnitSettings& b);
