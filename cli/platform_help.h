// The sentences of the commands' help and hints that hold on one system only, joined into the
// texts: Linux's programs bind port 67 through the group wrenset's bind helper,
// follow an interface that comes back, and stop on signals; Windows' need no right to bind, and
// stop on the console's Ctrl+C and on its window closing.
#pragma once

#include <string>

#include "net/bootp_exchange.h"

#ifdef _WIN32
#define WRENSET_HELP_PORT_67_RIGHTS ""
#define WRENSET_HELP_CONFIGURE_INTERFACE                                                       \
    "--interface listens and\n"                                                                \
    "replies on that adapter only (not a loopback one), named as the network settings show it,\n" \
    "in any case.\n"
#define WRENSET_HELP_CONFIGURE_STOPS ", 130 Ctrl+C or Ctrl+Break, 143 the console window closed"
#define WRENSET_HELP_PROGRAM_STOPS                                                                \
    "130 stopped by Ctrl+C or Ctrl+Break, 143 stopped by closing the console window, by logging\n" \
    "off or by shutting down."
#define WRENSET_HELP_LISTEN_RIGHTS ""
#define WRENSET_HELP_LISTEN_INTERFACE                                                         \
    "  --interface IFACE  listen on that adapter only, named as the network settings show it,\n" \
    "                     in any case\n"
#define WRENSET_HELP_COMMISSION_RIGHTS ""
#define WRENSET_HELP_PING_RIGHTS ""
#define WRENSET_HELP_COMMISSION_INTERFACE_BACK ""
#define WRENSET_HELP_COMMISSION_STOPS "130 Ctrl+C or Ctrl+Break, 143 the console window closed"
#else
#define WRENSET_HELP_PORT_67_RIGHTS                                                         \
    " Needs root or the group wrenset, whose\n"                                             \
    "bind helper alone holds the capability cap_net_bind_service."
#define WRENSET_HELP_CONFIGURE_INTERFACE                                                        \
    "--interface listens and replies\n"                                                         \
    "on that interface only (not a loopback one), and if it goes away during the wait, on the next\n" \
    "interface of that name.\n"
#define WRENSET_HELP_CONFIGURE_STOPS ""
#define WRENSET_HELP_PROGRAM_STOPS "130 stopped by Ctrl+C, 143 commission stopped by SIGTERM."
#define WRENSET_HELP_LISTEN_RIGHTS                                                           \
    " Needs root or the\n"                                                                   \
    "group wrenset, as configure does."
#define WRENSET_HELP_LISTEN_INTERFACE                                                               \
    "  --interface IFACE  listen on that interface only; if it goes away, on the next interface\n" \
    "                     of that name\n"
#define WRENSET_HELP_COMMISSION_RIGHTS                                                       \
    " Needs root or the group\n"                                                             \
    "wrenset, as configure does."
#define WRENSET_HELP_PING_RIGHTS " (net.ipv4.ping_group_range must allow it)"
#define WRENSET_HELP_COMMISSION_INTERFACE_BACK                                                          \
    " When the\n"                                                                                      \
    "--interface goes away and comes back (deleted and made anew under its name), serving goes on\n" \
    "on the new one; --json tells of it as the events interface_gone and interface_back."
#define WRENSET_HELP_COMMISSION_STOPS "130 Ctrl+C, 143 SIGTERM"
#endif

// The line after a bind of `port` that the system refused with WSAEACCES.
inline std::string PortRefusedHint(int port) {
    const std::string number = std::to_string(port);
#ifdef _WIN32
    // No right is missing on Windows: another socket holds the port for its use alone.
    return "wrenset-cli: Windows refused UDP port " + number + ": another program holds it for its use alone" +
           (port == kBootpServerPort ? ", often Internet Connection Sharing" : "");
#else
    // The programs hold no capability themselves: the bind helper does, for its group.
    return "wrenset-cli: binding UDP port " + number +
           (port == kBootpServerPort ? " needs root or membership of the group wrenset, whose bind helper holds the capability"
                         " cap_net_bind_service"
                       : " needs root or the capability cap_net_bind_service");
#endif
}
