// One thread's wait over everything a server-side command waits on: its sockets, one timer whose
// deadline the handler gives, the notices that keep the table of this host's interfaces current
// (which a followed --interface is looked up in), the console's stop (Ctrl+C, or SIGTERM), and
// SIGHUP for a handler that takes it; and a stop and a hang-up that another thread requests.
// Nothing runs between events, and the handler does all the work, so that listen and commission
// share the wait and each system has one loop of its own (event_loop_linux.cpp,
// event_loop_win32.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "net/winsock.h"

class HostInterfaces;
class LoopStop;

#ifdef _WIN32
// What the wait watches for a handler: a socket (readable), or an event the system sets when an
// answer is in (the ICMP echoes and the neighbour checks, which Windows gives no socket for).
struct LoopWaitable {
    LoopWaitable(SOCKET watchedSocket) : socket(watchedSocket) {}
    LoopWaitable(HANDLE watchedEvent) : event(watchedEvent) {}
    SOCKET socket = INVALID_SOCKET;
    HANDLE event = nullptr;
};
#else
// What the wait watches for a handler: a descriptor, readable.
using LoopWaitable = int;
#endif

// Whether the run goes on after a handler's call.
enum class LoopStep { kGoOn, kEnd };

class LoopHandler {
public:
    // The most sockets one handler has watched.
    static constexpr std::size_t kMaxSockets = 4;

    virtual ~LoopHandler() = default;

    // The run is over; asked before every wait.
    virtual bool Ended() const = 0;
    // When Timer is next due, if ever; asked before every wait.
    virtual std::optional<std::chrono::steady_clock::time_point> Deadline() const = 0;
    // How many sockets to watch (asked once, at most kMaxSockets), and each one's handle, asked
    // before every wait and after a link change, since a socket may have been opened anew then.
    // INVALID_SOCKET: none at the moment.
    virtual std::size_t SocketCount() const = 0;
    virtual LoopWaitable Socket(std::size_t which) const = 0;

    // Datagrams are queued on socket `which`.
    virtual LoopStep Readable(std::size_t which) = 0;
    // The deadline came.
    virtual LoopStep Timer(std::chrono::steady_clock::time_point now) = 0;
    // The table of this host's interfaces changed (it is current again when this is called).
    virtual LoopStep LinkChanged() = 0;
    // Whether SIGHUP (and a hang-up that another thread requests) comes to HangUp while the
    // loop runs (asked once, before the first wait); else SIGHUP does what it did before, which
    // by default ends the program. Windows has no such signal: there only the requested one comes.
    virtual bool TakesHangUp() const { return false; }
    virtual LoopStep HangUp() { return LoopStep::kGoOn; }
};

enum class LoopExit {
    kEnded,        // by the handler
    kInterrupted,  // Ctrl+C (and Ctrl+Break on Windows)
    kTerminated,   // SIGTERM (on Windows the console window closed, log-off or shut-down)
    kFailed,       // the wait itself failed; errno says why
};

#ifdef _WIN32
// Windows has no signals for a loop to take: the console's stops come to the program's own
// routine, which the program hands to the loops here, first thing in main (cli/ gives its
// console control). A loop handed none waits on no console, as the desktop window's has none.
class ConsoleStops {
public:
    virtual ~ConsoleStops() = default;
    // From here on stops are the loop's: the first sets Event (kept set) and is remembered.
    // Resets the event and forgets an earlier stop.
    virtual void Take() = 0;
    // Stops end the program at once again.
    virtual void Release() = 0;
    // The manual-reset event the first taken stop sets; null when it could not be made.
    virtual HANDLE Event() const = 0;
    // How the run ends on the stop taken: kInterrupted (Ctrl+C, Ctrl+Break) or kTerminated (the
    // console window closed, log-off, shut-down).
    virtual LoopExit Exit() const = 0;
};

// The stops that every loop opened from here on takes; null: none.
void HandConsoleStops(ConsoleStops* stops);
#endif

// What becomes of the stop signals when the loop is gone.
enum class StopAfterwards {
    kRestored,     // as they were before Open
    kKeptBlocked,  // the command ends the program: a second Ctrl+C, or the copy that `timeout`
                   // sends its whole process group, must not kill it on its way out
};

class EventLoop {
public:
    explicit EventLoop(StopAfterwards afterwards);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Takes the console's stop from here on and makes the timer. Empty, or the name of the call
    // that failed, with errno set.
    std::string_view Open();
    // The runs that follow end as on Ctrl+C (kInterrupted) once `stop` is requested.
    void WatchStop(const LoopStop& stop);
    // In the runs that follow, each request of `hangUp` comes to a handler that takes SIGHUP as
    // SIGHUP does (several before the loop wakes come once), and is then clear again.
    void WatchHangUp(const LoopStop& hangUp);
    // Waits and calls the handler until it ends the run, a stop comes, or the wait fails.
    // `interfaces`: the table kept current from its notices as they come, or none.
    LoopExit Run(LoopHandler& handler, HostInterfaces* interfaces);

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
