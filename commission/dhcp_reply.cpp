#include "commission/dhcp_reply.h"

#include <cstring>
#include <span>

#include "net/bootp_reply.h"

namespace {

// The unit keeps its settings for good: there is no server to renew them with afterwards.
constexpr std::uint8_t kInfiniteLease[] = {0xFF, 0xFF, 0xFF, 0xFF};

std::size_t WriteFourByteOption(std::uint8_t* reply, std::size_t at, std::uint8_t tag, const void* value) {
    reply[at] = tag;
    reply[at + 1] = bootp::kAddressLength;
    std::memcpy(reply + at + 2, value, bootp::kAddressLength);
    return at + 2 + bootp::kAddressLength;
}

// The reader gives the flags as a number; on the wire they go most significant byte first.
void WriteFlags(std::uint8_t* at, std::uint16_t flags) {
    at[0] = static_cast<std::uint8_t>(flags >> 8);
    at[1] = static_cast<std::uint8_t>(flags);
}

std::size_t OptionSize(const std::optional<std::span<const std::uint8_t>>& value) {
    return value ? 2 + value->size() : 0;
}

// Copies the request's option `tag` at `at` when it is there and fits with `after` more bytes
// and the end option before the reply's end; returns where the next option goes.
std::size_t Echo(std::uint8_t* reply, std::size_t at, std::uint8_t tag,
                 const std::optional<std::span<const std::uint8_t>>& value, std::size_t after) {
    if (!value || at + OptionSize(value) + after + 1 > static_cast<std::size_t>(bootp::kReplyLength)) {
        return at;
    }
    reply[at] = tag;
    reply[at + 1] = static_cast<std::uint8_t>(value->size());
    std::memcpy(reply + at + 2, value->data(), value->size());
    return at + OptionSize(value);
}

// Options 61 and 82 as the request carried them, then the end.
void EchoAndEnd(std::uint8_t* reply, std::size_t at, const BootpRequest& request, bool clientIdentifier) {
    if (clientIdentifier) {
        // Room is kept for option 82 when it fits at all.
        const std::size_t relayInformation = OptionSize(request.relayAgentInformation);
        const bool relayInformationFits = at + relayInformation + 1 <= static_cast<std::size_t>(bootp::kReplyLength);
        at = Echo(reply, at, dhcp_option::kClientIdentifier, request.clientIdentifier,
                  relayInformationFits ? relayInformation : 0);
    }
    at = Echo(reply, at, dhcp_option::kRelayAgentInformation, request.relayAgentInformation, 0);
    reply[at] = dhcp_option::kEnd;
}

}  // namespace

int WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit, std::uint8_t type,
                   Ipv4Net serverAddress) {
    using namespace bootp;
    const bool refusal = type == dhcp::kNak;
    const bool inform = request.messageType == dhcp::kInform;
    std::memset(reply, 0, kDhcpReplyLength);
    reply[kOp] = kBootReply;
    reply[kHtype] = request.htype;
    reply[kHlen] = request.hlen;
    // hops and secs stay 0
    std::memcpy(reply + kXid, request.xid.data(), kXidLength);
    // RFC 2131 4.3.2: "the server MUST set the broadcast bit in the DHCPNAK" it sends to a
    // relay, which could not reach a client without an address otherwise.
    const bool relayed = request.giaddr != 0;
    WriteFlags(reply + kFlags, refusal && relayed ? static_cast<std::uint16_t>(request.flags | kBroadcastFlag) : request.flags);
    if (type == dhcp::kAck) {
        std::memcpy(reply + kCiaddr, &request.ciaddr, kAddressLength);
    }
    if (!refusal && !inform) {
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
    std::size_t at = WriteFourByteOption(reply, dhcp_reply::kServerIdOption, dhcp_option::kServerIdentifier,
                                         &serverAddress);
    if (!refusal) {
        // RFC 2131 4.3.5: the DHCPACK to a DHCPINFORM carries no lease time.
        if (!inform) {
            at = WriteFourByteOption(reply, at, dhcp_option::kLeaseTime, kInfiniteLease);
        }
        at = WriteFourByteOption(reply, at, dhcp_option::kSubnetMask, &unit.subnetMask);
        at = WriteFourByteOption(reply, at, dhcp_option::kRouter, &unit.gateway);
    }
    EchoAndEnd(reply, at, request, true);
    // the rest stays 0, padding the reply to the 300 bytes that BOOTP clients expect
    return kDhcpReplyLength;
}

int WriteServerBootpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit) {
    using namespace bootp;
    WriteBootpReply(reply, unit, request.xid);
    if (request.giaddr != 0) {
        // RFC 1542: a reply through a relay names the relay, or the relay drops it.
        std::memcpy(reply + kGiaddr, &request.giaddr, kAddressLength);
        WriteFlags(reply + kFlags, request.flags);
    }
    if (request.relayAgentInformation) {
        EchoAndEnd(reply, kEndOption, request, false);
    }
    return kReplyLength;
}
