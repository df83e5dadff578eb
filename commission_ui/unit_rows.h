// What the Units list shows of a unit: its settings as the units file writes them, and its state
// and reason as the server last stood, in words.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "commission/unit_settings.h"

// The last two show what the unit's own requests said of it (its options 60 and 12).
enum class UnitColumn {
    kName, kHardware, kAddress, kMask, kGateway, kProtocol, kState, kReason, kVendorClass, kHostName, kCount
};

// The settings' columns: name (escaped), hardware address, address, mask, gateway.
std::array<std::string, static_cast<std::size_t>(UnitColumn::kCount)> UnitSettingsTexts(const UnitSettings& unit);

// "waiting", "offered", "configured", "active", "not active", "already configured".
std::string UnitStateText(const UnitProgress& progress);
// "BOOTP", "DHCP" or "".
std::string ProtocolText(Protocol protocol);
// The reason, while `serving` only once it says more than that the unit has not finished yet: a
// unit that has not asked yet is waiting, not failing.
std::string LiveReasonText(const UnitReason& reason, const UnitProgress& progress, const UnitSettings& unit,
                           bool serving);

// The units' progress and reasons (by unit, in the order of `before`) as the server keeps them
// when its list becomes `after` (ReplaceUnits): a unit listed again with the same settings keeps
// its own, any other starts afresh. The result is in the order of `after`.
void CarryUnitStates(const std::vector<UnitSettings>& before, const std::vector<UnitSettings>& after,
                     std::vector<UnitProgress>& progress, std::vector<UnitReason>& reasons);
