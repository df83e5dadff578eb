// The Heard list: every hardware address that asked on port 67, what it asked with, where and how
// often, and whether the list holds it. Unlisted units come from the server's record of them;
// listed ones from the events their requests brought.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commission/commission_event.h"
#include "commission/commission_server.h"
#include "commission/unit_settings.h"

enum class HeardColumn { kHardware, kKind, kVendorClass, kHostName, kInterface, kCount, kLastSeen, kListed };
inline constexpr std::size_t kHeardColumns = static_cast<std::size_t>(HeardColumn::kListed) + 1;

struct HeardRow {
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};
    std::uint32_t kinds = 0;  // as UnlistedUnit::kinds
    std::string vendorClass;
    std::string hostName;
    std::string interfaceName;
    std::uint64_t count = 0;
    WallTime lastSeen{};
    std::string listed;  // the unit's name, "listed" for a unit without one, "" when not listed
};

class HeardTable {
public:
    // A request's event: its row, made or updated; the row's index, or -1 for an event that no
    // request brought.
    int TakeEvent(const CommissionEvent& event);
    // The server's unlisted units as they stand at `now`: the indexes of the rows made or changed.
    std::vector<int> TakeUnlisted(const std::vector<UnlistedUnit>& unlisted, WallTime now);
    // Marks the rows whose hardware address the list holds; the indexes of the rows changed.
    std::vector<int> MarkListed(const std::vector<UnitSettings>& units);

    const std::vector<HeardRow>& Rows() const { return m_rows; }

private:
    HeardRow& Row(const std::uint8_t* hardwareAddress, int& index);

    std::vector<HeardRow> m_rows;
    std::vector<std::uint64_t> m_keys;  // the rows' hardware keys, in row order
};

// The columns' texts, what the unit sent escaped; the time as local clock time.
std::array<std::string, kHeardColumns> HeardTexts(const HeardRow& row);
