// The reasons serving cannot start that differ by system: Linux's program binds port 67 through
// the group wrenset's bind helper and pings through ICMP datagram sockets; Windows' needs no right
// to bind, so a refused port is another program's alone, and pings through the ICMP helper.
#pragma once

#include <cstring>
#include <string>

#include "net/bootp_exchange.h"

// What follows the bind's failure when the system refused `port` (WSAEACCES); empty for none.
inline std::string PortRefusedText(int port) {
#ifdef _WIN32
    return ". Another program holds UDP port " + std::to_string(port) + " for its use alone" +
           (port == kBootpServerPort ? ", often Internet Connection Sharing." : ".");
#else
    return port == kBootpServerPort ? ". Serving needs root or membership of the group wrenset, whose bind helper "
                                      "holds the capability cap_net_bind_service."
                                    : "";
#endif
}

// Why --verify ping cannot start; `error` the errno of the failure.
inline std::string PingRefusedText(int error) {
#ifdef _WIN32
    return std::string("cannot open the ICMP helper for ping (IcmpCreateFile): ") + std::strerror(error);
#else
    return std::string("cannot open an ICMP datagram socket for ping: ") + std::strerror(error) +
           " (net.ipv4.ping_group_range must allow one to this user's groups)";
#endif
}
