// Runs the administrator's program on events (--on-event PROGRAM), as a DHCP server's lease
// script is run: the event and the unit's fields in its environment, never through a shell,
// standard input, output and error on /dev/null. Serving never waits for it: at most
// `parallel` run at once, the rest wait in a bounded queue, and one that outlives its time
// limit is killed. The event loop drives it: Descriptor() becomes readable when a hook ended,
// Deadline() is when the next one is due to be killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/hook_queue.h"
#include "output/line_priority.h"

struct HookLimits {
    std::size_t parallel = 4;
    std::size_t queued = HookQueue::kDefaultCapacity;
    std::chrono::steady_clock::duration timeLimit = std::chrono::seconds(30);
};

// A line the hooks have to tell: a hook that failed, was killed or could not start, events let go.
struct HookReport {
    LinePriority priority;
    std::string text;
};

class EventHooks {
public:
    using Clock = std::chrono::steady_clock;

    // `program` is run with `arguments` after its own name.
    EventHooks(std::string program, std::vector<std::string> arguments, HookLimits limits = {});
    // Kills the hooks still running and waits for them: none outlives the run.
    ~EventHooks();
    EventHooks(const EventHooks&) = delete;
    EventHooks& operator=(const EventHooks&) = delete;

    // Makes the descriptor the loop watches. Empty, or the name of the call that failed, with
    // errno set.
    std::string_view Open();
    int Descriptor() const { return m_ready; }
    std::optional<Clock::time_point> Deadline() const;

    // Starts the hook for the event now if a place is free, else queues it.
    void Post(HookEvent event, Clock::time_point now);
    // Collects the hooks that ended and starts waiting ones in their places.
    void Reap(Clock::time_point now);
    // Kills the hooks past their time limit; Reap collects them once they are gone.
    void Expire(Clock::time_point now);

    std::size_t Running() const { return m_running.size(); }
    std::size_t Waiting() const { return m_queue.Waiting(); }
    // What happened since this was last asked, in order.
    std::vector<HookReport> TakeReports();

private:
    struct RunningHook {
        int pid = -1;
        int pidFd = -1;
        Clock::time_point deadline;
        bool killed = false;
        std::string what;  // the event and unit, for the lines that tell of it
    };

    void Start(const HookEvent& event, Clock::time_point now);
    void StartWaiting(Clock::time_point now);
    // Collects the hooks that ended and tells of those that failed.
    void CollectEnded();
    void Report(LinePriority priority, std::string text);

    std::string m_program;
    std::vector<std::string> m_arguments;
    HookLimits m_limits;
    HookQueue m_queue;
    std::vector<RunningHook> m_running;
    std::vector<HookReport> m_reports;
    int m_ready = -1;  // an epoll set of the running hooks' pidfds
};
