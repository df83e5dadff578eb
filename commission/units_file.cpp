/*
 * Reads a units file incrementally. Feed takes byte chunks of any size, and the first three bytes
 * choose UTF-8 or UTF-16 by byte-order mark. The decoder for that encoding gathers the bytes into
 * lines held as UTF-8 and hands each line to EndLine. EndLine enforces the length limit and reads
 * a line that is not UTF-8 as Windows-1252. ReadLine skips blanks and comments, fixes the
 * separator on the first row, takes that row as a header if it names a column, and reads the other
 * rows as units. Finish ends the last line, drops later duplicates, orders the faults by line and
 * returns the UnitsFile; ReadUnitsFile drives all of this from a stream.
 */
#include "commission/units_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "commission/strict_address.h"
#include "commission/text_encoding.h"
#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "commission/units_file_fields.h"
#include "net/hardware_address_text.h"

namespace {

constexpr char kCommentMark = '#';
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
// A positional row needs at least the hardware and address fields, and may have up to four; a
// non-empty field past the fourth is a fault.
constexpr std::size_t kMinFields = 2;
constexpr std::size_t kMaxFields = 4;
// Without a stored header, field i of a row is the column kPositional[i].
constexpr UnitField kPositional[] = {UnitField::kHardware, UnitField::kAddress, UnitField::kMask, UnitField::kGateway};
// Appended in place of an unpaired surrogate, or of a code unit left incomplete at the end of the
// file.
constexpr std::uint32_t kReplacement = 0xFFFD;
// How much ReadUnitsFile asks of a stream at a time.
constexpr std::size_t kChunk = 64 * 1024;

// Column 0 means no single column (as PlaceOf gives). The line is left at its default, and Fault,
// Twice and the callers set it.
UnitFault LineFault(UnitFaultKind kind, int column = 0) {
    UnitFault fault;
    fault.kind = kind;
    fault.column = column;
    return fault;
}

}  // namespace

UnitsFileReader::UnitsFileReader(std::string name, const UnitDefaults& defaults)
    : m_name(std::move(name)), m_defaults(defaults) {
    // A line plus its '\r' fits without growing the buffer; unquoted text is never longer than its
    // line.
    m_line.reserve(kLongestLine + 1);
    m_unquoted.reserve(kLongestLine + 1);
}

void UnitsFileReader::ExpectLines(std::size_t lines) {
    // For example, 3,000,000 expected lines reserve 1,048,576 units; units past that are added as
    // they are read.
    m_units.reserve(std::min(lines, kMostUnitsExpected));
    if (m_keepLines) {
        m_layout.lines.reserve(std::min(lines, kMostUnitsExpected));
    }
}

void UnitsFileReader::Begin() {
    // Moved out, so m_start is empty once the encoding is chosen; Finish calls this even when
    // fewer than three bytes arrived.
    const std::string start = std::move(m_start);
    if (start.rfind("\xFF\xFE", 0) == 0) {
        m_encoding = Encoding::kUtf16Le;
    } else if (start.rfind("\xFE\xFF", 0) == 0) {
        m_encoding = Encoding::kUtf16Be;
    } else {
        m_encoding = Encoding::kUtf8;
    }
    if (m_encoding != Encoding::kUtf8) {
        // After a two-byte UTF-16 mark, the third byte is already content: it becomes the first
        // byte of the first code unit.
        FeedUtf16(start.data() + 2, start.size() - 2);
    } else if (start.rfind(kUtf8Mark, 0) == 0) {
        // The mark that a spreadsheet's "CSV UTF-8" puts before the first line: dropped.
        m_byteOrderMark = true;
        FeedUtf8(start.data() + 3, start.size() - 3);
    } else {
        FeedUtf8(start.data(), start.size());
    }
}

bool UnitsFileReader::Feed(const char* data, std::size_t size) {
    if (m_encoding == Encoding::kUnknown && !m_stopped) {
        // The byte-order mark, if any, is in the first three bytes.
        const std::size_t take = std::min(size, 3 - m_start.size());
        m_start.append(data, take);
        data += take;
        size -= take;
        if (m_start.size() < 3) {
            // A chunk too short to settle the encoding is only held, and reading goes on.
            return true;
        }
        Begin();
    }
    // Once stopped, no further bytes are looked at, and every later call returns false.
    if (m_stopped) {
        return false;
    }
    if (m_encoding == Encoding::kUtf8) {
        FeedUtf8(data, size);
    } else {
        FeedUtf16(data, size);
    }
    return !m_stopped;
}

void UnitsFileReader::FeedUtf8(const char* data, std::size_t size) {
    // One look for a NUL over all the bytes spares a look at each line where there is none.
    const bool holdsNul = std::memchr(data, '\0', size) != nullptr;
    while (size > 0 && !m_stopped) {
        const auto* newline = static_cast<const char*>(std::memchr(data, '\n', size));
        const std::size_t length = newline != nullptr ? static_cast<std::size_t>(newline - data) : size;
        // A NUL stops the whole file: the bytes before it go into m_line, but that line is never
        // ended, since Finish ends no line once stopped.
        if (const auto* nul = holdsNul ? static_cast<const char*>(std::memchr(data, '\0', length)) : nullptr;
            nul != nullptr) {
            Append(data, static_cast<std::size_t>(nul - data));
            Fault(LineFault(UnitFaultKind::kNulByte));
            m_stopped = true;
            return;
        }
        // A chunk's last part without a newline is carried in m_line, to be joined by the next
        // chunk.
        if (newline == nullptr) {
            Append(data, length);
            return;
        }
        // When an earlier chunk left part of this line, or marked it too long, the tail is
        // appended and m_line is ended as a whole.
        if (m_line.empty() && !m_tooLong) {
            // A line wholly within these bytes is read where it lies, not copied.
            EndLine(std::string_view(data, length));
        } else {
            Append(data, length);
            EndLine(m_line);
        }
        // Step past the newline itself.
        data += length + 1;
        size -= length + 1;
    }
}

void UnitsFileReader::FeedUtf16(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !m_stopped; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // Code units may be split across chunks, so the first byte waits in m_pendingByte.
        if (m_pendingByte < 0) {
            m_pendingByte = byte;
            continue;
        }
        const auto first = static_cast<std::uint32_t>(m_pendingByte);
        // Little-endian puts the second byte high: bytes 0x41 0x00 give 0x0041.
        const std::uint32_t unit = m_encoding == Encoding::kUtf16Le ? byte << 8 | first : first << 8 | byte;
        m_pendingByte = -1;
        if (m_highSurrogate != 0) {
            const std::uint32_t high = m_highSurrogate;
            m_highSurrogate = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // For example, 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // A high surrogate without its low one becomes one replacement, and the current unit
            // is then read on its own.
            AppendCodePoint(kReplacement);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendCodePoint(kReplacement);
        } else if (unit == '\n') {
            // m_line is already UTF-8 here, so it is ended as it is.
            EndLine(m_line);
        } else if (unit == 0) {
            Fault(LineFault(UnitFaultKind::kNulCharacter));
            m_stopped = true;
        } else {
            AppendCodePoint(unit);
        }
    }
}

void UnitsFileReader::AppendCodePoint(std::uint32_t point) {
    std::string bytes;  // at most 4: no allocation
    AppendUtf8(point, bytes);
    Append(bytes.data(), bytes.size());
}

void UnitsFileReader::Append(const char* data, std::size_t size) {
    // Once a line is too long, its bytes are dropped until EndLine resets the flag.
    if (m_tooLong) {
        return;
    }
    // One byte beyond the limit keeps room for the '\r' of a CRLF.
    if (m_line.size() + size > kLongestLine + 1) {
        // The bytes kept so far are discarded too: such a line is only reported, never read.
        m_tooLong = true;
        m_line.clear();
        return;
    }
    m_line.append(data, size);
}

void UnitsFileReader::EndLine(std::string_view line) {
    if (m_keepLines) {
        // The layout keeps the line as it came, with any '\r'.
        m_layout.lines.emplace_back(line);
    }
    if (!line.empty() && line.back() == '\r') {
        // Only one '\r' is stripped, so CRLF and LF files read the same. A line of exactly
        // kLongestLine bytes plus '\r' passes.
        line.remove_suffix(1);
    }
    if (m_tooLong || line.size() > kLongestLine) {
        Fault(LineFault(UnitFaultKind::kLineTooLong));
    } else if (const std::size_t bad = m_encoding == Encoding::kUtf8 ? FirstNonUtf8Byte(line) : std::string_view::npos;
               bad != std::string_view::npos) {
        ReadLine(Windows1252Line(line, bad));
    } else {
        ReadLine(line);
    }
    m_line.clear();
    // Reset for every line, faulty or not, so the next line starts clean.
    m_tooLong = false;
    ++m_lineNumber;
}

std::string_view UnitsFileReader::Windows1252Line(std::string_view line, std::size_t bad) {
    // The returned view points into m_transcoded and holds only until the next non-UTF-8 line.
    m_transcoded.clear();
    const bool plain = AppendWindows1252(line, m_transcoded);
    if (!m_toldNotUtf8) {
        // Once a file: a spreadsheet's plain "CSV" on Windows has such bytes on many lines.
        m_toldNotUtf8 = true;
        UnitFault fault = LineFault(UnitFaultKind::kNotUtf8);
        fault.line = m_lineNumber;
        // Places count from 1: a bad byte at offset 4 is told as byte 5, with detail.other giving
        // its value as two hex digits, as in "0xE9".
        fault.detail.number = static_cast<int>(bad) + 1;
        static const char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(line[bad]);
        fault.detail.other = std::string("0x") + kHex[byte >> 4] + kHex[byte & 0xF];
        if (plain) {
            AppendWindows1252(line.substr(bad, 1), fault.detail.text);
        }
        // Pushed directly rather than through Fault: the file's encoding fault does not count
        // toward the faulty-line cap.
        m_faults.push_back(std::move(fault));
    }
    // The rest of the line is read as Windows-1252 so that its other faults are told in this pass.
    return m_transcoded;
}

void UnitsFileReader::ReadLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r\v\f");
    // Blank lines and comment lines neither fix the separator nor count as the first row.
    if (first == std::string_view::npos || line[first] == kCommentMark) {
        return;
    }
    if (m_separator == '\0') {
        // Chosen once, from the first line that is not a comment; for example "hw;ip;mask" gives
        // ';' for the whole file.
        m_separator = SeparatorOf(line);
    }
    SplitFields(line, m_separator, m_freeText, m_unquoted, m_fields);
    const std::vector<std::string_view>& fields = m_fields;
    // A row of empty fields only, such as ",,,", is skipped and is not taken for the header.
    if (std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); })) {
        return;
    }
    if (!m_sawRow) {
        m_sawRow = true;
        if (ReadHeader(fields)) {
            return;
        }
    }
    // After a broken header, no row is read as a unit; the header's fault is the only one told for
    // them.
    if (!m_headerBroken) {
        ReadUnit(fields);
    }
}

UnitsFileReader::Column UnitsFileReader::ColumnOf(std::size_t field) const {
    if (m_columns.empty()) {
        // Positional: fields past the fourth have no column and are ignored.
        return field < std::size(kPositional) ? Column(kPositional[field]) : std::nullopt;
    }
    return field < m_columns.size() ? m_columns[field] : std::nullopt;
}

int UnitsFileReader::PlaceOf(UnitField field, int tag) const {
    if (m_columns.empty()) {
        const auto* place = std::find(std::begin(kPositional), std::end(kPositional), field);
        // A field outside the positional four, such as an option, has no place and gives 0.
        return place != std::end(kPositional) ? static_cast<int>(place - kPositional) + 1 : 0;
    }
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // Option columns differ only by tag, so the tag must match as well.
        if (m_columns[i] == field && (field != UnitField::kOption || m_optionTags[i] == tag)) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

bool UnitsFileReader::ReadHeader(const std::vector<std::string_view>& fields) {
    // Returns false when no field names a known column; the row is then read as a unit. It returns
    // true for every header, broken or not.
    HeaderColumns header = NameHeaderColumns(fields);
    if (!header.named) {
        return false;
    }
    m_layout.headerLine = m_lineNumber;
    std::vector<Column>& columns = header.columns;
    std::vector<std::uint8_t>& tags = header.optionTags;
    if (const std::optional<std::size_t> unfit = header.unfitOption) {
        m_headerBroken = true;
        // A column naming an option that may not be given breaks the header; the fault points at
        // that column.
        UnitFault fault = LineFault(UnitFaultKind::kHeaderOptionUnfit, static_cast<int>(*unfit) + 1);
        fault.detail.text = fields[*unfit];
        Fault(std::move(fault));
        return true;
    }
    m_hostNameFromName = header.hostNameFromName;
    // A header: each column it names once, and the two that every unit needs.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::size_t earlier = 0;
        // Finds the first earlier column with the same field and tag; if there is none, earlier
        // ends at i.
        while (earlier < i && !(columns[earlier] == columns[i] && tags[earlier] == tags[i])) {
            ++earlier;
        }
        // Unknown columns are nullopt and may repeat. For example, "mac,hw" is a fault at column
        // 2, naming both words.
        if (columns[i] && earlier != i) {
            m_headerBroken = true;
            UnitFault fault = LineFault(UnitFaultKind::kHeaderColumnTwice, static_cast<int>(i) + 1);
            fault.detail.text = fields[earlier];
            fault.detail.other = fields[i];
            fault.detail.field = *columns[i];
            Fault(std::move(fault));
            return true;
        }
    }
    for (const UnitField needed : {UnitField::kHardware, UnitField::kAddress}) {
        if (std::find(columns.begin(), columns.end(), Column(needed)) == columns.end()) {
            m_headerBroken = true;
            UnitFault fault = LineFault(UnitFaultKind::kHeaderColumnMissing);
            fault.detail.field = needed;
            Fault(std::move(fault));
            return true;
        }
    }
    // hw,ip[,mask[,gateway]] named in that order is the reading without a header: rows may
    // then have fewer or more of those four columns than the header names.
    if (columns.size() > std::size(kPositional) ||
        !std::equal(columns.begin(), columns.end(), std::begin(kPositional))) {
        // A stored header is read by name, and m_freeText lets '#' stay in the free-text cells;
        // with no stored header, '#' ends a field in any column.
        m_columns = std::move(columns);
        if (m_keepLines) {
            m_layout.columns = m_columns;
        }
        m_optionTags = std::move(tags);
        for (const Column& column : m_columns) {
            m_freeText.push_back(IsFreeTextColumn(column));
        }
    }
    return true;
}

void UnitsFileReader::ReadUnit(const std::vector<std::string_view>& fields) {
    // A row shorter than hw,ip is only a fault without a header. With a header, the missing
    // columns are left to ReadUnitRow.
    if (m_columns.empty() && fields.size() < kMinFields) {
        Fault(LineFault(UnitFaultKind::kNotPositional));
        return;
    }
    const std::size_t known = m_columns.empty() ? kMaxFields : m_columns.size();
    for (std::size_t i = known; i < fields.size(); ++i) {
        // Trailing empty fields past the known columns are tolerated, as the last separators a
        // spreadsheet writes; the first non-empty one is the line's fault.
        if (!fields[i].empty()) {
            if (m_columns.empty()) {
                Fault(LineFault(UnitFaultKind::kNotPositional, static_cast<int>(i) + 1));
            } else {
                UnitFault fault = LineFault(UnitFaultKind::kMoreFieldsThanColumns, static_cast<int>(i) + 1);
                fault.detail.number = static_cast<int>(fields.size());
                fault.detail.columns = static_cast<int>(known);
                Fault(std::move(fault));
            }
            return;
        }
    }
    UnitRow row;
    m_optionCells.clear();
    for (std::size_t i = 0; i < fields.size() && i < known; ++i) {
        // Columns the reader does not know are skipped.
        if (const Column column = ColumnOf(i)) {
            switch (*column) {
                case UnitField::kHardware: row.hardware = fields[i]; break;
                case UnitField::kAddress: row.address = fields[i]; break;
                case UnitField::kMask: row.mask = fields[i]; break;
                case UnitField::kGateway: row.gateway = fields[i]; break;
                case UnitField::kName: row.name = fields[i]; break;
                case UnitField::kCommunity: row.community = fields[i]; break;
                default: ReadExtrasCell(*column, i, fields[i], row.extras); break;
            }
        }
    }
    row.extras.options = m_optionCells;
    row.extras.hostNameFromName = m_hostNameFromName;
    // Made where it is kept, and taken back on a fault.
    UnitSettings& unit = m_units.emplace_back();
    unit.line = m_lineNumber;
    m_rowFaults.clear();
    // However many faults the row has, LineFaulted counts it as one faulty line.
    if (!ReadUnitRow(row, m_defaults, unit, m_rowFaults)) {
        m_units.pop_back();
        for (UnitFault& fault : m_rowFaults) {
            // Too many bytes in all is the row's fault, in no one column.
            fault.column = fault.kind == UnitFaultKind::kOptionsOverflow ? 0 : PlaceOf(fault.detail.field, fault.detail.number);
            fault.line = m_lineNumber;
            m_faults.push_back(std::move(fault));
        }
        LineFaulted();
    }
}

void UnitsFileReader::ReadExtrasCell(UnitField column, std::size_t field, std::string_view cell, ExtrasRow& row) {
    switch (column) {
        case UnitField::kHostName: row.hostName = cell; break;
        case UnitField::kNameServers: row.nameServers = cell; break;
        case UnitField::kDomain: row.domain = cell; break;
        case UnitField::kTimeServers: row.timeServers = cell; break;
        case UnitField::kBootServer: row.bootServer = cell; break;
        case UnitField::kBootFile: row.bootFile = cell; break;
        // Each option cell is kept with its column's tag, in column order.
        case UnitField::kOption: m_optionCells.push_back({m_optionTags[field], cell}); break;
        default: break;
    }
}

void UnitsFileReader::Fault(UnitFault fault) {
    fault.line = m_lineNumber;
    m_faults.push_back(std::move(fault));
    LineFaulted();
}

void UnitsFileReader::LineFaulted() {
    // Compared with ==, so the stop fault is added once, on the kMostFaults-th faulty line.
    if (++m_faultyLines == kMostFaults) {
        UnitFault stop = LineFault(UnitFaultKind::kTooManyFaultyLines);
        stop.line = m_lineNumber;
        m_faults.push_back(std::move(stop));
        m_stopped = true;
    }
}

UnitsFile UnitsFileReader::Finish() {
    if (m_encoding == Encoding::kUnknown) {
        Begin();  // a file of fewer than three bytes
    }
    if (!m_stopped) {
        if (m_pendingByte >= 0 || m_highSurrogate != 0) {
            // A byte or high surrogate left dangling at the end becomes one replacement.
            AppendCodePoint(kReplacement);
        }
        if (!m_line.empty() || m_tooLong) {
            // Recorded so that a file written back keeps a last line with no newline.
            m_layout.lastLineEnded = false;
            EndLine(m_line);
        }
    }
    UnitsFile file;
    file.name = m_name;
    // With no row read, ',' is reported.
    file.form.separator = m_separator == '\0' ? ',' : m_separator;
    file.form.encoding = m_encoding == Encoding::kUtf16Le   ? TextEncoding::kUtf16Le
                         : m_encoding == Encoding::kUtf16Be ? TextEncoding::kUtf16Be
                                                            : TextEncoding::kUtf8;
    // UTF-16 is only ever chosen by its mark, so it always has one.
    file.form.byteOrderMark = m_byteOrderMark || file.form.encoding != TextEncoding::kUtf8;
    if (m_keepLines) {
        file.layout = std::move(m_layout);
    }
    // Only when there is nothing else to tell: a file with faults but no units reports just those
    // faults.
    if (m_units.empty() && m_faults.empty()) {
        file.faults.push_back(LineFault(UnitFaultKind::kNoUnits));
        return file;
    }
    // A unit twice, by either key: the later line is the fault.
    UnitIndex byKey(m_units.size());
    AddressIndex byAddress(m_units.size());
    std::size_t kept = 0;
    int unsaid = 0;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        if (i + kLookAhead < m_units.size()) {
            byKey.Prefetch(KeyOf(m_units[i + kLookAhead]));
            byAddress.Prefetch(m_units[i + kLookAhead].ipAddress);
        }
        UnitSettings& unit = m_units[i];
        const UnitKey key = KeyOf(unit);
        const int earlierHardware = byKey.Find(key);
        // The hardware key is looked up first, so a row that repeats both keys is told as a
        // repeated hardware address.
        const int earlier = earlierHardware >= 0 ? earlierHardware : byAddress.Find(unit.ipAddress);
        if (earlier >= 0) {
            // The lines twice share the cap of every fault: a list pasted twice over is no list.
            if (m_faultyLines++ >= kMostFaults) {
                ++unsaid;
            } else {
                m_faults.push_back(Twice(unit, m_units[earlier], earlierHardware >= 0));
            }
            continue;
        }
        // The indexes store positions after compaction, so m_units[earlier] is the kept unit,
        // already moved there.
        byKey.Insert(key, static_cast<int>(kept));
        byAddress.Insert(unit.ipAddress, static_cast<int>(kept));
        if (kept != i) {
            m_units[kept] = std::move(unit);
        }
        ++kept;
    }
    m_units.resize(kept);
    // Stable: duplicate faults are appended after the others, and faults of the same line keep
    // their order.
    std::stable_sort(m_faults.begin(), m_faults.end(),
                     [](const UnitFault& a, const UnitFault& b) { return a.line < b.line; });
    file.faults = std::move(m_faults);
    if (unsaid != 0) {
        // Added after the sort, at the end: it belongs to no line.
        UnitFault more = LineFault(UnitFaultKind::kMoreLinesTwice);
        more.detail.number = unsaid;
        file.faults.push_back(std::move(more));
    }
    file.units = std::move(m_units);
    return file;
}

UnitFault UnitsFileReader::Twice(const UnitSettings& unit, const UnitSettings& earlier, bool byHardware) const {
    const UnitField field = byHardware ? UnitField::kHardware : UnitField::kAddress;
    UnitFault fault = LineFault(byHardware ? UnitFaultKind::kHardwareAddressTwice : UnitFaultKind::kAddressTwice,
                                PlaceOf(field));
    fault.line = unit.line;
    fault.detail.field = field;
    fault.detail.text = byHardware ? HardwareAddressText(unit.hardwareAddress) : AddressText(unit.ipAddress);
    fault.detail.number = earlier.line;
    return fault;
}

UnitsFile ReadUnitsFile(std::istream& in, const std::string& name, const UnitDefaults& defaults, KeepLayout keep) {
    UnitsFileReader reader(name, defaults);
    if (keep == KeepLayout::kYes) {
        reader.KeepLines();
    }
    std::vector<char> chunk(kChunk);
    // Cleared so that a stale errno is not reported for this read.
    errno = 0;
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // gcount gives the bytes of a short last read, which are still fed before the loop ends.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            UnitsFile failed;
            failed.name = name;
            // A stream can fail without setting errno, so EIO is the fallback; the partial result
            // is discarded.
            failed.readError = errno != 0 ? errno : EIO;
            return failed;
        }
        // The loop ends when the reader needs no more bytes or the stream reaches its end.
        if (!reader.Feed(chunk.data(), got) || !in) {
            break;
        }
    }
    return reader.Finish();
}
