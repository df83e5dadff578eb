// What an event hook is run with, and the hooks waiting for their turn: a bounded queue, so that
// a flood of events while the hooks are slow costs a count, not memory.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// One event for the hook: its name (WRENSET_EVENT) and its fields, each given to the hook as
// WRENSET_<NAME> (HW, IP, NAME, CIRCUIT_ID, ...).
struct HookEvent {
    std::string event;
    std::vector<std::pair<std::string, std::string>> fields;
};

// The hook's environment entries for the event, "WRENSET_EVENT=..." first, then its fields in
// their order. A field whose name or value would break the entry (an empty or '='-bearing name, a
// NUL) is left out.
std::vector<std::string> HookEnvironment(const HookEvent& event);

class HookQueue {
public:
    static constexpr std::size_t kDefaultCapacity = 1000;

    explicit HookQueue(std::size_t capacity = kDefaultCapacity) : m_capacity(capacity) {}

    // Queues the event; false when the queue is full and it is let go (counted).
    bool Push(HookEvent event);
    // The oldest queued event; false when none waits.
    bool Pop(HookEvent& event);
    std::size_t Waiting() const { return m_events.size(); }
    // The events let go since this was last asked; the count starts again at 0.
    std::size_t TakeOverflow() { return std::exchange(m_overflow, 0); }

private:
    std::size_t m_capacity;
    std::deque<HookEvent> m_events;
    std::size_t m_overflow = 0;
};
