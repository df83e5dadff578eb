// What a look at an address on a link has seen, and when it may end. An address counts as held
// only on an answer that came after the look's probe went out: a neighbour entry confirmed since.
// What the table merely remembers counts for nothing either way; a look that meets it waits for
// the kernel's own resolution, and one that could not see everything in its window knows nothing.
#pragma once

#include <chrono>
#include <cstdint>

#include "commission/commission_event.h"
#include "net/ipv4_address.h"

using SteadyTime = std::chrono::steady_clock::time_point;

// A device on the link answers the kernel's ARP request within milliseconds; this long without
// one, and nothing remembered, the address counts as free. It is what the check adds, at most, to
// a first reply.
inline constexpr std::chrono::milliseconds kAddressCheckWait{400};
// An entry the table remembers is not asked again at once: Linux waits delay_first_probe_time
// (5 s) before its first unicast probe and gives up after three more seconds. This long, a look
// that met one waits for the answer or the failure.
inline constexpr std::chrono::milliseconds kRememberedCheckWait{9000};
// A look whose end is taken later than this past its window may have missed news that came in
// it (the loop was held up, the news queue overflowed meanwhile): it is repeated rather than
// trusted. A loaded host wakes tens of milliseconds late; this is well past that.
inline constexpr std::chrono::milliseconds kCheckLateness{1000};
// A look whose checker has not yet looked at the table since the window's end (a thread of its
// own that reads the table, held up on a busy host) waits this much more, and again, until it
// has or the look is late.
inline constexpr std::chrono::milliseconds kCheckGrace{250};

// How the neighbour table holds an address.
enum class NeighbourState : std::uint8_t {
    kConfirmed,   // reachable, last confirmed at `confirmedAt`
    kRemembered,  // an old answer, not confirmed lately (stale, delay, probe)
    kFailed,      // the kernel asked and nobody answered
};

// A neighbour entry as the checker saw it.
struct NeighbourNews {
    Ipv4Net address = 0;
    int interfaceIndex = 0;
    AddressHolder holder;  // kConfirmed, kRemembered
    NeighbourState state = NeighbourState::kFailed;
    SteadyTime confirmedAt{};  // kConfirmed
};

// One look at an address, from its probe's sending on.
struct CheckWindow {
    SteadyTime sentAt{};      // the probe's
    SteadyTime countsFrom{};  // what was confirmed before counts for nothing
    SteadyTime closesAt{};  // the window's end when nothing remembered is met: what the checker must look past
    SteadyTime until{};
    bool remembered = false;  // met an entry not confirmed since: waits for the kernel's resolution
    bool unread = false;      // news of the table may have been lost, or the table was not asked
};

enum class CheckEnd {
    kWait,     // nothing decided yet
    kHeld,     // the news's holder answers there now
    kFree,     // the whole window ran, on time, and nobody answered
    kUnknown,  // nothing can be said: the look is made again
};

// A window opened by a probe sent at `sentAt`; `since` is when an answer begins to count (the
// probe's own time, or earlier when the look is behind another probe's answer).
CheckWindow OpenCheckWindow(SteadyTime sentAt, SteadyTime since);
// What a neighbour notice for the looked-at address and interface means for the look.
CheckEnd OnNeighbourNews(CheckWindow& window, const NeighbourNews& news);
// What the look comes to when its timer is taken at `now`. `newsCurrent`: the checker has
// looked at the table since `window.closesAt` (always, where the kernel sends its news).
CheckEnd OnCheckDeadline(CheckWindow& window, SteadyTime now, bool newsCurrent);
