#include "cli/units_input.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli/input_file.h"
#include "commission/units_file.h"
#include "output/line_output.h"

namespace {

std::optional<UnitDefaults> ReadDefaults(const GivenOptions& options) {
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

// Reads the file to its end (or until the reader has seen enough) in bounded chunks; false with
// errno set when a read failed.
bool FeedUnitsFile(InputFile& file, UnitsFileReader& reader) {
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const long got = file.Read(chunk.data(), chunk.size());
        if (got < 0) {
            return false;
        }
        if (got == 0 || !reader.Feed(chunk.data(), static_cast<std::size_t>(got))) {
            return true;
        }
    }
}

// A regular file's lines, counted in a first read that leaves its offset where it was, up to the
// most that ExpectLines takes or the first chunk without a line break; 0 when a read failed (the
// reading proper then meets the failure and reports it).
std::size_t CountLines(InputFile& file) {
    std::array<char, 64 * 1024> chunk;
    std::size_t lines = 1;
    for (std::uint64_t offset = 0;;) {
        const long got = file.ReadAt(chunk.data(), chunk.size(), offset);
        if (got <= 0 || lines >= kMostUnitsExpected) {
            return got >= 0 ? lines : 0;
        }
        offset += static_cast<std::uint64_t>(got);
        const std::size_t before = lines;
        const char* end = chunk.data() + got;
        for (const char* at = chunk.data(); (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); ++at) {
            ++lines;
        }
        // A chunk without a line break holds part of a line too long for a units file: the
        // reading proper refuses it, and the count so far is room enough.
        if (lines == before) {
            return lines;
        }
    }
}

}  // namespace

std::optional<std::vector<UnitSettings>> ReadUnitsOption(const GivenOptions& options) {
    const std::optional<UnitDefaults> defaults = ReadDefaults(options);
    if (!defaults) {
        return std::nullopt;
    }
    const std::string& path = options.at("units");
    const auto cannotRead = [&path](const std::string& reason) {
        PrintLine(OutputStream::Error,
                  "wrenset-cli: cannot read the units file '" + EscapeControlCharacters(path) + "': " + reason);
    };
    const bool standardInput = path == "-";
    InputFile input;
    if (standardInput) {
        input.UseStandardInput();
    } else if (const std::string why = input.Open(path); !why.empty()) {
        cannotRead(why);
        return std::nullopt;
    }
    UnitsFileReader reader(standardInput ? "<stdin>" : path, *defaults);
    if (!standardInput) {
        reader.ExpectLines(CountLines(input));
    }
    if (!FeedUnitsFile(input, reader)) {
        cannotRead(std::strerror(errno));
        return std::nullopt;
    }
    UnitsFile file = reader.Finish();
    for (const std::string& fault : file.faults) {
        PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
    }
    if (!file.faults.empty()) {
        return std::nullopt;
    }
    return std::move(file.units);
}
