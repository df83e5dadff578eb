/*
 * Moves units between the unit dialog's typed fields, the settings that are served and the bytes
 * of the units file. FieldsOf fills the dialog from a unit. ReadUnitFields reads the fields back
 * through ReadUnitRow and checks them against the list. NewUnitsFile and UnitsFileSaved keep the
 * file's form and layout, so each save writes the list over the file last read or written.
 */
#include "commission_ui/units_text.h"

#include <optional>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "commission/unit_key.h"
#include "commission/unit_row.h"
#include "commission/units_file_form.h"
#include "net/hardware_address_text.h"

namespace {

std::string UnitName(const UnitSettings& unit) {
    // In a fault text, a unit without a name is named by its hardware address.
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

UnitsFileKept NewUnitsFile(const TextForm& form) {
    UnitsFileKept kept;
    kept.form = form;
    kept.layout = NewUnitsFileLayout(form.separator);
    return kept;
}

std::string UnitsFileSaved(UnitsFileKept& kept, std::vector<UnitSettings>& units) {
    // The layout works on a copy; only each unit's line is copied back from it to `units`.
    std::vector<UnitSettings> written = units;
    UnitsFileLayout layout = LayoutWithUnits(kept.layout, kept.form.separator, kept.defaults, kept.units, written);
    std::string bytes = UnitsFileBytes(kept.form, layout);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].line = written[i].line;
    }
    // The kept layout and units become the file just written, so the next save lays the list out
    // over it.
    kept.layout = std::move(layout);
    kept.units = std::move(written);
    return bytes;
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
    // `unit` is set before the duplicate checks, so a fault they find still leaves `unit` as read.
    unit = std::move(read);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Skipping the edited position lets a unit being edited keep its own hardware address and
        // address.
        if (static_cast<int>(i) == editing) {
            continue;
        }
        // Equal keys are reported by hardware address. For example, a unit typed with another
        // unit's address is refused with that unit's name, or its hardware address if it has none.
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
