#include "commission/address_checks.h"

namespace {

void WaitForResolution(CheckWindow& window) {
    if (!window.remembered) {
        window.remembered = true;
        window.until = window.sentAt + kRememberedCheckWait;
    }
}

}  // namespace

CheckWindow OpenCheckWindow(SteadyTime sentAt, SteadyTime since) {
    CheckWindow window;
    window.sentAt = sentAt;
    window.countsFrom = since;
    window.closesAt = sentAt + kAddressCheckWait;
    window.until = window.closesAt;
    return window;
}

CheckEnd OnNeighbourNews(CheckWindow& window, const NeighbourNews& news) {
    switch (news.state) {
        case NeighbourState::kConfirmed:
            if (news.confirmedAt >= window.countsFrom) {
                return CheckEnd::kHeld;
            }
            WaitForResolution(window);
            return CheckEnd::kWait;
        case NeighbourState::kRemembered: WaitForResolution(window); return CheckEnd::kWait;
        case NeighbourState::kFailed:
            // Only the resolution this look waits for tells that nobody is there; a failure met
            // first is an older one's.
            return window.remembered && !window.unread ? CheckEnd::kFree : CheckEnd::kWait;
    }
    return CheckEnd::kWait;
}

CheckEnd OnCheckDeadline(CheckWindow& window, SteadyTime now, bool newsCurrent) {
    if (now < window.until) {
        return CheckEnd::kWait;
    }
    if (window.unread || window.remembered || now > window.closesAt + kCheckLateness) {
        return CheckEnd::kUnknown;
    }
    if (!newsCurrent) {
        window.until = now + kCheckGrace;
        return CheckEnd::kWait;
    }
    return CheckEnd::kFree;
}
