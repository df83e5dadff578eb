#include "commission/dhcp_decision.h"

#include "net/bootp_exchange.h"

namespace {

Decision Answer(Verdict verdict, const BootpRequest& request) {
    // RFC 1542: a relayed request is answered to the relay's server port, once.
    if (request.giaddr != 0) {
        return {verdict, 1, request.giaddr};
    }
    return {verdict, verdict == Verdict::kReplied ? kReplySends : 1, 0};
}

bool NamesAnotherServer(const BootpRequest& request, in_addr_t serverAddress) {
    return request.serverIdentifier && *request.serverIdentifier != serverAddress;
}

}  // namespace

Decision Decide(const BootpRequest& request, const UnitSettings& unit, in_addr_t serverAddress) {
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
            if (NamesAnotherServer(request, serverAddress)) {
                return {Verdict::kOtherServer, 0, 0};
            }
            // SELECTING and INIT-REBOOT name the address in option 50; RENEWING and REBINDING
            // in ciaddr.
            const in_addr_t asked = request.requestedAddress.value_or(request.ciaddr);
            return Answer(asked == unit.ipAddress ? Verdict::kAcknowledged : Verdict::kRefused, request);
        }
        case dhcp::kDecline:
            if (serverAddress != 0 && NamesAnotherServer(request, serverAddress)) {
                return {Verdict::kOtherServer, 0, 0};
            }
            return {Verdict::kDeclined, 0, 0};
        default: return {Verdict::kNoAnswer, 0, 0};
    }
}
