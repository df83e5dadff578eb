/*
 * Keeps one row per hardware address heard, made from request events and from the server's record
 * of unlisted units, and found by the address's key through m_index. m_listed holds the current
 * unit list's keys with their names and positions; MarkListed rebuilds it and updates each row's
 * Listed text. Rows are only appended, so an index returned by TakeEvent, TakeUnlisted or
 * MarkListed keeps naming the same address. Rows for unlisted addresses stop at
 * kHeardUnlistedRows, and the addresses past that are counted in m_notShown. HeardTexts turns a
 * row into its column texts.
 */
#include "commission_ui/heard_table.h"

#include <algorithm>
#include <cstring>

#include "commission/event_text.h"
#include "output/line_output.h"
#include "output/time_text.h"
#include "net/hardware_address_text.h"

namespace {

// Parts are separated by ", ": {"a", "b"} gives "a, b", and an empty vector gives "".
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace

const std::string& HeardTable::ListedName(const UnitKey& key) const {
    // A static empty string, so the returned reference stays valid; empty means not listed, since
    // MarkListed stores "listed" for an unnamed unit.
    static const std::string kNotListed;
    const auto found = m_listed.find(key);
    return found == m_listed.end() ? kNotListed : found->second.name;
}

int HeardTable::ListedPosition(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return -1;
    }
    const auto found = m_listed.find(HardwareAddressKey(m_rows[static_cast<std::size_t>(row)].hardwareAddress.data()));
    return found == m_listed.end() ? -1 : found->second.position;
}

int HeardTable::Find(const std::uint8_t* hardwareAddress) const {
    const auto found = m_index.find(HardwareAddressKey(hardwareAddress));
    return found == m_index.end() ? -1 : found->second;
}

// index is written in every case: the row's index, or -1 with a null row.
HeardRow* HeardTable::Row(const std::uint8_t* hardwareAddress, int& index) {
    const UnitKey key = HardwareAddressKey(hardwareAddress);
    if (const auto found = m_index.find(key); found != m_index.end()) {
        index = found->second;
        return &m_rows[static_cast<std::size_t>(index)];
    }
    const std::string& listed = ListedName(key);
    // A listed address always gets a row; an unlisted one gets a row only while fewer than
    // kHeardUnlistedRows have been made. The count is kept at creation, so a later MarkListed
    // neither frees nor uses up room.
    if (listed.empty()) {
        if (m_unlistedRows == kHeardUnlistedRows) {
            index = -1;
            return nullptr;
        }
        ++m_unlistedRows;
    }
    index = static_cast<int>(m_rows.size());
    m_index.emplace(key, index);
    HeardRow& row = m_rows.emplace_back();
    std::memcpy(row.hardwareAddress.data(), hardwareAddress, kHardwareAddressLength);
    row.listed = listed;
    return &row;
}

int HeardTable::TakeEvent(const CommissionEvent& event) {
    if (event.kind == EventKind::kHeardLeftOut) {
        // Adds the event's own count of addresses left out, not 1.
        m_notShown += event.notShown;
        return -1;
    }
    // An option left out of a reply is told beside the reply's own event: the same request.
    if (!event.request || event.kind == EventKind::kOptionLeftOut) {
        return -1;
    }
    int index = -1;
    HeardRow* row = Row(event.hardwareAddress.data(), index);
    if (row == nullptr) {
        // One event without room adds one to the not-shown count.
        ++m_notShown;
        return -1;
    }
    const std::optional<std::uint8_t>& type = event.request->messageType;
    // Each message type sets its own bit; types above 31 share bit 31 so the shift stays inside 32
    // bits, and a request without a type sets bit 0. Type 3 sets 0x8.
    row->kinds |= 1U << (type ? std::min<unsigned>(*type, 31U) : 0U);
    // The interface always follows the latest request.
    row->interfaceName = event.request->interfaceName.data();
    // What the unit says of itself may change with a new firmware; a request without it keeps
    // what an earlier one said.
    if (event.request->vendorClass[0] != '\0') {
        row->vendorClass = event.request->vendorClass.data();
    }
    if (event.request->hostName[0] != '\0') {
        row->hostName = event.request->hostName.data();
    }
    if (event.nearListed) {
        const NearListedUnit& nearUnit = *event.nearListed;
        row->nearListed = nearUnit.name[0] != '\0' ? std::string(nearUnit.name.data())
                                                : HardwareAddressText(nearUnit.hardwareAddress.data());
    }
    // max keeps an event that arrives late from moving lastSeen back.
    row->lastSeen = std::max(row->lastSeen, event.time);
    ++row->count;
    return index;
}

std::vector<int> HeardTable::TakeUnlisted(const std::vector<UnlistedUnit>& unlisted, WallTime now) {
    std::vector<int> changed;
    for (const UnlistedUnit& unit : unlisted) {
        int index = -1;
        // One without a row was counted as not shown when its event came, or left out by the
        // server: it is not counted again at every look.
        HeardRow* row = Row(unit.hardwareAddress.data(), index);
        // No row means no room, and this address is already counted as not shown.
        if (row == nullptr) {
            continue;
        }
        // The server counts every request of an unlisted unit, the events only some; what its
        // first request said comes from the server alone.
        const bool asked = unit.count > row->count;
        // A row just made by Row() has no interface yet, so it always counts as news and is
        // returned as changed.
        const bool news = asked || (row->kinds | unit.kinds) != row->kinds || row->interfaceName.empty() ||
                          (row->vendorClass.empty() && unit.vendorClass[0] != '\0') ||
                          (row->hostName.empty() && unit.hostName[0] != '\0');
        if (!news) {
            continue;
        }
        row->kinds |= unit.kinds;
        row->count = std::max(row->count, unit.count);
        // Once there is news, vendor class and host name are taken from the server's record.
        row->vendorClass = unit.vendorClass.data();
        row->hostName = unit.hostName.data();
        if (row->interfaceName.empty()) {
            row->interfaceName = unit.interfaceName.data();
        }
        if (asked) {
            row->lastSeen = now;
        }
        changed.push_back(index);
    }
    return changed;
}

std::vector<int> HeardTable::MarkListed(const std::vector<UnitSettings>& units) {
    m_listed.clear();
    m_listed.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const UnitSettings& unit = units[i];
        // With two units of the same key, emplace keeps the first, so its name and position win.
        m_listed.emplace(KeyOf(unit), Listed{unit.name.empty() ? "listed" : unit.name, static_cast<int>(i)});
    }
    std::vector<int> changed;
    // Every row is checked, whether or not it was listed before, so a unit removed from the list
    // loses its mark.
    for (const auto& [key, index] : m_index) {
        HeardRow& row = m_rows[static_cast<std::size_t>(index)];
        const std::string& listed = ListedName(key);
        if (row.listed != listed) {
            row.listed = listed;
            changed.push_back(index);
        }
    }
    // m_index iterates in no set order, so the indexes are sorted before they are returned.
    std::sort(changed.begin(), changed.end());
    return changed;
}

std::array<std::string, kHeardColumns> HeardTexts(const HeardRow& row) {
    std::array<std::string, kHeardColumns> texts;
    texts[static_cast<std::size_t>(HeardColumn::kHardware)] = HardwareAddressText(row.hardwareAddress.data());
    texts[static_cast<std::size_t>(HeardColumn::kKind)] = Joined(KindNames(row.kinds));
    // What the unit sent is escaped before it is shown.
    texts[static_cast<std::size_t>(HeardColumn::kVendorClass)] = EscapeControlCharacters(row.vendorClass);
    texts[static_cast<std::size_t>(HeardColumn::kHostName)] = EscapeControlCharacters(row.hostName);
    texts[static_cast<std::size_t>(HeardColumn::kInterface)] = EscapeControlCharacters(row.interfaceName);
    texts[static_cast<std::size_t>(HeardColumn::kCount)] = std::to_string(row.count);
    texts[static_cast<std::size_t>(HeardColumn::kLastSeen)] = ClockTime(row.lastSeen);
    // A listed name wins; an unlisted row with a near match reads "near X?"; with neither, the
    // column is empty.
    texts[static_cast<std::size_t>(HeardColumn::kListed)] =
        !row.listed.empty() || row.nearListed.empty() ? EscapeControlCharacters(row.listed)
                                                      : "near " + EscapeControlCharacters(row.nearListed) + "?";
    return texts;
}
