// The Windows event loop driven by a scripted handler over real UDP sockets on the loopback
// interface: a burst taken a datagram a call is all heard (Windows signals a socket's event
// again only after a receive), the timer comes at its deadline, each stop ends the run with its
// own exit, and a requested hang-up comes once. Console events are given to the routine that the
// system would call (Wine delivers none to a test), through the console control's seam.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/console_control.h"
#include "commission/io/event_loop.h"
#include "commission/io/loop_stop.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A UDP socket on 127.0.0.1 and a sender to it.
class LoopbackPair {
public:
    LoopbackPair() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_own = ::socket(AF_INET, SOCK_DGRAM, 0);
        m_sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_own, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address);
        int length = sizeof m_address;
        ::getsockname(m_own, reinterpret_cast<sockaddr*>(&m_address), &length);
    }
    ~LoopbackPair() {
        ::closesocket(m_own);
        ::closesocket(m_sender);
        ::WSACleanup();
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;
    SOCKET Own() const { return m_own; }
    void Send(int count) const {
        for (int i = 0; i < count; ++i) {
            ::sendto(m_sender, "x", 1, 0, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address);
        }
    }

private:
    SOCKET m_own = INVALID_SOCKET;
    SOCKET m_sender = INVALID_SOCKET;
    sockaddr_in m_address{};
};

// Takes one datagram a call and writes down each call; ends after `endAfter` datagrams, or at
// its deadline.
class ScriptedHandler : public LoopHandler {
public:
    SOCKET socket = INVALID_SOCKET;
    std::optional<Clock::time_point> deadline;
    int endAfter = -1;
    bool takesHangUp = false;
    int taken = 0;
    std::vector<std::string> calls;

    bool Ended() const override { return endAfter >= 0 && taken >= endAfter; }
    std::optional<Clock::time_point> Deadline() const override { return deadline; }
    std::size_t SocketCount() const override { return 1; }
    LoopWaitable Socket(std::size_t) const override { return socket; }
    LoopStep Readable(std::size_t) override {
        char byte = 0;
        if (::recv(socket, &byte, 1, 0) == 1) {
            ++taken;
        }
        return LoopStep::kGoOn;
    }
    LoopStep Timer(Clock::time_point now) override {
        if (deadline && now < *deadline) {
            return LoopStep::kGoOn;
        }
        calls.push_back("timer");
        return LoopStep::kEnd;
    }
    LoopStep LinkChanged() override { return LoopStep::kGoOn; }
    bool TakesHangUp() const override { return takesHangUp; }
    LoopStep HangUp() override {
        calls.push_back("hang-up");
        return LoopStep::kGoOn;
    }
};

TEST(EventLoopWin32, ABurstTakenADatagramACallIsAllHeard) {
    const LoopbackPair pair;
    ScriptedHandler handler;
    handler.socket = pair.Own();
    handler.endAfter = 200;
    // A loop that lost the rest of the burst ends here instead, and fails the test.
    handler.deadline = Clock::now() + milliseconds(5000);
    pair.Send(100);
    std::thread late([&pair] {
        std::this_thread::sleep_for(milliseconds(100));
        pair.Send(100);
    });
    EventLoop loop(StopAfterwards::kRestored);
    ASSERT_EQ(loop.Open(), "");
    EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
    late.join();
    EXPECT_EQ(handler.taken, 200);
    EXPECT_TRUE(handler.calls.empty());
}

// The waitable timer keeps a clock of its own: a run whose only deadline is its end still ends.
TEST(EventLoopWin32, TheTimerEndsARunThatNothingElseWakes) {
    const LoopbackPair pair;
    ScriptedHandler handler;
    handler.socket = pair.Own();
    handler.deadline = Clock::now() + milliseconds(120);
    EventLoop loop(StopAfterwards::kRestored);
    ASSERT_EQ(loop.Open(), "");
    EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"timer"});
}

std::vector<int> g_endedWith;

TEST(EventLoopWin32, EachStopEndsTheRunWithItsOwnExit) {
    // The routine's endings replaced: a stop taken by the loop must reach neither.
    SetConsoleEndingForTests({[](int status) { g_endedWith.push_back(status); }, [] {}});
    HandConsoleStops(&ConsoleControlStops());
    struct Case {
        const char* name;
        DWORD consoleEvent;  // 0: the LoopStop instead
        LoopExit exit;
    };
    const Case cases[] = {
        {"Ctrl+C", CTRL_C_EVENT, LoopExit::kInterrupted},
        {"Ctrl+Break", CTRL_BREAK_EVENT, LoopExit::kInterrupted},
        {"the console window closed", CTRL_CLOSE_EVENT, LoopExit::kTerminated},
        {"shut-down", CTRL_SHUTDOWN_EVENT, LoopExit::kTerminated},
        {"the window's Stop", 0, LoopExit::kInterrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopbackPair pair;
        ScriptedHandler handler;
        handler.socket = pair.Own();
        handler.deadline = Clock::now() + milliseconds(5000);
        LoopStop stop;
        ASSERT_EQ(stop.Open(), 0);
        EventLoop loop(StopAfterwards::kRestored);
        ASSERT_EQ(loop.Open(), "");
        loop.WatchStop(stop);
        std::thread stopper([&c, &stop] {
            std::this_thread::sleep_for(milliseconds(50));
            if (c.consoleEvent == 0) {
                stop.Request();
            } else {
                EXPECT_TRUE(OnConsoleControl(c.consoleEvent));
            }
        });
        EXPECT_EQ(loop.Run(handler, nullptr), c.exit);
        stopper.join();
        EXPECT_TRUE(handler.calls.empty());
    }
    EXPECT_TRUE(g_endedWith.empty());
    HandConsoleStops(nullptr);
    SetConsoleEndingForTests({nullptr, nullptr});
}

TEST(EventLoopWin32, ARequestedHangUpComesOnceToAHandlerThatTakesIt) {
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "taken" : "not taken");
        const LoopbackPair pair;
        ScriptedHandler handler;
        handler.socket = pair.Own();
        handler.takesHangUp = takes;
        handler.deadline = Clock::now() + milliseconds(200);
        LoopStop hangUp;
        ASSERT_EQ(hangUp.Open(), 0);
        hangUp.Request();
        hangUp.Request();
        EventLoop loop(StopAfterwards::kRestored);
        ASSERT_EQ(loop.Open(), "");
        loop.WatchHangUp(hangUp);
        EXPECT_EQ(loop.Run(handler, nullptr), LoopExit::kEnded);
        const std::vector<std::string> expected =
            takes ? std::vector<std::string>{"hang-up", "timer"} : std::vector<std::string>{"timer"};
        EXPECT_EQ(handler.calls, expected);
    }
}

}  // namespace
