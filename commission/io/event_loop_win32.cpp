// The loop on Windows: one WaitForMultipleObjects over the console's stop, a LoopStop, a waitable
// timer, the interfaces' change notices, and an event per watched socket (WSAEventSelect).
//
// A socket's event only wakes the wait: which sockets hold datagrams is asked of select() with no
// time-out, before each wait and after it. WSAEventSelect signals FD_READ again only after a
// receive, so a socket whose handler took part of a burst (a batch) would otherwise never wake the
// wait again for the rest; the select before the wait finds it and the wait then only looks.
// The wait is alertable, so that the ICMP echoes' completion routines (ping_socket_win32.cpp) run
// on this thread between events.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "commission/io/event_loop.h"
#include "commission/io/loop_stop.h"
#include "net/host_interfaces.h"

namespace {

// What the timer was last set to, as on Linux: a wake-up for a burst costs no call to the timer.
struct ArmedDeadline {
    bool known = false;
    bool due = false;
    std::chrono::steady_clock::time_point at{};
};

void ArmTimer(HANDLE timer, std::optional<std::chrono::steady_clock::time_point> deadline, ArmedDeadline& armed) {
    if (armed.known && armed.due == deadline.has_value() && (!deadline || armed.at == *deadline)) {
        return;
    }
    armed = {true, deadline.has_value(), deadline.value_or(std::chrono::steady_clock::time_point{})};
    if (!deadline) {
        // Left as it is: the wait leaves out a timer without a deadline.
        ::CancelWaitableTimer(timer);
        return;
    }
    // The timer's clock is not steady_clock's: it is set by the time left, in 100 ns units
    // (negative: relative), rounded up so that it never comes before the deadline.
    const auto left = std::max(*deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0));
    const auto ticks = std::chrono::ceil<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(left).count();
    LARGE_INTEGER due;
    due.QuadPart = -std::max<std::int64_t>(ticks, 1);
    ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
}

// The system's notice threads call these: the wait learns of it by the event.
void WINAPI NoteInterfaceChange(PVOID changed, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
    ::SetEvent(static_cast<HANDLE>(changed));
}

void WINAPI NoteAddressChange(PVOID changed, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
    ::SetEvent(static_cast<HANDLE>(changed));
}

bool IsSet(HANDLE event) { return event != nullptr && ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Handed once at the program's start, before any loop's thread.
ConsoleStops* g_consoleStops = nullptr;

}  // namespace

void HandConsoleStops(ConsoleStops* stops) { g_consoleStops = stops; }

struct EventLoop::Platform {
    explicit Platform(StopAfterwards stopAfterwards) : afterwards(stopAfterwards) {}

    StopAfterwards afterwards;
    ConsoleStops* consoleStops = nullptr;  // taken at Open, if any were handed
    HANDLE timer = nullptr;
    HANDLE interfacesChanged = nullptr;  // set by the notices
    // Every object waited on resets only when the loop says so (manual reset): the wait itself
    // would take the signal of an automatic one that woke it, before the loop could see it.
    HANDLE interfaceNotices = nullptr;
    HANDLE addressNotices = nullptr;
    HANDLE stop = nullptr;    // a LoopStop's, not owned
    HANDLE hangUp = nullptr;  // a LoopStop's, not owned
    WSAEVENT socketEvents[LoopHandler::kMaxSockets] = {};

    class RunWatch;
};

EventLoop::EventLoop(StopAfterwards afterwards) : m_platform(std::make_unique<Platform>(afterwards)) {}

EventLoop::~EventLoop() {
    Platform& platform = *m_platform;
    // Cancelling waits for a notice that is being delivered, so the event outlives every call.
    if (platform.interfaceNotices != nullptr) {
        ::CancelMibChangeNotify2(platform.interfaceNotices);
    }
    if (platform.addressNotices != nullptr) {
        ::CancelMibChangeNotify2(platform.addressNotices);
    }
    if (platform.interfacesChanged != nullptr) {
        ::CloseHandle(platform.interfacesChanged);
    }
    if (platform.timer != nullptr) {
        ::CloseHandle(platform.timer);
    }
    for (WSAEVENT event : platform.socketEvents) {
        if (event != nullptr) {
            ::WSACloseEvent(event);
        }
    }
    if (platform.consoleStops != nullptr && platform.afterwards == StopAfterwards::kRestored) {
        platform.consoleStops->Release();
    }
}

std::string_view EventLoop::Open() {
    Platform& platform = *m_platform;
    platform.consoleStops = g_consoleStops;
    if (platform.consoleStops != nullptr) {
        platform.consoleStops->Take();
        if (platform.consoleStops->Event() == nullptr) {
            errno = ENOMEM;
            return "CreateEvent";
        }
    }
    platform.timer = ::CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (platform.timer == nullptr) {
        errno = ENOMEM;
        return "CreateWaitableTimer";
    }
    for (WSAEVENT& event : platform.socketEvents) {
        event = ::WSACreateEvent();
        if (event == WSA_INVALID_EVENT) {
            event = nullptr;
            errno = ENOMEM;
            return "WSACreateEvent";
        }
    }
    // Without notices the table stays as it was read: the run goes on, its interfaces not followed.
    platform.interfacesChanged = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (platform.interfacesChanged != nullptr) {
        if (::NotifyIpInterfaceChange(AF_INET, NoteInterfaceChange, platform.interfacesChanged, FALSE,
                                      &platform.interfaceNotices) != NO_ERROR) {
            platform.interfaceNotices = nullptr;
        }
        if (::NotifyUnicastIpAddressChange(AF_INET, NoteAddressChange, platform.interfacesChanged, FALSE,
                                           &platform.addressNotices) != NO_ERROR) {
            platform.addressNotices = nullptr;
        }
    }
    return {};
}

void EventLoop::WatchStop(const LoopStop& stop) { m_platform->stop = stop.Handle().event; }

void EventLoop::WatchHangUp(const LoopStop& hangUp) { m_platform->hangUp = hangUp.Handle().event; }

namespace {

// The watched sockets that hold a datagram now, as bits by slot; -1 when select failed.
int ReadableSockets(const SOCKET* sockets, std::size_t count) {
    fd_set readable;
    FD_ZERO(&readable);
    for (std::size_t i = 0; i < count; ++i) {
        if (sockets[i] != INVALID_SOCKET) {
            FD_SET(sockets[i], &readable);
        }
    }
    if (readable.fd_count == 0) {
        return 0;
    }
    timeval none{0, 0};
    if (::select(0, &readable, nullptr, nullptr, &none) == SOCKET_ERROR) {
        return -1;
    }
    int ready = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (sockets[i] != INVALID_SOCKET && FD_ISSET(sockets[i], &readable)) {
            ready |= 1 << i;
        }
    }
    return ready;
}

}  // namespace

// One run's wait: the objects it waits on, and what each kind of wake does. Each Take step
// returns how the run ends, or nothing when it goes on. The sockets are given back as they came,
// blocking and untied, whichever way the run ends.
class EventLoop::Platform::RunWatch {
public:
    RunWatch(Platform& platform, LoopHandler& handler, HostInterfaces* interfaces)
        : m_platform(platform),
          m_handler(handler),
          m_interfaces(interfaces),
          m_count(std::min(handler.SocketCount(), LoopHandler::kMaxSockets)),
          // Only a handler that takes SIGHUP takes the requested one.
          m_hangUp(handler.TakesHangUp() ? platform.hangUp : nullptr),
          m_consoleStop(platform.consoleStops != nullptr ? platform.consoleStops->Event() : nullptr) {
        std::fill(std::begin(m_tied), std::end(m_tied), INVALID_SOCKET);
        std::fill(std::begin(m_sockets), std::end(m_sockets), INVALID_SOCKET);
    }

    ~RunWatch() {
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_tied[i] != INVALID_SOCKET && m_handler.Socket(i).socket == m_tied[i]) {
                ::WSAEventSelect(m_tied[i], nullptr, 0);
            }
        }
    }

    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // Watches the handler's sockets as they are now, sets the timer to the handler's deadline,
    // and waits, not at all when a socket holds datagrams already. false: select or the wait
    // failed.
    bool Wait() {
        TieSockets();
        ArmTimer(m_platform.timer, m_handler.Deadline(), m_armed);
        HANDLE waited[5 + LoopHandler::kMaxSockets];
        const DWORD waitedCount = Waited(waited);
        m_readable = ReadableSockets(m_sockets, m_count);
        if (m_readable < 0) {
            return false;
        }
        // Alertable: the completion routines of the ICMP echoes run here, on this thread.
        return ::WaitForMultipleObjectsEx(waitedCount, waited, FALSE, m_readable != 0 ? 0 : INFINITE, TRUE) !=
               WAIT_FAILED;
    }

    // Takes what woke the wait: the stops first, so that nothing is done after one came, and the
    // timer last.
    std::optional<LoopExit> TakeWakes() {
        if (std::optional<LoopExit> exit = TakeConsoleStop()) {
            return exit;
        }
        if (std::optional<LoopExit> exit = TakeRequestedStop()) {
            return exit;
        }
        if (std::optional<LoopExit> exit = TakeRequestedHangUp()) {
            return exit;
        }
        if (std::optional<LoopExit> exit = TakeLinkChange()) {
            return exit;
        }
        if (std::optional<LoopExit> exit = TakeDatagrams()) {
            return exit;
        }
        return TakeTimer();
    }

private:
    // Ties each socket to its slot's event once (a socket opened anew is tied again), and takes
    // the events that came: an event already set stays set until its record is taken.
    void TieSockets() {
        for (std::size_t i = 0; i < m_count; ++i) {
            const LoopWaitable watched = m_handler.Socket(i);
            m_sockets[i] = watched.socket;
            m_ownEvents[i] = watched.event;
            if (watched.socket != INVALID_SOCKET && watched.socket != m_tied[i]) {
                ::WSAEventSelect(watched.socket, m_platform.socketEvents[i], FD_READ);
                m_tied[i] = watched.socket;
            }
        }
    }

    // Fills `waited` with what this wait watches; how many.
    DWORD Waited(HANDLE* waited) const {
        DWORD count = 0;
        for (HANDLE always : {m_consoleStop, m_platform.stop, m_hangUp, m_armed.due ? m_platform.timer : nullptr,
                              m_interfaces != nullptr ? m_platform.interfacesChanged : nullptr}) {
            if (always != nullptr) {
                waited[count++] = always;
            }
        }
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_sockets[i] != INVALID_SOCKET) {
                waited[count++] = m_platform.socketEvents[i];
            } else if (m_ownEvents[i] != nullptr) {
                waited[count++] = m_ownEvents[i];
            }
        }
        return count;
    }

    std::optional<LoopExit> TakeConsoleStop() {
        if (IsSet(m_consoleStop)) {
            return m_platform.consoleStops->Exit();
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeRequestedStop() {
        if (IsSet(m_platform.stop)) {
            return LoopExit::kInterrupted;
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeRequestedHangUp() {
        if (!IsSet(m_hangUp)) {
            return std::nullopt;
        }
        // Cleared before the handler looks, so that a request made while it does wakes the wait again.
        ::ResetEvent(m_hangUp);
        if (m_handler.HangUp() == LoopStep::kEnd) {
            return LoopExit::kEnded;
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeLinkChange() {
        if (m_interfaces == nullptr || !IsSet(m_platform.interfacesChanged)) {
            return std::nullopt;
        }
        // Reset before the reading: a change during it wakes the next wait.
        ::ResetEvent(m_platform.interfacesChanged);
        if (!m_interfaces->Update()) {
            return std::nullopt;
        }
        if (m_handler.LinkChanged() == LoopStep::kEnd) {
            return LoopExit::kEnded;
        }
        // A socket opened anew (perhaps under the closed one's handle) is tied and looked at from
        // the next wait on.
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_handler.Socket(i).socket != m_sockets[i]) {
                m_readable &= ~(1 << i);
                m_sockets[i] = INVALID_SOCKET;
            }
            m_tied[i] = INVALID_SOCKET;
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeDatagrams() {
        // Taking the records keeps the events from waking the next wait for what is read now.
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_sockets[i] != INVALID_SOCKET) {
                WSANETWORKEVENTS taken;
                ::WSAEnumNetworkEvents(m_sockets[i], m_platform.socketEvents[i], &taken);
            }
        }
        if (m_readable == 0) {
            m_readable = std::max(ReadableSockets(m_sockets, m_count), 0);
        }
        for (std::size_t i = 0; i < m_count; ++i) {
            const bool ready =
                (m_readable & (1 << i)) != 0 || (m_sockets[i] == INVALID_SOCKET && IsSet(m_ownEvents[i]));
            if (ready && m_handler.Readable(i) == LoopStep::kEnd) {
                return LoopExit::kEnded;
            }
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeTimer() {
        if (!m_armed.due || !IsSet(m_platform.timer)) {
            return std::nullopt;
        }
        // Spent: a deadline the handler leaves where it was is set again.
        m_armed.known = false;
        if (m_handler.Timer(std::chrono::steady_clock::now()) == LoopStep::kEnd) {
            return LoopExit::kEnded;
        }
        return std::nullopt;
    }

    Platform& m_platform;
    LoopHandler& m_handler;
    HostInterfaces* const m_interfaces;
    const std::size_t m_count;  // of the handler's sockets watched
    const HANDLE m_hangUp;
    const HANDLE m_consoleStop;
    SOCKET m_tied[LoopHandler::kMaxSockets];     // each slot's socket as tied to its event
    SOCKET m_sockets[LoopHandler::kMaxSockets];  // each slot's socket at this wait
    HANDLE m_ownEvents[LoopHandler::kMaxSockets] = {};
    int m_readable = 0;  // the sockets that hold datagrams, as bits by slot
    ArmedDeadline m_armed;
};

LoopExit EventLoop::Run(LoopHandler& handler, HostInterfaces* interfaces) {
    Platform::RunWatch watch(*m_platform, handler, interfaces);
    while (!handler.Ended()) {
        if (!watch.Wait()) {
            errno = EIO;
            return LoopExit::kFailed;
        }
        if (std::optional<LoopExit> exit = watch.TakeWakes()) {
            return *exit;
        }
    }
    return LoopExit::kEnded;
}
