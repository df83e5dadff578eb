/*
 * Reads one unit's typed fields into a UnitSettings and keeps every fault as a value. ReadUnitRow
 * runs ReadAddressing, which reads the address, hardware address, gateway and mask each on its
 * own, and checks how they fit together only when all four have read. It then checks the name and
 * community, and reads the extras, passing the name only when no fault came before. The one-fault
 * form and ConvertUnit run the same path and keep the first fault. ReadDefault reads --mask and
 * --gateway into the defaults that empty row fields take.
 */
#include "commission/unit_row.h"

#include <cstdint>

#include "commission/strict_address.h"
#include "commission/text_encoding.h"
#include "commission/unit_fault_text.h"
#include "net/status_probe.h"
#include "net/hardware_address_forms.h"
#include "net/hardware_address_text.h"

namespace {

// In CheckSubnet, detail.other carries the subnet text that the address or gateway was judged
// against.
UnitFault Fault(UnitField field, UnitFaultKind kind, std::string text = {}, std::string other = {}) {
    UnitFault fault;
    fault.kind = kind;
    fault.detail.field = field;
    fault.detail.text = std::move(text);
    fault.detail.other = std::move(other);
    return fault;
}

// Keeps the reading beside the typed text, so that the fault's message can tell what in the text
// failed to read.
UnitFault Unread(UnitField field, UnitFaultKind kind, std::string_view text, AddressReading reading) {
    UnitFault fault = Fault(field, kind, std::string(text));
    fault.detail.reading = std::move(reading);
    return fault;
}

// Addresses that no unit can have, whatever its mask: the kind of fault, or none.
std::optional<UnitFaultKind> NoHostAddress(Ipv4Net address) {
    const std::uint32_t first = HostOrder(address) >> 24;
    if (first == 0) {
        return UnitFaultKind::kAddressNamesNoHost;
    }
    if (first == 127) {
        return UnitFaultKind::kAddressLoopback;
    }
    if (first >= 224 && first < 240) {
        return UnitFaultKind::kAddressMulticast;
    }
    if (first >= 240) {
        return UnitFaultKind::kAddressReserved;
    }
    return std::nullopt;
}

// Whether `address` is the network (kNetwork) or broadcast (kBroadcast) address of the subnet.
enum class SubnetEnd { kNone, kNetwork, kBroadcast };

SubnetEnd EndOf(Ipv4Net address, Ipv4Net mask) {
    if ((address & ~mask) == 0) {
        return SubnetEnd::kNetwork;
    }
    if ((address & ~mask) == ~mask) {
        return SubnetEnd::kBroadcast;
    }
    return SubnetEnd::kNone;
}

// Each field on its own, in the order of the dialog's Go: every field's fault, so that a row's
// missing mask and gateway are told at once. False when a field did not read.
bool ReadFields(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit, std::vector<UnitFault>& faults) {
    // Counting from the faults already present lets the caller's list hold other faults; only the
    // ones this call appends decide the result.
    const std::size_t before = faults.size();
    if (const AddressReading address = ReadStrictAddress(row.address); address.fault == AddressFault::kEmpty) {
        faults.push_back(Fault(UnitField::kAddress, UnitFaultKind::kNoAddress));
    } else if (address.fault != AddressFault::kNone) {
        faults.push_back(Unread(UnitField::kAddress, UnitFaultKind::kAddressUnread, row.address, address));
    } else {
        unit.ipAddress = address.address;
    }
    if (row.hardware.empty()) {
        faults.push_back(Fault(UnitField::kHardware, UnitFaultKind::kNoHardwareAddress));
    } else if (ColonHardwareAddressValue(row.hardware, unit.hardwareAddress) != 0 &&
               ColonHardwareAddressValue(ColonHardwareAddress(std::string(row.hardware)), unit.hardwareAddress) != 0) {
        // The colon form, the one most lines use, is read as it is; the other forms become it first.
        faults.push_back(Fault(UnitField::kHardware, UnitFaultKind::kHardwareAddressUnread, std::string(row.hardware)));
    }
    // An empty gateway takes --gateway when one was given, and is a fault only when neither is
    // there; the mask below works the same way.
    if (row.gateway.empty()) {
        if (defaults.gateway) {
            unit.gateway = *defaults.gateway;
        } else {
            faults.push_back(Fault(UnitField::kGateway, UnitFaultKind::kNoGateway));
        }
    } else if (const AddressReading reading = ReadStrictAddress(row.gateway); reading.fault != AddressFault::kNone) {
        faults.push_back(Unread(UnitField::kGateway, UnitFaultKind::kGatewayUnread, row.gateway, reading));
    } else {
        unit.gateway = reading.address;
    }
    if (row.mask.empty()) {
        if (defaults.subnetMask) {
            unit.subnetMask = *defaults.subnetMask;
        } else {
            faults.push_back(Fault(UnitField::kMask, UnitFaultKind::kNoMask));
        }
    } else if (const AddressReading reading = ReadSubnetMask(row.mask); reading.fault != AddressFault::kNone) {
        faults.push_back(Unread(UnitField::kMask, UnitFaultKind::kMaskUnread, row.mask, reading));
    } else {
        unit.subnetMask = reading.address;
    }
    return faults.size() == before;
}

// Then how they go together: a unit answers in its subnet, and reaches others by a router there
// that is not itself. The addresses' texts are made for a fault only: most rows have none.
std::optional<UnitFault> CheckSubnet(const UnitSettings& unit) {
    const auto ip = [&unit] { return AddressText(unit.ipAddress); };
    const auto router = [&unit] { return AddressText(unit.gateway); };
    const auto subnet = [&unit] { return SubnetText(unit.ipAddress, unit.subnetMask); };
    // Only the first fault found is returned. An address no unit can have is told before its
    // subnet ends are checked, and the gateway is checked only once the address itself is fit.
    if (const std::optional<UnitFaultKind> noHost = NoHostAddress(unit.ipAddress)) {
        return Fault(UnitField::kAddress, *noHost, ip());
    }
    if (const SubnetEnd end = EndOf(unit.ipAddress, unit.subnetMask); end != SubnetEnd::kNone) {
        return Fault(UnitField::kAddress,
                     end == SubnetEnd::kNetwork ? UnitFaultKind::kAddressIsNetwork : UnitFaultKind::kAddressIsBroadcast,
                     ip(), subnet());
    }
    if (unit.gateway == unit.ipAddress) {
        return Fault(UnitField::kGateway, UnitFaultKind::kGatewayIsUnit, router());
    }
    if ((unit.gateway & unit.subnetMask) != (unit.ipAddress & unit.subnetMask)) {
        return Fault(UnitField::kGateway, UnitFaultKind::kGatewayOutsideSubnet, router(), subnet());
    }
    if (const SubnetEnd end = EndOf(unit.gateway, unit.subnetMask); end != SubnetEnd::kNone) {
        return Fault(UnitField::kGateway,
                     end == SubnetEnd::kNetwork ? UnitFaultKind::kGatewayIsNetwork : UnitFaultKind::kGatewayIsBroadcast,
                     router(), subnet());
    }
    return std::nullopt;
}

// The addresses, and how they go together once each has read.
void ReadAddressing(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit,
                    std::vector<UnitFault>& faults) {
    // The subnet checks use the values that ReadFields set, so they run only when every field has
    // read.
    if (ReadFields(row, defaults, unit, faults)) {
        if (std::optional<UnitFault> fault = CheckSubnet(unit)) {
            faults.push_back(std::move(*fault));
        }
    }
}

}  // namespace

std::string ReadDefault(const std::string& option, const std::string& text, UnitDefaults& defaults) {
    // Only the exact option text "mask" is read as a mask; any other option is read as an address
    // and stored as the gateway.
    const bool mask = option == "mask";
    const AddressReading reading = mask ? ReadSubnetMask(text) : ReadStrictAddress(text);
    if (reading.fault != AddressFault::kNone) {
        return "--" + option + " " + EchoedField(text) + ": " + AddressFaultText(reading);
    }
    // A mask skips the first-octet check, since any mask starting with 255 would count as
    // reserved.
    if (!mask) {
        if (const std::optional<UnitFaultKind> noHost = NoHostAddress(reading.address)) {
            return "--" + option + " " + AddressText(reading.address) + " " + NoHostWords(*noHost);
        }
    }
    (mask ? defaults.subnetMask : defaults.gateway) = reading.address;
    return {};
}

bool ReadUnitRow(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit,
                 std::vector<UnitFault>& faults) {
    // An addressing fault does not stop the rest: the name, community and extras are still
    // checked, so every field's fault is appended.
    const std::size_t before = faults.size();
    ReadAddressing(row, defaults, unit, faults);
    if (!IsPrintableUtf8(row.name)) {
        faults.push_back(Fault(UnitField::kName, UnitFaultKind::kNameNotText));
    } else if (Utf8Characters(row.name) > kLongestUnitName) {
        faults.push_back(Fault(UnitField::kName, UnitFaultKind::kNameTooLong, std::string(row.name)));
    }
    if (!row.community.empty() && !IsProbeCommunity(std::string(row.community))) {
        faults.push_back(Fault(UnitField::kCommunity, UnitFaultKind::kCommunityUnfit, std::string(row.community)));
    }
    // A name that is no text has no host name in it.
    const std::string_view name = faults.size() == before ? row.name : std::string_view();
    // Extras are read even after an earlier fault, so that their own faults are told together with
    // the rest.
    std::shared_ptr<const UnitExtras> extras = ReadExtras(row.extras, name, defaults.extras, faults);
    if (faults.size() != before) {
        return false;
    }
    // The name, community and extras are set only when the whole row has read, while the
    // addressing fields may already be set on a fault.
    unit.name = row.name;
    unit.options.community = row.community;
    unit.options.extras = std::move(extras);
    return true;
}

std::optional<UnitFault> ReadUnitRow(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit) {
    std::vector<UnitFault> faults;
    if (ReadUnitRow(row, defaults, unit, faults)) {
        return std::nullopt;
    }
    // A false result means at least one fault was appended to the empty list, so front() exists.
    return std::move(faults.front());
}

std::string ConvertUnit(std::string_view hardwareAddress, std::string_view ipAddress, std::string_view subnetMask,
                        std::string_view gateway, const UnitDefaults& defaults, UnitSettings& unit) {
    std::vector<UnitFault> faults;
    // Name, community and extras are left empty, so only the four addressing fields are read and
    // checked.
    ReadAddressing({hardwareAddress, ipAddress, subnetMask, gateway, {}, {}, {}}, defaults, unit, faults);
    return faults.empty() ? std::string() : UnitFaultText(faults.front());
}
