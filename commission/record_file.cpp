/*
 * Turns record rows into comma-separated lines and back, and reads a whole record text into a
 * RecordSet. Writing goes RecordSet::Text, then RecordLine and the cell writers; reading goes
 * ReadRecordText, then ReadRecordLine, SplitCells and one reader per cell, each reader's failure
 * mapped to its RecordFault. Times are converted by calendar arithmetic on whole days and seconds,
 * with no time zone involved.
 */
#include "commission/record_file.h"

#include <array>
#include <cstdio>

#include "commission/event_text.h"
#include "commission/strict_address.h"
#include "net/hardware_address_text.h"

namespace {

constexpr std::size_t kCells = 7;
constexpr char kHardwareAddressKind[] = "hw";
// The exact length ReadRecordTime requires, which lets it read each field at a fixed offset.
constexpr std::size_t kTimeLength = 20;  // 2026-12-14T11:15:49Z

// Days since 1970-01-01 of a proleptic Gregorian date, and back: Howard Hinnant's civil
// algorithms, so that no time zone or C library's timegm is in the way.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Counts years from March, so January and February belong to the year before. Traced for
    // 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097
    // + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // The inverse of DaysFromCivil: day 0 gives back 1970, month 1, day 1, the March-based year
    // shifted back to January at the end.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
    static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap, 1900 is not. `month` must be 1 to 12; ReadRecordTime
    // checks that before it calls.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The decimal number of `text[at, at + digits)`, or -1 if any of them is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool ReadHardwareAddress(std::string_view text, RecordHardwareAddress& address) {
    return ColonHardwareAddressValue(text, address.data()) == 0;
}

std::string OptionalHardwareAddress(const std::optional<RecordHardwareAddress>& address) {
    return address ? HardwareAddressText(address->data()) : std::string();
}

std::string OptionalTime(const std::optional<RecordTime>& time) {
    return time ? RecordTimeText(*time) : std::string();
}

// An empty cell is no value; any other must read.
template <typename Value, typename Reader>
bool ReadOptional(std::string_view cell, std::optional<Value>& value, Reader read) {
    // On a failed read `value` is left as it was; ReadRecordLine then returns a fault and the line
    // is not kept.
    if (cell.empty()) {
        value.reset();
        return true;
    }
    Value parsed{};
    if (!read(cell, parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ReadVerdict(std::string_view cell, ReasonCode& verdict) {
    // Tries every code from kNone through kNoRoute by its name: if two names matched, the first
    // code would win, and a code placed after kNoRoute would never be read back.
    for (int code = static_cast<int>(ReasonCode::kNone); code <= static_cast<int>(ReasonCode::kNoRoute); ++code) {
        if (cell == ReasonCodeName(static_cast<ReasonCode>(code))) {
            verdict = static_cast<ReasonCode>(code);
            return true;
        }
    }
    return false;
}

// Splits at commas; false if the line has other than kCells cells.
bool SplitCells(std::string_view line, std::array<std::string_view, kCells>& cells) {
    // A comma or the line's end closes a cell. Six commas give seven cells, possibly empty; a
    // seventh comma fails at once; an empty line is one cell and fails the final count.
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= line.size(); ++at) {
        if (at == line.size() || line[at] == ',') {
            if (count == kCells) {
                return false;
            }
            cells[count++] = line.substr(start, at - start);
            start = at + 1;
        }
    }
    return count == kCells;
}

}  // namespace

std::string RecordTimeText(RecordTime time) {
    // Floors rather than truncates, so an instant before 1970 still gets a time of day from 0 to
    // 86399: -1 gives day -1 and 86399 seconds, 1969-12-31T23:59:59Z.
    const std::int64_t days = time >= 0 ? time / 86400 : (time - 86399) / 86400;
    const std::int64_t seconds = time - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

bool ReadRecordTime(std::string_view text, RecordTime& time) {
    // The length and separators are checked before any digit is read, so every Digits call below
    // stays inside the text.
    if (text.size() != kTimeLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return false;
    }
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    // A non-digit field reads as -1 and fails its lower bound; the month is checked before
    // DaysInMonth, which the left-to-right || needs, and a day past the month's end such as
    // February 30 fails.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month))) {
        return false;
    }
    time = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
    return true;
}

std::string RecordKeyText(const UnitKey& key) {
    // Each byte becomes ":" and two upper-case hex digits; the four-byte buffer holds those three
    // characters and the terminator.
    std::string text = kHardwareAddressKind;
    for (std::uint8_t part : key.Bytes()) {
        char pair[4];
        std::snprintf(pair, sizeof pair, ":%02X", part);
        text += pair;
    }
    return text;
}

bool ReadRecordKey(std::string_view text, UnitKey& key) {
    const std::string_view kind = kHardwareAddressKind;
    // The size is checked before the character after the kind is indexed, so a bare "hw" fails
    // instead of reading past its end.
    if (text.substr(0, kind.size()) != kind || text.size() <= kind.size() || text[kind.size()] != ':') {
        return false;
    }
    RecordHardwareAddress address{};
    if (!ReadHardwareAddress(text.substr(kind.size() + 1), address)) {
        return false;
    }
    key = HardwareAddressKey(address.data());
    return true;
}

// The cells follow the header's order, which ReadRecordLine's indexes 0 to 6 expect; an absent
// value writes an empty cell.
std::string RecordLine(const RecordRow& row) {
    std::string line = RecordKeyText(row.key);
    line += ',' + OptionalHardwareAddress(row.hardwareAddress);
    line += ',' + (row.address ? AddressText(*row.address) : std::string());
    line += ',' + OptionalTime(row.configured);
    line += ',' + OptionalTime(row.verified);
    line += ',';
    line += ReasonCodeName(row.verdict);
    line += ',' + OptionalHardwareAddress(row.replaced);
    line += '\n';
    return line;
}

RecordFault ReadRecordLine(std::string_view line, RecordRow& row) {
    std::array<std::string_view, kCells> cells;
    if (!SplitCells(line, cells)) {
        return RecordFault::kCellCount;
    }
    if (!ReadRecordKey(cells[0], row.key)) {
        return RecordFault::kKey;
    }
    if (!ReadOptional(cells[1], row.hardwareAddress, ReadHardwareAddress)) {
        return RecordFault::kHardwareAddress;
    }
    const auto readAddress = [](std::string_view text, Ipv4Net& address) {
        const AddressReading reading = ReadStrictAddress(text);
        address = reading.address;
        return reading.fault == AddressFault::kNone;
    };
    if (!ReadOptional(cells[2], row.address, readAddress)) {
        return RecordFault::kAddress;
    }
    if (!ReadOptional(cells[3], row.configured, ReadRecordTime) || !ReadOptional(cells[4], row.verified, ReadRecordTime)) {
        return RecordFault::kTime;
    }
    if (!ReadVerdict(cells[5], row.verdict)) {
        return RecordFault::kVerdict;
    }
    // The replaced cell shares kHardwareAddress with the second cell, so the fault does not tell
    // which of the two failed.
    return ReadOptional(cells[6], row.replaced, ReadHardwareAddress) ? RecordFault::kNone
                                                                      : RecordFault::kHardwareAddress;
}

const char* RecordFaultText(RecordFault fault) {
    switch (fault) {
        case RecordFault::kNone: return "";
        case RecordFault::kNotRecord: return "not a record of this version (its first line is not the header)";
        case RecordFault::kCellCount: return "not seven cells";
        case RecordFault::kKey: return "the key is not hw: and a hardware address";
        case RecordFault::kHardwareAddress: return "a hardware address is not six hex pairs joined by colons";
        case RecordFault::kAddress: return "the address is not four decimal numbers 0 to 255";
        case RecordFault::kTime: return "a time is not YYYY-MM-DDTHH:MM:SSZ";
        case RecordFault::kVerdict: return "the verdict is not a reason's word";
    }
    return "";
}

void RecordSet::Put(const RecordRow& row) {
    // try_emplace inserts only for a new key, with the index the row is about to take; a repeated
    // key overwrites in place, so it keeps its first position.
    const auto [where, added] = m_where.try_emplace(row.key, m_rows.size());
    if (added) {
        m_rows.push_back(row);
    } else {
        m_rows[where->second] = row;
    }
}

const RecordRow* RecordSet::Find(const UnitKey& key) const {
    const auto where = m_where.find(key);
    return where == m_where.end() ? nullptr : &m_rows[where->second];
}

std::string RecordSet::Text() const {
    std::string text(kRecordHeader);
    text += '\n';
    for (const RecordRow& row : m_rows) {
        text += RecordLine(row);
    }
    return text;
}

RecordRead ReadRecordText(std::string_view text) {
    RecordRead read;
    int number = 0;
    std::size_t start = 0;
    // Only lines ended by "\n" are visited; text after the last one is never read, which leaves a
    // partial last line out of both rows and faults.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        const std::string_view line = text.substr(start, end - start);
        ++number;
        start = end + 1;
        if (number == 1) {
            if (line != kRecordHeader) {
                read.faults.push_back({1, RecordFault::kNotRecord});
                return read;
            }
            // `whole` moves past each whole line, the header's too, so a header-only text ends
            // with `whole` at its length.
            read.whole = start;
            continue;
        }
        RecordRow row;
        const RecordFault fault = ReadRecordLine(line, row);
        if (fault == RecordFault::kNone) {
            read.rows.Put(row);
        } else {
            read.faults.push_back({number, fault});
        }
        // Counted whether or not the line read, and once per line even when a later row replaces
        // an earlier one's key.
        ++read.fileRows;
        read.whole = start;
    }
    // A text with no whole line is a header being written, or no record at all.
    if (number == 0 && kRecordHeader.substr(0, text.size()) != text) {
        read.faults.push_back({1, RecordFault::kNotRecord});
    }
    return read;
}
