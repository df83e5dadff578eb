// A units file's line cut into its fields, as a person or a spreadsheet writes them: the
// separator ',', ';' or a tab, fields in double quotes where they hold one, '#' for a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/unit_fault.h"

// The separator a file uses: of ',', ';' and tab, the one its first row has most of outside
// quotes (',' when it has none).
char SeparatorOf(std::string_view line);

// The line's fields. A field wholly in double quotes, blanks around it allowed and "" standing
// for one quote, may hold the separator and '#', as spreadsheets save them; any other quote stays
// and fails the field. Outside quotes, '#' at a field's start or after a blank starts a comment,
// but not in the places where `freeText` is true (a name, where "Pump #3" is the name; a place
// past its end is no name).
// A field is a view of the line, or of `unquoted` for a quoted one: `unquoted` has room for a
// whole line reserved, so that it never moves while the fields are read, and the vector keeps its
// room from line to line: nothing is allocated per line.
void SplitFields(std::string_view line, char separator, const std::vector<bool>& freeText, std::string& unquoted,
                 std::vector<std::string_view>& fields);

// Where a field lies on its line, quotes included and the blanks around it not: what is replaced
// when only that field is written anew.
struct FieldSpan {
    std::size_t begin;
    std::size_t end;
};
// The same, with each field's place on the line.
void SplitFields(std::string_view line, char separator, const std::vector<bool>& freeText, std::string& unquoted,
                 std::vector<std::string_view>& fields, std::vector<FieldSpan>& spans);

// A header's word as it is matched: lower case, without blanks and '_'.
std::string Normalized(std::string_view word);

// Where '#' is text and not a comment: a name, a community, a boot file, a raw option, a column
// the reader does not know.
bool IsFreeTextColumn(const std::optional<UnitField>& column);

// What a header's words name.
struct HeaderColumns {
    std::vector<std::optional<UnitField>> columns;  // none for a word that names no column
    std::vector<std::uint8_t> optionTags;           // each "option N" column's tag; 0 for the others
    bool named = false;                             // a word names a column: the row is a header
    std::optional<std::size_t> unfitOption;         // the first "option N" that may not be given
    bool hostNameFromName = false;                  // the only name column is "hostname"
};

// The columns a first row's fields name, without regard to case, blanks or '_'. "hostname" is
// the name column unless another names the unit: it is then the host name's.
HeaderColumns NameHeaderColumns(const std::vector<std::string_view>& fields);
