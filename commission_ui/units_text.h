// The units file as the window writes it, and the unit dialog's fields read as a row of it is
// (ReadUnitRow), so that a unit typed in passes exactly the checks of a unit read from a file.
#pragma once

#include <string>
#include <vector>

#include "commission/unit_settings.h"

// What the unit dialog shows and takes, as typed.
struct UnitFields {
    std::string name;
    std::string hardware;
    std::string address;
    std::string mask;
    std::string gateway;
    std::string community;
};

UnitFields FieldsOf(const UnitSettings& unit);

// A header row (name,hw,ip,mask,gateway,community), then a unit a row, each ending in a line feed;
// a field that holds a separator, a quote or blanks at its ends, or begins with '#', is quoted.
std::string UnitsFileText(const std::vector<UnitSettings>& units);

// The fields read as the units file reads a row, then checked against the list's other units
// (every one but the one at `editing`; -1 when adding). Empty and `unit` set, or the fault.
std::string ReadUnitFields(const UnitFields& fields, const std::vector<UnitSettings>& units, int editing,
                           UnitSettings& unit);
