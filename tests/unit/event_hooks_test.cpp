#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commission/io/event_hooks.h"
#include "open_descriptors.h"

namespace {

using Clock = std::chrono::steady_clock;

// A folder of the test's own, removed with what the hooks wrote in it.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/wrenset-hooks-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { std::system(("rm -rf -- '" + m_path + "'").c_str()); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string Contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The event loop's part, as a command's handler plays it: waits on the descriptor until the
// deadline, then reaps or expires, until no hook runs or waits, or `patience` is up.
void RunHooks(EventHooks& hooks, std::chrono::seconds patience = std::chrono::seconds(20)) {
    const Clock::time_point giveUp = Clock::now() + patience;
    while ((hooks.Running() > 0 || hooks.Waiting() > 0) && Clock::now() < giveUp) {
        const Clock::time_point until = std::min(hooks.Deadline().value_or(giveUp), giveUp);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd ready{hooks.Descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(wait, 0) + 1)) > 0) {
            hooks.Reap(Clock::now());
        } else {
            hooks.Expire(Clock::now());
        }
    }
}

std::vector<std::string> ReportTexts(EventHooks& hooks) {
    std::vector<std::string> texts;
    for (const HookReport& report : hooks.TakeReports()) {
        texts.push_back(report.text);
    }
    return texts;
}

// A hook that is /bin/sh given a script by argument (the tool itself never runs a shell).
EventHooks ShellHook(const std::string& script, HookLimits limits = {}) {
    return EventHooks("/bin/sh", {"-c", script}, limits);
}

TEST(EventHooks, RunsTheProgramWithTheEventInItsEnvironmentAndNothingOnItsStreams) {
    ScratchFolder folder;
    const std::string out = folder.File("env");
    ::setenv("WRENSET_HW", "stale", 1);  // the program's own is not passed on
    EventHooks hooks = ShellHook("{ env | grep ^WRENSET_ | sort; echo args=$#; read line; echo stdin=$?; "
                                 "echo stderr=$(readlink /proc/$$/fd/2); } > '" + out + "'");
    ::unsetenv("WRENSET_HW");
    ASSERT_EQ(hooks.Open(), "");
    hooks.Post({"configured", {{"HW", "12:34:56:78:9A:BC"}, {"IP", "192.0.2.20"}, {"NAME", "Pump 3"}}}, Clock::now());
    RunHooks(hooks);
    EXPECT_EQ(Contents(out),
              "WRENSET_EVENT=configured\nWRENSET_HW=12:34:56:78:9A:BC\nWRENSET_IP=192.0.2.20\nWRENSET_NAME=Pump 3\n"
              "args=0\nstdin=1\nstderr=/dev/null\n");
    EXPECT_TRUE(hooks.TakeReports().empty());
}

TEST(EventHooks, TellsOfHooksThatFailOrCannotStart) {
    EventHooks failing = ShellHook("exit 3");
    ASSERT_EQ(failing.Open(), "");
    failing.Post({"declined", {{"HW", "12:34:56:78:9A:BC"}}}, Clock::now());
    RunHooks(failing);
    EXPECT_EQ(ReportTexts(failing),
              std::vector<std::string>{"Event hook /bin/sh for declined 12:34:56:78:9A:BC failed: exit status 3"});

    EventHooks signalled = ShellHook("kill -TERM $$");
    ASSERT_EQ(signalled.Open(), "");
    signalled.Post({"active", {}}, Clock::now());
    RunHooks(signalled);
    EXPECT_EQ(ReportTexts(signalled), std::vector<std::string>{"Event hook /bin/sh for active ended by signal 15"});

    EventHooks missing("/nonexistent/hook", {});
    ASSERT_EQ(missing.Open(), "");
    missing.Post({"active", {}}, Clock::now());
    EXPECT_EQ(missing.Running(), 0U);
    const std::vector<HookReport> reports = missing.TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].priority, LinePriority::kError);
    EXPECT_EQ(reports[0].text, "Event hook /nonexistent/hook for active could not be started: No such file or directory");
}

TEST(EventHooks, RunsAtMostTheLimitAtOnceAndTheRestInTurn) {
    ScratchFolder folder;
    // Each hook waits until the test lets them all go, so that all the places stay taken.
    const std::string go = folder.File("go");
    EventHooks hooks = ShellHook("while [ ! -e '" + go + "' ]; do sleep 0.05; done; : > '" +
                                 folder.File("done-") + "'\"$WRENSET_NAME\"");
    ASSERT_EQ(hooks.Open(), "");
    for (int unit = 0; unit < 10; ++unit) {
        hooks.Post({"configured", {{"NAME", std::to_string(unit)}}}, Clock::now());
    }
    EXPECT_EQ(hooks.Running(), 4U);
    EXPECT_EQ(hooks.Waiting(), 6U);
    std::ofstream(go).put('\n');
    RunHooks(hooks);
    EXPECT_EQ(hooks.Running(), 0U);
    for (int unit = 0; unit < 10; ++unit) {
        struct stat status{};
        EXPECT_EQ(::stat(folder.File("done-" + std::to_string(unit)).c_str(), &status), 0) << unit;
    }
    EXPECT_TRUE(hooks.TakeReports().empty());
}

TEST(EventHooks, KillsAHookThatOutlivesItsTimeLimitWithWhatItStarted) {
    ScratchFolder folder;
    const std::string pidFile = folder.File("child");
    HookLimits limits;
    limits.timeLimit = std::chrono::milliseconds(200);
    // The shell's own child holds on too: the kill must reach the hook's whole group.
    EventHooks hooks = ShellHook("sleep 1000 & echo $! > '" + pidFile + "'; wait", limits);
    ASSERT_EQ(hooks.Open(), "");
    const int descriptors = OpenDescriptors();
    hooks.Post({"active", {{"HW", "12:34:56:78:9A:BC"}}}, Clock::now());
    RunHooks(hooks);
    EXPECT_EQ(hooks.Running(), 0U);
    EXPECT_EQ(ReportTexts(hooks), std::vector<std::string>{"Event hook /bin/sh for active 12:34:56:78:9A:BC did "
                                                           "not end within 200 ms: killed"});
    const pid_t child = std::atoi(Contents(pidFile).c_str());
    ASSERT_GT(child, 0);
    // Gone, or at most a zombie awaiting init: never left sleeping. The kill reaches it at once,
    // but the kernel may take a moment to end it.
    const auto ended = [&] {
        const std::string state = Contents("/proc/" + std::to_string(child) + "/stat");
        return state.empty() || state.find(") Z ") != std::string::npos;
    };
    for (const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10); !ended() && Clock::now() < giveUp;) {
        ::usleep(10000);
    }
    EXPECT_TRUE(ended()) << Contents("/proc/" + std::to_string(child) + "/stat");
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(EventHooks, BoundsTheQueueAndNeverWaitsForAHookThatHangs) {
    EventHooks hooks = ShellHook("exec sleep 1000");
    ASSERT_EQ(hooks.Open(), "");
    const int descriptors = OpenDescriptors();
    // Four run, 1,000 wait, and the last of these is let go.
    for (int event = 0; event < 4 + 1000 + 1; ++event) {
        hooks.Post({"heard", {{"NAME", std::to_string(event)}}}, Clock::now());
    }
    EXPECT_EQ(hooks.Running(), 4U);
    EXPECT_EQ(hooks.Waiting(), 1000U);
    EXPECT_EQ(ReportTexts(hooks), std::vector<std::string>{"Event hooks: 1000 events wait for /bin/sh; further "
                                                           "events are let go until one is taken"});
    // Nothing ended: a look finds nothing to do, and returns.
    hooks.Reap(Clock::now());
    hooks.Expire(Clock::now());
    EXPECT_EQ(hooks.Running(), 4U);
    // Once a place comes free (here the time limit is made due), the count is told.
    hooks.Expire(Clock::now() + std::chrono::seconds(31));
    // A pidfd may tell of the exit a moment before the kernel lets the hook be collected.
    pollfd ready{hooks.Descriptor(), POLLIN, 0};
    for (const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
         hooks.Waiting() > 996U && Clock::now() < giveUp;) {
        ::poll(&ready, 1, 100);
        hooks.Reap(Clock::now());
    }
    const std::vector<std::string> reports = ReportTexts(hooks);
    EXPECT_NE(std::find(reports.begin(), reports.end(), "Event hooks: 1 event was let go while 1000 waited"),
              reports.end());
    EXPECT_EQ(hooks.Running(), 4U);
    EXPECT_EQ(hooks.Waiting(), 996U) << hooks.Running();
    EXPECT_GT(OpenDescriptors(), descriptors);  // the running hooks' pidfds
}

// How many children this process has, zombies too: the processes whose parent it is.
int Children() {
    int children = 0;
    if (DIR* processes = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(processes)) {
            const std::string stat = Contents(std::string("/proc/") + entry->d_name + "/stat");
            const std::size_t end = stat.rfind(')');
            if (end != std::string::npos) {
                std::istringstream fields(stat.substr(end + 2));
                std::string state;
                pid_t parent = 0;
                fields >> state >> parent;
                children += parent == ::getpid() ? 1 : 0;
            }
        }
        ::closedir(processes);
    }
    return children;
}

TEST(EventHooks, EndingKillsTheHooksStillRunningAndClosesEverything) {
    const int descriptors = OpenDescriptors();
    const int children = Children();
    {
        EventHooks hooks = ShellHook("exec sleep 1000");
        ASSERT_EQ(hooks.Open(), "");
        for (int event = 0; event < 6; ++event) {
            hooks.Post({"heard", {}}, Clock::now());
        }
        EXPECT_EQ(hooks.Running(), 4U);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // No hook is left a child of this process, zombie or not.
    EXPECT_EQ(Children(), children);
}

}  // namespace
