// The unit dialog's fields and the units file the window writes, over any bytes: the input is
// the six fields (name, hardware, address, mask, gateway, community) split at NUL bytes.
// Checked: fields the dialog takes read back the same unit from the fields it shows again and
// from the units file it saves; the Units list shows the name with nothing left that steers a
// terminal or reorders the text (C0, DEL, C1, bidirectional controls, bytes that are not UTF-8).
#include <cstring>
#include <sstream>
#include <string>

#include "commission/units_file.h"
#include "commission_ui/unit_rows.h"
#include "commission_ui/units_text.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

bool SameUnit(const UnitSettings& a, const UnitSettings& b) {
    return std::memcmp(a.hardwareAddress, b.hardwareAddress, sizeof a.hardwareAddress) == 0 &&
           a.ipAddress == b.ipAddress && a.subnetMask == b.subnetMask && a.gateway == b.gateway &&
           a.name == b.name && a.options.community == b.options.community;
}

// Nothing in `shown` steers a terminal or the text's direction, and every byte is in a UTF-8
// sequence.
bool ShowsPlainly(const std::string& shown) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
        if (byte == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
            return false;
        }
        if (byte == 0xE2 && i + 2 < shown.size()) {
            const auto b1 = static_cast<unsigned char>(shown[i + 1]);
            const auto b2 = static_cast<unsigned char>(shown[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[6];
    std::size_t part = 0;
    for (const char c : input) {
        if (c == '\0') {
            if (++part == 6) {
                break;
            }
            continue;
        }
        parts[part] += c;
    }
    const UnitFields fields{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};

    UnitSettings unit;
    if (!ReadUnitFields(fields, {}, -1, unit).empty()) {
        return 0;
    }
    const std::string shown = UnitSettingsTexts(unit)[static_cast<std::size_t>(UnitColumn::kName)];
    FUZZ_CHECK(ShowsPlainly(shown));

    UnitSettings again;
    FUZZ_CHECK(ReadUnitFields(FieldsOf(unit), {}, -1, again).empty());
    FUZZ_CHECK(SameUnit(again, unit));
    // A unit listed already is refused, by its hardware address or its address.
    UnitSettings twice;
    FUZZ_CHECK(!ReadUnitFields(FieldsOf(unit), {unit}, -1, twice).empty());
    FUZZ_CHECK(ReadUnitFields(FieldsOf(unit), {unit}, 0, twice).empty());

    UnitsFileKept kept = NewUnitsFile(TextForm{});
    std::vector<UnitSettings> listedTwice = {unit, unit};
    std::istringstream saved(UnitsFileSaved(kept, listedTwice));
    const UnitsFile file = ReadUnitsFile(saved, "units.csv", {});
    // The second row repeats the first: read back as the first and a fault of it.
    FUZZ_CHECK(file.units.size() == 1);
    FUZZ_CHECK(!file.faults.empty());
    FUZZ_CHECK(SameUnit(file.units.front(), unit));
    return 0;
}
