// A unit's extras as a units file row or the command line's defaults give them: a host name, name
// and time servers, a domain, a boot server and file, and options written raw. Each is read with
// the same rules wherever it is typed; each fault is a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commission/unit_fault.h"
#include "commission/unit_settings.h"

// A cell that means "none for this unit", even where a default is given.
inline constexpr std::string_view kNoneCell = "-";

// A raw option's cell: its column's tag and the cell as typed.
struct OptionCell {
    std::uint8_t tag = 0;
    std::string_view text;
};

// The extras' cells of one row; empty where the row has none.
struct ExtrasRow {
    std::string_view hostName;
    std::string_view nameServers;
    std::string_view domain;
    std::string_view timeServers;
    std::string_view bootServer;
    std::string_view bootFile;
    std::span<const OptionCell> options;
    // The row's name is its host name where it is one and no host name is given (a file whose only
    // name column is "hostname").
    bool hostNameFromName = false;
};

// What a row's empty cells take (--dns, --domain, --ntp, --boot-server, --boot-file, --option),
// kept as typed and read again for each unit, so that a default and a cell follow one rule.
struct ExtrasDefaults {
    bool hostNameFromName = false;  // --host-name-from-name
    std::string nameServers;
    std::string domain;
    std::string timeServers;
    std::string bootServer;
    std::string bootFile;
    std::vector<std::pair<std::uint8_t, std::string>> options;
};

// Whether `tag` may be given raw: 2 to 254, but not those the server writes itself (1, 3, 50 to
// 59, 61, 82).
bool MayGiveOption(int tag);
// The extras' column a header's normalized word names ("dns", "bootfile", "nextserver"), or none;
// "option N" is read by OptionColumnTag.
std::optional<UnitField> ExtrasColumnNamed(std::string_view normalizedWord);
// "option 43", "Option_66": the tag a header's word names, or none when it names no option.
// Normalized words (commission/units_file_fields.h) are read.
std::optional<int> OptionColumnTag(std::string_view normalizedWord);

// The row's extras with the defaults in its empty cells: the block the unit keeps (none when it
// has no extras), or the row's faults appended to `faults`, each with its field and no line.
// `name` is the unit's name.
std::shared_ptr<const UnitExtras> ReadExtras(const ExtrasRow& row, std::string_view name,
                                             const ExtrasDefaults& defaults, std::vector<UnitFault>& faults);

// A default as given on the command line, read as a cell is: empty on success, else the message.
// `option` is the option's name without "--" ("dns", "boot-file"), or "option" with its tag.
std::string CheckExtrasDefault(const std::string& option, const std::string& text, int tag = 0);
// --option N=VALUE into `defaults`: empty on success, else the message.
std::string ReadOptionDefault(const std::string& text, ExtrasDefaults& defaults);
