#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "commission/io/event_loop.h"
#include "commission/io/loop_stop.h"
#include "net/host_interfaces.h"

namespace {

// What the timer was last set to.
struct ArmedDeadline {
    bool known = false;  // false: set the timer whatever the deadline
    bool due = false;    // a deadline was set; else the timer is off
    std::chrono::steady_clock::time_point at{};
};

// Sets the timer when the deadline moved since it was last set: a wake-up for a burst of
// datagrams then costs no call to the timer.
void ArmTimer(int timer, std::optional<std::chrono::steady_clock::time_point> deadline, ArmedDeadline& armed) {
    if (armed.known && armed.due == deadline.has_value() && (!deadline || armed.at == *deadline)) {
        return;
    }
    armed = {true, deadline.has_value(), deadline.value_or(std::chrono::steady_clock::time_point{})};
    itimerspec spec{};
    if (deadline) {
        // steady_clock is CLOCK_MONOTONIC; a deadline already past is made the earliest moment.
        const auto since = std::max(deadline->time_since_epoch(), std::chrono::steady_clock::duration(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        spec.it_value.tv_sec = seconds.count();
        spec.it_value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
    }
    ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

}  // namespace

// SIGINT and SIGTERM (and SIGHUP, for a handler that takes it) arrive through a descriptor, so
// that the wait ends at once and no signal can slip in between a check and the wait; the timer
// is a timerfd on CLOCK_MONOTONIC.
struct EventLoop::Platform {
    explicit Platform(StopAfterwards stopAfterwards) : afterwards(stopAfterwards) {}

    StopAfterwards afterwards;
    bool blocked = false;
    bool hangUpTaken = false;
    struct sigaction hangUpBefore{};
    sigset_t stops{};
    sigset_t previous{};
    int signals = -1;
    int timer = -1;
    int stop = -1;    // a LoopStop's, not owned
    int hangUp = -1;  // a LoopStop's, not owned
};

EventLoop::EventLoop(StopAfterwards afterwards) : m_platform(std::make_unique<Platform>(afterwards)) {}

EventLoop::~EventLoop() {
    if (m_platform->signals >= 0) {
        ::close(m_platform->signals);
    }
    if (m_platform->timer >= 0) {
        ::close(m_platform->timer);
    }
    if (m_platform->hangUpTaken) {
        // A SIGHUP that came after the last wait is taken here: let through, it would end the
        // program on its way to printing the summary.
        sigset_t hangUp;
        sigemptyset(&hangUp);
        sigaddset(&hangUp, SIGHUP);
        const timespec now{};
        while (::sigtimedwait(&hangUp, nullptr, &now) == SIGHUP) {
        }
        ::sigaction(SIGHUP, &m_platform->hangUpBefore, nullptr);
    }
    if (m_platform->blocked && m_platform->afterwards == StopAfterwards::kRestored) {
        ::sigprocmask(SIG_SETMASK, &m_platform->previous, nullptr);
    }
}

std::string_view EventLoop::Open() {
    Platform& platform = *m_platform;
    sigemptyset(&platform.stops);
    sigaddset(&platform.stops, SIGINT);
    sigaddset(&platform.stops, SIGTERM);
    if (::sigprocmask(SIG_BLOCK, &platform.stops, &platform.previous) != 0) {
        return "sigprocmask";
    }
    platform.blocked = true;
    platform.signals = ::signalfd(-1, &platform.stops, SFD_CLOEXEC | SFD_NONBLOCK);
    if (platform.signals < 0) {
        return "signalfd";
    }
    platform.timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (platform.timer < 0) {
        return "timerfd_create";
    }
    return {};
}

void EventLoop::WatchStop(const LoopStop& stop) { m_platform->stop = stop.Handle(); }

void EventLoop::WatchHangUp(const LoopStop& hangUp) { m_platform->hangUp = hangUp.Handle(); }

LoopExit EventLoop::Run(LoopHandler& handler, HostInterfaces* interfaces) {
    Platform& platform = *m_platform;
    if (handler.TakesHangUp() && platform.signals >= 0 && !platform.hangUpTaken) {
        sigset_t hangUp;
        sigemptyset(&hangUp);
        sigaddset(&hangUp, SIGHUP);
        sigaddset(&platform.stops, SIGHUP);
        // Blocked first: one that comes before the descriptor takes it stays pending, and is read
        // from it. An ignored signal is never pending, so one ignored (nohup) is taken back while
        // the loop runs: it comes through the descriptor, and ends nothing.
        struct sigaction taken{};
        taken.sa_handler = SIG_DFL;
        sigemptyset(&taken.sa_mask);
        if (::sigprocmask(SIG_BLOCK, &hangUp, nullptr) != 0 ||
            ::sigaction(SIGHUP, &taken, &platform.hangUpBefore) != 0) {
            return LoopExit::kFailed;
        }
        platform.hangUpTaken = true;
        if (::signalfd(platform.signals, &platform.stops, 0) < 0) {
            return LoopExit::kFailed;
        }
    }
    const std::size_t sockets = std::min(handler.SocketCount(), LoopHandler::kMaxSockets);
    enum { kSignals, kStop, kHangUp, kTimer, kLink, kFirstSocket };
    pollfd watched[kFirstSocket + LoopHandler::kMaxSockets] = {};
    watched[kSignals] = {platform.signals, POLLIN, 0};
    watched[kStop] = {platform.stop, POLLIN, 0};
    // Only a handler that takes SIGHUP takes the requested one.
    watched[kHangUp] = {handler.TakesHangUp() ? platform.hangUp : -1, POLLIN, 0};
    watched[kTimer] = {platform.timer, POLLIN, 0};
    pollfd* const socketWatch = watched + kFirstSocket;
    ArmedDeadline armed;

    while (!handler.Ended()) {
        watched[kLink] = {interfaces != nullptr ? interfaces->Descriptor() : -1, POLLIN, 0};
        for (std::size_t i = 0; i < sockets; ++i) {
            socketWatch[i] = {handler.Socket(i), POLLIN, 0};
        }
        ArmTimer(platform.timer, handler.Deadline(), armed);
        if (::poll(watched, kFirstSocket + sockets, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LoopExit::kFailed;
        }
        if ((watched[kSignals].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(platform.signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo != SIGHUP) {
                    return info.ssi_signo == SIGINT ? LoopExit::kInterrupted : LoopExit::kTerminated;
                }
                if (handler.HangUp() == LoopStep::kEnd) {
                    return LoopExit::kEnded;
                }
            }
        }
        if ((watched[kStop].revents & POLLIN) != 0) {
            return LoopExit::kInterrupted;
        }
        if ((watched[kHangUp].revents & POLLIN) != 0) {
            // Read before the handler looks, so that a request made while it does wakes the wait again.
            std::uint64_t requests = 0;
            static_cast<void>(::read(platform.hangUp, &requests, sizeof requests));
            if (handler.HangUp() == LoopStep::kEnd) {
                return LoopExit::kEnded;
            }
        }
        // Any readiness is taken, an error's too: left unread it would end every wait at once.
        if (watched[kLink].revents != 0 && interfaces->Update()) {
            if (handler.LinkChanged() == LoopStep::kEnd) {
                return LoopExit::kEnded;
            }
            // Readiness seen on a socket that was closed since belongs to no socket now.
            for (std::size_t i = 0; i < sockets; ++i) {
                if (handler.Socket(i) != socketWatch[i].fd) {
                    socketWatch[i].revents = 0;
                }
            }
        }
        for (std::size_t i = 0; i < sockets; ++i) {
            if (socketWatch[i].revents != 0 && handler.Readable(i) == LoopStep::kEnd) {
                return LoopExit::kEnded;
            }
        }
        if ((watched[kTimer].revents & POLLIN) != 0) {
            std::uint64_t expirations = 0;
            static_cast<void>(::read(platform.timer, &expirations, sizeof expirations));
            // Spent: a deadline the handler leaves where it was is set again, and comes at once.
            armed.known = false;
            if (handler.Timer(std::chrono::steady_clock::now()) == LoopStep::kEnd) {
                return LoopExit::kEnded;
            }
        }
    }
    return LoopExit::kEnded;
}
