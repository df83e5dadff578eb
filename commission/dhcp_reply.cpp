#include "commission/dhcp_reply.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "commission/unit_extras_reply.h"
#include "net/bootp_reply.h"

namespace {

using EchoedOption = std::optional<std::span<const std::uint8_t>>;

// The unit keeps its settings for good: there is no server to renew them with afterwards.
constexpr std::uint8_t kInfiniteLease[] = {0xFF, 0xFF, 0xFF, 0xFF};

// The reader gives the flags as a number; on the wire they go most significant byte first.
void WriteFlags(std::uint8_t* at, std::uint16_t flags) {
    at[0] = static_cast<std::uint8_t>(flags >> 8);
    at[1] = static_cast<std::uint8_t>(flags);
}

void LeaveOut(WrittenReply& written, std::uint8_t tag, const EchoedOption& value, std::uint8_t replyType,
              int limit) {
    written.leftOut[static_cast<std::size_t>(written.leftOutCount++)] =
        LeftOutOption{tag, replyType, static_cast<int>(OptionBytes(value->size())), limit};
}

// The room to keep for the request's option 82 ahead of options that may be left out: its bytes
// when it fits at all.
std::size_t AgentRoom(const DhcpOptionAppender& options, const BootpRequest& request) {
    const EchoedOption& agent = request.relayAgentInformation;
    return agent && options.Fits(agent->size()) ? OptionBytes(agent->size()) : 0;
}

// The boot server and file in the fixed fields, where boot firmware looks for them first.
void WriteBootFields(std::uint8_t* reply, const UnitExtras& extras) {
    std::memcpy(reply + bootp::kSiaddr, &extras.bootServer, bootp::kAddressLength);
    std::memcpy(reply + bootp::kFile, extras.bootFile.data(), extras.bootFile.size());
}

// Options 61 (when `clientIdentifier`) and 82 as the request carried them, then the end; the
// reply's length, padded to the 300 bytes that BOOTP clients expect.
WrittenReply EchoAndEnd(DhcpOptionAppender& options, const BootpRequest& request, bool clientIdentifier,
                        std::uint8_t replyType, int limit) {
    WrittenReply written;
    const EchoedOption& agent = request.relayAgentInformation;
    const std::size_t agentRoom = AgentRoom(options, request);
    if (clientIdentifier && request.clientIdentifier &&
        !options.Append(dhcp_option::kClientIdentifier, *request.clientIdentifier, agentRoom)) {
        LeaveOut(written, dhcp_option::kClientIdentifier, request.clientIdentifier, replyType, limit);
    }
    if (agent && !options.Append(dhcp_option::kRelayAgentInformation, *agent)) {
        LeaveOut(written, dhcp_option::kRelayAgentInformation, agent, replyType, limit);
    }
    written.length = std::max(static_cast<int>(options.End()), bootp::kReplyLength);
    return written;
}

}  // namespace

int ReplyLimit(const BootpRequest& request) {
    const int asked = request.maxMessageSize.value_or(0);
    return std::min(std::max(asked, bootp::kAcceptedReplyLength), kReplyBufferSize);
}

WrittenReply WriteDhcpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit,
                            std::uint8_t type, Ipv4Net serverAddress) {
    using namespace bootp;
    const bool refusal = type == dhcp::kNak;
    const bool inform = request.messageType == dhcp::kInform;
    // Past 300 bytes only what is written goes out.
    std::memset(reply, 0, kReplyLength);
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
    // siaddr and file stay 0 unless the unit has a boot server or file
    std::memcpy(reply + kGiaddr, &request.giaddr, kAddressLength);
    std::memcpy(reply + kChaddr, request.chaddr.data(), request.chaddr.size());
    // sname stays 0
    std::memcpy(reply + kMagicCookie, kMagicCookieBytes, sizeof kMagicCookieBytes);
    // The options ahead of the echoed ones fit any limit: 31 bytes past offset 240.
    const int limit = ReplyLimit(request);
    DhcpOptionAppender options(reply, kOptions, static_cast<std::size_t>(limit));
    const std::uint8_t messageType[] = {type};
    options.Append(dhcp_option::kMessageType, messageType);
    options.AppendAddress(dhcp_option::kServerIdentifier, serverAddress);
    if (!refusal) {
        // RFC 2131 4.3.5: the DHCPACK to a DHCPINFORM carries no lease time.
        if (!inform) {
            options.Append(dhcp_option::kLeaseTime, kInfiniteLease);
        }
        options.AppendAddress(dhcp_option::kSubnetMask, unit.subnetMask);
        options.AppendAddress(dhcp_option::kRouter, unit.gateway);
        if (const UnitExtras* extras = unit.options.extras.get()) {
            WriteBootFields(reply, *extras);
            AppendExtras(options, *extras, ChooseOptions(*extras, request.parameterRequestList),
                         AgentRoom(options, request));
        }
    }
    return EchoAndEnd(options, request, true, type, limit);
}

WrittenReply WriteServerBootpReply(std::uint8_t* reply, const BootpRequest& request, const UnitSettings& unit) {
    using namespace bootp;
    WriteBootpReply(reply, unit, request.xid);
    if (request.giaddr != 0) {
        // RFC 1542: a reply through a relay names the relay, or the relay drops it.
        std::memcpy(reply + kGiaddr, &request.giaddr, kAddressLength);
        WriteFlags(reply + kFlags, request.flags);
    }
    const UnitExtras* extras = unit.options.extras.get();
    if (!request.relayAgentInformation && !extras) {
        return WrittenReply{kReplyLength, {}, 0};
    }
    // The unit's extras (RFC 1497's vendor extensions) and the echo go where the specified reply
    // has its end.
    const int limit = ReplyLimit(request);
    DhcpOptionAppender options(reply, kEndOption, static_cast<std::size_t>(limit));
    if (extras) {
        WriteBootFields(reply, *extras);
        AppendExtras(options, *extras, ChooseOptions(*extras, std::nullopt), AgentRoom(options, request));
    }
    return EchoAndEnd(options, request, false, 0, limit);
}
