// The commissioning run's opening, over real sockets in a private network namespace: which
// sockets and watches each setting calls for, and what a failure says of itself. Nothing is sent.
#include "commission/commission_run.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "net/bind_refusal.h"
#include "net/bootp_exchange.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"
#include "open_descriptors.h"
#include "private_network.h"

namespace {

// Prints the failed check's description to stderr and hands the condition back, so a caller can
// keep one running result; nothing is printed on success.
bool Check(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
    }
    return condition;
}

// The groups that may open ICMP datagram sockets in this (private) namespace.
bool AllowPingTo(const char* groups) {
    // Writing this sysctl file sets which group IDs may open unprivileged ICMP datagram sockets:
    // "0 2147483647" admits every group, and a range whose low end is above its high end, such as
    // "1 0", admits none.
    std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
    range << groups;
    range.close();
    // Closing flushes the write, so the stream's state afterwards tells whether the kernel took
    // the value; a file that failed to open also reads false here.
    return static_cast<bool>(range);
}

// Only the verification mode and the address check vary between rows; the community is the one the
// SNMP probe uses, and every other setting keeps its default.
RunSettings SettingsOf(VerifyMode verify, bool checkAddresses) {
    RunSettings settings;
    settings.server.verify = verify;
    settings.server.checkAddresses = checkAddresses;
    settings.community = kProbeCommunity;
    return settings;
}

struct NeedsRow {
    const char* name;
    VerifyMode verify;
    bool checkAddresses;
    RunNeeds opened;
};

// The neighbour table stays open without address checks while answers are verified: it tells
// who sent an answer.
constexpr NeedsRow kNeedsRows[] = {
    {"snmp", VerifyMode::kSnmp, true, {.snmp = true, .neighbours = true}},
    {"snmp, no address check", VerifyMode::kSnmp, false, {.snmp = true, .neighbours = true}},
    {"ping", VerifyMode::kPing, true, {.ping = true, .neighbours = true}},
    {"ping, no address check", VerifyMode::kPing, false, {.ping = true, .neighbours = true}},
    {"none", VerifyMode::kNone, true, {.neighbours = true}},
    {"none, no address check", VerifyMode::kNone, false, {}},
};

// The range is widened once before the rows so the ping rows can open their socket; each row
// builds its own run, destroyed at the end of its iteration before the next one binds the same
// ports.
bool EachSettingOpensWhatItCallsForAndNoMore() {
    bool ok = Check(AllowPingTo("0 2147483647"), "ping allowed in the private namespace");
    for (const NeedsRow& row : kNeedsRows) {
        CommissionRun run(SettingsOf(row.verify, row.checkAddresses));
        const std::string name = row.name;
        // Check sits left of `&& ok`, so every check runs and prints its own line even after an
        // earlier one failed.
        ok = Check(run.Open().failed == RunOpening::kReady, name + ": opened") && ok;
        const LoopSockets sockets = run.Sockets();
        ok = Check(sockets.server.IsOpen(), name + ": port 67") && ok;
        // Presence is compared with the row's flag both ways, so a row fails for a socket it does
        // not call for as well as for one left out.
        ok = Check((sockets.snmp != nullptr) == row.opened.snmp, name + ": the SNMP probe's socket") && ok;
        ok = Check((sockets.ping != nullptr) == row.opened.ping, name + ": the ping socket") && ok;
        ok = Check((sockets.neighbours != nullptr) == row.opened.neighbours, name + ": the neighbour watch") && ok;
    }
    return ok;
}

TEST(CommissionRun, EachSettingOpensTheSocketsAndWatchesItCallsFor) {
    EXPECT_IN_PRIVATE_NETWORK(EachSettingOpensWhatItCallsForAndNoMore);
}

// A socket bound to the port, as another program's would be.
int HoldPort(int port) {
    // Binding to INADDR_ANY on the port takes it for every address, so the run's own bind on that
    // port is refused.
    const int held = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = MakeSocketAddress(htonl(INADDR_ANY), htons(static_cast<std::uint16_t>(port)));
    // A failed socket call already gives -1 and skips the bind; a failed bind closes the socket
    // and also gives -1, which the caller's check reports.
    if (held >= 0 && bind(held, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(held);
        return -1;
    }
    return held;
}

struct FaultRow {
    const char* name;
    VerifyMode verify;
    int heldPort;             // 0: none
    const char* pingGroups;   // net.ipv4.ping_group_range while the run opens
    RunOpenFault fault;
    const char* refusal;      // BindRefusalText of the fault
};

// In the ping row the "1 0" range admits no group, so the ICMP socket is refused with EACCES; port
// 67 is held there too, so a fault naming the server socket would show the order changed. Its
// refusal text must be empty.
const FaultRow kFaultRows[] = {
    {"port 67 held", VerifyMode::kSnmp, kBootpServerPort, "0 2147483647",
     {RunOpening::kServerSocket, SocketStep::Bind, kBootpServerPort, WSAEADDRINUSE},
     "another program holds UDP port 67, often a DHCP server"},
    {"the probe's port held", VerifyMode::kSnmp, kProbeLocalPort, "0 2147483647",
     {RunOpening::kProbeSocket, SocketStep::Bind, kProbeLocalPort, WSAEADDRINUSE},
     "another program holds UDP port 10001"},
    // Ping is opened first: a refused one is told before port 67 is asked for.
    {"ping refused", VerifyMode::kPing, kBootpServerPort, "1 0", {.failed = RunOpening::kPing, .error = EACCES}, ""},
};

bool EachFailureNamesItsStepPortAndErrorAndReleasesTheRest() {
    bool ok = true;
    for (const FaultRow& row : kFaultRows) {
        const std::string name = row.name;
        ok = Check(AllowPingTo(row.pingGroups), name + ": ping_group_range set") && ok;
        const int held = HoldPort(row.heldPort);
        ok = Check(held >= 0, name + ": port held") && ok;
        // The count is taken after HoldPort, so the held socket is in both counts and only the
        // run's own descriptors can make them differ.
        const int before = OpenDescriptors();
        {
            // The run lives in this inner scope so its destructor has run before descriptors are
            // counted again.
            CommissionRun run(SettingsOf(row.verify, true));
            const RunOpenFault fault = run.Open();
            ok = Check(fault.failed == row.fault.failed, name + ": what failed") && ok;
            ok = Check(fault.step == row.fault.step, name + ": the step") && ok;
            ok = Check(fault.port == row.fault.port, name + ": the port") && ok;
            ok = Check(fault.error == row.fault.error, name + ": the error " + std::to_string(fault.error)) && ok;
            // The message carries the text the run produced, so a mismatch shows it.
            ok = Check(BindRefusalText(fault.Socket(), fault.port) == row.refusal,
                       name + ": " + BindRefusalText(fault.Socket(), fault.port)) &&
                 ok;
        }
        // An equal count means every socket the run opened before its failing step was closed
        // again.
        ok = Check(OpenDescriptors() == before, name + ": every descriptor released") && ok;
        close(held);
    }
    return ok;
}

TEST(CommissionRun, AFailureNamesItsStepPortAndErrorAndReleasesWhatWasOpened) {
    EXPECT_IN_PRIVATE_NETWORK(EachFailureNamesItsStepPortAndErrorAndReleasesTheRest);
}

}  // namespace
