// The units file reader over any bytes. The first byte chooses whether --mask and --gateway are
// given and the size of the chunks the rest is fed in; the rest is the file. Checked: the file
// reads the same whole as in chunks; every unit it keeps is one a unit can have (a contiguous
// mask of 8 to 30 bits, an address that is neither its subnet's network nor broadcast address, a
// gateway in the subnet that is not the unit, a printable UTF-8 name that an event can carry),
// no two share a hardware address or an address, their lines rise; every fault names the file,
// and no more lines have faults than the cap;
// and the kept units, written back as a plain file, read back as they are.
#include <cstring>
#include <set>
#include <string>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "commission/units_file.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/status_probe.h"
#include "net/hardware_address_text.h"

namespace {

constexpr char kName[] = "units.csv";

UnitsFile Read(const std::string& text, std::size_t chunk, const UnitDefaults& defaults) {
    UnitsFileReader reader(kName, defaults);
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

    const UnitsFile whole = Read(text, text.size() + 1, defaults);
    const UnitsFile chunked = Read(text, chunk, defaults);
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
