// --units FILE with --mask and --gateway, read as commission and listen both take them: a regular
// file or "-" for standard input, every fault printed on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "commission/unit_settings.h"
#include "commission/io/units_file_input.h"

// --mask and --gateway, or nothing once the fault is printed.
std::optional<UnitDefaults> ReadUnitDefaults(const GivenOptions& options);
// A read of the units file at `path` taken: its units, or nothing once its faults, or why it
// could not be read, are printed.
std::optional<std::vector<UnitSettings>> TakeUnitsRead(const std::string& path, UnitsRead read);
// The units of options["units"], or nothing once the faults are printed.
std::optional<std::vector<UnitSettings>> ReadUnitsOption(const GivenOptions& options);
// commission --check FILE: the file read with every check and --mask and --gateway, and nothing
// served: every fault printed, or a line that counts the units. The options that only serving
// uses are ignored, so that a run's own command line, --units turned into --check, checks its
// file. The exit status: 0, or 2 for a faulty file or a usage error.
int CheckUnitsOption(const GivenOptions& options);
