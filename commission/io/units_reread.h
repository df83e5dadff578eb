// A units file read on a thread of its own, so that serving (commission's SIGHUP) or the window
// (its File > Open) goes on while a large file is read and checked: the owner's thread starts it
// and takes the result once the read is over, when it looks or when `over` tells it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "commission/io/units_file_input.h"

class UnitsReread {
public:
    UnitsReread() = default;
    // Waits for a read still going on: it owns nothing the loop's thread could close under it.
    ~UnitsReread();
    UnitsReread(const UnitsReread&) = delete;
    UnitsReread& operator=(const UnitsReread&) = delete;

    // Starts reading `path`; false (nothing started) while a read is going on. `over`, if any, is
    // called on the reading thread once the result may be taken.
    bool Start(std::string path, const UnitDefaults& defaults, StandardInputName dash = StandardInputName::kDash,
               std::function<void()> over = {}, KeepLayout keep = KeepLayout::kNo);
    // A read was started and not yet taken.
    bool Busy() const { return m_thread.joinable(); }
    // The read's result once it is over; nothing while it goes on or when none was started.
    std::optional<UnitsRead> Take();
    // Waits for a read going on to end, and takes its result; nothing when none was started.
    std::optional<UnitsRead> Wait();

private:
    std::thread m_thread;
    std::atomic<bool> m_over{false};
    UnitsRead m_read;  // the thread's until m_over, then the taker's
};
