// A stop that another thread gives a running event loop: the desktop window's Stop, which must
// end a wait at once rather than at the loop's next timer.
#pragma once

class LoopStop {
public:
    LoopStop() = default;
    ~LoopStop();
    LoopStop(const LoopStop&) = delete;
    LoopStop& operator=(const LoopStop&) = delete;

    // 0, or -1 with errno set.
    int Open();
    // From any thread: the loop that watches this stop ends its run as on Ctrl+C.
    void Request() const;
    // What the loop waits on; -1 before Open.
    int Descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};
