// The answer to one valid request from a listed unit, as RFC 951/1542 (BOOTP) and RFC 2131 (DHCP) give
// it. Pure: the request, the unit's settings and this server's address on the arrival interface
// in, what happened and what to send out.
#pragma once

#include "net/bootp_request.h"
#include "commission/unit_settings.h"

enum class Verdict {
    kReplied,        // BOOTP: the specified reply
    kOffered,        // DHCPOFFER
    kAcknowledged,   // DHCPACK
    kRefused,        // DHCPNAK: it asked for an address that is not its own
    kOtherServer,    // a DHCPREQUEST or DHCPDECLINE meant for another server: no answer
    kDeclined,       // DHCPDECLINE: the address is in use; no answer
    kNoAddressHere,  // DHCP on an interface without an IPv4 address: no answer
    kNoAnswer,       // DHCPRELEASE, DHCPINFORM, and what no client sends to a server
};

struct Decision {
    Verdict verdict = Verdict::kNoAnswer;
    // Sends of the one reply: the specified five for a broadcast BOOTP reply, else one.
    int sends = 0;
    // The relay's address (giaddr) to unicast to on port 67; 0 to broadcast to port 68.
    Ipv4Net relay = 0;
};

// `serverAddress` is this host's address on the interface the request came in on, 0 if it has none.
Decision Decide(const BootpRequest& request, const UnitSettings& unit, Ipv4Net serverAddress);
