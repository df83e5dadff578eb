// A units file's lines as they were read, kept beside its units so that the window writes the
// file back in the user's own form: their other columns, comments and blank lines, quotes and
// line ends stay as written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commission/unit_fault.h"

// Whether a reader keeps the lines: the window does, to save the file; the command line never
// saves, and keeps only the units.
enum class KeepLayout { kNo, kYes };

struct UnitsFileLayout {
    // Every line as UTF-8 (from UTF-16 too), with its '\r' where it had one, without its '\n'.
    std::vector<std::string> lines;
    bool lastLineEnded = true;  // the last line had a '\n'
    int headerLine = 0;         // from 1; 0 when the file has no header
    // The header's columns (none for one the reader does not know); empty when the columns are
    // hw,ip,mask,gateway by place, with or without a header naming them so.
    std::vector<std::optional<UnitField>> columns;
};
