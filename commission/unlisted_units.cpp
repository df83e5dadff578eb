/*
 * Tracks hardware addresses heard without being listed, and rations how many of them are shown. A
 * direct-mapped table of 1024 slots records when each address was last shown, so ShownLately can
 * reduce a repeat to a Count. Heard marks the address as shown, keeps it in m_kept (up to
 * kUnlistedKept, found through m_index) and checks a per-window quota to decide whether its line
 * goes out. Addresses over the quota add to m_leftOut. TakeLeftOut hands that count over once the
 * window has passed, and TakeLeftOutNow hands it over at once; NextSummary says when the next
 * count is due.
 */
#include "commission/unlisted_units.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kShownSlots = 1024;

// An address's place in the table of those shown, direct-mapped.
std::size_t ShownSlot(const UnitKey& key) {
    // The hash shifted right by 54, reduced modulo the table size, picks the slot.
    return static_cast<std::size_t>(key.Hash() >> 54) % kShownSlots;
}

}  // namespace

UnlistedUnits::UnlistedUnits() : m_shown(kShownSlots), m_index(kUnlistedKept) { m_kept.reserve(kUnlistedKept); }

bool UnlistedUnits::ShownLately(const UnitKey& key, SteadyTime now) const {
    const ShownEntry& entry = m_shown[ShownSlot(key)];
    // A slot that is unused, or that holds another address after a collision, reads as not shown,
    // so the address is shown again.
    return entry.used && entry.key == key && now - entry.at < kUnlistedQuiet;
}

void UnlistedUnits::Count(const UnitKey& key, int interfaceIndex) {
    // Only kept addresses are counted: one heard after m_kept filled up is not counted.
    const int kept = m_index.Find(key);
    if (kept < 0) {
        return;
    }
    UnlistedUnit& unit = m_kept[static_cast<std::size_t>(kept)];
    ++unit.count;
    if (interfaceIndex != unit.interfaceIndex) {
        unit.oneInterface = false;
    }
}

UnlistedHeard UnlistedUnits::Heard(const BootpRequest& request, int interfaceIndex, const char* interfaceName,
                                   SteadyTime now) {
    UnlistedHeard heard;
    // The window before says what it left out before this one's first line.
    heard.leftOutBefore = TakeLeftOut(now);
    const UnitKey key = HardwareAddressKey(request.chaddr.data());
    // Marked shown whether or not the quota lets its line out, so a suppressed address is also
    // only counted for kUnlistedQuiet.
    m_shown[ShownSlot(key)] = {key, now, true};
    Keep(key, request, interfaceIndex, interfaceName);
    // A window opens at the first address after none, or after kHeardWindow has passed. With 100
    // per window, the 101st new address within ten seconds of the window's start is left out and
    // counted.
    if (!m_windowStart || now - *m_windowStart >= kHeardWindow) {
        m_windowStart = now;
        m_shownInWindow = 0;
    }
    heard.show = m_shownInWindow < kHeardShownPerWindow;
    if (heard.show) {
        ++m_shownInWindow;
    } else {
        ++m_leftOut;
    }
    return heard;
}

std::optional<std::uint64_t> UnlistedUnits::TakeLeftOut(SteadyTime now) {
    // Nothing while the window is still open. If the window started at t, a call at t+9s returns
    // none and a call at t+10s returns the count.
    if (m_leftOut == 0 || !m_windowStart || now - *m_windowStart < kHeardWindow) {
        return std::nullopt;
    }
    // The next address opens a window of its own.
    m_windowStart.reset();
    return std::exchange(m_leftOut, 0);
}

// Ignores the window's time, for a count that must not wait for the window to end.
std::optional<std::uint64_t> UnlistedUnits::TakeLeftOutNow() {
    if (m_leftOut == 0) {
        return std::nullopt;
    }
    m_windowStart.reset();
    return std::exchange(m_leftOut, 0);
}

std::optional<SteadyTime> UnlistedUnits::NextSummary() const {
    // Due only when something was left out, at the end of the open window.
    if (m_leftOut == 0 || !m_windowStart) {
        return std::nullopt;
    }
    return *m_windowStart + kHeardWindow;
}

const UnlistedUnit* UnlistedUnits::NearMiss(const std::uint8_t* listed) const {
    for (const UnlistedUnit& heard : m_kept) {
        // Requires a repeat request, all on the interface where the address was first heard. The
        // first match in kept order is returned.
        if (heard.count > 1 && heard.oneInterface && SimilarHardware(listed, heard.hardwareAddress.data())) {
            return &heard;
        }
    }
    return nullptr;
}

void UnlistedUnits::Keep(const UnitKey& key, const BootpRequest& request, int interfaceIndex,
                         const char* interfaceName) {
    int kept = m_index.Find(key);
    if (kept < 0) {
        // Once kUnlistedKept addresses are kept, a new one is neither kept nor counted, which
        // bounds memory under a flood. An address already kept still updates.
        if (m_kept.size() == kUnlistedKept) {
            return;
        }
        kept = static_cast<int>(m_kept.size());
        m_index.Insert(key, kept);
        UnlistedUnit& added = m_kept.emplace_back();
        std::memcpy(added.hardwareAddress.data(), request.chaddr.data(), kHardwareAddressLength);
        added.interfaceName = InterfaceNameOf(interfaceName);
        added.interfaceIndex = interfaceIndex;
    } else if (m_kept[static_cast<std::size_t>(kept)].interfaceIndex != interfaceIndex) {
        m_kept[static_cast<std::size_t>(kept)].oneInterface = false;
    }
    UnlistedUnit& unit = m_kept[static_cast<std::size_t>(kept)];
    ++unit.count;
    // A request without a message type is BOOTP and sets bit 0; DHCP type n sets bit n. Types
    // above 31 share bit 31, so the shift stays within 32 bits. For example, type 1 sets 0x2.
    const unsigned bit = request.messageType ? std::min<unsigned>(*request.messageType, 31U) : 0U;
    unit.kinds |= 1U << bit;
    const auto copy = [](std::array<char, kUnlistedTextSize>& to, const auto& from) {
        // Only the first value a request gives is kept; later ones leave the text alone. Text of
        // more than 63 characters is cut, so the NUL always fits.
        if (from && to[0] == '\0') {
            const std::size_t length = std::min(from->size(), to.size() - 1);
            std::memcpy(to.data(), from->data(), length);
            to[length] = '\0';
        }
    };
    copy(unit.vendorClass, request.vendorClass);
    copy(unit.hostName, request.hostName);
}

CommissionEvent LeftOutEvent(std::uint64_t count, WallTime wallNow) {
    CommissionEvent event{};
    event.kind = EventKind::kHeardLeftOut;
    event.time = wallNow;
    event.notShown = count;
    event.notShownWithin = kHeardWindow;
    return event;
}

// Compares the addresses as hex digits, high nibble first in each byte. Exactly one differing
// digit is a near miss. Two differing digits count only when they are adjacent and swapped: for
// listed ..12.. and heard ..21.., the digits at first and first+1 cross-match. Identical addresses
// return false.
bool SimilarHardware(const std::uint8_t* listed, const std::uint8_t* heard) {
    const auto digit = [](const std::uint8_t* address, std::size_t i) {
        return (address[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F;
    };
    constexpr std::size_t kDigits = kHardwareAddressLength * 2;
    std::size_t first = kDigits;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        if (digit(listed, i) != digit(heard, i)) {
            // first records only the position of the first difference, not of later ones.
            first = differing == 0 ? i : first;
            ++differing;
        }
    }
    if (differing == 1) {
        return true;
    }
    return differing == 2 && first + 1 < kDigits && digit(listed, first) == digit(heard, first + 1) &&
           digit(listed, first + 1) == digit(heard, first);
}
