// The replies that the commissioning server writes, in the BOOTP layout of 300 bytes: the DHCP
// replies (DHCPOFFER, DHCPACK, DHCPNAK) with their fields as RFC 2131's table 3 gives them for
// each message, and the BOOTP reply as it leaves this server. The layout is net/bootp_layout.h.
//
// Every reply stays the 300 bytes that BOOTP clients and relays expect and that this server
// writes into one buffer: the echoed options (61, RFC 6842; 82, RFC 3046, always last) go before
// the end option when they fit, and are left out when they do not (82 has the room first, as a
// relay drops a reply without it).
#pragma once

#include <cstdint>

#include "net/bootp_request.h"
#include "commission/unit_settings.h"

inline constexpr int kDhcpReplyLength = bootp::kReplyLength;

// Writes the reply of `type` (dhcp::kOffer, kAck or kNak) to `request` into `reply`, which holds
// kDhcpReplyLength bytes; `serverAddress` is the server identifier. A DHCPACK to a DHCPINFORM
// assigns nothing: no yiaddr, no lease time. Returns the length.
int WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit, std::uint8_t type,
                   Ipv4Net serverAddress);

// Writes the BOOTP reply to `request` into `reply` (bootp::kReplyLength bytes): the specified
// one (WriteBootpReply), which a direct request without option 82 gets byte for byte. Through a
// relay it names the relay and carries the request's flags (RFC 1542 4.1.2: the relay reads the
// broadcast bit there), and a request's option 82 comes back before the end. Returns the length.
int WriteServerBootpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit);
