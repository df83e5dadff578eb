// The Heard list: every hardware address that asked on port 67, what it asked with, where and how
// often, and whether the list holds it. Unlisted units come from the server's record of them;
// listed ones from the events their requests brought.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "commission/commission_event.h"
#include "commission/commission_server.h"
#include "commission/unit_key.h"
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
    // Not listed: the listed unit one typo away that it may have been meant to be, by its name
    // or hardware address, as the server named it; "" for none.
    std::string nearListed;
};

// Rows made for addresses that the list does not hold, at most: a flood of made-up addresses
// leaves the rest counted, not shown, as the server keeps only kUnlistedKept of them.
inline constexpr std::size_t kHeardUnlistedRows = kUnlistedKept;

class HeardTable {
public:
    // A request's event: its row, made or updated; the row's index, or -1 for an event that no
    // request brought or whose address finds no room. kHeardLeftOut adds to NotShown().
    int TakeEvent(const CommissionEvent& event);
    // The server's unlisted units as they stand at `now`: the indexes of the rows made or changed.
    std::vector<int> TakeUnlisted(const std::vector<UnlistedUnit>& unlisted, WallTime now);
    // The list of units is now `units`: the rows whose hardware address it holds are marked, each
    // row made from now on as it is made; the indexes of the rows changed.
    std::vector<int> MarkListed(const std::vector<UnitSettings>& units);

    const std::vector<HeardRow>& Rows() const { return m_rows; }
    // The row of the hardware address, or -1.
    int Find(const std::uint8_t* hardwareAddress) const;
    // The position in the list of units of the unit the row's address is listed as, or -1.
    int ListedPosition(int row) const;
    // Unlisted addresses heard that have no row: past kHeardUnlistedRows, or left out by the server.
    std::uint64_t NotShown() const { return m_notShown; }

private:
    // The address's row, made if there is room for it; null when there is none.
    HeardRow* Row(const std::uint8_t* hardwareAddress, int& index);
    const std::string& ListedName(const UnitKey& key) const;

    struct Listed {
        std::string name;  // as the Listed column shows it
        int position = -1;
    };

    std::vector<HeardRow> m_rows;
    // A row's index by its hardware address's key.
    std::unordered_map<UnitKey, int, UnitKeyHash> m_index;
    // The list's units by their keys.
    std::unordered_map<UnitKey, Listed, UnitKeyHash> m_listed;
    std::size_t m_unlistedRows = 0;  // rows made for addresses not listed then
    std::uint64_t m_notShown = 0;
};

// The columns' texts, what the unit sent escaped; the time as local clock time.
std::array<std::string, kHeardColumns> HeardTexts(const HeardRow& row);
