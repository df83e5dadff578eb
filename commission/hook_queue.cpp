/*
 * Builds a hook's environment and queues events first in, first out; once the queue is at
 * capacity, Push refuses new events and counts them.
 */
#include "commission/hook_queue.h"

std::vector<std::string> HookEnvironment(const HookEvent& event) {
    std::vector<std::string> environment;
    environment.reserve(event.fields.size() + 1);
    // A NUL would end a C environment string early, so text holding one is left out.
    const auto usable = [](const std::string& text) { return text.find('\0') == std::string::npos; };
    if (usable(event.event)) {
        environment.push_back("WRENSET_EVENT=" + event.event);
    }
    for (const auto& [name, value] : event.fields) {
        if (!name.empty() && name.find('=') == std::string::npos && usable(name) && usable(value)) {
            environment.push_back("WRENSET_" + name + "=" + value);
        }
    }
    return environment;
}

bool HookQueue::Push(HookEvent event) {
    // A full queue refuses the new event and keeps those already waiting.
    if (m_events.size() >= m_capacity) {
        ++m_overflow;
        return false;
    }
    m_events.push_back(std::move(event));
    return true;
}

bool HookQueue::Pop(HookEvent& event) {
    if (m_events.empty()) {
        return false;
    }
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}
