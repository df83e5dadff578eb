// Whether anything came to UDP port 67 since serving began. A firewall that drops the units'
// requests looks to the user like units that never ask: a run that has heard nothing at all a
// while after it began says so once. Once per run: after the first datagram the port is known
// to be reachable, and a quiet link later is no news; a line every half minute would bury the
// lines that matter.
#pragma once

#include <chrono>
#include <optional>

#include "commission/commission_event.h"

using SteadyTime = std::chrono::steady_clock::time_point;

// The event that tells of the quiet port, with what the firewall says of this program.
CommissionEvent PortQuietEvent(std::chrono::seconds quietFor, InboundRule rule, WallTime wallNow);

// How long a run waits without a datagram before it names the firewall.
inline constexpr std::chrono::seconds kPortQuietTold{30};

class PortSilence {
public:
    explicit PortSilence(std::chrono::seconds quiet = kPortQuietTold) : m_quiet(quiet) {}

    // Serving began at `now`: the quiet period counts from here (the first call only).
    void Began(SteadyTime now);
    // A datagram came to the port: nothing will be told.
    void Heard() { m_heard = true; }
    // When the quiet period ends, while it may still be told.
    std::optional<SteadyTime> Deadline() const;
    // True once, at or after the end of the quiet period, when nothing was heard in it.
    bool TakeDue(SteadyTime now);
    std::chrono::seconds Quiet() const { return m_quiet; }

private:
    std::chrono::seconds m_quiet;
    std::optional<SteadyTime> m_began;
    bool m_heard = false;
    bool m_told = false;
};
