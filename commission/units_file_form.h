// The units file written back in the form it was read in (commission/units_file_layout.h): what
// the user wrote stays byte for byte but the cells whose values changed, removed units' rows go,
// and new units get rows of the file's own columns. The user's file is theirs: nothing they wrote
// that the window does not know of (other columns, comments, quotes, "/24") is lost.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commission/text_form.h"
#include "commission/unit_row.h"
#include "commission/unit_settings.h"
#include "commission/units_file_layout.h"

// A field as the file holds it: in double quotes ("" for a quote) where it holds a separator, a
// quote or blanks at its ends, or begins with '#', which would make the rest a comment.
std::string QuotedField(std::string_view field);

// A new file's lines: the header row name,hw,ip,mask,gateway,community with `separator`.
UnitsFileLayout NewUnitsFileLayout(char separator);

// `layout`'s lines with `current` in place of `original`, the units read from it with their lines.
// A current unit is its original's when it has the original's line (kept through an edit). Left
// as it was: its line, when the settings are the same; only the cells that changed, when edited.
// An original not in `current` loses its line; a unit without an original gets a row at the end,
// with the file's columns and line end. A value the file has no column for and the reading would
// not give (`defaults` for a mask or gateway, empty for a name or community) gets its column,
// added to the end of the header; the other rows stay as they are, their cells there empty.
// Each unit of `current` gets its line in the returned lines.
UnitsFileLayout LayoutWithUnits(const UnitsFileLayout& layout, char separator, const UnitDefaults& defaults,
                                const std::vector<UnitSettings>& original, std::vector<UnitSettings>& current);

// The lines as the file's bytes: in its encoding, after its byte-order mark if it had one.
std::string UnitsFileBytes(const TextForm& form, const UnitsFileLayout& layout);
