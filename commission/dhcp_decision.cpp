#include "commission/dhcp_decision.h"

#include "net/bootp_exchange.h"

namespace {

Decision Answer(Verdict verdict, const BootpRequest& request) {
    // RFC 2131 4.1: "If the 'giaddr' field in a DHCP message from a client is non-zero, the
    // server sends any return messages to the 'DHCP server' port on the BOOTP relay agent whose
    // address appears in 'giaddr'." RFC 1542 asks the same of BOOTP; one send is enough.
    if (request.giaddr != 0) {
        return {verdict, 1, request.giaddr};
    }
    return {verdict, verdict == Verdict::kReplied ? kReplySends : 1, 0};
}

bool NamesAnotherServer(const BootpRequest& request, Ipv4Net serverAddress) {
    return request.serverIdentifier && *request.serverIdentifier != serverAddress;
}

}  // namespace

Decision Decide(const BootpRequest& request, const UnitSettings& unit, Ipv4Net serverAddress) {
    if (!request.messageType) {
        return Answer(Verdict::kReplied, request);
    }
    const std::uint8_t type = *request.messageType;
    if ((type == dhcp::kDiscover || type == dhcp::kRequest) && serverAddress == 0) {
        return {Verdict::kNoAddressHere, 0, 0};
    }
    switch (type) {
        case dhcp::kDiscover: return Answer(Verdict::kOffered, request);
        case dhcp::kRequest: {
            // RFC 2131 4.3.2: "Servers not chosen by the DHCPREQUEST message use the message as
            // notification that the client has declined that server's offer."
            if (NamesAnotherServer(request, serverAddress)) {
                return {Verdict::kOtherServer, 0, 0};
            }
            // SELECTING and INIT-REBOOT name the address in option 50; RENEWING and REBINDING
            // in ciaddr. RFC 2131 4.3.2: "Server SHOULD send a DHCPNAK message to the client if
            // the 'requested IP address' is incorrect, or is on the wrong network."
            const Ipv4Net asked = request.requestedAddress.value_or(request.ciaddr);
            return Answer(asked == unit.ipAddress ? Verdict::kAcknowledged : Verdict::kRefused, request);
        }
        case dhcp::kDecline:
            // RFC 2131 4.3.3: "If the server receives a DHCPDECLINE message, the client has
            // discovered through some other means that the suggested network address is already
            // in use."
            if (serverAddress != 0 && NamesAnotherServer(request, serverAddress)) {
                return {Verdict::kOtherServer, 0, 0};
            }
            return {Verdict::kDeclined, 0, 0};
        default: return {Verdict::kNoAnswer, 0, 0};
    }
}
