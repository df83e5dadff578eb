// The answer to one valid request from a listed unit, as RFC 951/1542 (BOOTP) and RFC 2131 (DHCP) give
// it. Pure: the request, the unit's settings and this host's addresses in, what happened and
// what to send out.
#pragma once

#include <span>

#include "commission/unit_settings.h"
#include "net/bootp_request.h"
#include "net/interface_address.h"

enum class Verdict {
    kReplied,        // BOOTP: the specified reply
    kOffered,        // DHCPOFFER
    kAcknowledged,   // DHCPACK
    kInformed,       // DHCPACK to a DHCPINFORM: settings, no address
    kRefused,        // DHCPNAK: it asked for an address that is not its own
    kOtherServer,    // a DHCPREQUEST or DHCPDECLINE meant for another server: no answer
    kDeclined,       // DHCPDECLINE of the unit's address to this server: the address is in use; no answer
    kNoAddressHere,  // DHCP on an interface without an IPv4 address: no answer
    kNotOnLink,      // the unit's subnet is not where it asked from (the link or the relay's): no answer
    kBadRelay,       // giaddr is no relay's address (Decision::relayFault): no answer
    kNoAnswer,       // DHCPRELEASE, what no client sends to a server, a declined address, a DECLINE
                     // that does not name this server and the unit's address
};

// Why a giaddr is not believed to be a relay's.
enum class RelayFault : std::uint8_t {
    kNone,
    kThisNetwork,    // 0.0.0.0/8
    kLoopback,       // 127.0.0.0/8
    kMulticast,      // 224.0.0.0/4
    kBroadcast,      // 255.255.255.255, or the broadcast address of one of this host's subnets
    kNetwork,        // the network address of one of this host's subnets
    kThisHost,       // one of this host's addresses
    kArrivalLink,    // in a subnet of the arrival interface: a relay on our own link is none
};

// This host's IPv4 addresses when the request came.
struct LinkFacts {
    std::span<const InterfaceAddress> arrival;  // on the interface it came in on
    std::span<const InterfaceAddress> host;     // all of them
};

struct Decision {
    Verdict verdict = Verdict::kNoAnswer;
    // Sends of the one reply: the specified five for a broadcast BOOTP reply, else one.
    int sends = 0;
    // The relay's address (giaddr) to unicast to on port 67; 0 to send to the client on port 68.
    Ipv4Net relay = 0;
    // The client's own address (ciaddr) to unicast to on port 68; 0 to broadcast.
    Ipv4Net unicast = 0;
    // This server's identifier for the unit: this host's address in the unit's subnet on the
    // arrival interface, else the interface's first.
    Ipv4Net serverAddress = 0;
    RelayFault relayFault = RelayFault::kNone;  // kBadRelay: why
};

// `declined`: the unit declined its address earlier in the run (RFC 2131 4.3.3: it is not
// offered again).
Decision Decide(const BootpRequest& request, const UnitSettings& unit, const LinkFacts& link, bool declined);

// What a DHCPDECLINE of the unit's address comes to once the address has been looked at after it.
// Its options 54 and 50 are in the broadcast DHCPOFFER, so anyone on the link can send one: it is
// believed only when a device other than the unit (or this host) was seen answering there.
enum class DeclineVerdict {
    kConfirmed,    // the unit is declined
    kUnconfirmed,  // nobody, or only the unit itself, answers there: the unit keeps its state
};
// `seen`: the hardware address that answered, none for nobody; `thisHost`: it is this host's own.
DeclineVerdict JudgeDecline(const std::uint8_t* seen, bool thisHost, const UnitSettings& unit);

// Whether `giaddr` (not 0) can be a relay's address, seen from the arrival interface.
RelayFault CheckRelay(Ipv4Net giaddr, const LinkFacts& link);
