#include "commission_ui/units_text.h"

#include <optional>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "commission/unit_key.h"
#include "commission/unit_row.h"
#include "net/hardware_address_text.h"

namespace {

constexpr char kHeader[] = "name,hw,ip,mask,gateway,community\n";

// A field that begins with '#' is quoted too: the name comes first, and a line that begins with
// '#' is a comment.
std::string Quoted(const std::string& field) {
    const bool plain = field.find_first_of(",;\t\"") == std::string::npos &&
                       (field.empty() || (field.front() != ' ' && field.front() != '#' && field.back() != ' '));
    if (plain) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string Row(const UnitFields& fields) {
    return Quoted(fields.name) + "," + Quoted(fields.hardware) + "," + Quoted(fields.address) + "," +
           Quoted(fields.mask) + "," + Quoted(fields.gateway) + "," + Quoted(fields.community) + "\n";
}

std::string UnitName(const UnitSettings& unit) {
    return unit.name.empty() ? HardwareAddressText(unit.hardwareAddress) : unit.name;
}

}  // namespace

UnitFields FieldsOf(const UnitSettings& unit) {
    return {unit.name,
            HardwareAddressText(unit.hardwareAddress),
            AddressText(unit.ipAddress),
            AddressText(unit.subnetMask),
            AddressText(unit.gateway),
            unit.options.community};
}

std::string UnitsFileText(const std::vector<UnitSettings>& units) {
    std::string text = kHeader;
    for (const UnitSettings& unit : units) {
        text += Row(FieldsOf(unit));
    }
    return text;
}

std::string ReadUnitFields(const UnitFields& fields, const std::vector<UnitSettings>& units, int editing,
                           UnitSettings& unit) {
    // In the file the window saves, a line break would end the unit's line early and make the rest
    // another unit.
    for (const std::string* field : {&fields.name, &fields.hardware, &fields.address, &fields.mask, &fields.gateway,
                                     &fields.community}) {
        if (field->find_first_of("\r\n") != std::string::npos) {
            return "a field holds a line break";
        }
    }
    // A unit typed in gives its own mask and gateway: its dialog shows them, filled in from the
    // list or the Serve defaults, so nothing is taken unseen.
    UnitSettings read;
    if (const std::optional<UnitFault> fault =
            ReadUnitRow({fields.hardware, fields.address, fields.mask, fields.gateway, fields.name, fields.community},
                        {}, read)) {
        return UnitFaultText(*fault);
    }
    unit = std::move(read);
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (static_cast<int>(i) == editing) {
            continue;
        }
        if (KeyOf(units[i]) == KeyOf(unit)) {
            return "hardware address " + HardwareAddressText(unit.hardwareAddress) + " is listed for " +
                   UnitName(units[i]) + " already";
        }
        if (units[i].ipAddress == unit.ipAddress) {
            return "address " + AddressText(unit.ipAddress) + " is listed for " + UnitName(units[i]) + " already";
        }
    }
    return "";
}
