#include "commission/dhcp_decision.h"

#include <arpa/inet.h>

#include <cstring>

#include "net/bootp_exchange.h"

namespace {

constexpr Ipv4Net kAllOnes = 0xFFFFFFFF;

bool OneOf(std::span<const InterfaceAddress> addresses, Ipv4Net address) {
    for (const InterfaceAddress& local : addresses) {
        if (local.address == address) {
            return true;
        }
    }
    return false;
}

bool InUnitsSubnet(const UnitSettings& unit, Ipv4Net address) {
    return InSubnetOf({unit.ipAddress, unit.subnetMask}, address);
}

Ipv4Net ServerAddress(const UnitSettings& unit, const LinkFacts& link) {
    for (const InterfaceAddress& local : link.arrival) {
        if (InUnitsSubnet(unit, local.address)) {
            return local.address;
        }
    }
    return link.arrival.empty() ? 0 : link.arrival.front().address;
}

Decision Answer(Verdict verdict, const BootpRequest& request, Ipv4Net serverAddress) {
    // RFC 2131 4.1: "If the 'giaddr' field in a DHCP message from a client is non-zero, the
    // server sends any return messages to the 'DHCP server' port on the BOOTP relay agent whose
    // address appears in 'giaddr'." RFC 1542 asks the same of BOOTP; one send is enough.
    if (request.giaddr != 0) {
        return {verdict, 1, request.giaddr, 0, serverAddress, RelayFault::kNone};
    }
    // "If the 'giaddr' field is zero and the 'ciaddr' field is nonzero, then the server unicasts
    // DHCPOFFER and DHCPACK messages to the address in 'ciaddr'." A DHCPNAK is broadcast.
    const bool toClient = request.messageType && verdict != Verdict::kRefused && request.ciaddr != 0;
    return {verdict, verdict == Verdict::kReplied ? kReplySends : 1, 0, toClient ? request.ciaddr : 0, serverAddress,
            RelayFault::kNone};
}

Decision Silent(Verdict verdict) { return {verdict, 0, 0, 0, 0, RelayFault::kNone}; }

// Every address of this host names this server.
bool NamesAnotherServer(const BootpRequest& request, const LinkFacts& link) {
    return request.serverIdentifier && !OneOf(link.host, *request.serverIdentifier);
}

}  // namespace

RelayFault CheckRelay(Ipv4Net giaddr, const LinkFacts& link) {
    const std::uint32_t host = ntohl(giaddr);
    if ((host >> 24) == 0) {
        return RelayFault::kThisNetwork;
    }
    if ((host >> 24) == 127) {
        return RelayFault::kLoopback;
    }
    if ((host >> 28) == 0xE) {
        return RelayFault::kMulticast;
    }
    if (giaddr == kAllOnes) {
        return RelayFault::kBroadcast;
    }
    if (OneOf(link.host, giaddr)) {
        return RelayFault::kThisHost;
    }
    for (const InterfaceAddress& local : link.host) {
        if (InSubnetOf(local, giaddr) && (giaddr | local.mask) == kAllOnes) {
            return RelayFault::kBroadcast;
        }
        if (InSubnetOf(local, giaddr) && (giaddr & ~local.mask) == 0) {
            return RelayFault::kNetwork;
        }
    }
    for (const InterfaceAddress& local : link.arrival) {
        if (InSubnetOf(local, giaddr)) {
            return RelayFault::kArrivalLink;
        }
    }
    return RelayFault::kNone;
}

Decision Decide(const BootpRequest& request, const UnitSettings& unit, const LinkFacts& link, bool declined) {
    const std::optional<std::uint8_t> type = request.messageType;
    const bool answered = !type || *type == dhcp::kDiscover || *type == dhcp::kRequest || *type == dhcp::kInform;
    if (!answered && type != dhcp::kDecline) {
        return Silent(Verdict::kNoAnswer);
    }
    if (request.giaddr != 0) {
        if (const RelayFault fault = CheckRelay(request.giaddr, link); fault != RelayFault::kNone) {
            return {Verdict::kBadRelay, 0, 0, 0, 0, fault};
        }
    }
    // RFC 2131 4.3.2: "Servers not chosen by the DHCPREQUEST message use the message as
    // notification that the client has declined that server's offer."
    if ((type == dhcp::kRequest || type == dhcp::kDecline) && NamesAnotherServer(request, link)) {
        return Silent(Verdict::kOtherServer);
    }
    if (type == dhcp::kDecline) {
        // RFC 2131 4.3.3: "If the server receives a DHCPDECLINE message, the client has
        // discovered through some other means that the suggested network address is already
        // in use." Only a DECLINE that names this server and the address it gave counts.
        const bool ours = request.serverIdentifier && request.requestedAddress == unit.ipAddress;
        return Silent(ours && !declined ? Verdict::kDeclined : Verdict::kNoAnswer);
    }
    // RFC 2131 4.3.3: the server "MUST mark the network address as not available".
    if (declined) {
        return Silent(Verdict::kNoAnswer);
    }
    // The unit's subnet must be where it asks from: the relay's, or the arrival link's when
    // that has addresses at all.
    const Ipv4Net serverAddress = ServerAddress(unit, link);
    const bool onLink = request.giaddr != 0 ? InUnitsSubnet(unit, request.giaddr)
                                            : link.arrival.empty() || InUnitsSubnet(unit, serverAddress);
    if (!onLink) {
        return Silent(Verdict::kNotOnLink);
    }
    if (!type) {
        return Answer(Verdict::kReplied, request, serverAddress);
    }
    if (serverAddress == 0) {
        return Silent(Verdict::kNoAddressHere);
    }
    switch (*type) {
        case dhcp::kDiscover: return Answer(Verdict::kOffered, request, serverAddress);
        case dhcp::kInform:
            // RFC 2131 4.3.5: the server "sends a DHCPACK message directly to the address given
            // in the 'ciaddr' field"; only the unit at its own address is told its settings.
            return request.ciaddr == unit.ipAddress ? Answer(Verdict::kInformed, request, serverAddress)
                                                    : Silent(Verdict::kNoAnswer);
        default: {
            // SELECTING and INIT-REBOOT name the address in option 50; RENEWING and REBINDING
            // in ciaddr. RFC 2131 4.3.2: "Server SHOULD send a DHCPNAK message to the client if
            // the 'requested IP address' is incorrect, or is on the wrong network."
            const Ipv4Net asked = request.requestedAddress.value_or(request.ciaddr);
            return Answer(asked == unit.ipAddress ? Verdict::kAcknowledged : Verdict::kRefused, request,
                          serverAddress);
        }
    }
}

DeclineVerdict JudgeDecline(const std::uint8_t* seen, bool thisHost, const UnitSettings& unit) {
    if (seen == nullptr) {
        return DeclineVerdict::kUnconfirmed;
    }
    const bool unitItself = !thisHost && std::memcmp(seen, unit.hardwareAddress, kHardwareAddressLength) == 0;
    return unitItself ? DeclineVerdict::kUnconfirmed : DeclineVerdict::kConfirmed;
}
