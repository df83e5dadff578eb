// A request that another thread gives a running event loop, which must end a wait at once rather
// than at the loop's next timer: watched as a stop, the desktop window's Stop; watched as a
// hang-up, the window's changed list of units, which the run takes as a command takes SIGHUP.
// Each system's own in loop_stop_linux.cpp (an eventfd) and loop_stop_win32.cpp (a manual-reset
// event).
#pragma once

#include <memory>

#include "commission/io/event_loop.h"

class LoopStop {
public:
    LoopStop();
    ~LoopStop();
    LoopStop(const LoopStop&) = delete;
    LoopStop& operator=(const LoopStop&) = delete;

    // 0, or -1 with errno set.
    int Open();
    // From any thread: a loop that watches this as a stop ends its run as on Ctrl+C; one that
    // watches it as a hang-up takes it (it is then clear again) and goes on.
    void Request() const;
    // What the loop waits on; none before Open.
    LoopWaitable Handle() const;

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
