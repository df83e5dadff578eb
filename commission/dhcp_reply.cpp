#include "commission/dhcp_reply.h"

#include <cstring>

namespace {

// The unit keeps its settings for good: there is no server to renew them with afterwards.
constexpr std::uint8_t kInfiniteLease[] = {0xFF, 0xFF, 0xFF, 0xFF};

void WriteFourByteOption(std::uint8_t* at, std::uint8_t tag, const void* value) {
    at[0] = tag;
    at[1] = bootp::kAddressLength;
    std::memcpy(at + 2, value, bootp::kAddressLength);
}

// The reader gives the flags as a number; on the wire they go most significant byte first.
void WriteFlags(std::uint8_t* at, std::uint16_t flags) {
    at[0] = static_cast<std::uint8_t>(flags >> 8);
    at[1] = static_cast<std::uint8_t>(flags);
}

}  // namespace

int WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit, std::uint8_t type,
                   Ipv4Net serverAddress) {
    using namespace bootp;
    const bool refusal = type == dhcp::kNak;
    std::memset(reply, 0, kDhcpReplyLength);
    reply[kOp] = kBootReply;
    reply[kHtype] = request.htype;
    reply[kHlen] = request.hlen;
    // hops and secs stay 0
    std::memcpy(reply + kXid, request.xid.data(), kXidLength);
    WriteFlags(reply + kFlags, request.flags);
    if (type == dhcp::kAck) {
        std::memcpy(reply + kCiaddr, &request.ciaddr, kAddressLength);
    }
    if (!refusal) {
        std::memcpy(reply + kYiaddr, &unit.ipAddress, kAddressLength);
    }
    // siaddr stays 0: there is nothing to boot from here
    std::memcpy(reply + kGiaddr, &request.giaddr, kAddressLength);
    std::memcpy(reply + kChaddr, request.chaddr.data(), request.chaddr.size());
    // sname and file stay 0
    std::memcpy(reply + kMagicCookie, kMagicCookieBytes, sizeof kMagicCookieBytes);
    reply[dhcp_reply::kMessageTypeOption] = dhcp_option::kMessageType;
    reply[dhcp_reply::kMessageTypeOption + 1] = 1;
    reply[dhcp_reply::kMessageTypeOption + 2] = type;
    WriteFourByteOption(reply + dhcp_reply::kServerIdOption, dhcp_option::kServerIdentifier, &serverAddress);
    if (refusal) {
        reply[dhcp_reply::kNakEndOption] = dhcp_option::kEnd;
        return kDhcpReplyLength;
    }
    WriteFourByteOption(reply + dhcp_reply::kLeaseTimeOption, dhcp_option::kLeaseTime, kInfiniteLease);
    WriteFourByteOption(reply + dhcp_reply::kMaskOption, dhcp_option::kSubnetMask, &unit.subnetMask);
    WriteFourByteOption(reply + dhcp_reply::kRouterOption, dhcp_option::kRouter, &unit.gateway);
    reply[dhcp_reply::kEndOption] = dhcp_option::kEnd;
    // the rest stays 0, padding the reply to the 300 bytes that BOOTP clients expect
    return kDhcpReplyLength;
}
