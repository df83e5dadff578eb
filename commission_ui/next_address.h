// The address that "Add as unit…" suggests: the next one free in the list's subnet.
#pragma once

#include <optional>
#include <vector>

#include "commission/unit_settings.h"

// In the subnet of the list's first unit: the first address above the highest one listed in it
// that no unit holds and no unit has as its gateway, else the lowest such address; never the
// subnet's network or broadcast address. None for an empty list or a full subnet.
std::optional<Ipv4Net> NextFreeAddress(const std::vector<UnitSettings>& units);
