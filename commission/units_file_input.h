// A units file read from its path as commission, its SIGHUP and the window all read it: a regular
// file (a FIFO or a device is refused, never waited on) or "-" for standard input, through one
// UnitsFileReader in bounded chunks, and taken only when it read whole and unchanged.
#pragma once

#include <string>
#include <vector>

#include "commission/unit_settings.h"
#include "commission/units_file.h"

struct UnitsRead {
    std::vector<UnitSettings> units;
    std::vector<std::string> faults;  // "NAME:LINE: message", each to be shown
    std::string cannotRead;           // why the file could not be read; empty when it was
    bool changed = false;             // it changed while it was read (cannotRead then says so)
};

// Whether a path "-" means standard input (the command's) or a file of that name (the window's).
enum class StandardInputName { kDash, kNone };

// The units of the file at `path` ("-": standard input, named <stdin> in faults, unless `dash`
// says otherwise). On a read that
// failed, or a file that was written, replaced or grew while it was read, no units and no faults:
// cannotRead says why.
UnitsRead ReadUnitsPath(const std::string& path, const UnitDefaults& defaults,
                        StandardInputName dash = StandardInputName::kDash);
