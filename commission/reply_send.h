// Sends one reply as a decision says: to the relay, to the client's own address, or broadcast out
// of the arrival interface, as many copies as the decision asks for.
#pragma once

#include <array>
#include <cstdint>

#include "commission/dhcp_decision.h"
#include "commission/transport.h"
#include "net/bootp_exchange.h"

// How the copies went: how many went out, and the Windows Sockets error code of each that did not.
struct ReplySent {
    int delivered = 0;
    int failed = 0;
    std::array<int, kReplySends> errors{};  // the first `failed`
};

ReplySent SendReply(CommissionTransport& transport, const std::uint8_t* reply, int length, const Decision& decision,
                    int interfaceIndex);
