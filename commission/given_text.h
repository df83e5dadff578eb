// What a unit was given beyond its address, mask and gateway, as its lines, the summary and JSON
// name it: "host unit7, boot unit7.img from 192.0.2.1".
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commission/unit_settings.h"

// "host unit7, dns 192.0.2.53 192.0.2.54, domain lab.example, ntp 192.0.2.123, boot unit7.img
// from 192.0.2.9, option 43"; the parts the unit has, in that order.
std::string GivenText(const UnitExtras& extras);
// The same as JSON members of `object`: "host_name", "dns" (a list), "domain", "ntp" (a list),
// "boot_server", "boot_file" and "options" (the raw options' tags).
void AddGivenJson(const UnitExtras& extras, nlohmann::json& object);
