/*
 * Turns the options of commission and listen into units. --mask, --gateway and the extras defaults
 * are checked first, each check stopping at its first fault. The units file is then read with
 * those defaults, and all of its faults are printed before the read is refused. ReadUnitsOption
 * chains ReadUnitDefaults and TakeUnitsRead; CheckUnitsOption does the same for --check, but
 * reports a count instead of handing the units on.
 */
#include "cli/units_input.h"

#include <sstream>
#include <utility>

#include "commission/unit_extras.h"
#include "commission/unit_fault_text.h"
#include "output/line_output.h"

namespace {

// --host-name-from-name, --dns, --domain, --ntp, --boot-server, --boot-file and each --option:
// empty when sound, else the first fault.
std::string ReadExtrasDefaults(const GivenOptions& options, ExtrasDefaults& extras) {
    // A flag: only its presence counts, not any value.
    extras.hostNameFromName = options.count("host-name-from-name") != 0;
    const std::pair<const char*, std::string*> named[] = {
        {"dns", &extras.nameServers}, {"domain", &extras.domain},         {"ntp", &extras.timeServers},
        {"boot-server", &extras.bootServer}, {"boot-file", &extras.bootFile},
    };
    // Each default is checked before it is stored; on a fault the caller drops all the extras.
    for (const auto& [option, value] : named) {
        if (options.count(option) == 0) {
            continue;
        }
        if (std::string fault = CheckExtrasDefault(option, options.at(option)); !fault.empty()) {
            return fault;
        }
        *value = options.at(option);
    }
    if (options.count("option") == 0) {
        return {};
    }
    // The --option value is split at newlines, one default per line, and the first faulty line
    // stops the rest.
    std::istringstream given(options.at("option"));
    for (std::string one; std::getline(given, one);) {
        if (std::string fault = ReadOptionDefault(one, extras); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

}  // namespace

std::optional<UnitDefaults> ReadUnitDefaults(const GivenOptions& options) {
    UnitDefaults defaults;
    // Gateway is read before mask; a fault in either prints and drops every default, so no file is
    // read.
    for (const char* option : {"gateway", "mask"}) {
        if (options.count(option) == 0) {
            continue;
        }
        if (const std::string fault = ReadDefault(option, options.at(option), defaults); !fault.empty()) {
            PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
            return std::nullopt;
        }
    }
    if (std::string fault = ReadExtrasDefaults(options, defaults.extras); !fault.empty()) {
        PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
        return std::nullopt;
    }
    return defaults;
}

std::optional<std::vector<UnitSettings>> TakeUnitsRead(const std::string& path, UnitsRead read) {
    if (!read.cannotRead.empty()) {
        PrintLine(OutputStream::Error, "wrenset-cli: cannot read the units file '" + EscapeControlCharacters(path) +
                                           "': " + read.cannotRead);
        return std::nullopt;
    }
    // Every fault line is printed before the refusal, so one run shows all of a file's faults.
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
    // --check takes the place of --units, so these are refused as a usage error rather than
    // ignored.
    if (options.count("units") != 0 || options.count("hw") != 0 || options.count("ip") != 0) {
        return UsageErrorSeeHelp("commission", "--check FILE is the units file: give no --units, --hw or --ip with it");
    }
    const std::optional<UnitDefaults> defaults = ReadUnitDefaults(options);
    if (!defaults) {
        return kExitUsage;
    }
    const std::string& path = options.at("check");
    UnitsRead read = ReadUnitsPath(path, *defaults);
    // The name is copied out before read is moved into TakeUnitsRead.
    const std::string name = read.name;
    const std::optional<std::vector<UnitSettings>> units = TakeUnitsRead(path, std::move(read));
    if (!units) {
        return kExitUsage;
    }
    // Three units give "NAME: 3 units, no faults"; one gives "1 unit".
    PrintLine(OutputStream::Standard, EscapeControlCharacters(name) + ": " + std::to_string(units->size()) +
                                          (units->size() == 1 ? " unit" : " units") + ", no faults");
    return kExitSuccess;
}
