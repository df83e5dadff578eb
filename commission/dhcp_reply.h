// The DHCP reply (DHCPOFFER, DHCPACK, DHCPNAK) in the BOOTP layout of 300 bytes, its fields as
// RFC 2131's table 3 gives them for each message; the layout is net/bootp_layout.h.
#pragma once

#include <cstdint>

#include "net/bootp_request.h"
#include "commission/unit_settings.h"

inline constexpr int kDhcpReplyLength = bootp::kReplyLength;

// Writes the reply of `type` (dhcp::kOffer, kAck or kNak) to `request` into `reply`, which holds
// kDhcpReplyLength bytes; `serverAddress` is the server identifier. Returns the length.
int WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit, std::uint8_t type,
                   Ipv4Net serverAddress);
