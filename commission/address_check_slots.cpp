/*
 * Keeps a fixed pool of address-check slots, each tying a unit's position to one look the checker
 * has in flight and to the window in which its answers count. Start takes a free slot, Repeat
 * looks again or gives the slot up, and Release frees it. OnNews and OnDeadline turn neighbour
 * news and timeouts into a check's end. m_slotOf maps positions to slots and is rebuilt by
 * Renumber when units move. Looks at start wait in a queue and leave through NextAtStart under
 * their own in-flight cap.
 */
#include "commission/address_check_slots.h"

#include <algorithm>
#include <cstring>

// With no checker the pool has no slots, so Start gets nothing and NextAtStart never yields.
AddressChecks::AddressChecks(AddressChecker* checker, std::size_t units)
    : m_checker(checker), m_slots(checker != nullptr ? kChecksInFlight : 0), m_slotOf(units, -1) {
    m_atStart.reserve(units);
}

LookStart AddressChecks::Start(int position, CheckFor purpose, Ipv4Net address, int interfaceIndex, SteadyTime now,
                               SteadyTime countsFrom) {
    LookStart start;
    // A full pool returns a default-built LookStart; past this check a free slot is sure to exist.
    if (m_used == m_slots.size()) {
        return start;
    }
    const auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const CheckSlot& slot) { return slot.position < 0; });
    // The checker is asked before the slot is filled, so a failed start leaves the pool unchanged.
    const AddressChecker::Started started = m_checker->CheckAddress(address, interfaceIndex, start.holder);
    if (started.start == AddressChecker::Start::kFailed) {
        start.what = LookStart::kFailed;
        start.error = started.error;
        return start;
    }
    CheckSlot& slot = *free;
    slot.position = position;
    slot.purpose = purpose;
    slot.atStart = false;
    slot.window = OpenCheckWindow(now, countsFrom);
    slot.window.unread = started.start == AddressChecker::Start::kProbingUnread;
    slot.declineHeard = false;
    slot.repeats = 0;
    slot.length = 0;
    slot.interfaceIndex = interfaceIndex;
    ++m_used;
    start.slot = static_cast<int>(free - m_slots.begin());
    m_slotOf[static_cast<std::size_t>(position)] = start.slot;
    start.what = started.start == AddressChecker::Start::kThisHost ? LookStart::kThisHost : LookStart::kStarted;
    return start;
}

LookRepeat AddressChecks::Repeat(int slotIndex, Ipv4Net address, bool answerWanted, SteadyTime now) {
    CheckSlot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    LookRepeat repeat;
    // A look at start or at a window's end that nobody waits for gives up after a while (a static
    // entry is never asked again), so that it does not keep its place from the others; the unit's
    // own request looks again, and a window's end is then told as silence.
    const bool verifying = slot.purpose == CheckFor::kAnswer || slot.purpose == CheckFor::kSilence;
    // Only bounded looks count repeats: with a limit of 3, the first three repeats look again and
    // the fourth releases the slot.
    const bool bounded = !slot.WaitedFor() && (slot.atStart || slot.purpose == CheckFor::kSilence);
    const bool givenUp = bounded && ++slot.repeats > kStartCheckRepeats;
    // A verification whose answer is no longer wanted is dropped at once, bounded or not.
    if (givenUp || (verifying && !answerWanted)) {
        Release(slotIndex);
        return repeat;
    }
    const AddressChecker::Started started = m_checker->CheckAddress(address, slot.interfaceIndex, repeat.holder);
    if (started.start == AddressChecker::Start::kFailed) {
        repeat.what = LookRepeat::kFailed;
        repeat.error = started.error;
        Release(slotIndex);
        return repeat;
    }
    if (started.start == AddressChecker::Start::kThisHost) {
        repeat.what = LookRepeat::kThisHost;
        return repeat;
    }
    // A DECLINE waiting on the look is judged only on what answers after the probe sent now.
    const bool sinceVerifying = verifying && !slot.declineHeard;
    // Until a DECLINE is heard, a verification keeps counting from its first start; otherwise
    // counting restarts now.
    slot.window = OpenCheckWindow(now, sinceVerifying ? slot.window.countsFrom : now);
    slot.window.unread = started.start == AddressChecker::Start::kProbingUnread;
    repeat.what = LookRepeat::kAgain;
    return repeat;
}

// Precondition: the slot is in use, since a free one would index m_slotOf with -1.
void AddressChecks::Release(int slotIndex) {
    CheckSlot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    m_slotOf[static_cast<std::size_t>(slot.position)] = -1;
    slot.position = -1;
    --m_used;
    if (slot.atStart) {
        --m_atStartInFlight;
    }
}

void AddressChecks::Hold(int slotIndex, const Decision& decision, std::span<const std::uint8_t> datagram,
                         bool truncated, int interfaceIndex, const char* interfaceName, Ipv4Net subnetMask) {
    CheckSlot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    const int length = static_cast<int>(datagram.size());
    // At most kHeldRequestSize bytes are kept, and a longer datagram is marked truncated, as is
    // one already cut on receipt.
    slot.length = std::min(length, kHeldRequestSize);
    slot.truncated = truncated || length > kHeldRequestSize;
    std::memcpy(slot.request.data(), datagram.data(), static_cast<std::size_t>(slot.length));
    slot.interfaceIndex = interfaceIndex;
    slot.interfaceAddress = {decision.serverAddress, subnetMask};
    slot.decision = decision;
    slot.interfaceName = InterfaceNameOf(interfaceName);
}

void AddressChecks::HoldDecline(int slotIndex, Ipv4Net sender, const char* interfaceName) {
    CheckSlot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    // An answer's look counts from the verification; the DECLINE only on what answers after its probe.
    slot.window.countsFrom = std::max(slot.window.countsFrom, slot.window.sentAt);
    slot.declineHeard = true;
    slot.declineFrom = sender;
    slot.declineInterface = InterfaceNameOf(interfaceName);
}

// Returns nothing when the position has no look in flight or the news comes from another link.
std::optional<std::pair<int, CheckEnd>> AddressChecks::OnNews(int position, const NeighbourNews& news) {
    const int slotIndex = SlotOf(position);
    if (slotIndex < 0) {
        return std::nullopt;
    }
    CheckSlot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    // Two links numbered alike: only the news of the link looked on tells of the look.
    if (slot.interfaceIndex != news.interfaceIndex) {
        return std::nullopt;
    }
    return std::pair{slotIndex, OnNeighbourNews(slot.window, news)};
}

CheckEnd AddressChecks::OnDeadline(int slotIndex, SteadyTime now) {
    CheckSlot& slot = m_slots[static_cast<std::size_t>(slotIndex)];
    // A deadline for a slot already released answers kWait, so a stale timer does nothing.
    if (slot.position < 0) {
        return CheckEnd::kWait;
    }
    return OnCheckDeadline(slot.window, now, m_checker->NewsCurrent(slot.window.closesAt));
}

void AddressChecks::NewsLost() {
    for (CheckSlot& slot : m_slots) {
        // Slots in use may have missed news and are marked unread; free slots are set afresh by
        // Start.
        slot.window.unread = slot.window.unread || slot.position >= 0;
    }
}

void AddressChecks::QueueAtStart(int position) { m_atStart.push_back(position); }

std::optional<int> AddressChecks::NextAtStart() {
    // Nothing leaves while the queue is drained, the at-start cap is reached or the pool is full;
    // otherwise positions leave in queue order.
    if (m_atStartDone == m_atStart.size() || m_atStartInFlight == kStartChecksInFlight || m_used == m_slots.size()) {
        return std::nullopt;
    }
    return m_atStart[m_atStartDone++];
}

void AddressChecks::MarkAtStart(int slotIndex) {
    m_slots[static_cast<std::size_t>(slotIndex)].atStart = true;
    ++m_atStartInFlight;
}

// movedTo gives each old position its new one, or a negative value for a unit that is gone or
// starts afresh.
void AddressChecks::Renumber(std::span<const int> movedTo, std::size_t units) {
    std::vector<int> slotOf(units, -1);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        CheckSlot& slot = m_slots[i];
        if (slot.position < 0) {
            continue;
        }
        // A look of a unit that starts afresh or is gone ends unheard; the unit asks again.
        slot.position = movedTo[static_cast<std::size_t>(slot.position)];
        if (slot.position >= 0) {
            slotOf[static_cast<std::size_t>(slot.position)] = static_cast<int>(i);
            continue;
        }
        // Dropped without Release, since m_slotOf is rebuilt whole below.
        --m_used;
        if (slot.atStart) {
            --m_atStartInFlight;
        }
    }
    m_slotOf = std::move(slotOf);
    std::vector<int> atStart;
    atStart.reserve(units);
    // Only positions not yet let out stay queued, renumbered, and the queue restarts from its
    // head.
    for (std::size_t i = m_atStartDone; i < m_atStart.size(); ++i) {
        if (const int moved = movedTo[static_cast<std::size_t>(m_atStart[i])]; moved >= 0) {
            atStart.push_back(moved);
        }
    }
    m_atStart = std::move(atStart);
    m_atStartDone = 0;
}

std::optional<SteadyTime> AddressChecks::NextDeadline() const {
    std::optional<SteadyTime> next;
    for (const CheckSlot& slot : m_slots) {
        if (slot.position >= 0 && (!next || slot.window.until < *next)) {
            next = slot.window.until;
        }
    }
    // The queue's m_startFrom counts only when NextAtStart could yield and it comes before every
    // look's end.
    if (m_atStartDone < m_atStart.size() && m_atStartInFlight < kStartChecksInFlight && m_used < m_slots.size() &&
        (!next || m_startFrom < *next)) {
        next = m_startFrom;
    }
    return next;
}
