// One unit's fields, as a row of the units file gives them and as the window's unit dialog takes
// them: each read strictly (commission/strict_address.h) and checked on its own, in the order of
// the dialog's Go, then how they go together. Each fault is a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/unit_extras.h"
#include "commission/unit_fault.h"
#include "commission/unit_settings.h"
#include "net/ipv4_address.h"

// What a line's empty or missing mask and gateway take (--mask, --gateway).
struct UnitDefaults {
    std::optional<Ipv4Net> subnetMask;
    std::optional<Ipv4Net> gateway;
    ExtrasDefaults extras{};
};

// --mask and --gateway as given: empty on success, else the message.
std::string ReadDefault(const std::string& option, const std::string& text, UnitDefaults& defaults);

// A unit's fields as typed; empty where the row has none.
struct UnitRow {
    std::string_view hardware;
    std::string_view address;
    std::string_view mask;
    std::string_view gateway;
    std::string_view name;
    std::string_view community;
    ExtrasRow extras{};
};

// The row into `unit`, all but its line: true, or false with every fault of the row appended to
// `faults`, each with the field it is in (detail.field) and no line or column. On a fault `unit`
// is partly set.
bool ReadUnitRow(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit, std::vector<UnitFault>& faults);
// The same, for one fault at a time: nothing, or the row's first fault.
std::optional<UnitFault> ReadUnitRow(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit);

// The four fields as typed (mask and gateway may be empty) into `unit`: empty on success, else
// the message for the first field that fails.
std::string ConvertUnit(std::string_view hardwareAddress, std::string_view ipAddress, std::string_view subnetMask,
                        std::string_view gateway, const UnitDefaults& defaults, UnitSettings& unit);
