// A request that another thread gives a running event loop, which must end a wait at once rather
// than at the loop's next timer: watched as a stop, the desktop window's Stop; watched as a
// hang-up, the window's changed list of units, which the run takes as a command takes SIGHUP.
#pragma once

#include "net/winsock.h"

class LoopStop {
public:
#ifdef _WIN32
    using Waitable = HANDLE;  // a manual-reset event; nullptr before Open
#else
    using Waitable = int;  // an eventfd; -1 before Open
#endif

    LoopStop() = default;
    ~LoopStop();
    LoopStop(const LoopStop&) = delete;
    LoopStop& operator=(const LoopStop&) = delete;

    // 0, or -1 with errno set.
    int Open();
    // From any thread: a loop that watches this as a stop ends its run as on Ctrl+C; one that
    // watches it as a hang-up takes it (it is then clear again) and goes on.
    void Request() const;
    // What the loop waits on.
    Waitable Handle() const { return m_handle; }

private:
#ifdef _WIN32
    Waitable m_handle = nullptr;
#else
    Waitable m_handle = -1;
#endif
};
