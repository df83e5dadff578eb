// A request that another thread gives a running event loop, which must end a wait at once rather
// than at the loop's next timer: watched as a stop, the desktop window's Stop; watched as a
// hang-up, the window's changed list of units, which the run takes as a command takes SIGHUP.
#pragma once

class LoopStop {
public:
    LoopStop() = default;
    ~LoopStop();
    LoopStop(const LoopStop&) = delete;
    LoopStop& operator=(const LoopStop&) = delete;

    // 0, or -1 with errno set.
    int Open();
    // From any thread: a loop that watches this as a stop ends its run as on Ctrl+C; one that
    // watches it as a hang-up takes it (it is then clear again) and goes on.
    void Request() const;
    // What the loop waits on; -1 before Open.
    int Descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};
