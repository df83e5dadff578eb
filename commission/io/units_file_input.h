// A units file read from its path as commission, its SIGHUP and the window all read it: a regular
// file (a FIFO or a device is refused, never waited on) or "-" for standard input, through one
// UnitsFileReader in bounded slices, and taken only when it read whole and unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commission/io/input_file.h"
#include "commission/unit_settings.h"
#include "commission/units_file.h"

struct UnitsRead {
    std::vector<UnitSettings> units;
    std::string name;                 // what the faults' lines call the file: its path, or <stdin>
    std::vector<UnitFault> faults;    // each to be shown
    std::string cannotRead;           // why the file could not be read; empty when it was
    bool changed = false;             // it changed while it was read (cannotRead then says so)
    TextForm form;                    // as the file was written
    UnitsFileLayout layout;           // its lines, when asked to keep them (KeepLayout)
    FileStamp stamp;                  // the version read, of a file read whole and unchanged
};

// Whether a path "-" means standard input (the command's) or a file of that name (the window's).
enum class StandardInputName { kDash, kNone };

// The most bytes one ReadSlice takes.
inline constexpr std::size_t kUnitsSlice = 64 * 1024;

// One read of a units file, a slice at a time.
class UnitsFileInput {
public:
    UnitsFileInput(std::string path, const UnitDefaults& defaults, StandardInputName dash,
                   KeepLayout keep = KeepLayout::kNo);

    // Opens the file: true, or false and Finish says why not.
    bool Open();
    // Reads the next slice: true while there is more to read.
    bool ReadSlice();
    // After the last slice (or a failed Open): the units or the faults, or, on a read that failed
    // or a file that was written, replaced or grew while it was read, neither and why.
    UnitsRead Finish();

private:
    std::string m_path;
    bool m_standardInput;
    InputFile m_input;
    FileStamp m_before;
    UnitsFileReader m_reader;
    std::string m_cannotRead;
};

// Opens and reads the file at `path` whole, as UnitsFileInput does ("-": standard input, named
// <stdin> in faults, unless `dash` says otherwise).
UnitsRead ReadUnitsPath(const std::string& path, const UnitDefaults& defaults,
                        StandardInputName dash = StandardInputName::kDash, KeepLayout keep = KeepLayout::kNo);
