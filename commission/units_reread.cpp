/*
 * Runs ReadUnitsPath on a worker thread. Start launches it, and the worker stores the result and
 * then sets m_over with release order. Take, seeing m_over with acquire order, joins the thread
 * and hands the result over exactly once.
 */
#include "commission/units_reread.h"

#include <utility>

UnitsReread::~UnitsReread() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool UnitsReread::Start(std::string path, const UnitDefaults& defaults) {
    if (m_thread.joinable()) {
        return false;
    }
    m_over.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this, path = std::move(path), defaults] {
        m_read = ReadUnitsPath(path, defaults);
        m_over.store(true, std::memory_order_release);
    });
    return true;
}

std::optional<UnitsRead> UnitsReread::Take() {
    if (!m_thread.joinable() || !m_over.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    m_thread.join();
    UnitsRead read = std::move(m_read);
    // The moved-from member is reset, so the next read begins from an empty result.
    m_read = {};
    return read;
}
