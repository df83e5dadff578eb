// The commands of wrenset-cli that the Windows build lacks. listen waits for requests and for
// Ctrl+C together through Linux's signalfd; commission's event loop is built on Linux's timerfd,
// signalfd and netlink, and its ping verification on Linux's ping sockets. Windows has none of
// them, so in the Windows build each says so instead.
#include "cli/commands.h"
#include <string>

#include "output/line_output.h"

const CommandUsage kListenUsage = {
    "  wrenset-cli listen ...   (Linux only)\n",
    "Prints each BOOTP and DHCP request that reaches UDP port 67. Not in the Windows build: it\n"
    "waits for requests and for Ctrl+C together through Linux's signalfd, which Windows lacks.\n"
    "\n"
    "Exit status: 2 (0 for --help).\n"};

const CommandUsage kCommissionUsage = {
    "  wrenset-cli commission ...   (Linux only)\n",
    "Serves a list of units over BOOTP and DHCP until each is configured. Not in the Windows\n"
    "build: its event loop needs Linux's timerfd, signalfd and netlink, and its ping verification\n"
    "Linux's ping sockets, which Windows lacks.\n"
    "\n"
    "Exit status: 2 (0 for --help).\n"};

namespace {

int LinuxOnly(const CommandUsage& usage, const char* command, const char* needs, int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        return PrintCommandHelp(usage);
    }
    PrintLine(OutputStream::Error,
              std::string("wrenset-cli: ") + command + " is not in the Windows build (it needs " + needs + ")");
    return kExitUsage;
}

}  // namespace

int RunListen(int argc, char** argv) { return LinuxOnly(kListenUsage, "listen", "Linux's signalfd", argc, argv); }

int RunCommission(int argc, char** argv) {
    return LinuxOnly(kCommissionUsage, "commission", "Linux's timerfd, signalfd, netlink and ping sockets", argc, argv);
}
