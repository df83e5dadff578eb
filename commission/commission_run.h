// One commissioning run, as wrenset-cli commission and the commissioning window both serve: the
// one place that opens its sockets (port 67, through the bind helper where a direct bind is
// refused; the verification's probe socket; the neighbour watch) and builds the transport, the
// server, the table of this host's interfaces and the watch of a followed --interface. What
// differs between the command and the window (where events go, who watches the run, how it
// stops) is given to it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commission/io/commission_loop.h"
#include "commission/commission_server.h"
#include "commission/io/neighbour_watch.h"
#include "commission/io/ping_socket.h"
#include "commission/io/socket_transport.h"
#include "net/host_interfaces.h"
#include "net/socket_errors.h"
#include "net/udp_socket.h"

// What a run serves with.
struct RunSettings {
    ServerSettings server;
    std::string interfaceName;  // empty: every interface
    std::string community;      // the probes' community for a unit that names none
};

// What a run opens, in the order it opens them.
enum class RunOpening { kReady, kPing, kServerSocket, kProbeSocket, kNeighbours };

// What could not be opened, as a value: the text is made where it is shown.
struct RunOpenFault {
    RunOpening failed = RunOpening::kReady;
    SocketStep step = SocketStep::Ready;  // kServerSocket, kProbeSocket: the step that failed,
    int port = 0;                         // on this port,
    int error = 0;                        // with this Windows Sockets code; else the errno

    SocketFailure Socket() const { return {step, error}; }
};

// The sockets a run's settings call for.
struct RunNeeds {
    bool ping = false;
    bool snmp = false;
    // The neighbour table tells who answered an address check, and who sent a verification's
    // answer: it is read while either is on.
    bool neighbours = false;
};
RunNeeds NeedsOf(const ServerSettings& settings);

// What the caller adds to the run.
struct RunCaller {
    CommissionObserver& observer;
    RunWatcher* watcher = nullptr;
    // The server is made and the loop is about to begin: the place for a line that says so.
    std::function<void()> started{};
    // The --interface went away (false) or an interface of its name came back (true).
    std::function<void(bool back)> interfaceChanged{};
    // The --interface cannot be followed (its errno): the run serves on without it.
    std::function<void(int error)> interfaceNotFollowed{};
    std::optional<std::chrono::seconds> timeout{};
    StopAfterwards afterwards = StopAfterwards::kRestored;
    const RunControl* control = nullptr;
};

// How the loop ended, taken on the run's thread as it ended.
struct RunEnded {
    LoopEnd end = LoopEnd::kFinished;
    int error = 0;          // kFailed: the wait's errno
    SocketFailure reopen;   // kReopenFailed: the step of port 67's socket that failed, and its code
};

class CommissionRun {
public:
    explicit CommissionRun(RunSettings settings);
    CommissionRun(const CommissionRun&) = delete;
    CommissionRun& operator=(const CommissionRun&) = delete;

    // Opens what the settings call for, in RunOpening's order, and stops at the first failure;
    // what was opened before it closes with the run.
    RunOpenFault Open();
    // The sockets Open opened, as the loop takes them: none for those not opened.
    LoopSockets Sockets();

    // After Open: serves `units` until the run ends. Called once.
    RunEnded Serve(std::vector<UnitSettings> units, const RunCaller& caller);
    // From the caller's watcher while Serve runs: serves `units` from now on, those listed before
    // with the same settings keeping their state.
    UnitsChange ReplaceUnits(std::vector<UnitSettings> units, SteadyTime now);
    // From the caller's watcher while Serve runs: the unit at `position` is verified again.
    ProbeAgainResult ProbeAgain(int position, SteadyTime now);
    // The server once Serve has made it (it stays readable after Serve returns), else none.
    const CommissionServer* Server() const { return m_server ? &*m_server : nullptr; }

private:
    RunSettings m_settings;
    RunNeeds m_opened;
    UdpSocket m_serverSocket;
    UdpSocket m_snmp;
    PingSocket m_ping;
    NeighbourWatch m_neighbours;
    HostInterfaces m_interfaces;
    std::optional<SocketTransport> m_transport;
    std::optional<CommissionServer> m_server;
};
