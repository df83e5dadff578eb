// The units file as the window writes it, and the unit dialog's fields read as a row of it is
// (ReadUnitRow), so that a unit typed in passes exactly the checks of a unit read from a file.
#pragma once

#include <string>
#include <vector>

#include "commission/text_form.h"
#include "commission/unit_row.h"
#include "commission/unit_settings.h"
#include "commission/units_file_layout.h"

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

// The units file as the window read it or last wrote it, to write the list over it in its form:
// its encoding and separator, its lines, the units as they stand in it (with their lines) and the
// defaults it was read with (what its empty cells mean).
struct UnitsFileKept {
    TextForm form;
    UnitsFileLayout layout;
    std::vector<UnitSettings> units;
    UnitDefaults defaults;
};

// A file not yet written: a header row (name,hw,ip,mask,gateway,community) in `form`, then a unit
// a row; a field that holds a separator, a quote or blanks at its ends, or begins with '#', is
// quoted.
UnitsFileKept NewUnitsFile(const TextForm& form);

// `units` as the file's bytes, in the file's form: its rows where the units are as they were, a
// new row for a unit added. `kept` then holds the file as written, and each unit its line in it.
std::string UnitsFileSaved(UnitsFileKept& kept, std::vector<UnitSettings>& units);

// The fields read as the units file reads a row, then checked against the list's other units
// (every one but the one at `editing`; -1 when adding). Empty and `unit` set, or the fault.
std::string ReadUnitFields(const UnitFields& fields, const std::vector<UnitSettings>& units, int editing,
                           UnitSettings& unit);
