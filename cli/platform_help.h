// The sentences of the commands' help and hints that hold on one system only, joined into the
// texts: Linux's programs bind port 67 through the group wrenset's bind helper,
// follow an interface that comes back, and stop on signals; Windows' need no right to bind, and
// stop on the console's Ctrl+C and on its window closing. Only Linux installs the manual pages.
#pragma once

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>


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
#define WRENSET_HELP_LISTEN_INTERFACE \
    "  --interface IFACE  listen on that adapter only, named as the network settings show it\n"
#define WRENSET_HELP_COMMISSION_RIGHTS ""
#define WRENSET_HELP_COMMISSION_STOPS "130 Ctrl+C or Ctrl+Break, 143 the console window closed"
// No manual page is installed here: the help names the one in the sources.
#define WRENSET_HELP_MANUAL(program) \
    "The manual page " program "(1) says the rest (packaging/" program ".1 in the sources)."
#define WRENSET_HELP_LISTEN_READER_GONE                                                \
    "Ctrl+C ends it at once; its standard output's reader going away ends it at the\n" \
    "next line (wrenset-cli listen | more ends when more does and a request comes).\n"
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
#define WRENSET_HELP_LISTEN_RIGHTS "Needs root or the group wrenset, as configure does.\n"
#define WRENSET_HELP_LISTEN_INTERFACE \
    "  --interface IFACE  listen on that interface only; if it goes away, on the next of its name\n"
#define WRENSET_HELP_COMMISSION_RIGHTS "Needs root or the group wrenset, as configure does.\n"
#define WRENSET_HELP_COMMISSION_STOPS "130 Ctrl+C, 143 SIGTERM"
#define WRENSET_HELP_MANUAL(program) "The manual page says the rest: man " program
#define WRENSET_HELP_LISTEN_READER_GONE                                         \
    "Ctrl+C ends it at once, and so does its standard output's reader going away\n" \
    "(wrenset-cli listen | head -n 1 ends when head does).\n"
#endif

// The line when --verify ping cannot have what its echoes need; `error` the errno of the failure.
inline std::string PingRefusedText(int error) {
#ifdef _WIN32
    return std::string("wrenset-cli: --verify ping cannot open the ICMP helper (IcmpCreateFile): ") +
           std::strerror(error);
#else
    if (error != EACCES) {
        return std::string("wrenset-cli: cannot open an ICMP datagram socket: ") + std::strerror(error);
    }
    // "2147483647 0" style: the groups that may open ICMP datagram sockets.
    std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
    std::string low;
    std::string high;
    in >> low >> high;
    return "wrenset-cli: --verify ping needs an ICMP datagram socket, and net.ipv4.ping_group_range (" +
           (in ? low + " " + high : std::string("unreadable")) + ") does not allow one to this user's groups";
#endif
}
