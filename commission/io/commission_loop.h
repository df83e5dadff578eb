// The commissioning run as a handler of the event loop: requests from the port-67 socket,
// answers from the probe socket, the timer for the probes, --timeout and the command's progress
// reports, SIGHUP for the command to read its units again, and the link events of a --interface
// that may go away and come back.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "commission/commission_server.h"
#include "commission/io/event_loop.h"
#include "commission/io/loop_stop.h"
#include "commission/io/neighbour_watch.h"
#include "commission/io/ping_socket.h"
#include "net/bootp_server_socket.h"
#include "net/host_interfaces.h"
#include "net/link_watch.h"
#include "net/udp_socket.h"

enum class LoopEnd {
    kFinished,     // every unit configured and verified as far as it will be
    kTimedOut,     // --timeout passed
    kInterrupted,  // Ctrl+C
    kTerminated,   // SIGTERM
    kFailed,       // the wait itself failed; errno says why
    kReopenFailed, // the port-67 socket could not be opened again on an interface that came back
};

// The --interface followed: the server socket is opened again on an interface of its name that
// is made anew, and `changed` is told of each going (false) and coming back (true).
struct FollowedInterface {
    LinkWatch& watch;
    int index = 0;  // the name's interface index at the last look
    std::function<void(bool back)> changed;
    SocketStep failed = SocketStep::Ready;  // the step that failed, for kReopenFailed
};

struct LoopSockets {
    UdpSocket& server;
    UdpSocket* snmp = nullptr;
    PingSocket* ping = nullptr;
    NeighbourWatch* neighbours = nullptr;  // the address check's, if any
};

// What the command that runs the loop adds to it, on the loop's one thread: a report at times of
// its choosing (the progress line), and SIGHUP (or a run control's hang-up), which it takes
// instead of ending the program.
class RunWatcher {
public:
    virtual ~RunWatcher() = default;
    // When Report is next due, if ever; asked before every wait.
    virtual std::optional<SteadyTime> NextReport() const = 0;
    virtual void Report(SteadyTime now) = 0;
    virtual void HangUp(SteadyTime now) = 0;
};

// What a run driven from a window adds: a stop from another thread (the run then ends as
// kInterrupted), a hang-up from another thread that comes to the watcher's HangUp as SIGHUP does
// (the window's list of units changed), and serving on once every unit is done, since a unit may
// still be heard and added.
struct RunControl {
    const LoopStop* stop = nullptr;
    const LoopStop* hangUp = nullptr;
    bool untilStopped = false;
};

// Serves until the server is finished, --timeout passes, a stop comes, or the wait fails.
// `interfaces` (opened by the caller, a followed interface's watch on it) describes each
// request's arrival and is kept current by the loop. `afterwards`: a command that ends the
// program once it has said how the run went keeps the stops blocked, so that a second Ctrl+C
// cannot cut its summary or its report short.
LoopEnd RunCommissionLoop(CommissionServer& server, const LoopSockets& sockets, HostInterfaces& interfaces,
                          std::optional<std::chrono::seconds> timeout, StopAfterwards afterwards,
                          FollowedInterface* followed = nullptr, RunWatcher* watcher = nullptr,
                          const RunControl* control = nullptr);
