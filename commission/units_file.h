// The units file: a row per unit, as a person or a spreadsheet writes it. The columns are
// hw,ip[,mask[,gateway]], or whatever a header row names in any order; the separator is ',', ';'
// or a tab; UTF-8 (with or without a byte-order mark) and UTF-16 with one; a file in another
// encoding is a fault, told once with the hint to save it as UTF-8. Addresses and masks
// are read strictly (commission/unit_row.h). Every fault is collected with its line, so that a
// user mends them all in one go.
//
// The reader takes the file in chunks of any size and keeps no more than one line of it (a line
// is at most kLongestLine bytes): its memory grows with the units, not with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/text_form.h"
#include "commission/unit_fault.h"
#include "commission/unit_row.h"
#include "commission/unit_settings.h"
#include "commission/units_file_layout.h"

inline constexpr std::size_t kLongestLine = 4096;
// Past this many faulty lines the rest of a file is not read: it is not a units file.
inline constexpr std::size_t kMostFaults = 100;
// ExpectLines makes room for no more units than this at once; a longer list grows as it is read.
inline constexpr std::size_t kMostUnitsExpected = std::size_t{1} << 20;

struct UnitsFile {
    std::string name;  // what the faults' lines call the file (UnitFaultLine)
    std::vector<UnitSettings> units;
    std::vector<UnitFault> faults;  // in line order
    int readError = 0;              // errno of a failed read (a directory, an I/O error); units and faults are empty
    TextForm form;                  // the separator of its first row, its encoding and byte-order mark
    UnitsFileLayout layout;         // its lines, when the reader was asked to keep them
};

class UnitsFileReader {
public:
    // `name` is what the faults' lines call the file.
    UnitsFileReader(std::string name, const UnitDefaults& defaults);

    // Before the first Feed, when the file's count of lines is known (a regular file): room for
    // that many units at once, so that the list is not copied as it grows. Room not used costs
    // no memory, since it is never touched.
    void ExpectLines(std::size_t lines);
    // Before the first Feed: keep every line, for the file to be written back in its form.
    void KeepLines() { m_keepLines = true; }
    // The next bytes of the file; false once the rest need not be read (a NUL byte, too many
    // faults), and then the caller stops.
    bool Feed(const char* data, std::size_t size);
    // After the last Feed: the units, or the faults.
    UnitsFile Finish();

private:
    enum class Encoding { kUnknown, kUtf8, kUtf16Le, kUtf16Be };
    // A column's field, or none for a column the reader does not know.
    using Column = std::optional<UnitField>;

    // Chooses the encoding by the first bytes, and reads them.
    void Begin();
    void FeedUtf8(const char* data, std::size_t size);
    void FeedUtf16(const char* data, std::size_t size);
    void AppendCodePoint(std::uint32_t codePoint);
    void Append(const char* data, std::size_t size);
    void EndLine(std::string_view line);
    void ReadLine(std::string_view line);
    bool ReadHeader(const std::vector<std::string_view>& fields);
    void ReadUnit(const std::vector<std::string_view>& fields);
    Column ColumnOf(std::size_t field) const;
    // A cell of the extras' columns into `row`.
    void ReadExtrasCell(UnitField column, std::size_t field, std::string_view cell, ExtrasRow& row);
    // The field's place on a line, from 1; 0 when the header names no such column.
    int PlaceOf(UnitField field, int tag = 0) const;
    // A fault of the line being read, which it counts as a faulty line.
    void Fault(UnitFault fault);
    // One more faulty line, however many faults it has: the cap counts lines.
    void LineFaulted();
    // A line that is not UTF-8 at byte `bad`, as Windows-1252 in UTF-8; the first such line is
    // told as a fault of the file's encoding.
    std::string_view Windows1252Line(std::string_view line, std::size_t bad);
    // The fault of `unit`, listed on an earlier line too, by its hardware address or its address.
    UnitFault Twice(const UnitSettings& unit, const UnitSettings& earlier, bool byHardware) const;

    std::string m_name;
    UnitDefaults m_defaults;
    Encoding m_encoding = Encoding::kUnknown;
    bool m_byteOrderMark = false;   // UTF-8's
    std::string m_start;            // the first bytes, until the encoding is known
    std::string m_line;             // the line being read, as UTF-8, when it is not read in place
    bool m_tooLong = false;         // the line passed kLongestLine: the rest of it is skipped
    int m_lineNumber = 1;
    bool m_stopped = false;
    int m_pendingByte = -1;         // UTF-16: the first byte of a code unit
    std::uint32_t m_highSurrogate = 0;
    char m_separator = '\0';        // chosen on the first line that is not a comment
    bool m_sawRow = false;          // the first row (a header or a unit) has been read
    bool m_headerBroken = false;
    std::vector<Column> m_columns;  // the header's columns; empty: hw,ip[,mask[,gateway]]
    std::vector<bool> m_freeText;   // the columns where '#' starts no comment (a name, a community)
    std::vector<std::uint8_t> m_optionTags;  // each column's option tag; 0 for a column of no option
    bool m_hostNameFromName = false;         // the only name column is "hostname"
    std::vector<OptionCell> m_optionCells;   // a row's option cells, kept to be filled again
    std::vector<std::string_view> m_fields;  // the line's fields, kept to be filled again
    std::string m_unquoted;                  // the quoted fields' text, without their quotes
    std::vector<UnitSettings> m_units;
    std::vector<UnitFault> m_faults;
    std::vector<UnitFault> m_rowFaults;  // a unit's row's, kept to be filled again
    std::size_t m_faultyLines = 0;
    std::string m_transcoded;            // a line that is not UTF-8, as Windows-1252 read it
    bool m_toldNotUtf8 = false;
    bool m_keepLines = false;
    UnitsFileLayout m_layout;
};

// Reads all of `in` in chunks through a UnitsFileReader.
UnitsFile ReadUnitsFile(std::istream& in, const std::string& name, const UnitDefaults& defaults,
                        KeepLayout keep = KeepLayout::kNo);
