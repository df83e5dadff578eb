// The replies that the commissioning server writes, in the BOOTP layout: the DHCP replies
// (DHCPOFFER, DHCPACK, DHCPNAK) with their fields as RFC 2131's table 3 gives them for each
// message, and the BOOTP reply as it leaves this server. The layout is net/bootp_layout.h.
//
// A reply is 300 bytes, the size BOOTP clients expect, unless the unit's extras
// (commission/unit_extras_reply.h) and the options it echoes (61, RFC 6842; 82, RFC 3046, always
// last) need more: it then grows to hold them, up to ReplyLimit. What does not fit there is left
// out, and an echoed option left out is named in the result (82 has the room first, as a relay
// drops a reply without it).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "commission/dhcp_options.h"
#include "commission/unit_settings.h"
#include "net/bootp_request.h"

// The bytes a reply buffer holds: the longest reply ReplyLimit allows.
inline constexpr int kReplyBufferSize = bootp::kLargestReplyLength;

// The longest reply to `request`: 576 bytes, or its option 57 when that says more, but not past
// kReplyBufferSize. An option 57 below 576 breaks RFC 2132 and is not heeded.
int ReplyLimit(const BootpRequest& request);

struct WrittenReply {
    int length = 0;  // 300 to ReplyLimit
    // The echoed options left out, in the order they would have gone.
    std::array<LeftOutOption, 2> leftOut{};
    int leftOutCount = 0;

    std::span<const LeftOutOption> LeftOut() const {
        return {leftOut.data(), static_cast<std::size_t>(leftOutCount)};
    }
};

// Writes the reply of `type` (dhcp::kOffer, kAck or kNak) to `request` into `reply`, which holds
// kReplyBufferSize bytes; `serverAddress` is the server identifier. A DHCPACK to a DHCPINFORM
// assigns nothing: no yiaddr, no lease time.
WrittenReply WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit,
                            std::uint8_t type, Ipv4Net serverAddress);

// Writes the BOOTP reply to `request` into `reply` (kReplyBufferSize bytes): the specified one
// (WriteBootpReply), which a direct request without option 82 gets byte for byte. Through a
// relay it names the relay and carries the request's flags (RFC 1542 4.1.2: the relay reads the
// broadcast bit there), and a request's option 82 comes back before the end.
WrittenReply WriteServerBootpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit);
