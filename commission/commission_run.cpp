/*
 * Opens the sockets a run's settings call for, then serves units on them through a commissioning
 * server driven by the event loop. Open must come first. It records in m_opened which optional
 * sockets succeeded, and Sockets hands only those to the loop, null for the rest. Serve builds the
 * transport and server over those sockets, follows the named interface if it can, checks listed
 * addresses, and blocks in the loop until the run ends. ReplaceUnits and ProbeAgain dereference
 * the server Serve made, so they belong only while or after Serve runs.
 */
#include "commission/commission_run.h"

#include <arpa/inet.h>

#include <cerrno>
#include <utility>

#include "net/bootp_exchange.h"
#include "net/bootp_server_socket.h"
#include "net/link_watch.h"
#include "net/status_probe.h"

namespace {

// The probe's socket on UDP port 10001, set up as verify's: the step that failed, or Ready.
SocketStep OpenProbeSocket(UdpSocket& socket) {
    if (socket.Open() == SOCKET_ERROR) {
        return SocketStep::Open;
    }
    if (socket.SetNonBlocking() == SOCKET_ERROR) {
        return SocketStep::Options;
    }
    // Each step returns at once on failure, leaving later steps undone; the bind takes every local
    // address on the probe port.
    if (socket.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kProbeLocalPort))) == SOCKET_ERROR) {
        return SocketStep::Bind;
    }
    return SocketStep::Ready;
}

// A socket's failed step, with the code the socket layer recorded for it.
RunOpenFault SocketFault(RunOpening failed, SocketStep step, int port) {
    // LastSocketError is read straight after the failed call, before another socket call can
    // record a different code.
    return {failed, step, port, LastSocketError()};
}

}  // namespace

RunNeeds NeedsOf(const ServerSettings& settings) {
    // Address checks and either kind of verification read the neighbour table. E.g. verify kNone
    // with checkAddresses false needs no ping socket, probe socket or neighbour watch.
    return {.ping = settings.verify == VerifyMode::kPing,
            .snmp = settings.verify == VerifyMode::kSnmp,
            .neighbours = settings.checkAddresses || settings.verify != VerifyMode::kNone};
}

CommissionRun::CommissionRun(RunSettings settings) : m_settings(std::move(settings)) {}

RunOpenFault CommissionRun::Open() {
    const RunNeeds needs = NeedsOf(m_settings.server);
    if (needs.ping) {
        if (m_ping.Open() != 0) {
            return {.failed = RunOpening::kPing, .error = errno};
        }
        // Each flag is set only after its open succeeds, so Sockets passes null for what failed or
        // was not needed.
        m_opened.ping = true;
    }
    // Port 67's socket is opened on every run, whatever the settings.
    if (const SocketStep failed = OpenBootpServerSocket(m_serverSocket, m_settings.interfaceName);
        failed != SocketStep::Ready) {
        return SocketFault(RunOpening::kServerSocket, failed, kBootpServerPort);
    }
    if (needs.snmp) {
        if (const SocketStep failed = OpenProbeSocket(m_snmp); failed != SocketStep::Ready) {
            return SocketFault(RunOpening::kProbeSocket, failed, kProbeLocalPort);
        }
        m_opened.snmp = true;
    }
    if (needs.neighbours) {
        if (m_neighbours.Open() != 0) {
            return {.failed = RunOpening::kNeighbours, .error = errno};
        }
        m_opened.neighbours = true;
    }
    return {};
}

LoopSockets CommissionRun::Sockets() {
    return {m_serverSocket, m_opened.snmp ? &m_snmp : nullptr, m_opened.ping ? &m_ping : nullptr,
            m_opened.neighbours ? &m_neighbours : nullptr};
}

RunEnded CommissionRun::Serve(std::vector<UnitSettings> units, const RunCaller& caller) {
    const LoopSockets sockets = Sockets();
    // Both are built in place here rather than in the constructor, so m_server exists only once
    // Serve is reached.
    m_transport.emplace(m_serverSocket, sockets.snmp, sockets.ping, m_settings.community);
    m_server.emplace(std::move(units), m_settings.server, *m_transport, caller.observer, sockets.neighbours);
    // This host's interfaces, kept current while serving. Should the table not open, it is empty:
    // no request is then taken for this host's own, and every unit is off any link of ours.
    static_cast<void>(m_interfaces.Open());
    if (caller.started) {
        caller.started();
    }
    const std::string& interfaceName = m_settings.interfaceName;
    // A named interface may be unplugged and plugged back while serving.
    LinkWatch watch(m_interfaces, interfaceName);
    std::optional<FollowedInterface> followed;
    if (!interfaceName.empty()) {
        if (watch.Open() == 0) {
            // Without a caller callback a no-op stands in, so the followed interface always
            // carries a callable.
            followed.emplace(FollowedInterface{watch, m_interfaces.IndexOf(interfaceName),
                                               caller.interfaceChanged ? caller.interfaceChanged : [](bool) {}});
        } else if (caller.interfaceNotFollowed) {
            caller.interfaceNotFollowed(errno);
        }
    }
    m_server->CheckListedAddresses(AttachedSubnets(m_interfaces, interfaceName), std::chrono::steady_clock::now());
    RunEnded ended;
    ended.end = RunCommissionLoop(*m_server, sockets, m_interfaces, caller.timeout, caller.afterwards,
                                  followed ? &*followed : nullptr, caller.watcher, caller.control);
    // errno is read right after the loop returns, so for kFailed it still holds the wait's code.
    ended.error = errno;
    if (followed) {
        ended.reopen = {followed->failed, LastSocketError()};
    }
    return ended;
}

UnitsChange CommissionRun::ReplaceUnits(std::vector<UnitSettings> units, SteadyTime now) {
    // Subnets are recomputed at the time of the change, so fresh units' start checks see this
    // host's current addresses.
    return m_server->ReplaceUnits(std::move(units), AttachedSubnets(m_interfaces, m_settings.interfaceName), now);
}

ProbeAgainResult CommissionRun::ProbeAgain(int position, SteadyTime now) {
    return m_server->ProbeAgain(position, now, std::chrono::system_clock::now());
}
