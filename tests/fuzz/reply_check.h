// What any reply to a request must hold, whichever path wrote it: between 300 bytes and the
// request's limit, no longer than its end option needs; its options, from the cookie on, end
// within it with only padding after; option 82 as the request carried it, byte for byte and
// the last before the end; option 61 likewise in a DHCP reply, unless it could not fit beside 82.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "commission/dhcp_reply.h"
#include "fuzz_check.h"
#include "net/bootp_request.h"

inline bool SameBytes(const std::uint8_t* at, std::span<const std::uint8_t> value) {
    return value.empty() || std::memcmp(at, value.data(), value.size()) == 0;
}

// Returns how many of the two echoed options the reply carries.
inline int CheckReplyOptions(const std::uint8_t* reply, std::size_t length, const BootpRequest& request,
                              bool dhcpReply) {
    const int limit = ReplyLimit(request);
    FUZZ_CHECK(length >= static_cast<std::size_t>(bootp::kReplyLength) && length <= static_cast<std::size_t>(limit));
    std::size_t at = bootp::kOptions;
    std::optional<std::size_t> identifierAt;
    std::optional<std::size_t> agentAt;
    std::optional<std::size_t> lastAt;
    while (at < length && reply[at] != dhcp_option::kEnd) {
        FUZZ_CHECK(reply[at] != dhcp_option::kPad);
        FUZZ_CHECK(at + 2 <= length && at + 2 + reply[at + 1] <= length);
        if (reply[at] == dhcp_option::kClientIdentifier) {
            FUZZ_CHECK(!identifierAt);
            identifierAt = at;
        }
        if (reply[at] == dhcp_option::kRelayAgentInformation) {
            FUZZ_CHECK(!agentAt);
            agentAt = at;
        }
        lastAt = at;
        at += 2 + std::size_t{reply[at + 1]};
    }
    FUZZ_CHECK(at < length);
    const std::size_t end = at;
    for (std::size_t padding = end + 1; padding < length; ++padding) {
        FUZZ_CHECK(reply[padding] == 0);
    }
    FUZZ_CHECK(length == static_cast<std::size_t>(bootp::kReplyLength) || length == end + 1);

    const auto& agent = request.relayAgentInformation;
    FUZZ_CHECK(agentAt.has_value() == agent.has_value());
    if (agent) {
        FUZZ_CHECK(lastAt == agentAt);
        FUZZ_CHECK(reply[*agentAt + 1] == agent->size() && SameBytes(reply + *agentAt + 2, *agent));
    }
    const auto& identifier = request.clientIdentifier;
    const int echoed = agentAt ? 1 : 0;
    if (!dhcpReply || !identifier) {
        FUZZ_CHECK(!identifierAt);
        return echoed;
    }
    if (!identifierAt) {
        FUZZ_CHECK(end + 2 + identifier->size() + 1 > static_cast<std::size_t>(limit));
        return echoed;
    }
    FUZZ_CHECK(reply[*identifierAt + 1] == identifier->size() && SameBytes(reply + *identifierAt + 2, *identifier));
    return echoed + 1;
}
