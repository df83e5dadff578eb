// The units file reader over any bytes. The first byte chooses whether --mask and --gateway are
// given and the size of the chunks the rest is fed in; the rest is the file. Checked: the file
// reads the same whole as in chunks; every unit it keeps is one a unit can have (a contiguous
// mask of 8 to 30 bits, an address that is neither its subnet's network nor broadcast address, a
// gateway in the subnet that is not the unit, a printable UTF-8 name that an event can carry),
// no two share a hardware address or an address, their lines rise; every fault names the file,
// and no more lines have faults than the cap;
// and the kept units, written back as a plain file, read back as they are. A file that reads
// without a fault is saved as the window saves it: unchanged, its UTF-8 bytes come back as they
// were; edited (names, addresses swapped between units, a unit removed and one added, as bits
// 4 to 6 of the first byte choose), it reads back as the units edited, each at its new line.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "commission/units_file.h"
#include "commission/units_file_form.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/status_probe.h"
#include "net/hardware_address_text.h"

namespace {

constexpr char kName[] = "units.csv";

UnitsFile Read(const std::string& text, std::size_t chunk, const UnitDefaults& defaults, bool keepLines = false) {
    UnitsFileReader reader(kName, defaults);
    if (keepLines) {
        reader.KeepLines();
    }
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        if (!reader.Feed(text.data() + at, std::min(chunk, text.size() - at))) {
            break;
        }
    }
    return reader.Finish();
}

bool SameUnits(const std::vector<UnitSettings>& a, const std::vector<UnitSettings>& b, bool sameLines) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(a[i].hardwareAddress, b[i].hardwareAddress, sizeof a[i].hardwareAddress) != 0 ||
            a[i].ipAddress != b[i].ipAddress || a[i].subnetMask != b[i].subnetMask || a[i].gateway != b[i].gateway ||
            (sameLines && (a[i].line != b[i].line || a[i].name != b[i].name || a[i].options.community != b[i].options.community))) {
            return false;
        }
    }
    return true;
}

void CheckUnit(const UnitSettings& unit) {
    const std::uint32_t mask = HostOrder(unit.subnetMask);
    const int prefix = PrefixLength(unit.subnetMask);
    FUZZ_CHECK(prefix >= kShortestPrefix && prefix <= kLongestPrefix);
    FUZZ_CHECK(mask == ~std::uint32_t{0} << (32 - prefix));
    const std::uint32_t host = HostOrder(unit.ipAddress) & ~mask;
    FUZZ_CHECK(host != 0 && host != ~mask);
    FUZZ_CHECK((unit.gateway & unit.subnetMask) == (unit.ipAddress & unit.subnetMask));
    FUZZ_CHECK(unit.gateway != unit.ipAddress);
    const std::uint32_t gatewayHost = HostOrder(unit.gateway) & ~mask;
    FUZZ_CHECK(gatewayHost != 0 && gatewayHost != ~mask);
    // The address reads back from its text as itself: nothing but the strict form was taken.
    const AddressReading again = ReadStrictAddress(AddressText(unit.ipAddress));
    FUZZ_CHECK(again.fault == AddressFault::kNone && again.address == unit.ipAddress);
    FUZZ_CHECK(unit.name.size() < kUnitNameSize);
    for (char c : unit.name) {
        FUZZ_CHECK(c != '\0' && c != '\n');
    }
    FUZZ_CHECK(unit.options.community.empty() || IsProbeCommunity(unit.options.community));
}

// The edits the window can make: each unit's name, two units' addressing swapped (both stay
// valid and apart), the first unit removed and one added with a hardware address and an address
// no unit has.
std::vector<UnitSettings> Edited(const std::vector<UnitSettings>& units, unsigned edits) {
    std::vector<UnitSettings> edited = units;
    if ((edits & 1) != 0) {
        for (std::size_t i = 0; i < edited.size(); i += 2) {
            edited[i].name = "Pump \"" + std::to_string(i) + "\"; #a, b";
        }
    }
    if ((edits & 2) != 0) {
        for (std::size_t i = 0; i + 1 < edited.size(); i += 2) {
            std::swap(edited[i].ipAddress, edited[i + 1].ipAddress);
            std::swap(edited[i].subnetMask, edited[i + 1].subnetMask);
            std::swap(edited[i].gateway, edited[i + 1].gateway);
        }
    }
    if ((edits & 4) != 0) {
        edited.erase(edited.begin());
        UnitSettings added;
        const std::uint8_t hardware[] = {0x02, 0xFE, 0xED, 0, 0, 0};
        std::memcpy(added.hardwareAddress, hardware, sizeof hardware);
        added.subnetMask = NetOrder(0xFFFFFF00u);
        added.gateway = NetOrder(0xC6336401u);  // 198.51.100.1
        added.ipAddress = NetOrder(0xC6336402u);
        for (std::uint32_t host = 2; host < 254; ++host) {
            added.ipAddress = NetOrder(0xC6336400u + host);
            added.hardwareAddress[5] = static_cast<std::uint8_t>(host);
            const bool taken = std::any_of(units.begin(), units.end(), [&added](const UnitSettings& unit) {
                return unit.ipAddress == added.ipAddress ||
                       std::memcmp(unit.hardwareAddress, added.hardwareAddress, sizeof added.hardwareAddress) == 0;
            });
            if (!taken) {
                edited.push_back(added);
                break;
            }
        }
    }
    return edited;
}

// The file saved unchanged and edited, as the window saves it over the file it read.
void CheckSaved(const std::string& text, const UnitsFile& file, const UnitDefaults& defaults, unsigned edits) {
    std::vector<UnitSettings> same = file.units;
    const std::string unchanged =
        UnitsFileBytes(file.form, LayoutWithUnits(file.layout, file.form.separator, defaults, file.units, same));
    if (file.form.encoding == TextEncoding::kUtf8) {
        FUZZ_CHECK(unchanged == text);
    }
    FUZZ_CHECK(SameUnits(Read(unchanged, unchanged.size() + 1, defaults).units, file.units, true));

    std::vector<UnitSettings> edited = Edited(file.units, edits);
    const std::string saved =
        UnitsFileBytes(file.form, LayoutWithUnits(file.layout, file.form.separator, defaults, file.units, edited));
    const UnitsFile again = Read(saved, saved.size() + 1, defaults);
    FUZZ_CHECK(again.faults.empty());
    FUZZ_CHECK(SameUnits(again.units, edited, true));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    UnitDefaults defaults;
    if ((data[0] & 0x80) != 0) {
        defaults.subnetMask = NetOrder(0xFFFFFF00u);
        defaults.gateway = NetOrder(0xC0000201u);  // 192.0.2.1
    }
    const std::size_t chunk = (data[0] & 0x0F) + 1u;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const UnitsFile whole = Read(text, text.size() + 1, defaults, true);
    const UnitsFile chunked = Read(text, chunk, defaults, true);
    if (whole.faults.empty()) {
        FUZZ_CHECK(whole.layout.lines == chunked.layout.lines);
        CheckSaved(text, whole, defaults, (data[0] >> 4) & 7u);
    }
    const std::vector<std::string> faults = UnitFaultLines(kName, whole.faults);
    FUZZ_CHECK(faults == UnitFaultLines(kName, chunked.faults));
    FUZZ_CHECK(SameUnits(whole.units, chunked.units, true));
    FUZZ_CHECK(whole.readError == 0);
    FUZZ_CHECK(!whole.faults.empty() || !whole.units.empty());
    // One cap for every faulty line, however many faults a line has: past it, a line that the rest
    // was not read and one of the units listed twice that were not said; besides, the file's
    // encoding is told once, on a line that may have no other fault.
    std::set<int> faultyLines;
    for (const UnitFault& fault : whole.faults) {
        faultyLines.insert(fault.line);
    }
    FUZZ_CHECK(faultyLines.size() <= kMostFaults + 3);

    for (const std::string& fault : faults) {
        FUZZ_CHECK(fault.rfind(std::string(kName) + ":", 0) == 0);
    }
    std::set<std::string> hardware;
    std::set<Ipv4Net> addresses;
    int line = 0;
    std::string plain;
    for (const UnitSettings& unit : whole.units) {
        CheckUnit(unit);
        FUZZ_CHECK(unit.line > line);
        line = unit.line;
        const std::string hw = HardwareAddressText(unit.hardwareAddress);
        FUZZ_CHECK(hardware.insert(hw).second);
        FUZZ_CHECK(addresses.insert(unit.ipAddress).second);
        plain += hw + "," + AddressText(unit.ipAddress) + ",/" + std::to_string(PrefixLength(unit.subnetMask)) + "," +
                 AddressText(unit.gateway) + "\n";
    }
    if (!whole.units.empty()) {
        const UnitsFile again = Read(plain, plain.size(), {});
        FUZZ_CHECK(again.faults.empty());
        FUZZ_CHECK(SameUnits(again.units, whole.units, false));
    }
    return 0;
}
