#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commission/io/event_hooks.h"
#include "output/line_output.h"

extern char** environ;

namespace {

// How soon a killed hook without a pidfd (a kernel before 5.3) is looked for again.
constexpr std::chrono::milliseconds kReapLook(100);

// This program's environment without WRENSET_ entries of its own, then the event's.
std::vector<std::string> HookProcessEnvironment(const HookEvent& event) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "WRENSET_", 8) != 0) {
            environment.emplace_back(*entry);
        }
    }
    for (std::string& entry : HookEnvironment(event)) {
        environment.push_back(std::move(entry));
    }
    return environment;
}

std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// "WHAT" for the lines: the event and, when it names one, the unit's hardware address.
std::string Described(const HookEvent& event) {
    std::string what = event.event;
    for (const auto& [name, value] : event.fields) {
        if (name == "HW") {
            what += " " + value;
        }
    }
    return EscapeControlCharacters(what);
}

std::string LimitText(std::chrono::steady_clock::duration limit) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
}

// The hook starts with no signal blocked or ignored that the program blocks (the loop's stops)
// or ignores (SIGPIPE), in a process group of its own, so that a terminal's Ctrl+C is ours to
// pass on and a kill reaches whatever the hook started.
struct SpawnSettings {
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

}  // namespace

EventHooks::EventHooks(std::string program, std::vector<std::string> arguments, HookLimits limits)
    : m_program(std::move(program)), m_arguments(std::move(arguments)), m_limits(limits), m_queue(limits.queued) {}

EventHooks::~EventHooks() {
    for (RunningHook& hook : m_running) {
        // The group: a hook's own children go with it. The leader is not yet reaped, so the group
        // is still ours.
        ::kill(-hook.pid, SIGKILL);
        ::waitpid(hook.pid, nullptr, 0);
        if (hook.pidFd >= 0) {
            ::close(hook.pidFd);
        }
    }
    if (m_ready >= 0) {
        ::close(m_ready);
    }
}

std::string_view EventHooks::Open() {
    if (m_ready < 0) {
        m_ready = ::epoll_create1(EPOLL_CLOEXEC);
    }
    return m_ready < 0 ? "epoll_create1" : "";
}

std::optional<EventHooks::Clock::time_point> EventHooks::Deadline() const {
    std::optional<Clock::time_point> earliest;
    for (const RunningHook& hook : m_running) {
        // A killed hook's pidfd tells when it is gone; without one, its deadline is the next look.
        if (hook.killed && hook.pidFd >= 0) {
            continue;
        }
        if (!earliest || hook.deadline < *earliest) {
            earliest = hook.deadline;
        }
    }
    return earliest;
}

void EventHooks::Post(HookEvent event, Clock::time_point now) {
    if (m_running.size() < m_limits.parallel && m_queue.Waiting() == 0) {
        Start(event, now);
        return;
    }
    // Told once as the queue fills; what is let go after is counted and told when room comes.
    if (m_queue.Push(std::move(event)) && m_queue.Waiting() == m_limits.queued) {
        Report(LinePriority::kWarning, "Event hooks: " + std::to_string(m_limits.queued) + " events wait for " +
                                           EscapeControlCharacters(m_program) +
                                           "; further events are let go until one is taken");
    }
}

void EventHooks::Start(const HookEvent& event, Clock::time_point now) {
    std::vector<std::string> argumentTexts{m_program};
    argumentTexts.insert(argumentTexts.end(), m_arguments.begin(), m_arguments.end());
    std::vector<std::string> environmentTexts = HookProcessEnvironment(event);
    const std::vector<char*> arguments = NullTerminated(argumentTexts);
    const std::vector<char*> environment = NullTerminated(environmentTexts);
    const SpawnSettings settings;
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, m_program.c_str(), &settings.actions, &settings.attributes, arguments.data(),
                      environment.data());
    if (error != 0) {
        Report(LinePriority::kError, "Event hook " + EscapeControlCharacters(m_program) + " for " + Described(event) +
                                         " could not be started: " + std::strerror(error));
        return;
    }
    RunningHook hook{pid, ::pidfd_open(pid, 0), now + m_limits.timeLimit, false, Described(event)};
    if (hook.pidFd >= 0 && m_ready >= 0) {
        epoll_event watched{};
        watched.events = EPOLLIN;
        watched.data.fd = hook.pidFd;
        ::epoll_ctl(m_ready, EPOLL_CTL_ADD, hook.pidFd, &watched);
    }
    m_running.push_back(std::move(hook));
}

void EventHooks::Reap(Clock::time_point now) {
    CollectEnded();
    StartWaiting(now);
}

void EventHooks::CollectEnded() {
    for (auto hook = m_running.begin(); hook != m_running.end();) {
        int status = 0;
        if (::waitpid(hook->pid, &status, WNOHANG) != hook->pid) {
            ++hook;
            continue;
        }
        const std::string told = "Event hook " + EscapeControlCharacters(m_program) + " for " + hook->what;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            Report(LinePriority::kWarning, told + " failed: exit status " + std::to_string(WEXITSTATUS(status)));
        } else if (WIFSIGNALED(status) && !hook->killed) {
            Report(LinePriority::kWarning, told + " ended by signal " + std::to_string(WTERMSIG(status)));
        }
        // Closing the pidfd takes it out of the epoll set.
        if (hook->pidFd >= 0) {
            ::close(hook->pidFd);
        }
        hook = m_running.erase(hook);
    }
}

void EventHooks::StartWaiting(Clock::time_point now) {
    HookEvent next;
    while (m_running.size() < m_limits.parallel && m_queue.Pop(next)) {
        Start(next, now);
    }
    if (m_queue.Waiting() >= m_limits.queued) {
        return;
    }
    if (const std::size_t letGo = m_queue.TakeOverflow(); letGo > 0) {
        const std::string count = letGo == 1 ? "1 event was" : std::to_string(letGo) + " events were";
        Report(LinePriority::kWarning,
               "Event hooks: " + count + " let go while " + std::to_string(m_limits.queued) + " waited");
    }
}

void EventHooks::Expire(Clock::time_point now) {
    // One that ended unnoticed (no pidfd) is collected, not killed.
    CollectEnded();
    for (RunningHook& hook : m_running) {
        if (hook.killed || now < hook.deadline) {
            continue;
        }
        ::kill(-hook.pid, SIGKILL);
        hook.killed = true;
        hook.deadline = now + kReapLook;
        Report(LinePriority::kWarning, "Event hook " + EscapeControlCharacters(m_program) + " for " + hook.what +
                                           " did not end within " + LimitText(m_limits.timeLimit) + ": killed");
    }
    Reap(now);
}

std::vector<HookReport> EventHooks::TakeReports() { return std::exchange(m_reports, {}); }

void EventHooks::Report(LinePriority priority, std::string text) {
    m_reports.push_back({priority, std::move(text)});
}
