// The window's Heard list over any sequence of what reaches it: request events from a few
// addresses or floods of new ones, the server's counts of what it left out and its unlisted
// units, and lists of units given and taken away. Checked after every step: each row is found by
// its address at its own index and no two rows share one; rows made for addresses not listed
// then stay within kHeardUnlistedRows; an address with a row keeps it; what found no room is
// counted; a row is marked listed exactly when the last list holds its address.
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "commission_ui/heard_table.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

std::array<std::uint8_t, kHardwareAddressLength> Address(std::uint32_t n) {
    return {0x02, 0x00, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

CommissionEvent RequestEvent(std::uint32_t n, std::uint8_t type) {
    CommissionEvent event;
    event.kind = (type & 1) != 0 ? EventKind::kHeard : EventKind::kOffered;
    event.hardwareAddress = Address(n);
    RequestFacts facts;
    if (type > 1) {
        facts.messageType = type;
    }
    event.request = facts;
    return event;
}

using Hardware = std::array<std::uint8_t, kHardwareAddressLength>;

struct Model {
    std::map<Hardware, int> rows;               // address -> its row
    std::set<Hardware> listed;                  // the last list's addresses
    std::size_t unlistedMade = 0;               // rows made for addresses not listed then
    std::uint64_t notShown = 0;
};

void Check(const HeardTable& table, const Model& model) {
    const std::vector<HeardRow>& rows = table.Rows();
    FUZZ_CHECK(rows.size() == model.rows.size());
    FUZZ_CHECK(model.unlistedMade <= kHeardUnlistedRows);
    FUZZ_CHECK(table.NotShown() == model.notShown);
    for (const auto& [address, index] : model.rows) {
        FUZZ_CHECK(index >= 0 && static_cast<std::size_t>(index) < rows.size());
        const HeardRow& row = rows[static_cast<std::size_t>(index)];
        FUZZ_CHECK(row.hardwareAddress == address);
        FUZZ_CHECK(table.Find(row.hardwareAddress.data()) == index);
        FUZZ_CHECK(row.listed.empty() == (model.listed.count(address) == 0));
    }
}

// A row is made for the address unless it is unlisted and the unlisted rows are full.
bool Made(Model& model, std::uint32_t n, int index) {
    const Hardware key = Address(n);
    if (model.rows.count(key) != 0) {
        FUZZ_CHECK(model.rows[key] == index);
        return true;
    }
    const bool listed = model.listed.count(key) != 0;
    const bool room = listed || model.unlistedMade < kHeardUnlistedRows;
    FUZZ_CHECK((index >= 0) == room);
    FUZZ_CHECK(index < 0 || static_cast<std::size_t>(index) == model.rows.size());
    if (room) {
        model.rows[key] = index;
        model.unlistedMade += listed ? 0 : 1;
    }
    return room;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HeardTable table;
    Model model;
    std::uint32_t fresh = 0x10000;  // the flood's addresses, new every time
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const std::uint8_t op = data[at];
        const std::uint8_t arg = data[at + 1];
        switch (op % 5) {
            case 0:  // a request event from one of 256 addresses
                if (!Made(model, arg, table.TakeEvent(RequestEvent(arg, op)))) {
                    ++model.notShown;
                }
                break;
            case 1:  // a flood of new addresses
                for (int i = 0; i < arg * 4; ++i) {
                    const std::uint32_t n = fresh++;
                    if (!Made(model, n, table.TakeEvent(RequestEvent(n, op)))) {
                        ++model.notShown;
                    }
                }
                break;
            case 2: {  // the server left some out
                CommissionEvent event;
                event.kind = EventKind::kHeardLeftOut;
                event.notShown = arg;
                FUZZ_CHECK(table.TakeEvent(event) == -1);
                model.notShown += arg;
                break;
            }
            case 3: {  // the server's unlisted units: a run of addresses from `arg`
                std::vector<UnlistedUnit> unlisted(op % 16 + 1);
                for (std::size_t i = 0; i < unlisted.size(); ++i) {
                    unlisted[i].hardwareAddress = Address(static_cast<std::uint32_t>(arg + i));
                    unlisted[i].count = arg;
                    unlisted[i].kinds = op;
                }
                const std::vector<int> changed = table.TakeUnlisted(unlisted, WallTime{});
                for (const UnlistedUnit& unit : unlisted) {
                    const std::uint32_t n = (static_cast<std::uint32_t>(unit.hardwareAddress[4]) << 8) |
                                            unit.hardwareAddress[5];
                    const int index = table.Find(unit.hardwareAddress.data());
                    static_cast<void>(Made(model, n, index));
                }
                for (const int index : changed) {
                    FUZZ_CHECK(index >= 0 && static_cast<std::size_t>(index) < table.Rows().size());
                }
                break;
            }
            case 4: {  // a list of the addresses whose bits `arg` picks among eight, named or not
                std::vector<UnitSettings> units;
                model.listed.clear();
                for (std::uint32_t bit = 0; bit < 8; ++bit) {
                    if ((arg & (1U << bit)) == 0) {
                        continue;
                    }
                    UnitSettings unit;
                    const auto hw = Address(bit * 31 + (op >> 3));
                    std::memcpy(unit.hardwareAddress, hw.data(), hw.size());
                    unit.name = (op & 0x08) != 0 ? "" : "unit \xe2\x80\xae";
                    units.push_back(unit);
                    model.listed.insert(hw);
                }
                for (const int index : table.MarkListed(units)) {
                    FUZZ_CHECK(index >= 0 && static_cast<std::size_t>(index) < table.Rows().size());
                }
                break;
            }
        }
        Check(table, model);
    }
    Check(table, model);
    return 0;
}
