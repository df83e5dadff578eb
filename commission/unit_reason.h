// Why a unit did not end configured and (when verifying) active, made from its state as it stands.
#pragma once

#include <array>
#include <cstdint>

#include "commission/unit_progress.h"
#include "commission/unlisted_units.h"

enum class ReasonCode {
    kNone,
    kNeverAsked,      // no request from its hardware address
    kSimilarHwHeard,  // never asked, but an unlisted address one typo away did, more than once and
                      // always on one interface: `hardwareAddress`, `heardCount`, `heardInterface`
    kOtherServer,     // took an address from another DHCP server: `server`
    kDeclined,        // declined the address (DHCPDECLINE)
    kNotOnLink,       // asked from a link or relay outside its subnet, and was not answered
    kAddressInUse,    // another device (or this host) answers at its address: `holder`
    kUnfinished,      // asked and was answered, but its exchange did not end in its configuration
    kNoAgent,         // configured; the probe met ICMP port unreachable: up, but no SNMP agent
    kNoAnswer,        // configured; nothing answered the probe
    kNoRoute,         // configured; this host has no route to its address
};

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
