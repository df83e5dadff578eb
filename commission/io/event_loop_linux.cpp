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

    // Brings SIGHUP to the signal descriptor from here on, for a handler that takes it. false: a
    // call failed; errno says why.
    bool TakeHangUp(const LoopHandler& handler);

    class RunWatch;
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

bool EventLoop::Platform::TakeHangUp(const LoopHandler& handler) {
    if (!handler.TakesHangUp() || signals < 0 || hangUpTaken) {
        return true;
    }
    sigset_t hangUpSignal;
    sigemptyset(&hangUpSignal);
    sigaddset(&hangUpSignal, SIGHUP);
    sigaddset(&stops, SIGHUP);
    // Blocked first: one that comes before the descriptor takes it stays pending, and is read
    // from it. An ignored signal is never pending, so one ignored (nohup) is taken back while
    // the loop runs: it comes through the descriptor, and ends nothing.
    struct sigaction taken{};
    taken.sa_handler = SIG_DFL;
    sigemptyset(&taken.sa_mask);
    if (::sigprocmask(SIG_BLOCK, &hangUpSignal, nullptr) != 0 || ::sigaction(SIGHUP, &taken, &hangUpBefore) != 0) {
        return false;
    }
    hangUpTaken = true;
    return ::signalfd(signals, &stops, 0) >= 0;
}

// One run's wait: the descriptors it polls, and what each kind of wake does. Each Take step
// returns how the run ends, or nothing when it goes on.
class EventLoop::Platform::RunWatch {
public:
    RunWatch(Platform& platform, LoopHandler& handler, HostInterfaces* interfaces)
        : m_platform(platform),
          m_handler(handler),
          m_interfaces(interfaces),
          m_count(std::min(handler.SocketCount(), LoopHandler::kMaxSockets)) {
        m_watched[kSignals] = {platform.signals, POLLIN, 0};
        m_watched[kStop] = {platform.stop, POLLIN, 0};
        // Only a handler that takes SIGHUP takes the requested one.
        m_watched[kHangUp] = {handler.TakesHangUp() ? platform.hangUp : -1, POLLIN, 0};
        m_watched[kTimer] = {platform.timer, POLLIN, 0};
    }

    // Watches the link's descriptor and the handler's sockets as they are now, sets the timer to
    // the handler's deadline, and waits. false: the wait failed; errno says why.
    bool Wait() {
        m_watched[kLink] = {m_interfaces != nullptr ? m_interfaces->Descriptor() : -1, POLLIN, 0};
        for (std::size_t i = 0; i < m_count; ++i) {
            SocketWatch(i) = {m_handler.Socket(i), POLLIN, 0};
        }
        ArmTimer(m_platform.timer, m_handler.Deadline(), m_armed);
        return ::poll(m_watched, kFirstSocket + m_count, -1) >= 0;
    }

    // Takes what woke the wait: the stops first, so that nothing is done after one came, and the
    // timer last.
    std::optional<LoopExit> TakeWakes() {
        if (std::optional<LoopExit> exit = TakeSignal()) {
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
    enum { kSignals, kStop, kHangUp, kTimer, kLink, kFirstSocket };

    pollfd& SocketWatch(std::size_t which) { return m_watched[kFirstSocket + which]; }

    // The console's stops, and SIGHUP for a handler that takes it.
    std::optional<LoopExit> TakeSignal() {
        if ((m_watched[kSignals].revents & POLLIN) == 0) {
            return std::nullopt;
        }
        signalfd_siginfo info{};
        if (::read(m_platform.signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            return std::nullopt;
        }
        if (info.ssi_signo != SIGHUP) {
            return info.ssi_signo == SIGINT ? LoopExit::kInterrupted : LoopExit::kTerminated;
        }
        if (m_handler.HangUp() == LoopStep::kEnd) {
            return LoopExit::kEnded;
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeRequestedStop() {
        if ((m_watched[kStop].revents & POLLIN) != 0) {
            return LoopExit::kInterrupted;
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeRequestedHangUp() {
        if ((m_watched[kHangUp].revents & POLLIN) == 0) {
            return std::nullopt;
        }
        // Read before the handler looks, so that a request made while it does wakes the wait again.
        std::uint64_t requests = 0;
        static_cast<void>(::read(m_platform.hangUp, &requests, sizeof requests));
        if (m_handler.HangUp() == LoopStep::kEnd) {
            return LoopExit::kEnded;
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeLinkChange() {
        // Any readiness is taken, an error's too: left unread it would end every wait at once.
        if (m_watched[kLink].revents == 0 || !m_interfaces->Update()) {
            return std::nullopt;
        }
        if (m_handler.LinkChanged() == LoopStep::kEnd) {
            return LoopExit::kEnded;
        }
        // Readiness seen on a socket that was closed since belongs to no socket now.
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_handler.Socket(i) != SocketWatch(i).fd) {
                SocketWatch(i).revents = 0;
            }
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeDatagrams() {
        for (std::size_t i = 0; i < m_count; ++i) {
            if (SocketWatch(i).revents != 0 && m_handler.Readable(i) == LoopStep::kEnd) {
                return LoopExit::kEnded;
            }
        }
        return std::nullopt;
    }

    std::optional<LoopExit> TakeTimer() {
        if ((m_watched[kTimer].revents & POLLIN) == 0) {
            return std::nullopt;
        }
        std::uint64_t expirations = 0;
        static_cast<void>(::read(m_platform.timer, &expirations, sizeof expirations));
        // Spent: a deadline the handler leaves where it was is set again, and comes at once.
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
    pollfd m_watched[kFirstSocket + LoopHandler::kMaxSockets] = {};
    ArmedDeadline m_armed;
};

LoopExit EventLoop::Run(LoopHandler& handler, HostInterfaces* interfaces) {
    Platform& platform = *m_platform;
    if (!platform.TakeHangUp(handler)) {
        return LoopExit::kFailed;
    }
    Platform::RunWatch watch(platform, handler, interfaces);
    while (!handler.Ended()) {
        if (!watch.Wait()) {
            if (errno == EINTR) {
                continue;
            }
            return LoopExit::kFailed;
        }
        if (std::optional<LoopExit> exit = watch.TakeWakes()) {
            return *exit;
        }
    }
    return LoopExit::kEnded;
}
