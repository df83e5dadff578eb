// Windows' console stops through the routine the system would call: Wine makes only Ctrl+C (from
// SIGINT; tests/windows/cli_exchange.sh sends it), never Ctrl+Break, a closed window, log-off or
// shut-down, so the routine is called directly, and how it would end the program is watched
// through its test seam.
#include <gtest/gtest.h>

#include <vector>

#include "cli/console_control.h"

namespace {

std::vector<int> g_endedWith;
int g_holds = 0;

class ConsoleControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InstallConsoleControl());
        g_endedWith.clear();
        g_holds = 0;
        SetConsoleEndingForTests({[](int status) { g_endedWith.push_back(status); }, [] { ++g_holds; }});
    }
    void TearDown() override {
        ReleaseConsoleStops();
        SetConsoleEndingForTests({nullptr, nullptr});
    }

    static bool EventSet() { return ::WaitForSingleObject(ConsoleStopEvent(), 0) == WAIT_OBJECT_0; }
};

struct StopRow {
    DWORD event;
    const char* name;
    int status;  // what the program ends with while no loop takes the stops
    ConsoleStop taken;
    bool held;  // the routine must not return while the command still has its say
};

const StopRow kStops[] = {
    {CTRL_C_EVENT, "Ctrl+C", 130, ConsoleStop::kInterrupt, false},
    {CTRL_BREAK_EVENT, "Ctrl+Break", 130, ConsoleStop::kInterrupt, false},
    {CTRL_CLOSE_EVENT, "window closed", 143, ConsoleStop::kTerminate, true},
    {CTRL_LOGOFF_EVENT, "log-off", 143, ConsoleStop::kTerminate, true},
    {CTRL_SHUTDOWN_EVENT, "shut-down", 143, ConsoleStop::kTerminate, true},
};

TEST_F(ConsoleControlTest, UntakenStopEndsTheProgramAtOnceWithLinuxSignalStatus) {
    for (const StopRow& row : kStops) {
        SCOPED_TRACE(row.name);
        g_endedWith.clear();
        EXPECT_TRUE(OnConsoleControl(row.event));
        EXPECT_EQ(g_endedWith, std::vector<int>{row.status});
        EXPECT_EQ(g_holds, 0);
        EXPECT_FALSE(EventSet());
        EXPECT_EQ(ConsoleStopExitStatus(row.taken), row.status);
    }
}

TEST_F(ConsoleControlTest, TakenStopSetsTheEventAndLeavesTheEndingToTheCommand) {
    for (const StopRow& row : kStops) {
        SCOPED_TRACE(row.name);
        TakeConsoleStops();
        g_holds = 0;
        EXPECT_FALSE(EventSet());
        EXPECT_EQ(ConsoleStopRequested(), ConsoleStop::kNone);
        EXPECT_TRUE(OnConsoleControl(row.event));
        EXPECT_TRUE(g_endedWith.empty());
        EXPECT_TRUE(EventSet());
        EXPECT_EQ(ConsoleStopRequested(), row.taken);
        EXPECT_EQ(g_holds, row.held ? 1 : 0);
    }
}

TEST_F(ConsoleControlTest, FirstTakenStopIsTheOneReported) {
    TakeConsoleStops();
    EXPECT_TRUE(OnConsoleControl(CTRL_C_EVENT));
    EXPECT_TRUE(OnConsoleControl(CTRL_CLOSE_EVENT));
    EXPECT_TRUE(OnConsoleControl(CTRL_C_EVENT));
    EXPECT_EQ(ConsoleStopRequested(), ConsoleStop::kInterrupt);
    EXPECT_TRUE(EventSet());
    // A second Ctrl+C while the command prints its summary does not end it.
    EXPECT_TRUE(g_endedWith.empty());
    EXPECT_EQ(g_holds, 1);
}

TEST_F(ConsoleControlTest, ReleasedStopsEndTheProgramAgain) {
    TakeConsoleStops();
    EXPECT_TRUE(OnConsoleControl(CTRL_BREAK_EVENT));
    ReleaseConsoleStops();
    EXPECT_TRUE(OnConsoleControl(CTRL_CLOSE_EVENT));
    EXPECT_EQ(g_endedWith, std::vector<int>{143});
    EXPECT_EQ(ConsoleStopRequested(), ConsoleStop::kInterrupt);
    // Taken again: nothing of the last run is left.
    TakeConsoleStops();
    EXPECT_FALSE(EventSet());
    EXPECT_EQ(ConsoleStopRequested(), ConsoleStop::kNone);
}

TEST_F(ConsoleControlTest, OtherConsoleEventsAreLeftToTheNextHandler) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "not taken");
        if (taken) {
            TakeConsoleStops();
        }
        // 3 and 4 are not defined; a newer Windows may send more.
        for (const DWORD event : {DWORD{3}, DWORD{4}, DWORD{7}}) {
            EXPECT_FALSE(OnConsoleControl(event));
        }
        EXPECT_TRUE(g_endedWith.empty());
        EXPECT_FALSE(EventSet());
        EXPECT_EQ(ConsoleStopRequested(), ConsoleStop::kNone);
    }
}

}  // namespace
