/*
 * Keeps the quiet-port notice to one per run: Began fixes the start only once, Deadline is empty
 * after a datagram or once told, and TakeDue is true a single time after the deadline passes.
 */
#include "commission/port_silence.h"

CommissionEvent PortQuietEvent(std::chrono::seconds quietFor, InboundRule rule, WallTime wallNow) {
    CommissionEvent event{};
    event.kind = EventKind::kPortQuiet;
    event.time = wallNow;
    event.quietFor = quietFor;
    event.inboundRule = rule;
    return event;
}

void PortSilence::Began(SteadyTime now) {
    if (!m_began) {
        m_began = now;
    }
}

std::optional<SteadyTime> PortSilence::Deadline() const {
    if (!m_began || m_heard || m_told) {
        return std::nullopt;
    }
    return *m_began + m_quiet;
}

bool PortSilence::TakeDue(SteadyTime now) {
    const std::optional<SteadyTime> due = Deadline();
    if (!due || now < *due) {
        return false;
    }
    m_told = true;
    return true;
}
