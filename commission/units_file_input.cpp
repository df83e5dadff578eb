#include "commission/units_file_input.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "commission/input_file.h"

namespace {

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

UnitsRead CannotRead(std::string why, bool changed = false) {
    UnitsRead read;
    read.cannotRead = std::move(why);
    read.changed = changed;
    return read;
}

}  // namespace

UnitsRead ReadUnitsPath(const std::string& path, const UnitDefaults& defaults, StandardInputName dash) {
    const bool standardInput = dash == StandardInputName::kDash && path == "-";
    InputFile input;
    FileStamp before;
    if (standardInput) {
        input.UseStandardInput();
    } else if (std::string why = input.Open(path); !why.empty()) {
        return CannotRead(std::move(why));
    } else if (!input.Stamp(before)) {
        return CannotRead(std::strerror(errno));
    }
    UnitsFileReader reader(standardInput ? "<stdin>" : path, defaults);
    if (!standardInput) {
        reader.ExpectLines(CountLines(input));
    }
    if (!FeedUnitsFile(input, reader)) {
        return CannotRead(std::strerror(errno));
    }
    if (!standardInput) {
        // Half of an old file and half of a new one read as a list that nobody wrote: a unit
        // missing from it would be dropped, and its state with it.
        FileStamp after;
        FileStamp named;
        if (!input.Stamp(after) || !StampOfPath(path, named) || after != before || !named.SameFile(before)) {
            return CannotRead("it changed while it was read", true);
        }
    }
    UnitsFile file = reader.Finish();
    UnitsRead read;
    read.units = std::move(file.units);
    read.faults = std::move(file.faults);
    return read;
}
