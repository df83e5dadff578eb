// Why a unit did not end configured and (when verifying) active, made from its state as it stands.
#pragma once

#include <array>
#include <cstdint>

#include "commission/reason_code.h"
#include "commission/unit_progress.h"
#include "commission/unlisted_units.h"

struct UnitReason {
    ReasonCode code = ReasonCode::kNone;
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};  // kSimilarHwHeard
    std::uint64_t heardCount = 0;                                        // kSimilarHwHeard
    InterfaceNameText heardInterface{};                                  // kSimilarHwHeard
    Ipv4Net server = 0;                                                  // kOtherServer
    AddressHolder holder;                                                // kAddressInUse
};

// `verifying`: the run verifies its units; `heard`: the unlisted addresses heard, among which a
// unit that never asked may find the one its label was misread as.
UnitReason ReasonOf(const UnitSettings& unit, const UnitProgress& progress, bool verifying,
                    const UnlistedUnits& heard);
