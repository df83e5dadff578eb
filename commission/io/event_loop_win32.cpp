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

// Ties each socket to its slot's event once (a socket opened anew is tied again), and takes the
// events that came: an event already set stays set until its record is taken.
void TieSockets(const LoopHandler& handler, std::size_t count, const WSAEVENT* events, SOCKET* tied,
                SOCKET* sockets, HANDLE* ownEvents) {
    for (std::size_t i = 0; i < count; ++i) {
        const LoopWaitable watched = handler.Socket(i);
        sockets[i] = watched.socket;
        ownEvents[i] = watched.event;
        if (watched.socket != INVALID_SOCKET && watched.socket != tied[i]) {
            ::WSAEventSelect(watched.socket, events[i], FD_READ);
            tied[i] = watched.socket;
        }
    }
}

}  // namespace

LoopExit EventLoop::Run(LoopHandler& handler, HostInterfaces* interfaces) {
    Platform& platform = *m_platform;
    const std::size_t count = std::min(handler.SocketCount(), LoopHandler::kMaxSockets);
    // Only a handler that takes SIGHUP takes the requested one.
    const HANDLE hangUp = handler.TakesHangUp() ? platform.hangUp : nullptr;
    const HANDLE consoleStop = platform.consoleStops != nullptr ? platform.consoleStops->Event() : nullptr;
    SOCKET tied[LoopHandler::kMaxSockets];
    SOCKET sockets[LoopHandler::kMaxSockets];
    HANDLE ownEvents[LoopHandler::kMaxSockets] = {};
    std::fill(std::begin(tied), std::end(tied), INVALID_SOCKET);
    std::fill(std::begin(sockets), std::end(sockets), INVALID_SOCKET);
    ArmedDeadline armed;
    // The sockets are given back as they came, blocking and untied, whichever way the run ends.
    const auto untie = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            if (tied[i] != INVALID_SOCKET && handler.Socket(i).socket == tied[i]) {
                ::WSAEventSelect(tied[i], nullptr, 0);
            }
        }
    };
    const auto finish = [&](LoopExit exit) {
        untie();
        return exit;
    };

    while (!handler.Ended()) {
        TieSockets(handler, count, platform.socketEvents, tied, sockets, ownEvents);
        ArmTimer(platform.timer, handler.Deadline(), armed);
        HANDLE waited[5 + LoopHandler::kMaxSockets];
        DWORD waitedCount = 0;
        for (HANDLE always : {consoleStop, platform.stop, hangUp, armed.due ? platform.timer : nullptr,
                              interfaces != nullptr ? platform.interfacesChanged : nullptr}) {
            if (always != nullptr) {
                waited[waitedCount++] = always;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (sockets[i] != INVALID_SOCKET) {
                waited[waitedCount++] = platform.socketEvents[i];
            } else if (ownEvents[i] != nullptr) {
                waited[waitedCount++] = ownEvents[i];
            }
        }
        int readable = ReadableSockets(sockets, count);
        if (readable < 0) {
            errno = EIO;
            return finish(LoopExit::kFailed);
        }
        // Alertable: the completion routines of the ICMP echoes run here, on this thread.
        if (::WaitForMultipleObjectsEx(waitedCount, waited, FALSE, readable != 0 ? 0 : INFINITE, TRUE) ==
            WAIT_FAILED) {
            errno = EIO;
            return finish(LoopExit::kFailed);
        }
        if (IsSet(consoleStop)) {
            return finish(platform.consoleStops->Exit());
        }
        if (IsSet(platform.stop)) {
            return finish(LoopExit::kInterrupted);
        }
        if (IsSet(hangUp)) {
            // Cleared before the handler looks, so that a request made while it does wakes the wait again.
            ::ResetEvent(hangUp);
            if (handler.HangUp() == LoopStep::kEnd) {
                return finish(LoopExit::kEnded);
            }
        }
        if (interfaces != nullptr && IsSet(platform.interfacesChanged)) {
            // Reset before the reading: a change during it wakes the next wait.
            ::ResetEvent(platform.interfacesChanged);
            if (interfaces->Update()) {
                if (handler.LinkChanged() == LoopStep::kEnd) {
                    return finish(LoopExit::kEnded);
                }
                // A socket opened anew (perhaps under the closed one's handle) is tied and
                // looked at from the next wait on.
                for (std::size_t i = 0; i < count; ++i) {
                    if (handler.Socket(i).socket != sockets[i]) {
                        readable &= ~(1 << i);
                        sockets[i] = INVALID_SOCKET;
                    }
                    tied[i] = INVALID_SOCKET;
                }
            }
        }
        // Taking the records keeps the events from waking the next wait for what is read now.
        for (std::size_t i = 0; i < count; ++i) {
            if (sockets[i] != INVALID_SOCKET) {
                WSANETWORKEVENTS taken;
                ::WSAEnumNetworkEvents(sockets[i], platform.socketEvents[i], &taken);
            }
        }
        if (readable == 0) {
            readable = std::max(ReadableSockets(sockets, count), 0);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const bool ready = (readable & (1 << i)) != 0 || (sockets[i] == INVALID_SOCKET && IsSet(ownEvents[i]));
            if (ready && handler.Readable(i) == LoopStep::kEnd) {
                return finish(LoopExit::kEnded);
            }
        }
        if (armed.due && IsSet(platform.timer)) {
            // Spent: a deadline the handler leaves where it was is set again.
            armed.known = false;
            if (handler.Timer(std::chrono::steady_clock::now()) == LoopStep::kEnd) {
                return finish(LoopExit::kEnded);
            }
        }
    }
    return finish(LoopExit::kEnded);
}
