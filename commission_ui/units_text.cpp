#include "commission_ui/units_text.h"

#include <sstream>

#include "commission/strict_address.h"
#include "commission/unit_key.h"
#include "commission/units_file.h"
#include "net/hardware_address_text.h"

namespace {

constexpr char kHeader[] = "name,hw,ip,mask,gateway,community\n";
// What the reader calls the one line a dialog's fields make, cut from its faults again.
constexpr char kFieldsName[] = "unit";
constexpr char kFieldsPrefix[] = "unit:2: ";

std::string Quoted(const std::string& field) {
    const bool plain = field.find_first_of(",;\t\"") == std::string::npos &&
                       (field.empty() || (field.front() != ' ' && field.back() != ' '));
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
            unit.community};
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
    // A line break would end the line early and make the rest another unit.
    for (const std::string* field : {&fields.name, &fields.hardware, &fields.address, &fields.mask, &fields.gateway,
                                     &fields.community}) {
        if (field->find_first_of("\r\n") != std::string::npos) {
            return "a field holds a line break";
        }
    }
    std::istringstream line(kHeader + Row(fields));
    UnitsFile file = ReadUnitsFile(line, kFieldsName, {});
    if (!file.faults.empty()) {
        const std::string& fault = file.faults.front();
        return fault.rfind(kFieldsPrefix, 0) == 0 ? fault.substr(sizeof kFieldsPrefix - 1) : fault;
    }
    unit = file.units.front();
    unit.line = 0;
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
