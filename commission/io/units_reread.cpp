/*
 * Reads a units path on a thread of its own: the thread stores the result, then sets m_over with
 * release order. Take checks that flag and Wait joins the thread before moving the result out, so
 * m_read is touched by only one side at a time.
 */
#include "commission/io/units_reread.h"

#include <utility>

UnitsReread::~UnitsReread() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool UnitsReread::Start(std::string path, const UnitDefaults& defaults, StandardInputName dash,
                        std::function<void()> over, KeepLayout keep) {
    if (m_thread.joinable()) {
        return false;
    }
    // Cleared before the thread starts, so Take cannot act on the flag left by a read already
    // taken.
    m_over.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this, path = std::move(path), defaults, dash, over = std::move(over), keep] {
        m_read = ReadUnitsPath(path, defaults, dash, keep);
        m_over.store(true, std::memory_order_release);
        if (over) {
            over();
        }
    });
    return true;
}

std::optional<UnitsRead> UnitsReread::Take() {
    if (!m_over.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return Wait();
}

std::optional<UnitsRead> UnitsReread::Wait() {
    if (!m_thread.joinable()) {
        return std::nullopt;
    }
    m_thread.join();
    UnitsRead read = std::move(m_read);
    m_read = {};
    return read;
}
