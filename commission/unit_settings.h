// One unit of a commissioning run: what it is to receive, and the line of the units file it came
// from (0 for a unit given on the command line).
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "unit/parameters_dlg.h"

struct UnitSettings {
    std::uint8_t hardwareAddress[kHardwareAddressLength] = {};
    in_addr_t ipAddress = 0;  // network byte order, as the dialog's conversions give it
    in_addr_t subnetMask = 0;
    in_addr_t gateway = 0;
    int line = 0;
};

// The six bytes as one number, first byte highest: the key the units are looked up by.
std::uint64_t HardwareKey(const std::uint8_t* hardwareAddress);
