#include "commission/unit_row.h"

#include <cstdint>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "net/status_probe.h"
#include "net/hardware_address_forms.h"
#include "net/hardware_address_text.h"

namespace {

UnitFault Fault(UnitField field, UnitFaultKind kind, std::string text = {}, std::string other = {}) {
    UnitFault fault;
    fault.kind = kind;
    fault.detail.field = field;
    fault.detail.text = std::move(text);
    fault.detail.other = std::move(other);
    return fault;
}

UnitFault Unread(UnitField field, UnitFaultKind kind, std::string_view text, AddressReading reading) {
    UnitFault fault = Fault(field, kind, std::string(text));
    fault.detail.reading = std::move(reading);
    return fault;
}

// Valid UTF-8 (no overlong forms, surrogates or code points above U+10FFFF) without control
// characters (C0, DEL, C1): a name that can be printed and put in JSON as it is.
bool IsPrintableUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t point = 0;
        std::size_t length = 0;
        if (byte < 0x80) {
            point = byte;
            length = 1;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            point = byte & 0x1Fu;
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            point = byte & 0x0Fu;
            length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            point = byte & 0x07u;
            length = 4;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3Fu);
        }
        constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kShortest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF ||
            point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
            return false;
        }
        i += length;
    }
    return true;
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

// Each field on its own, in the order of the dialog's Go.
std::optional<UnitFault> ReadFields(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit) {
    const AddressReading address = ReadStrictAddress(row.address);
    if (address.fault == AddressFault::kEmpty) {
        return Fault(UnitField::kAddress, UnitFaultKind::kNoAddress);
    }
    if (address.fault != AddressFault::kNone) {
        return Unread(UnitField::kAddress, UnitFaultKind::kAddressUnread, row.address, address);
    }
    unit.ipAddress = address.address;
    if (row.hardware.empty()) {
        return Fault(UnitField::kHardware, UnitFaultKind::kNoHardwareAddress);
    }
    // The colon form, the one most lines use, is read as it is; the other forms become it first.
    if (ColonHardwareAddressValue(row.hardware, unit.hardwareAddress) != 0 &&
        ColonHardwareAddressValue(ColonHardwareAddress(std::string(row.hardware)), unit.hardwareAddress) != 0) {
        return Fault(UnitField::kHardware, UnitFaultKind::kHardwareAddressUnread, std::string(row.hardware));
    }
    if (row.gateway.empty()) {
        if (!defaults.gateway) {
            return Fault(UnitField::kGateway, UnitFaultKind::kNoGateway);
        }
        unit.gateway = *defaults.gateway;
    } else if (const AddressReading reading = ReadStrictAddress(row.gateway); reading.fault != AddressFault::kNone) {
        return Unread(UnitField::kGateway, UnitFaultKind::kGatewayUnread, row.gateway, reading);
    } else {
        unit.gateway = reading.address;
    }
    if (row.mask.empty()) {
        if (!defaults.subnetMask) {
            return Fault(UnitField::kMask, UnitFaultKind::kNoMask);
        }
        unit.subnetMask = *defaults.subnetMask;
    } else if (const AddressReading reading = ReadSubnetMask(row.mask); reading.fault != AddressFault::kNone) {
        return Unread(UnitField::kMask, UnitFaultKind::kMaskUnread, row.mask, reading);
    } else {
        unit.subnetMask = reading.address;
    }
    return std::nullopt;
}

// Then how they go together: a unit answers in its subnet, and reaches others by a router there
// that is not itself. The addresses' texts are made for a fault only: most rows have none.
std::optional<UnitFault> CheckSubnet(const UnitSettings& unit) {
    const auto ip = [&unit] { return AddressText(unit.ipAddress); };
    const auto router = [&unit] { return AddressText(unit.gateway); };
    const auto subnet = [&unit] { return SubnetText(unit.ipAddress, unit.subnetMask); };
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

std::optional<UnitFault> ReadAddressing(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit) {
    if (std::optional<UnitFault> fault = ReadFields(row, defaults, unit)) {
        return fault;
    }
    return CheckSubnet(unit);
}

}  // namespace

std::string ReadDefault(const std::string& option, const std::string& text, UnitDefaults& defaults) {
    const bool mask = option == "mask";
    const AddressReading reading = mask ? ReadSubnetMask(text) : ReadStrictAddress(text);
    if (reading.fault != AddressFault::kNone) {
        return "--" + option + " " + EchoedField(text) + ": " + AddressFaultText(reading);
    }
    if (!mask) {
        if (const std::optional<UnitFaultKind> noHost = NoHostAddress(reading.address)) {
            return "--" + option + " " + AddressText(reading.address) + " " + NoHostWords(*noHost);
        }
    }
    (mask ? defaults.subnetMask : defaults.gateway) = reading.address;
    return {};
}

std::optional<UnitFault> ReadUnitRow(const UnitRow& row, const UnitDefaults& defaults, UnitSettings& unit) {
    if (std::optional<UnitFault> fault = ReadAddressing(row, defaults, unit)) {
        return fault;
    }
    if (row.name.size() >= kUnitNameSize) {
        return Fault(UnitField::kName, UnitFaultKind::kNameTooLong, std::string(row.name));
    }
    if (!IsPrintableUtf8(row.name)) {
        return Fault(UnitField::kName, UnitFaultKind::kNameNotText);
    }
    if (!row.community.empty() && !IsProbeCommunity(std::string(row.community))) {
        return Fault(UnitField::kCommunity, UnitFaultKind::kCommunityUnfit, std::string(row.community));
    }
    unit.name = row.name;
    unit.options.community = row.community;
    return std::nullopt;
}

std::string ConvertUnit(std::string_view hardwareAddress, std::string_view ipAddress, std::string_view subnetMask,
                        std::string_view gateway, const UnitDefaults& defaults, UnitSettings& unit) {
    const std::optional<UnitFault> fault =
        ReadAddressing({hardwareAddress, ipAddress, subnetMask, gateway, {}, {}}, defaults, unit);
    return fault ? UnitFaultText(*fault) : std::string();
}
