// The commissioning run's one thread: one wait over the port-67 socket, the probe socket, a
// timer for the probes and --timeout, and Ctrl+C. Nothing runs between events.
#pragma once

#include <chrono>
#include <optional>

#include "commission/commission_server.h"
#include "commission/ping_socket.h"
#include "net/udp_socket.h"

enum class LoopEnd {
    kFinished,     // every unit configured and verified as far as it will be
    kTimedOut,     // --timeout passed
    kInterrupted,  // Ctrl+C
    kTerminated,   // SIGTERM
    kFailed,       // the wait itself failed; errno says why
};

struct LoopSockets {
    UdpSocket& server;
    UdpSocket* snmp = nullptr;
    PingSocket* ping = nullptr;
};

LoopEnd RunEventLoop(CommissionServer& server, const LoopSockets& sockets,
                     std::optional<std::chrono::seconds> timeout);
