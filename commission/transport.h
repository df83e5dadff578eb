// Where the commissioning server's datagrams go: the event loop's sockets, or a test's record.
#pragma once

#include <cstdint>

#include "commission/inbound_rule.h"
#include "commission/unit_settings.h"
#include "net/ipv4_address.h"

// Where the server's datagrams go. Each send returns 0, or the Windows Sockets error code of its
// failure (the server puts it in its send_failed event), so that nothing between the failing call
// and the event can change what the event says.
class CommissionTransport {
public:
    virtual ~CommissionTransport() = default;
    // To 255.255.255.255 port 68 out of the interface (by index).
    virtual int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) = 0;
    // Copies of that broadcast for a reply sent several times, as many as the transport sends in
    // one call: how many went out (0 to `copies`); the server sends the rest with SendBroadcast.
    virtual int SendBroadcastCopies(const std::uint8_t* /*packet*/, int /*length*/, int /*interfaceIndex*/,
                                    int /*copies*/) {
        return 0;
    }
    // To a client's own address (ciaddr) port 68 out of the interface (by index).
    virtual int SendUnicast(const std::uint8_t* packet, int length, Ipv4Net to, int interfaceIndex) = 0;
    // To a relay's port 67.
    virtual int SendToRelay(const std::uint8_t* packet, int length, Ipv4Net relay) = 0;
    // One verification probe to the unit's address: the SNMP GetRequest carrying `requestId` and
    // the unit's community, or an ICMP echo request (which has no use for either).
    virtual int SendProbe(const UnitSettings& unit, std::uint32_t requestId) = 0;
    // Takes one ICMP error that the probes met, as TakeProbeError in probe_errors.h does: 1 for a
    // port unreachable about `address`, 0 for another error, -1 when none is pending.
    virtual int TakeProbeError(Ipv4Net& /*address*/) { return -1; }
    // Whether the system's firewall lets the requests to port 67 through to this program, as far
    // as it can be read without privilege; asked only when a run has heard nothing for a while.
    virtual InboundRule InboundRuleOfThisProgram() { return InboundRule::kUnknown; }
};
