// The reason serving cannot start that differs by system: Linux's program pings through ICMP
// datagram sockets, Windows' through the ICMP helper. (What a refused bind means on each system
// is said in net/bind_refusal.)
#pragma once

#include <cstring>
#include <string>

// Why --verify ping cannot start; `error` the errno of the failure.
inline std::string PingRefusedText(int error) {
#ifdef _WIN32
    return std::string("cannot open the ICMP helper for ping (IcmpCreateFile): ") + std::strerror(error);
#else
    return std::string("cannot open an ICMP datagram socket for ping: ") + std::strerror(error) +
           " (net.ipv4.ping_group_range must allow one to this user's groups)";
#endif
}
