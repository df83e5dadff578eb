// A listed unit's requests are answered at a bounded rate, so that a request replayed at line
// rate cannot turn the server into a source of broadcasts: a BOOTP burst at most once a second,
// DHCP replies at most four a second (a client's DISCOVER and REQUEST, twice over).
#pragma once

#include <chrono>

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kBootpBurstInterval{1};
inline constexpr int kDhcpRepliesPerSecond = 4;

enum class ReplyKind { kBootpBurst, kDhcp };

// One unit's answers so far: when a BOOTP burst may go out again, and the DHCP replies sent in
// the second that began at dhcpSecond.
struct ReplyRate {
    SteadyTime nextBurst = SteadyTime::min();
    SteadyTime dhcpSecond = SteadyTime::min();
    int dhcpReplies = 0;

    // Whether a reply of that kind may go out at `now`; Take also counts it when it may.
    bool Allows(ReplyKind kind, SteadyTime now) const;
    bool Take(ReplyKind kind, SteadyTime now);
};
