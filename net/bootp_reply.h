// The BOOTP reply that gives a unit its settings: 300 bytes, the same whether the configuration
// exchange or the commissioning server sends it.
#pragma once

#include <cstdint>

#include "net/bootp_layout.h"
#include "net/ipv4_address.h"

// What a unit is told, and the hardware address that tells it apart.
struct UnitAddressing {
    std::uint8_t hardwareAddress[bootp::kEthernetLength] = {};
    Ipv4Net ipAddress = 0;
    Ipv4Net subnetMask = 0;
    Ipv4Net gateway = 0;
};

// Writes the reply to the request of `xid` into `reply`, which holds bootp::kReplyLength bytes.
void WriteBootpReply(std::uint8_t* reply, const UnitAddressing& unit, const XidBytes& xid);
