#include "commission/reply_send.h"


ReplySent SendReply(CommissionTransport& transport, const std::uint8_t* reply, int length, const Decision& decision,
                    int interfaceIndex) {
    ReplySent sent;
    int send = 0;
    // A BOOTP reply's burst goes out in one call where the transport can: the system's cost of a
    // request is then two calls, not six. What that call did not send goes one copy at a time.
    if (decision.sends > 1 && decision.relay == 0 && decision.unicast == 0) {
        sent.delivered = transport.SendBroadcastCopies(reply, length, interfaceIndex, decision.sends);
        send = sent.delivered;
    }
    for (; send < decision.sends; ++send) {
        const int result = decision.relay != 0     ? transport.SendToRelay(reply, length, decision.relay)
                           : decision.unicast != 0 ? transport.SendUnicast(reply, length, decision.unicast, interfaceIndex)
                                                   : transport.SendBroadcast(reply, length, interfaceIndex);
        if (result == 0) {
            ++sent.delivered;
        } else if (sent.failed < static_cast<int>(sent.errors.size())) {
            sent.errors[static_cast<std::size_t>(sent.failed++)] = result;
        }
    }
    return sent;
}
