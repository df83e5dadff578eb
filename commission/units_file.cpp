#include "commission/units_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "commission/strict_address.h"
#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "net/hardware_address_forms.h"
#include "net/hardware_address_text.h"
#include "net/status_probe.h"

namespace {

constexpr char kCommentMark = '#';
constexpr char kQuote = '"';
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kSeparators[] = {',', ';', '\t'};
constexpr std::size_t kMinFields = 2;
constexpr std::size_t kMaxFields = 4;
constexpr char kPositionalColumns[] = "hw,ip[,mask[,gateway]]";
// A field is echoed in its fault; a long one is cut, since it is wrong at any length.
constexpr std::size_t kEchoedField = 40;
constexpr std::uint32_t kReplacement = 0xFFFD;
// How much ReadUnitsFile asks of a stream at a time.
constexpr std::size_t kChunk = 64 * 1024;

bool IsBlank(char c, char separator) {
    return c != separator && (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f');
}

std::string_view Trimmed(std::string_view text, char separator) {
    while (!text.empty() && IsBlank(text.front(), separator)) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back(), separator)) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Echo(std::string_view text) {
    return "'" + (text.size() > kEchoedField ? std::string(text.substr(0, kEchoedField)) + "..." : std::string(text)) +
           "'";
}

// The separator a file uses: of ',', ';' and tab, the one its first row has most of outside
// quotes (',' when it has none).
char SeparatorOf(std::string_view line) {
    std::size_t counts[std::size(kSeparators)] = {};
    bool quoted = false;
    for (char c : line) {
        if (c == kQuote) {
            quoted = !quoted;
        }
        for (std::size_t i = 0; i < std::size(kSeparators); ++i) {
            counts[i] += !quoted && c == kSeparators[i] ? 1 : 0;
        }
    }
    const std::size_t most = static_cast<std::size_t>(std::max_element(std::begin(counts), std::end(counts)) - counts);
    return counts[most] == 0 ? kSeparators[0] : kSeparators[most];
}

// The line's fields. A field wholly in double quotes, blanks around it allowed and "" standing
// for one quote, may hold the separator and '#', as spreadsheets save them; any other quote stays
// and fails the field. Outside quotes, '#' at a field's start or after a blank starts a comment,
// in the columns where `commentable` says so (not in a name, where "Pump #3" is the name).
// A field is a view of the line, or of `unquoted` for a quoted one: `unquoted` has room for a
// whole line reserved, so that it never moves while the fields are read, and the vector keeps its
// room from line to line: nothing is allocated per line.
template <typename Commentable>
void SplitFields(std::string_view line, char separator, Commentable commentable, std::string& unquoted,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    unquoted.clear();
    std::size_t start = 0;
    for (;;) {
        const bool comments = commentable(fields.size());
        std::size_t i = start;
        while (i < line.size() && IsBlank(line[i], separator)) {
            ++i;
        }
        if (i < line.size() && line[i] == kQuote) {
            const std::size_t from = unquoted.size();
            std::size_t j = i + 1;
            for (; j < line.size(); ++j) {
                if (line[j] == kQuote) {
                    if (j + 1 < line.size() && line[j + 1] == kQuote) {
                        unquoted += kQuote;
                        ++j;
                        continue;
                    }
                    break;
                }
                unquoted += line[j];
            }
            std::size_t after = j + 1;
            while (after < line.size() && IsBlank(line[after], separator)) {
                ++after;
            }
            if (j < line.size() &&
                (after >= line.size() || line[after] == separator || (comments && line[after] == kCommentMark))) {
                fields.push_back(std::string_view(unquoted).substr(from));
                if (after >= line.size() || line[after] == kCommentMark) {
                    return;
                }
                start = after + 1;
                continue;
            }
            unquoted.resize(from);  // not a quoted field after all: read as it stands
        }
        std::size_t end = i;
        for (; end < line.size() && line[end] != separator; ++end) {
            if (comments && line[end] == kCommentMark && (end == i || IsBlank(line[end - 1], separator))) {
                break;
            }
        }
        fields.push_back(Trimmed(line.substr(i, end - i), separator));
        if (end >= line.size() || line[end] != separator) {
            return;
        }
        start = end + 1;
    }
}

// A header's word as it is matched: lower case, without blanks and '_'.
std::string Normalized(std::string_view word) {
    std::string normal;
    for (char c : word) {
        if (c == ' ' || c == '\t' || c == '_') {
            continue;
        }
        normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return normal;
}

// Valid UTF-8 (no overlong forms, surrogates or code points above U+10FFFF) without control
// characters (C0, DEL, C1): a name that can be printed and put in JSON as it is.
bool IsPrintableUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t point = 0;
        std::size_t length = 0;
        if (byte < 0x80) {
            point = byte;
            length = 1;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            point = byte & 0x1Fu;
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            point = byte & 0x0Fu;
            length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            point = byte & 0x07u;
            length = 4;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3Fu);
        }
        constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kShortest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF ||
            point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Addresses that no unit can have, whatever its mask: why, or empty.
std::string SpecialAddress(Ipv4Net address) {
    const std::uint32_t first = HostOrder(address) >> 24;
    if (first == 0) {
        return "is in 0.0.0.0/8, which names no host";
    }
    if (first == 127) {
        return "is a loopback address";
    }
    if (first >= 224 && first < 240) {
        return "is a multicast address";
    }
    if (first >= 240) {
        return "is reserved (240.0.0.0/4)";
    }
    return {};
}

// "the network address of 192.0.2.0/24", or empty for an address a host may have.
std::string SubnetEnd(Ipv4Net address, Ipv4Net unitAddress, Ipv4Net mask) {
    if ((address & ~mask) == 0) {
        return "the network address of " + SubnetText(unitAddress, mask);
    }
    if ((address & ~mask) == ~mask) {
        return "the broadcast address of " + SubnetText(unitAddress, mask);
    }
    return {};
}

}  // namespace

std::string ReadDefault(const std::string& option, const std::string& text, UnitDefaults& defaults) {
    const bool mask = option == "mask";
    const AddressReading reading = mask ? ReadSubnetMask(text) : ReadStrictAddress(text);
    if (reading.fault != AddressFault::kNone) {
        return "--" + option + " " + Echo(text) + ": " + AddressFaultText(reading);
    }
    if (!mask) {
        if (std::string special = SpecialAddress(reading.address); !special.empty()) {
            return "--" + option + " " + AddressText(reading.address) + " " + special;
        }
    }
    (mask ? defaults.subnetMask : defaults.gateway) = reading.address;
    return {};
}

std::string ConvertUnit(std::string_view hardwareAddress, std::string_view ipAddress, std::string_view subnetMask,
                        std::string_view gateway, const UnitDefaults& defaults, UnitSettings& unit) {
    // Each field on its own first, in the order of the dialog's Go.
    const AddressReading address = ReadStrictAddress(ipAddress);
    if (address.fault == AddressFault::kEmpty) {
        return "no address";
    }
    if (address.fault != AddressFault::kNone) {
        return "address " + Echo(ipAddress) + ": " + AddressFaultText(address);
    }
    unit.ipAddress = address.address;
    if (hardwareAddress.empty()) {
        return "no hardware address";
    }
    // The colon form, the one most lines use, is read as it is; the other forms become it first.
    if (ColonHardwareAddressValue(hardwareAddress, unit.hardwareAddress) != 0 &&
        ColonHardwareAddressValue(ColonHardwareAddress(std::string(hardwareAddress)), unit.hardwareAddress) != 0) {
        return "hardware address " + Echo(hardwareAddress) +
               ": not six hexadecimal bytes, such as 12:34:56:78:9A:BC, 12-34-56-78-9A-BC, 123456789ABC or "
               "1234.5678.9ABC";
    }
    if (gateway.empty()) {
        if (!defaults.gateway) {
            return "no default gateway: give one on the line or --gateway";
        }
        unit.gateway = *defaults.gateway;
    } else if (const AddressReading reading = ReadStrictAddress(gateway); reading.fault != AddressFault::kNone) {
        return "gateway " + Echo(gateway) + ": " + AddressFaultText(reading);
    } else {
        unit.gateway = reading.address;
    }
    if (subnetMask.empty()) {
        if (!defaults.subnetMask) {
            return "no subnet mask: give one on the line or --mask";
        }
        unit.subnetMask = *defaults.subnetMask;
    } else if (const AddressReading reading = ReadSubnetMask(subnetMask); reading.fault != AddressFault::kNone) {
        return "mask " + Echo(subnetMask) + ": " + AddressFaultText(reading);
    } else {
        unit.subnetMask = reading.address;
    }
    // Then how they go together: a unit answers in its subnet, and reaches others by a router
    // there that is not itself.
    // The addresses' texts are made for a fault only: most lines have none.
    const auto ip = [&unit] { return AddressText(unit.ipAddress); };
    const auto router = [&unit] { return AddressText(unit.gateway); };
    if (std::string special = SpecialAddress(unit.ipAddress); !special.empty()) {
        return "address " + ip() + " " + special;
    }
    if (std::string end = SubnetEnd(unit.ipAddress, unit.ipAddress, unit.subnetMask); !end.empty()) {
        return "address " + ip() + " is " + end + ": no unit can have it";
    }
    if (unit.gateway == unit.ipAddress) {
        return "gateway " + router() + " is the unit's own address";
    }
    if ((unit.gateway & unit.subnetMask) != (unit.ipAddress & unit.subnetMask)) {
        return "gateway " + router() + " is outside the unit's subnet " + SubnetText(unit.ipAddress, unit.subnetMask) +
               ": the unit could not reach it";
    }
    if (std::string end = SubnetEnd(unit.gateway, unit.ipAddress, unit.subnetMask); !end.empty()) {
        return "gateway " + router() + " is " + end + ", not a router's";
    }
    return {};
}

UnitsFileReader::UnitsFileReader(std::string name, const UnitDefaults& defaults)
    : m_name(std::move(name)), m_defaults(defaults) {
    m_line.reserve(kLongestLine + 1);
    m_unquoted.reserve(kLongestLine + 1);
}

void UnitsFileReader::ExpectLines(std::size_t lines) { m_units.reserve(std::min(lines, kMostUnitsExpected)); }

void UnitsFileReader::Begin() {
    const std::string start = std::move(m_start);
    if (start.rfind("\xFF\xFE", 0) == 0) {
        m_encoding = Encoding::kUtf16Le;
    } else if (start.rfind("\xFE\xFF", 0) == 0) {
        m_encoding = Encoding::kUtf16Be;
    } else {
        m_encoding = Encoding::kUtf8;
    }
    if (m_encoding != Encoding::kUtf8) {
        FeedUtf16(start.data() + 2, start.size() - 2);
    } else if (start.rfind(kUtf8Mark, 0) == 0) {
        // The mark that a spreadsheet's "CSV UTF-8" puts before the first line: dropped.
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
            return true;
        }
        Begin();
    }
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
        if (const auto* nul = holdsNul ? static_cast<const char*>(std::memchr(data, '\0', length)) : nullptr;
            nul != nullptr) {
            Append(data, static_cast<std::size_t>(nul - data));
            Fault("a NUL byte: this is not a text file (UTF-16 needs its byte-order mark); the rest was not read");
            m_stopped = true;
            return;
        }
        if (newline == nullptr) {
            Append(data, length);
            return;
        }
        if (m_line.empty() && !m_tooLong) {
            // A line wholly within these bytes is read where it lies, not copied.
            EndLine(std::string_view(data, length));
        } else {
            Append(data, length);
            EndLine(m_line);
        }
        data += length + 1;
        size -= length + 1;
    }
}

void UnitsFileReader::FeedUtf16(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !m_stopped; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (m_pendingByte < 0) {
            m_pendingByte = byte;
            continue;
        }
        const auto first = static_cast<std::uint32_t>(m_pendingByte);
        const std::uint32_t unit = m_encoding == Encoding::kUtf16Le ? byte << 8 | first : first << 8 | byte;
        m_pendingByte = -1;
        if (m_highSurrogate != 0) {
            const std::uint32_t high = m_highSurrogate;
            m_highSurrogate = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                AppendCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            AppendCodePoint(kReplacement);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendCodePoint(kReplacement);
        } else if (unit == '\n') {
            EndLine(m_line);
        } else if (unit == 0) {
            Fault("a NUL character: this is not a units file; the rest was not read");
            m_stopped = true;
        } else {
            AppendCodePoint(unit);
        }
    }
}

void UnitsFileReader::AppendCodePoint(std::uint32_t point) {
    char bytes[4];
    std::size_t length = 0;
    if (point < 0x80) {
        bytes[length++] = static_cast<char>(point);
    } else if (point < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | point >> 6);
        bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | point >> 12);
        bytes[length++] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | point >> 18);
        bytes[length++] = static_cast<char>(0x80 | (point >> 12 & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));
    }
    Append(bytes, length);
}

void UnitsFileReader::Append(const char* data, std::size_t size) {
    if (m_tooLong) {
        return;
    }
    // One byte beyond the limit keeps room for the '\r' of a CRLF.
    if (m_line.size() + size > kLongestLine + 1) {
        m_tooLong = true;
        m_line.clear();
        return;
    }
    m_line.append(data, size);
}

void UnitsFileReader::EndLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (m_tooLong || line.size() > kLongestLine) {
        Fault("longer than " + std::to_string(kLongestLine) + " bytes: not a units file's line");
    } else {
        ReadLine(line);
    }
    m_line.clear();
    m_tooLong = false;
    ++m_lineNumber;
}

void UnitsFileReader::ReadLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r\v\f");
    if (first == std::string_view::npos || line[first] == kCommentMark) {
        return;
    }
    if (m_separator == '\0') {
        m_separator = SeparatorOf(line);
    }
    SplitFields(
        line, m_separator,
        [this](std::size_t field) {
            const Column column = ColumnOf(field);
            return column != Column::kName && column != Column::kCommunity &&
                   (column != Column::kIgnored || field >= m_columns.size());
        },
        m_unquoted, m_fields);
    const std::vector<std::string_view>& fields = m_fields;
    if (std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); })) {
        return;
    }
    if (!m_sawRow) {
        m_sawRow = true;
        if (ReadHeader(fields)) {
            return;
        }
    }
    if (!m_headerBroken) {
        ReadUnit(fields);
    }
}

UnitsFileReader::Column UnitsFileReader::ColumnOf(std::size_t field) const {
    if (m_columns.empty()) {
        constexpr Column kPositional[] = {Column::kHardware, Column::kAddress, Column::kMask, Column::kGateway};
        return field < std::size(kPositional) ? kPositional[field] : Column::kIgnored;
    }
    return field < m_columns.size() ? m_columns[field] : Column::kIgnored;
}

bool UnitsFileReader::ReadHeader(const std::vector<std::string_view>& fields) {
    struct ColumnName {
        const char* word;  // normalized
        Column column;
    };
    static const ColumnName kNames[] = {
        {"hw", Column::kHardware},     {"mac", Column::kHardware},      {"macaddress", Column::kHardware},
        {"hardwareaddress", Column::kHardware}, {"ip", Column::kAddress}, {"address", Column::kAddress},
        {"ipaddress", Column::kAddress}, {"mask", Column::kMask},       {"netmask", Column::kMask},
        {"subnetmask", Column::kMask}, {"prefix", Column::kMask},       {"gateway", Column::kGateway},
        {"router", Column::kGateway},  {"defaultgateway", Column::kGateway}, {"name", Column::kName},
        {"label", Column::kName},      {"device", Column::kName},       {"hostname", Column::kName},
        {"community", Column::kCommunity},
    };
    static const char* const kColumnWords[] = {"", "hardware address (hw, mac, mac address, hardware address)",
                                               "address (ip, address, ip address)",
                                               "mask (mask, netmask, subnet mask, prefix)",
                                               "gateway (gateway, router, default gateway)",
                                               "name (name, label, device, hostname)", "community"};
    std::vector<Column> columns;
    bool named = false;
    for (const std::string_view field : fields) {
        const std::string word = Normalized(field);
        Column column = Column::kIgnored;
        for (const ColumnName& name : kNames) {
            if (word == name.word) {
                column = name.column;
                named = true;
            }
        }
        columns.push_back(column);
    }
    if (!named) {
        return false;
    }
    // A header: each column it names once, and the two that every unit needs.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == Column::kIgnored) {
            continue;
        }
        if (const auto earlier = std::find(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(i), columns[i]);
            earlier != columns.begin() + static_cast<std::ptrdiff_t>(i)) {
            m_headerBroken = true;
            Fault("header: " + Echo(fields[static_cast<std::size_t>(earlier - columns.begin())]) + " and " +
                  Echo(fields[i]) + " both name the " + kColumnWords[static_cast<int>(columns[i])]);
            return true;
        }
    }
    for (const Column needed : {Column::kHardware, Column::kAddress}) {
        if (std::find(columns.begin(), columns.end(), needed) == columns.end()) {
            m_headerBroken = true;
            Fault(std::string("header: no column for the ") + kColumnWords[static_cast<int>(needed)]);
            return true;
        }
    }
    // hw,ip[,mask[,gateway]] named in that order is the reading without a header: rows may
    // then have fewer or more of those four columns than the header names.
    constexpr Column kPositional[] = {Column::kHardware, Column::kAddress, Column::kMask, Column::kGateway};
    if (columns.size() > std::size(kPositional) ||
        !std::equal(columns.begin(), columns.end(), std::begin(kPositional))) {
        m_columns = std::move(columns);
    }
    return true;
}

void UnitsFileReader::ReadUnit(const std::vector<std::string_view>& fields) {
    std::string_view hardware;
    std::string_view address;
    std::string_view mask;
    std::string_view gateway;
    std::string_view name;
    std::string_view community;
    if (m_columns.empty() && fields.size() < kMinFields) {
        Fault(std::string("expected ") + kPositionalColumns);
        return;
    }
    const std::size_t known = m_columns.empty() ? kMaxFields : m_columns.size();
    for (std::size_t i = known; i < fields.size(); ++i) {
        if (!fields[i].empty()) {
            Fault(m_columns.empty() ? std::string("expected ") + kPositionalColumns
                                    : std::to_string(fields.size()) + " fields, where the header names " +
                                          std::to_string(known) + " columns");
            return;
        }
    }
    for (std::size_t i = 0; i < fields.size() && i < known; ++i) {
        switch (ColumnOf(i)) {
            case Column::kHardware: hardware = fields[i]; break;
            case Column::kAddress: address = fields[i]; break;
            case Column::kMask: mask = fields[i]; break;
            case Column::kGateway: gateway = fields[i]; break;
            case Column::kName: name = fields[i]; break;
            case Column::kCommunity: community = fields[i]; break;
            case Column::kIgnored: break;
        }
    }
    // Made where it is kept, and taken back on a fault.
    UnitSettings& unit = m_units.emplace_back();
    unit.line = m_lineNumber;
    const std::string fault = [&]() -> std::string {
        if (std::string converted = ConvertUnit(hardware, address, mask, gateway, m_defaults, unit);
            !converted.empty()) {
            return converted;
        }
        if (name.size() >= kUnitNameSize) {
            return "name " + Echo(name) + ": longer than " + std::to_string(kUnitNameSize - 1) + " bytes";
        }
        if (!IsPrintableUtf8(name)) {
            return "name: not UTF-8 text, or holds a control character";
        }
        if (!community.empty() && !IsProbeCommunity(std::string(community))) {
            return "community " + Echo(community) + ": 1 to " + std::to_string(kLongestCommunity) +
                   " printable ASCII characters";
        }
        return {};
    }();
    if (!fault.empty()) {
        m_units.pop_back();
        Fault(fault);
        return;
    }
    unit.name = name;
    unit.community = community;
}

void UnitsFileReader::Fault(const std::string& message) {
    m_faults.emplace_back(m_lineNumber, m_name + ":" + std::to_string(m_lineNumber) + ": " + message);
    if (++m_faultyLines == kMostFaults) {
        m_faults.emplace_back(m_lineNumber, m_name + ": " + std::to_string(kMostFaults) +
                                                " faulty lines; the rest was not read");
        m_stopped = true;
    }
}

UnitsFile UnitsFileReader::Finish() {
    if (m_encoding == Encoding::kUnknown) {
        Begin();  // a file of fewer than three bytes
    }
    if (!m_stopped) {
        if (m_pendingByte >= 0 || m_highSurrogate != 0) {
            AppendCodePoint(kReplacement);
        }
        if (!m_line.empty() || m_tooLong) {
            EndLine(m_line);
        }
    }
    UnitsFile file;
    if (m_units.empty() && m_faults.empty()) {
        file.faults.push_back(m_name + ": no units");
        return file;
    }
    // A unit twice, by either key: the later line is the fault.
    UnitIndex byKey(m_units.size());
    AddressIndex byAddress(m_units.size());
    std::size_t kept = 0;
    std::size_t unsaid = 0;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        if (i + kLookAhead < m_units.size()) {
            byKey.Prefetch(KeyOf(m_units[i + kLookAhead]));
            byAddress.Prefetch(m_units[i + kLookAhead].ipAddress);
        }
        UnitSettings& unit = m_units[i];
        const auto where = [this, &unit] { return m_name + ":" + std::to_string(unit.line) + ": "; };
        const UnitKey key = KeyOf(unit);
        const int earlierHardware = byKey.Find(key);
        const int earlier = earlierHardware >= 0 ? earlierHardware : byAddress.Find(unit.ipAddress);
        if (earlier >= 0) {
            // The lines twice share the cap of every fault: a list pasted twice over is no list.
            if (m_faultyLines++ >= kMostFaults) {
                ++unsaid;
            } else if (earlierHardware >= 0) {
                m_faults.emplace_back(unit.line, where() + "hardware address " +
                                                     HardwareAddressText(unit.hardwareAddress) + " is on line " +
                                                     std::to_string(m_units[earlier].line) + " too");
            } else {
                m_faults.emplace_back(unit.line, where() + "address " + AddressText(unit.ipAddress) + " is on line " +
                                                     std::to_string(m_units[earlier].line) + " too");
            }
            continue;
        }
        byKey.Insert(key, static_cast<int>(kept));
        byAddress.Insert(unit.ipAddress, static_cast<int>(kept));
        if (kept != i) {
            m_units[kept] = std::move(unit);
        }
        ++kept;
    }
    m_units.resize(kept);
    std::stable_sort(m_faults.begin(), m_faults.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    file.faults.reserve(m_faults.size() + 1);
    for (auto& fault : m_faults) {
        file.faults.push_back(std::move(fault.second));
    }
    if (unsaid != 0) {
        file.faults.push_back(m_name + ": (and " + std::to_string(unsaid) + " more " +
                              (unsaid == 1 ? "line" : "lines") + " listing a unit twice)");
    }
    file.units = std::move(m_units);
    return file;
}

UnitsFile ReadUnitsFile(std::istream& in, const std::string& name, const UnitDefaults& defaults) {
    UnitsFileReader reader(name, defaults);
    std::vector<char> chunk(kChunk);
    errno = 0;
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            UnitsFile failed;
            failed.readError = errno != 0 ? errno : EIO;
            return failed;
        }
        if (!reader.Feed(chunk.data(), got) || !in) {
            break;
        }
    }
    return reader.Finish();
}
