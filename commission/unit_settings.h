// One unit of a commissioning run: what it is to receive, and the line of the units file it came
// from (0 for a unit given on the command line).
#pragma once

#include <cstdint>

#include "net/bootp_reply.h"

struct UnitSettings : UnitAddressing {
    int line = 0;
};

// The six bytes as one number, first byte highest: the key the units are looked up by.
std::uint64_t HardwareKey(const std::uint8_t* hardwareAddress);
