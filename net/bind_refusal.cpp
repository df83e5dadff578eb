#include "net/bind_refusal.h"

#include "net/bootp_exchange.h"
#include "net/winsock.h"

namespace {

// A bind of the port that the system refused with WSAEACCES.
std::string AccessRefusedText(int port) {
    const std::string number = std::to_string(port);
#ifdef _WIN32
    // No right is missing on Windows: another socket holds the port for its use alone.
    return "Windows refused UDP port " + number + ": another program holds it for its use alone" +
           (port == kBootpServerPort ? ", often Internet Connection Sharing" : "");
#else
    // The programs hold no capability themselves: the bind helper does, for its group.
    return "binding UDP port " + number +
           (port == kBootpServerPort ? " needs root or membership of the group wrenset, whose bind helper holds the "
                                       "capability cap_net_bind_service"
                                     : " needs root or the capability cap_net_bind_service");
#endif
}

}  // namespace

std::string BindRefusalText(const SocketFailure& failure, int port) {
    if (failure.step != SocketStep::Bind) {
        return "";
    }
    if (failure.error == WSAEACCES) {
        return AccessRefusedText(port);
    }
    if (failure.error == WSAEADDRINUSE) {
        return "another program holds UDP port " + std::to_string(port) +
               (port == kBootpServerPort ? ", often a DHCP server" : "");
    }
    return "";
}
