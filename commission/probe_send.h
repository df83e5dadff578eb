// One unit's probe on the socket that every probe shares. An ICMP error that one probe met may
// fail the next send on that socket, whoever it goes to: Linux hands the pending error
// (ECONNREFUSED for a port unreachable, EHOSTUNREACH for a host unreachable) to the next call,
// Windows may fail it with WSAECONNRESET. Such a failure is not the unit's own.
#pragma once

#include <cstdint>

#include "commission/commission_server.h"
#include "net/ipv4_address.h"

// Sends the unit's probe. A failure that a pending error may have caused hands the pending
// errors to the server, each for the address it names, and sends again, a few times at most.
// The send's Windows Sockets error code when it failed of its own; 0 when it went out, and also
// when only pending errors kept failing it: the probe then goes out at its next turn.
int SendOwnProbe(CommissionTransport& transport, CommissionServer& server, const UnitSettings& unit,
                 std::uint32_t requestId);
