#include "cli/units_input.h"

#include "commission/unit_fault_text.h"
#include "output/line_output.h"

std::optional<UnitDefaults> ReadUnitDefaults(const GivenOptions& options) {
    UnitDefaults defaults;
    for (const char* option : {"gateway", "mask"}) {
        if (options.count(option) == 0) {
            continue;
        }
        if (const std::string fault = ReadDefault(option, options.at(option), defaults); !fault.empty()) {
            PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
            return std::nullopt;
        }
    }
    return defaults;
}

std::optional<std::vector<UnitSettings>> TakeUnitsRead(const std::string& path, UnitsRead read) {
    if (!read.cannotRead.empty()) {
        PrintLine(OutputStream::Error, "wrenset-cli: cannot read the units file '" + EscapeControlCharacters(path) +
                                           "': " + read.cannotRead);
        return std::nullopt;
    }
    for (const std::string& fault : UnitFaultLines(read.name, read.faults)) {
        PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
    }
    if (!read.faults.empty()) {
        return std::nullopt;
    }
    return std::move(read.units);
}

std::optional<std::vector<UnitSettings>> ReadUnitsOption(const GivenOptions& options) {
    const std::optional<UnitDefaults> defaults = ReadUnitDefaults(options);
    if (!defaults) {
        return std::nullopt;
    }
    const std::string& path = options.at("units");
    return TakeUnitsRead(path, ReadUnitsPath(path, *defaults));
}

int CheckUnitsOption(const GivenOptions& options) {
    if (options.count("units") != 0 || options.count("hw") != 0 || options.count("ip") != 0) {
        return UsageErrorSeeHelp("commission", "--check FILE is the units file: give no --units, --hw or --ip with it");
    }
    const std::optional<UnitDefaults> defaults = ReadUnitDefaults(options);
    if (!defaults) {
        return kExitUsage;
    }
    const std::string& path = options.at("check");
    UnitsRead read = ReadUnitsPath(path, *defaults);
    const std::string name = read.name;
    const std::optional<std::vector<UnitSettings>> units = TakeUnitsRead(path, std::move(read));
    if (!units) {
        return kExitUsage;
    }
    PrintLine(OutputStream::Standard, EscapeControlCharacters(name) + ": " + std::to_string(units->size()) +
                                          (units->size() == 1 ? " unit" : " units") + ", no faults");
    return kExitSuccess;
}
