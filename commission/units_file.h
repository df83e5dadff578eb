// The units file: a CSV line per unit, hw,ip[,mask[,gateway]]. Every field goes through the
// dialog's conversions, in the order and with the messages of its Go; every fault is collected
// with its file name and line, so that a user mends them all in one go.
#pragma once

#include <netinet/in.h>

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "commission/unit_settings.h"

// What a line's empty or missing mask and gateway take (--mask, --gateway).
struct UnitDefaults {
    std::optional<in_addr_t> subnetMask;
    std::optional<in_addr_t> gateway;
};

// The four fields as typed (mask and gateway may be empty) into `unit`: empty on success, else
// the message for the first field that fails.
std::string ConvertUnit(const std::string& hardwareAddress, const std::string& ipAddress,
                        const std::string& subnetMask, const std::string& gateway, const UnitDefaults& defaults,
                        UnitSettings& unit);

struct UnitsFile {
    std::vector<UnitSettings> units;
    std::vector<std::string> faults;  // "NAME:LINE: message", in line order
    int readError = 0;                // errno of a failed read (a directory, an I/O error); nothing else is set
};

// Reads every line of `in`; `name` is what the fault messages call the file.
UnitsFile ReadUnitsFile(std::istream& in, const std::string& name, const UnitDefaults& defaults);
