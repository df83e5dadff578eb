/*
 * Reads a units-file row's extra DHCP settings into a shared UnitExtras: host name, domain, name
 * and time servers, boot server and file, and raw options by tag. Each empty cell falls back to
 * ExtrasDefaults. ReadExtras calls the readers in a fixed order, and each appends UnitFault
 * records to one shared list instead of stopping. Any new fault or an empty result gives nullptr,
 * and so does a clean result that ExtrasBytesOver finds too large. Command-line defaults are
 * checked by feeding them as a lone row through the same reader.
 */
#include "commission/unit_extras.h"

#include <charconv>

#include "commission/strict_address.h"
#include "commission/text_encoding.h"
#include "commission/unit_extras_reply.h"
#include "commission/unit_fault_text.h"

namespace {

constexpr std::size_t kLongestLabel = 63;
constexpr std::size_t kLongestHostName = 255;
constexpr std::size_t kLongestOptionValue = 255;

UnitFault Fault(UnitField field, UnitFaultKind kind, std::string text = {}, int number = 0) {
    UnitFault fault;
    fault.kind = kind;
    fault.detail.field = field;
    fault.detail.text = std::move(text);
    fault.detail.number = number;
    return fault;
}

bool IsLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// RFC 1123: labels of letters, digits and '-', neither first nor last, between dots.
bool IsHostName(std::string_view text) {
    // The 255 limit applies to the whole name, dots included, before any label is checked.
    if (text.empty() || text.size() > kLongestHostName) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        // For the last label, dot is npos and substr takes the rest. So "a..b" and "host." both
        // fail on an empty label.
        const std::string_view label = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > kLongestLabel || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!IsLabelCharacter(c)) {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// The cell, or the default in its place when it is empty; empty for "-".
std::string_view Cell(std::string_view cell, std::string_view fallback) {
    // "-" clears the value even when a default exists; only an empty cell takes the default.
    if (cell == kNoneCell) {
        return {};
    }
    return cell.empty() ? fallback : cell;
}

// Addresses separated by blanks, up to kMostServers.
void ReadServers(UnitField field, std::string_view text, std::vector<Ipv4Net>& servers,
                 std::vector<UnitFault>& faults) {
    // Every word is counted, including those past kMostServers. Only the first kMostServers are
    // kept, and the fault carries the full count.
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // When no blank follows, find_first_of gives npos, which min turns into the text's end.
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        at = end;
        ++count;
        if (const AddressReading reading = ReadStrictAddress(word); reading.fault != AddressFault::kNone) {
            UnitFault fault = Fault(field, UnitFaultKind::kServerUnread, std::string(word));
            fault.detail.reading = reading;
            faults.push_back(std::move(fault));
            // An unreadable address ends reading with that one fault, so no too-many fault is
            // added even if more words follow.
            return;
        } else if (servers.size() < kMostServers) {
            servers.push_back(reading.address);
        }
    }
    if (count > kMostServers) {
        faults.push_back(Fault(field, UnitFaultKind::kTooManyServers, {}, static_cast<int>(count)));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "01:04:c0:00:02:35" as its bytes, or text in single or double quotes as its own: false when
// it is neither, or empty, or longer than an option's value.
bool ReadOptionValue(std::string_view text, std::vector<std::uint8_t>& value) {
    value.clear();
    // The quotes must match, and the bytes between them are taken as they are, without escapes. So
    // '' is empty and is refused.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        const std::string_view inside = text.substr(1, text.size() - 2);
        value.assign(inside.begin(), inside.end());
        return !value.empty() && value.size() <= kLongestOptionValue;
    }
    // Example "01:04": at 0 it reads 0x01 and finds ':', at 3 it reads 0x04 and ends exactly at
    // size 5. "1:4" and "01:" are refused.
    for (std::size_t at = 0;; at += 3) {
        if (at + 2 > text.size() || HexDigit(text[at]) < 0 || HexDigit(text[at + 1]) < 0) {
            return false;
        }
        value.push_back(static_cast<std::uint8_t>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1])));
        if (at + 2 == text.size()) {
            return value.size() <= kLongestOptionValue;
        }
        if (text[at + 2] != ':') {
            return false;
        }
    }
}

void ReadRawOptions(const ExtrasRow& row, const ExtrasDefaults& defaults, UnitExtras& extras,
                    std::vector<UnitFault>& faults) {
    const auto take = [&](std::uint8_t tag, std::string_view text) {
        RawOption option{tag, {}};
        if (!ReadOptionValue(text, option.value)) {
            faults.push_back(Fault(UnitField::kOption, UnitFaultKind::kOptionValueUnread, std::string(text), tag));
        } else {
            extras.raw.push_back(std::move(option));
        }
    };
    // The row's cells are taken first, in row order. Two cells with the same tag are both kept.
    for (const OptionCell& cell : row.options) {
        if (!cell.text.empty() && cell.text != kNoneCell) {
            take(cell.tag, cell.text);
        }
    }
    for (const auto& [tag, text] : defaults.options) {
        bool given = false;
        for (const OptionCell& cell : row.options) {
            // A "-" cell is not empty, so it marks its tag as given and keeps the default for that
            // tag out.
            given = given || (cell.tag == tag && !cell.text.empty());
        }
        if (!given) {
            take(tag, text);
        }
    }
}

void ReadNames(const ExtrasRow& row, std::string_view name, const ExtrasDefaults& defaults, UnitExtras& extras,
               std::vector<UnitFault>& faults) {
    // From an empty cell, the unit's name becomes the host name only when asked for and only when
    // it fits the host-name rule. An unfit name is dropped without a fault.
    if (row.hostName.empty()) {
        if ((row.hostNameFromName || defaults.hostNameFromName) && IsHostName(name)) {
            extras.hostName = name;
        }
    } else if (row.hostName != kNoneCell) {
        if (IsHostName(row.hostName)) {
            extras.hostName = row.hostName;
        } else {
            faults.push_back(Fault(UnitField::kHostName, UnitFaultKind::kHostNameUnfit, std::string(row.hostName)));
        }
    }
    if (const std::string_view domain = Cell(row.domain, defaults.domain); !domain.empty()) {
        // The domain is checked with the same label rule as a host name.
        if (IsHostName(domain)) {
            extras.domain = domain;
        } else {
            faults.push_back(Fault(UnitField::kDomain, UnitFaultKind::kDomainUnfit, std::string(domain)));
        }
    }
}

void ReadBoot(const ExtrasRow& row, const ExtrasDefaults& defaults, UnitExtras& extras,
              std::vector<UnitFault>& faults) {
    if (const std::string_view server = Cell(row.bootServer, defaults.bootServer); !server.empty()) {
        if (const AddressReading reading = ReadStrictAddress(server); reading.fault != AddressFault::kNone) {
            UnitFault fault = Fault(UnitField::kBootServer, UnitFaultKind::kBootServerUnread, std::string(server));
            fault.detail.reading = reading;
            faults.push_back(std::move(fault));
        } else {
            extras.bootServer = reading.address;
        }
    }
    if (const std::string_view file = Cell(row.bootFile, defaults.bootFile); !file.empty()) {
        // Length is checked first, so an overlong file gets kBootFileTooLong even when it is also
        // not printable text.
        if (file.size() > kLongestBootFile) {
            faults.push_back(
                Fault(UnitField::kBootFile, UnitFaultKind::kBootFileTooLong, {}, static_cast<int>(file.size())));
        } else if (!IsPrintableUtf8(file)) {
            faults.push_back(Fault(UnitField::kBootFile, UnitFaultKind::kBootFileNotText));
        } else {
            extras.bootFile = file;
        }
    }
}

}  // namespace

std::optional<UnitField> ExtrasColumnNamed(std::string_view normalizedWord) {
    struct ColumnName {
        std::string_view word;
        UnitField field;
    };
    // "hostname" is the name column's word too: the units file decides which it is.
    static constexpr ColumnName kNames[] = {
        {"dhcpname", UnitField::kHostName},      {"dns", UnitField::kNameServers},
        {"nameservers", UnitField::kNameServers}, {"domain", UnitField::kDomain},
        {"ntp", UnitField::kTimeServers},         {"timeserver", UnitField::kTimeServers},
        {"timeservers", UnitField::kTimeServers}, {"bootserver", UnitField::kBootServer},
        {"nextserver", UnitField::kBootServer},   {"tftpserver", UnitField::kBootServer},
        {"siaddr", UnitField::kBootServer},       {"bootfile", UnitField::kBootFile},
        {"filename", UnitField::kBootFile},       {"file", UnitField::kBootFile},
    };
    // The match is exact against the already normalized word; the first entry that matches wins.
    for (const ColumnName& name : kNames) {
        if (normalizedWord == name.word) {
            return name.field;
        }
    }
    return std::nullopt;
}

bool MayGiveOption(int tag) {
    // Tags the server sets itself are refused, and so are 0, 1 and 255 through the 2 to 254 range.
    const bool owned = tag == dhcp_option::kSubnetMask || tag == dhcp_option::kRouter ||
                       (tag >= dhcp_option::kRequestedAddress && tag <= 59) ||
                       tag == dhcp_option::kClientIdentifier || tag == dhcp_option::kRelayAgentInformation;
    return tag >= 2 && tag <= 254 && !owned;
}

std::optional<int> OptionColumnTag(std::string_view normalizedWord) {
    constexpr std::string_view kWord = "option";
    // "option" alone names no tag. "option43" gives 43, while more than three digits, as in
    // "option0043", are refused.
    if (normalizedWord.substr(0, kWord.size()) != kWord || normalizedWord.size() == kWord.size()) {
        return std::nullopt;
    }
    const std::string_view digits = normalizedWord.substr(kWord.size());
    int tag = 0;
    // from_chars accepts a leading '-', so "option-5" gives -5, which MayGiveOption refuses.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.size() > 3) {
        return std::nullopt;
    }
    return tag;
}

std::shared_ptr<const UnitExtras> ReadExtras(const ExtrasRow& row, std::string_view name,
                                             const ExtrasDefaults& defaults, std::vector<UnitFault>& faults) {
    // Only faults added after this point decide this row's outcome; earlier rows' faults stay in
    // the list.
    const std::size_t before = faults.size();
    UnitExtras extras;
    ReadNames(row, name, defaults, extras, faults);
    ReadServers(UnitField::kNameServers, Cell(row.nameServers, defaults.nameServers), extras.nameServers, faults);
    ReadServers(UnitField::kTimeServers, Cell(row.timeServers, defaults.timeServers), extras.timeServers, faults);
    ReadBoot(row, defaults, extras, faults);
    ReadRawOptions(row, defaults, extras, faults);
    // The size check runs only on extras that read without faults and are not empty.
    if (faults.size() != before || extras.Empty()) {
        return nullptr;
    }
    if (const std::size_t over = ExtrasBytesOver(extras); over > 0) {
        faults.push_back(Fault(UnitField::kOption, UnitFaultKind::kOptionsOverflow, {}, static_cast<int>(over)));
        return nullptr;
    }
    return std::make_shared<const UnitExtras>(std::move(extras));
}

// Any option name besides the five listed is taken as a raw option with `tag`. An empty text reads
// nothing, so it passes with no message.
std::string CheckExtrasDefault(const std::string& option, const std::string& text, int tag) {
    ExtrasRow row;
    std::vector<OptionCell> cells;
    if (option == "dns") row.nameServers = text;
    else if (option == "domain") row.domain = text;
    else if (option == "ntp") row.timeServers = text;
    else if (option == "boot-server") row.bootServer = text;
    else if (option == "boot-file") row.bootFile = text;
    else cells.push_back({static_cast<std::uint8_t>(tag), text});
    row.options = cells;
    std::vector<UnitFault> faults;
    // Empty defaults and an empty name make the value stand alone; only the first fault is
    // reported.
    ReadExtras(row, {}, ExtrasDefaults{}, faults);
    return faults.empty() ? std::string() : "--" + option + ": " + UnitFaultText(faults.front());
}

std::string ReadOptionDefault(const std::string& text, ExtrasDefaults& defaults) {
    const std::size_t equals = text.find('=');
    int tag = 0;
    // Without '=', the range is empty and from_chars fails. For "43=01:04" it reads 43 and stops
    // exactly at the '='.
    const auto [end, error] = std::from_chars(text.data(), text.data() + (equals == std::string::npos ? 0 : equals), tag);
    if (equals == std::string::npos || error != std::errc() || end != text.data() + equals) {
        return "--option " + EchoedField(text) + ": expected N=VALUE, such as 43=01:04:c0:00:02:35 or 66='tftp'";
    }
    if (!MayGiveOption(tag)) {
        return "--option " + std::to_string(tag) + ": " + OptionTagRule();
    }
    const std::string value = text.substr(equals + 1);
    if (std::string message = CheckExtrasDefault("option", value, tag); !message.empty()) {
        return message;
    }
    // Given again, the later value counts, as for every other option.
    std::erase_if(defaults.options, [tag](const auto& option) { return option.first == tag; });
    defaults.options.emplace_back(static_cast<std::uint8_t>(tag), value);
    return {};
}
