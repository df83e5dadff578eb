/*
 * A BOOTP burst waits kBootpBurstInterval after the last one; DHCP replies are counted in a
 * one-second window opened by the first reply after the previous window ended.
 */
#include "commission/reply_rate.h"

namespace {

constexpr std::chrono::seconds kDhcpSecond{1};

}  // namespace

bool ReplyRate::Allows(ReplyKind kind, SteadyTime now) const {
    if (kind == ReplyKind::kBootpBurst) {
        return now >= nextBurst;
    }
    // A fifth reply within a second of the window's start is refused.
    return now >= dhcpSecond + kDhcpSecond || dhcpReplies < kDhcpRepliesPerSecond;
}

bool ReplyRate::Take(ReplyKind kind, SteadyTime now) {
    if (!Allows(kind, now)) {
        return false;
    }
    if (kind == ReplyKind::kBootpBurst) {
        nextBurst = now + kBootpBurstInterval;
        return true;
    }
    if (now >= dhcpSecond + kDhcpSecond) {
        dhcpSecond = now;
        dhcpReplies = 0;
    }
    ++dhcpReplies;
    return true;
}
