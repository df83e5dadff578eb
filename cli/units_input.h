// --units FILE with --mask and --gateway, read as commission and listen both take them: a regular
// file or "-" for standard input, every fault printed on standard error.
#pragma once

#include <optional>
#include <vector>

#include "cli/cli_common.h"
#include "commission/unit_settings.h"

// The units of options["units"], or nothing once the faults are printed.
std::optional<std::vector<UnitSettings>> ReadUnitsOption(const GivenOptions& options);
