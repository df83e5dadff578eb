#include "commission_ui/heard_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "commission/event_text.h"
#include "output/line_output.h"
#include "output/time_text.h"
#include "unit/hardware_address_text.h"

namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace

HeardRow& HeardTable::Row(const std::uint8_t* hardwareAddress, int& index) {
    const std::uint64_t key = HardwareKey(hardwareAddress);
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    if (found != m_keys.end()) {
        index = static_cast<int>(found - m_keys.begin());
        return m_rows[static_cast<std::size_t>(index)];
    }
    index = static_cast<int>(m_rows.size());
    m_keys.push_back(key);
    HeardRow& row = m_rows.emplace_back();
    std::memcpy(row.hardwareAddress.data(), hardwareAddress, kHardwareAddressLength);
    return row;
}

int HeardTable::TakeEvent(const CommissionEvent& event) {
    // An option left out of a reply is told beside the reply's own event: the same request.
    if (!event.request || event.kind == EventKind::kOptionLeftOut) {
        return -1;
    }
    int index = -1;
    HeardRow& row = Row(event.hardwareAddress.data(), index);
    const std::optional<std::uint8_t>& type = event.request->messageType;
    row.kinds |= 1U << (type ? std::min<unsigned>(*type, 31U) : 0U);
    row.interfaceName = event.request->interfaceName.data();
    row.lastSeen = std::max(row.lastSeen, event.time);
    ++row.count;
    return index;
}

std::vector<int> HeardTable::TakeUnlisted(const std::vector<UnlistedUnit>& unlisted, WallTime now) {
    std::vector<int> changed;
    for (const UnlistedUnit& unit : unlisted) {
        int index = -1;
        HeardRow& row = Row(unit.hardwareAddress.data(), index);
        // The server counts every request of an unlisted unit, the events only some; what its
        // first request said comes from the server alone.
        const bool asked = unit.count > row.count;
        const bool news = asked || (row.kinds | unit.kinds) != row.kinds || row.interfaceName.empty() ||
                          (row.vendorClass.empty() && unit.vendorClass[0] != '\0') ||
                          (row.hostName.empty() && unit.hostName[0] != '\0');
        if (!news) {
            continue;
        }
        row.kinds |= unit.kinds;
        row.count = std::max(row.count, unit.count);
        row.vendorClass = unit.vendorClass.data();
        row.hostName = unit.hostName.data();
        if (row.interfaceName.empty()) {
            row.interfaceName = unit.interfaceName.data();
        }
        if (asked) {
            row.lastSeen = now;
        }
        changed.push_back(index);
    }
    return changed;
}

std::vector<int> HeardTable::MarkListed(const std::vector<UnitSettings>& units) {
    std::unordered_map<std::uint64_t, const UnitSettings*> byKey;
    for (const UnitSettings& unit : units) {
        byKey.emplace(HardwareKey(unit.hardwareAddress), &unit);
    }
    std::vector<int> changed;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto found = byKey.find(m_keys[i]);
        const std::string listed =
            found == byKey.end() ? "" : (found->second->name.empty() ? "listed" : found->second->name);
        if (m_rows[i].listed != listed) {
            m_rows[i].listed = listed;
            changed.push_back(static_cast<int>(i));
        }
    }
    return changed;
}

std::array<std::string, kHeardColumns> HeardTexts(const HeardRow& row) {
    std::array<std::string, kHeardColumns> texts;
    texts[static_cast<std::size_t>(HeardColumn::kHardware)] = HardwareAddressText(row.hardwareAddress.data());
    texts[static_cast<std::size_t>(HeardColumn::kKind)] = Joined(KindNames(row.kinds));
    texts[static_cast<std::size_t>(HeardColumn::kVendorClass)] = EscapeControlCharacters(row.vendorClass);
    texts[static_cast<std::size_t>(HeardColumn::kHostName)] = EscapeControlCharacters(row.hostName);
    texts[static_cast<std::size_t>(HeardColumn::kInterface)] = EscapeControlCharacters(row.interfaceName);
    texts[static_cast<std::size_t>(HeardColumn::kCount)] = std::to_string(row.count);
    texts[static_cast<std::size_t>(HeardColumn::kLastSeen)] = ClockTime(row.lastSeen);
    texts[static_cast<std::size_t>(HeardColumn::kListed)] = row.listed;
    return texts;
}
