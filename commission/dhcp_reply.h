// The DHCP reply (DHCPOFFER, DHCPACK, DHCPNAK) in the BOOTP layout of 300 bytes, its fields as
// RFC 2131's table 3 gives them for each message.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "net/bootp_request.h"
#include "commission/unit_settings.h"

inline constexpr int kDhcpReplyLength = 300;

// Option offsets in a reply that assigns an address; a DHCPNAK ends after the server identifier.
namespace dhcp_reply {
inline constexpr std::size_t kMessageTypeOption = 240;  // 53, 1, type
inline constexpr std::size_t kServerIdOption = 243;     // 54, 4, address
inline constexpr std::size_t kLeaseTimeOption = 249;    // 51, 4, seconds
inline constexpr std::size_t kMaskOption = 255;         // 1, 4, mask
inline constexpr std::size_t kRouterOption = 261;       // 3, 4, router
inline constexpr std::size_t kEndOption = 267;          // 255
inline constexpr std::size_t kNakEndOption = 249;       // 255
}  // namespace dhcp_reply

// Writes the reply of `type` (dhcp::kOffer, kAck or kNak) to `request` into `reply`, which holds
// kDhcpReplyLength bytes; `serverAddress` is the server identifier. Returns the length.
int WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit, std::uint8_t type,
                   in_addr_t serverAddress);
