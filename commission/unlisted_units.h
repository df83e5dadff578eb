// The hardware addresses that asked on port 67 without being listed: the first kUnlistedKept of
// them kept for the summary and the Heard list, when each was last shown, and how many may be
// shown at all. Anyone on the link can make up a new address for every request; a flood of them
// must cost the server, the command line and the window a bounded number of lines, and leave a
// count of what it did not show.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "commission/commission_event.h"
#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "commission/unit_settings.h"
#include "net/bootp_request.h"

using SteadyTime = std::chrono::steady_clock::time_point;

// An unlisted address already shown is shown again after this long without a word of it.
inline constexpr std::chrono::seconds kUnlistedQuiet{60};
// At most kHeardShownPerWindow new unlisted addresses are shown in each kHeardWindow; the rest
// of that window are told as one count at its end.
inline constexpr std::chrono::seconds kHeardWindow{10};
inline constexpr std::uint64_t kHeardShownPerWindow = 100;

// An unlisted hardware address heard in this run and what it asked.
inline constexpr std::size_t kUnlistedKept = 256;
inline constexpr std::size_t kUnlistedTextSize = 64;
struct UnlistedUnit {
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};
    std::uint32_t kinds = 0;  // bit 0: BOOTP, bit n: DHCP message type n
    std::uint64_t count = 0;  // its requests, each one counted
    InterfaceNameText interfaceName{};  // where it was first heard
    int interfaceIndex = 0;             // that interface's index
    bool oneInterface = true;           // every request of it came in there
    std::array<char, kUnlistedTextSize> vendorClass{};  // NUL-terminated, cut to fit
    std::array<char, kUnlistedTextSize> hostName{};
};

// The event that tells how many new unlisted addresses a window left out.
CommissionEvent LeftOutEvent(std::uint64_t count, WallTime wallNow);

// A hardware address one hex digit away from another, or with two adjacent digits swapped: how a
// label is misread or mistyped.
bool SimilarHardware(const std::uint8_t* listed, const std::uint8_t* heard);

// What hearing an unlisted address not shown lately came to.
struct UnlistedHeard {
    // How many addresses the window that ended before it left out, to be told first.
    std::optional<std::uint64_t> leftOutBefore;
    bool show = false;  // its line may go out now; if not, it is counted for the window's summary
};

class UnlistedUnits {
public:
    UnlistedUnits();

    // The address was shown less than kUnlistedQuiet ago: its request needs only counting.
    bool ShownLately(const UnitKey& key, SteadyTime now) const;
    // One more request of the address, if it is kept, that came in on the interface (by index).
    void Count(const UnitKey& key, int interfaceIndex);
    // A request of an address not shown lately: kept (while there is room) and marked shown.
    UnlistedHeard Heard(const BootpRequest& request, int interfaceIndex, const char* interfaceName, SteadyTime now);
    // How many addresses the window that has ended by `now` left out, once; none while it lasts
    // or when it left out none.
    std::optional<std::uint64_t> TakeLeftOut(SteadyTime now);
    // How many addresses the window open now has left out so far, once: the run ends before it.
    std::optional<std::uint64_t> TakeLeftOutNow();
    // When the window that left addresses out ends.
    std::optional<SteadyTime> NextSummary() const;

    // The kept address one typo away from `listed` that asked more than once, every time on the
    // same interface: a unit whose label was misread, rather than one address heard in passing.
    const UnlistedUnit* NearMiss(const std::uint8_t* listed) const;
    // Those that `isListed` (by hardware-address key) calls listed now are forgotten as unlisted.
    template <typename IsListed>
    void Forget(const IsListed& isListed) {
        std::vector<UnlistedUnit> kept;
        kept.reserve(kUnlistedKept);
        UnitIndex index(kUnlistedKept);
        for (const UnlistedUnit& unit : m_kept) {
            const UnitKey key = HardwareAddressKey(unit.hardwareAddress.data());
            if (!isListed(key)) {
                index.Insert(key, static_cast<int>(kept.size()));
                kept.push_back(unit);
            }
        }
        m_kept = std::move(kept);
        m_index = std::move(index);
    }

    // The first kUnlistedKept heard, in order.
    const std::vector<UnlistedUnit>& Kept() const { return m_kept; }

private:
    void Keep(const UnitKey& key, const BootpRequest& request, int interfaceIndex, const char* interfaceName);

    // When each address was last shown, direct-mapped: a collision only lets an address be
    // shown again sooner.
    struct ShownEntry {
        UnitKey key;
        SteadyTime at{};
        bool used = false;
    };
    std::vector<ShownEntry> m_shown;
    std::vector<UnlistedUnit> m_kept;
    UnitIndex m_index;

    // The window open since m_windowStart (none before the first address), the addresses shown
    // in it and those left out.
    std::optional<SteadyTime> m_windowStart;
    std::uint64_t m_shownInWindow = 0;
    std::uint64_t m_leftOut = 0;
};
