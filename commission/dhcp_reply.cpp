#include "commission/dhcp_reply.h"

#include <cstring>

#include "net/bootp_exchange.h"

namespace {

constexpr std::uint8_t kBootReply = 2;
constexpr std::uint8_t kCookie[] = {99, 130, 83, 99};
constexpr std::uint8_t kMessageTypeTag = 53;
constexpr std::uint8_t kServerIdTag = 54;
constexpr std::uint8_t kLeaseTimeTag = 51;
constexpr std::uint8_t kSubnetMaskTag = 1;
constexpr std::uint8_t kRouterTag = 3;
constexpr std::uint8_t kEndTag = 255;
// The unit keeps its settings for good: there is no server to renew them with afterwards.
constexpr std::uint8_t kInfiniteLease[] = {0xFF, 0xFF, 0xFF, 0xFF};

void WriteFourByteOption(std::uint8_t* at, std::uint8_t tag, const void* value) {
    at[0] = tag;
    at[1] = 4;
    std::memcpy(at + 2, value, 4);
}

// The reader gives xid and flags as numbers; on the wire they go most significant byte first.
void WriteBigEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace

int WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit, std::uint8_t type,
                   in_addr_t serverAddress) {
    using namespace bootp;
    const bool refusal = type == dhcp::kNak;
    std::memset(reply, 0, kDhcpReplyLength);
    reply[kOp] = kBootReply;
    reply[kHtype] = request.htype;
    reply[kHlen] = request.hlen;
    // hops and secs stay 0
    WriteBigEndian(reply + kXid, request.xid, 4);
    WriteBigEndian(reply + kFlags, request.flags, 2);
    if (type == dhcp::kAck) {
        std::memcpy(reply + kCiaddr, &request.ciaddr, 4);
    }
    if (!refusal) {
        std::memcpy(reply + kYiaddr, &unit.ipAddress, 4);
    }
    // siaddr stays 0: there is nothing to boot from here
    std::memcpy(reply + kGiaddr, &request.giaddr, 4);
    std::memcpy(reply + kChaddr, request.chaddr.data(), request.chaddr.size());
    // sname and file stay 0
    std::memcpy(reply + kVendor, kCookie, sizeof kCookie);
    reply[dhcp_reply::kMessageTypeOption] = kMessageTypeTag;
    reply[dhcp_reply::kMessageTypeOption + 1] = 1;
    reply[dhcp_reply::kMessageTypeOption + 2] = type;
    WriteFourByteOption(reply + dhcp_reply::kServerIdOption, kServerIdTag, &serverAddress);
    if (refusal) {
        reply[dhcp_reply::kNakEndOption] = kEndTag;
        return kDhcpReplyLength;
    }
    WriteFourByteOption(reply + dhcp_reply::kLeaseTimeOption, kLeaseTimeTag, kInfiniteLease);
    WriteFourByteOption(reply + dhcp_reply::kMaskOption, kSubnetMaskTag, &unit.subnetMask);
    WriteFourByteOption(reply + dhcp_reply::kRouterOption, kRouterTag, &unit.gateway);
    reply[dhcp_reply::kEndOption] = kEndTag;
    // the rest stays 0, padding the reply to the 300 bytes that BOOTP clients expect
    return kDhcpReplyLength;
}
