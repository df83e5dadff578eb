#include "commission/io/units_file_input.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr char kStandardInputName[] = "<stdin>";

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

UnitsFileInput::UnitsFileInput(std::string path, const UnitDefaults& defaults, StandardInputName dash,
                               KeepLayout keep)
    : m_path(std::move(path)),
      m_standardInput(dash == StandardInputName::kDash && m_path == "-"),
      m_reader(m_standardInput ? kStandardInputName : m_path, defaults) {
    if (keep == KeepLayout::kYes) {
        m_reader.KeepLines();
    }
}

bool UnitsFileInput::Open() {
    if (m_standardInput) {
        m_input.UseStandardInput();
        return true;
    }
    if (m_cannotRead = m_input.Open(m_path); !m_cannotRead.empty()) {
        return false;
    }
    if (!m_input.Stamp(m_before)) {
        m_cannotRead = std::strerror(errno);
        return false;
    }
    m_reader.ExpectLines(CountLines(m_input));
    return true;
}

bool UnitsFileInput::ReadSlice() {
    std::array<char, kUnitsSlice> slice;
    const long got = m_input.Read(slice.data(), slice.size());
    if (got < 0) {
        m_cannotRead = std::strerror(errno);
        return false;
    }
    return got > 0 && m_reader.Feed(slice.data(), static_cast<std::size_t>(got));
}

UnitsRead UnitsFileInput::Finish() {
    UnitsRead read;
    read.name = m_standardInput ? kStandardInputName : m_path;
    read.cannotRead = std::move(m_cannotRead);
    if (read.cannotRead.empty() && !m_standardInput) {
        // Half of an old file and half of a new one read as a list that nobody wrote: a unit
        // missing from it would be dropped, and its state with it.
        FileStamp after;
        FileStamp named;
        if (!m_input.Stamp(after) || !StampOfPath(m_path, named) || after != m_before || !named.SameFile(m_before)) {
            read.cannotRead = "it changed while it was read";
            read.changed = true;
        }
    }
    if (!read.cannotRead.empty()) {
        return read;
    }
    read.stamp = m_before;
    UnitsFile file = m_reader.Finish();
    read.units = std::move(file.units);
    read.faults = std::move(file.faults);
    read.form = file.form;
    read.layout = std::move(file.layout);
    return read;
}

UnitsRead ReadUnitsPath(const std::string& path, const UnitDefaults& defaults, StandardInputName dash,
                        KeepLayout keep) {
    UnitsFileInput input(path, defaults, dash, keep);
    if (input.Open()) {
        while (input.ReadSlice()) {
        }
    }
    return input.Finish();
}
