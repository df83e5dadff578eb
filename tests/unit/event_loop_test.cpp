// The event loop driven by a scripted handler over datagram socket pairs: what wakes it, in what
// order the handler hears of it, how a stop is reported, what becomes of the stop signals and
// of the loop's descriptors afterwards.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "commission/io/event_loop.h"
#include "commission/io/loop_stop.h"
#include "open_descriptors.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A connected pair of datagram sockets: what is written to `peer` is read from `own`.
class SocketPair {
public:
    SocketPair() { ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_ends); }
    ~SocketPair() {
        ::close(m_ends[0]);
        ::close(m_ends[1]);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    int Own() const { return m_ends[0]; }
    void Send() const { static_cast<void>(::write(m_ends[1], "x", 1)); }

private:
    int m_ends[2] = {-1, -1};
};

// Writes down each call as a word; ends the run after `endAfter` datagrams, or at its deadline.
class ScriptedHandler : public LoopHandler {
public:
    std::vector<int> sockets;
    std::optional<Clock::time_point> deadline;
    int endAfter = -1;
    std::vector<std::string> calls;
    int taken = 0;

    bool Ended() const override { return endAfter >= 0 && taken >= endAfter; }
    std::optional<Clock::time_point> Deadline() const override { return deadline; }
    std::size_t SocketCount() const override { return sockets.size(); }
    SOCKET Socket(std::size_t which) const override { return sockets[which]; }
    LoopStep Readable(std::size_t which) override {
        char byte = 0;
        while (::read(sockets[which], &byte, 1) == 1) {
            calls.push_back("readable " + std::to_string(which));
            ++taken;
        }
        return LoopStep::kGoOn;
    }
    LoopStep Timer(Clock::time_point now) override {
        calls.push_back(deadline && now >= *deadline ? "timer at deadline" : "timer early");
        return LoopStep::kEnd;
    }
    LoopStep LinkChanged() override {
        calls.push_back("link");
        return LoopStep::kGoOn;
    }
};

bool StopBlocked(int signal) {
    sigset_t current;
    ::sigprocmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, signal) == 1;
}

TEST(EventLoop, HandsEachWakeUpToTheHandlerInOrder) {
    struct Case {
        const char* name;
        std::vector<int> sent;  // the sockets written to before the run, by position
        int endAfter;
        bool withDeadline;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"ended before the first wait", {0}, 0, true, {}},
        {"a datagram on the second socket", {1}, 1, false, {"readable 1"}},
        {"both sockets in one wake-up, in the handler's order", {1, 0}, 2, false, {"readable 0", "readable 1"}},
        {"the deadline with nothing else", {}, -1, true, {"timer at deadline"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SocketPair first;
        const SocketPair second;
        const SocketPair* pairs[] = {&first, &second};
        for (const int which : c.sent) {
            pairs[which]->Send();
        }
        ScriptedHandler handler;
        handler.sockets = {first.Own(), second.Own()};
        handler.endAfter = c.endAfter;
        if (c.withDeadline) {
            handler.deadline = Clock::now() + milliseconds(20);
        }
        EventLoop loop(StopAfterwards::kRestored);
        ASSERT_EQ(loop.Open(), "");
        EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
        EXPECT_EQ(handler.calls, c.calls);
    }
}

TEST(EventLoop, ASocketWithoutAHandleIsNotWatched) {
    const SocketPair pair;
    ScriptedHandler handler;
    handler.sockets = {INVALID_SOCKET, pair.Own()};
    handler.endAfter = 1;
    pair.Send();
    EventLoop loop(StopAfterwards::kRestored);
    ASSERT_EQ(loop.Open(), "");
    EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"readable 1"});
}

// The stop signals are blocked while the loop is open, so a signal raised then waits for the
// loop, which names it; afterwards the mask is as before, or stays blocked when asked to.
TEST(EventLoop, ReportsWhichStopCameAndLeavesTheSignalsAsAsked) {
    struct Case {
        int signal;
        StopAfterwards afterwards;
        LoopExit exit;
        bool blockedAfterwards;
    };
    const Case cases[] = {
        {SIGINT, StopAfterwards::kRestored, LoopExit::kInterrupted, false},
        {SIGTERM, StopAfterwards::kRestored, LoopExit::kTerminated, false},
        {SIGTERM, StopAfterwards::kKeptBlocked, LoopExit::kTerminated, true},
    };
    ASSERT_FALSE(StopBlocked(SIGINT));
    ASSERT_FALSE(StopBlocked(SIGTERM));
    const int descriptorsBefore = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        {
            ScriptedHandler handler;
            EventLoop loop(c.afterwards);
            ASSERT_EQ(loop.Open(), "");
            EXPECT_TRUE(StopBlocked(c.signal));
            ASSERT_EQ(::raise(c.signal), 0);
            EXPECT_EQ(loop.Run(handler, nullptr), c.exit);
            EXPECT_TRUE(handler.calls.empty());
        }
        EXPECT_EQ(StopBlocked(c.signal), c.blockedAfterwards);
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    }
}

// Takes SIGHUP: the first timer raises one, the hang-up raises another and ends the run, so that
// one is still pending when the loop closes.
class HangUpHandler : public ScriptedHandler {
public:
    bool TakesHangUp() const override { return true; }
    LoopStep Timer(Clock::time_point) override {
        calls.push_back("timer");
        deadline.reset();
        ::raise(SIGHUP);
        return LoopStep::kGoOn;
    }
    LoopStep HangUp() override {
        calls.push_back("hang-up");
        ::raise(SIGHUP);
        return LoopStep::kEnd;
    }
};

// SIGHUP comes to a handler that takes it, even where it was ignored (nohup), and the run goes
// on as the handler says; one that comes as the loop closes is taken with it rather than let
// through, and afterwards SIGHUP is as it was before.
TEST(EventLoop, HandsSighupToAHandlerThatTakesIt) {
    for (const bool ignoredBefore : {false, true}) {
        SCOPED_TRACE(ignoredBefore ? "ignored before" : "default before");
        std::signal(SIGHUP, ignoredBefore ? SIG_IGN : SIG_DFL);
        const int descriptorsBefore = OpenDescriptors();
        {
            HangUpHandler handler;
            handler.deadline = Clock::now() + milliseconds(5);
            EventLoop loop(StopAfterwards::kRestored);
            ASSERT_EQ(loop.Open(), "");
            EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
            EXPECT_EQ(handler.calls, (std::vector<std::string>{"timer", "hang-up"}));
        }
        EXPECT_FALSE(StopBlocked(SIGHUP));
        sigset_t pending;
        ::sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, SIGHUP), 0);
        struct sigaction now{};
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, ignoredBefore ? SIG_IGN : SIG_DFL);
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }
    std::signal(SIGHUP, SIG_DFL);
}

// The window's Stop: requested from another thread while the loop waits with nothing due, or
// before the run begins, it ends the run at once as Ctrl+C does; and its descriptor goes with it.
TEST(EventLoop, AStopFromAnotherThreadEndsTheWaitAtOnce) {
    struct Case {
        const char* name;
        bool beforeRun;
    };
    const Case cases[] = {{"while it waits", false}, {"before the run", true}};
    const int descriptorsBefore = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const SocketPair pair;
            ScriptedHandler handler;
            handler.sockets = {pair.Own()};
            // A loop deaf to the stop ends here instead, and fails the test rather than hang it.
            handler.deadline = Clock::now() + milliseconds(3000);
            LoopStop stop;
            ASSERT_EQ(stop.Open(), 0);
            EventLoop loop(StopAfterwards::kRestored);
            ASSERT_EQ(loop.Open(), "");
            loop.WatchStop(stop);
            if (c.beforeRun) {
                stop.Request();
            }
            std::thread stopper([&stop, &c] {
                if (!c.beforeRun) {
                    std::this_thread::sleep_for(milliseconds(50));
                    stop.Request();
                }
            });
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kInterrupted);
            stopper.join();
            EXPECT_LT(Clock::now() - start, milliseconds(2000));
            EXPECT_TRUE(handler.calls.empty());
        }
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }
}

// The window's changed list: a hang-up requested from another thread (twice before the loop
// wakes) comes once to a handler that takes SIGHUP, and is then clear, so that the wait goes on
// to the handler's next deadline; a handler that does not take SIGHUP does not hear of it.
class RequestedHangUpHandler : public ScriptedHandler {
public:
    bool takes = true;
    bool TakesHangUp() const override { return takes; }
    LoopStep HangUp() override {
        calls.push_back("hang-up");
        deadline = Clock::now() + milliseconds(50);
        return LoopStep::kGoOn;
    }
};

TEST(EventLoop, AHangUpFromAnotherThreadComesOnceToAHandlerThatTakesIt) {
    struct Case {
        const char* name;
        bool takes;
        milliseconds deadline;  // the first; a loop deaf to the request ends there
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"taken", true, milliseconds(3000), {"hang-up", "timer at deadline"}},
        {"not taken", false, milliseconds(50), {"timer at deadline"}},
    };
    const int descriptorsBefore = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RequestedHangUpHandler handler;
            handler.takes = c.takes;
            handler.deadline = Clock::now() + c.deadline;
            LoopStop hangUp;
            ASSERT_EQ(hangUp.Open(), 0);
            EventLoop loop(StopAfterwards::kRestored);
            ASSERT_EQ(loop.Open(), "");
            loop.WatchHangUp(hangUp);
            std::thread([&hangUp] {
                hangUp.Request();
                hangUp.Request();
            }).join();
            EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
            EXPECT_EQ(handler.calls, c.calls);
        }
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }
}

}  // namespace
