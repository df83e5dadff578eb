// The units file read again (on SIGHUP) on a thread of its own, so that serving goes on while a
// large file is read and checked: the loop's thread starts it and, when it looks, takes the result
// once the read is over.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "commission/units_file_input.h"

class UnitsReread {
public:
    UnitsReread() = default;
    // Waits for a read still going on: it owns nothing the loop's thread could close under it.
    ~UnitsReread();
    UnitsReread(const UnitsReread&) = delete;
    UnitsReread& operator=(const UnitsReread&) = delete;

    // Starts reading `path`; false (nothing started) while a read is going on.
    bool Start(std::string path, const UnitDefaults& defaults);
    // A read was started and not yet taken.
    bool Busy() const { return m_thread.joinable(); }
    // The read's result once it is over; nothing while it goes on or when none was started.
    std::optional<UnitsRead> Take();

private:
    std::thread m_thread;
    std::atomic<bool> m_over{false};
    UnitsRead m_read;  // the thread's until m_over, then the taker's
};
