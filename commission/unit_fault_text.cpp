/*
 * Turns fault values into the words the command line and window show. UnitFaultText handles line
 * and file faults and hands the rest to FieldFaultText, which hands what it does not know to
 * ExtrasFaultText; a kind none of them names yields empty text. UnitFaultLine puts the file name
 * and, except for a fault of the whole file, the line before the words. GroupedFaultLines merges
 * faults whose words match across rows into one line with row ranges. Typed fields are quoted and
 * cut by EchoedField.
 */
#include "commission/unit_fault_text.h"

#include <algorithm>

#include "commission/unit_settings.h"
#include "commission/units_file.h"
#include "net/status_probe.h"

namespace {

// A field is echoed in its fault; a long one is cut, since it is wrong at any length.
constexpr std::size_t kEchoedField = 40;

// What a header's column is, and the words that name it.
const char* ColumnWords(UnitField field) {
    // A header's column is named with the words listed for it; a value outside the enum falls
    // through to empty text.
    switch (field) {
        case UnitField::kHardware: return "hardware address (hw, mac, mac address, hardware address)";
        case UnitField::kAddress: return "address (ip, address, ip address)";
        case UnitField::kMask: return "mask (mask, netmask, subnet mask, prefix)";
        case UnitField::kGateway: return "gateway (gateway, router, default gateway)";
        case UnitField::kName: return "name (name, label, device, hostname)";
        case UnitField::kCommunity: return "community";
        case UnitField::kHostName: return "host name (host name, hostname, dhcp name)";
        case UnitField::kNameServers: return "name servers (dns, name servers)";
        case UnitField::kDomain: return "domain";
        case UnitField::kTimeServers: return "time servers (ntp, time server)";
        case UnitField::kBootServer: return "boot server (boot server, next server, tftp server, siaddr)";
        case UnitField::kBootFile: return "boot file (boot file, bootfile, filename, file)";
        case UnitField::kOption: return "option";
    }
    return "";
}

std::string LineText(int line) { return std::to_string(line); }

// The three kinds that have no line: UnitFaultLine writes no line number for them, and
// GroupedFaultLines never merges them.
bool OfTheFile(const UnitFault& fault) {
    return fault.kind == UnitFaultKind::kNoUnits || fault.kind == UnitFaultKind::kTooManyFaultyLines ||
           fault.kind == UnitFaultKind::kMoreLinesTwice;
}

// Any field but kNameServers reads as a time server.
const char* ServersWords(UnitField field) {
    return field == UnitField::kNameServers ? "name server" : "time server";
}

// The faults of a unit's extras.
std::string ExtrasFaultText(const UnitFault& fault) {
    const UnitFaultDetail& d = fault.detail;
    // Empty for a kind not named here, which leaves the text of such a fault empty.
    switch (fault.kind) {
        case UnitFaultKind::kHostNameUnfit:
            // Host name and domain are held to one rule, so they share the same words.
            return "host name " + EchoedField(d.text) +
                   ": letters, digits and '-' in labels of 1 to 63 between dots, 255 in all (RFC 1123)";
        case UnitFaultKind::kDomainUnfit:
            return "domain " + EchoedField(d.text) +
                   ": letters, digits and '-' in labels of 1 to 63 between dots, 255 in all (RFC 1123)";
        case UnitFaultKind::kServerUnread:
            return std::string(ServersWords(d.field)) + " " + EchoedField(d.text) + ": " + AddressFaultText(d.reading);
        case UnitFaultKind::kTooManyServers:
            // The plural adds "s" to the list's word: "9 name servers: up to " and kMostServers.
            return std::to_string(d.number) + " " + ServersWords(d.field) + "s: up to " + std::to_string(kMostServers);
        case UnitFaultKind::kBootServerUnread:
            return "boot server " + EchoedField(d.text) + ": " + AddressFaultText(d.reading);
        case UnitFaultKind::kBootFileTooLong:
            return "boot file: " + std::to_string(d.number) + " bytes, longer than the " +
                   std::to_string(kLongestBootFile) + " a reply's file field holds";
        case UnitFaultKind::kBootFileNotText: return "boot file: not UTF-8 text, or holds a control character";
        case UnitFaultKind::kOptionValueUnread:
            return "option " + std::to_string(d.number) + " " + EchoedField(d.text) +
                   ": 1 to 255 bytes in hexadecimal, such as 01:04:c0:00:02:35, or text in quotes";
        case UnitFaultKind::kOptionsOverflow:
            // `number` is the byte count ExtrasBytesOver gives past the limit.
            return "the unit's options take " + std::to_string(d.number) +
                   " bytes more than a 576-byte reply holds with room for a relay's option 82";
        default: break;
    }
    return {};
}

// The faults of a unit's fields.
std::string FieldFaultText(const UnitFault& fault) {
    const UnitFaultDetail& d = fault.detail;
    switch (fault.kind) {
        case UnitFaultKind::kNoAddress: return "no address";
        case UnitFaultKind::kAddressUnread: return "address " + EchoedField(d.text) + ": " + AddressFaultText(d.reading);
        case UnitFaultKind::kNoHardwareAddress: return "no hardware address";
        case UnitFaultKind::kHardwareAddressUnread:
            return "hardware address " + EchoedField(d.text) +
                   ": not six hexadecimal bytes, such as 12:34:56:78:9A:BC, 12-34-56-78-9A-BC, 123456789ABC or "
                   "1234.5678.9ABC";
        case UnitFaultKind::kNoGateway: return "no default gateway: give one on the line or --gateway";
        case UnitFaultKind::kGatewayUnread: return "gateway " + EchoedField(d.text) + ": " + AddressFaultText(d.reading);
        case UnitFaultKind::kNoMask: return "no subnet mask: give one on the line or --mask";
        case UnitFaultKind::kMaskUnread: return "mask " + EchoedField(d.text) + ": " + AddressFaultText(d.reading);
        case UnitFaultKind::kAddressNamesNoHost:
        case UnitFaultKind::kAddressLoopback:
        case UnitFaultKind::kAddressMulticast:
        // Four kinds share one sentence, and NoHostWords gives its ending; the address is printed
        // unquoted, as it is here an address and not a field typed at any length.
        case UnitFaultKind::kAddressReserved: return "address " + d.text + " " + NoHostWords(fault.kind);
        case UnitFaultKind::kAddressIsNetwork:
            return "address " + d.text + " is the network address of " + d.other + ": no unit can have it";
        case UnitFaultKind::kAddressIsBroadcast:
            return "address " + d.text + " is the broadcast address of " + d.other + ": no unit can have it";
        case UnitFaultKind::kGatewayIsUnit: return "gateway " + d.text + " is the unit's own address";
        case UnitFaultKind::kGatewayOutsideSubnet:
            return "gateway " + d.text + " is outside the unit's subnet " + d.other + ": the unit could not reach it";
        case UnitFaultKind::kGatewayIsNetwork:
            return "gateway " + d.text + " is the network address of " + d.other + ", not a router's";
        case UnitFaultKind::kGatewayIsBroadcast:
            return "gateway " + d.text + " is the broadcast address of " + d.other + ", not a router's";
        case UnitFaultKind::kNameTooLong:
            return "name " + EchoedField(d.text) + ": longer than " + std::to_string(kLongestUnitName) + " characters";
        case UnitFaultKind::kNameNotText: return "name: not UTF-8 text, or holds a control character";
        case UnitFaultKind::kCommunityUnfit:
            return "community " + EchoedField(d.text) + ": 1 to " + std::to_string(kLongestCommunity) +
                   " printable ASCII characters";
        default: break;
    }
    // Any kind not named here is left to the extras' texts.
    return ExtrasFaultText(fault);
}

}  // namespace

std::string OptionTagRule() {
    return "options 2 to 254 may be given, but not 1, 3, 50–59, 61 or 82, which the server writes itself";
}

std::string EchoedField(std::string_view field) {
    if (field.size() <= kEchoedField) {
        return "'" + std::string(field) + "'";
    }
    // Cut before a character, not inside one: a name's letters may take several bytes each.
    std::size_t cut = kEchoedField;
    // Backs up from byte 40 while it is a UTF-8 continuation byte (10xxxxxx): if a two-byte letter
    // fills bytes 39 and 40, byte 40 is a continuation, so the cut moves to 39 and 39 bytes are
    // kept. The 40 counts bytes, not characters.
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return "'" + std::string(field.substr(0, cut)) + "...'";
}

// Empty for any kind outside the four address kinds.
std::string NoHostWords(UnitFaultKind kind) {
    switch (kind) {
        case UnitFaultKind::kAddressNamesNoHost: return "is in 0.0.0.0/8, which names no host";
        case UnitFaultKind::kAddressLoopback: return "is a loopback address";
        case UnitFaultKind::kAddressMulticast: return "is a multicast address";
        case UnitFaultKind::kAddressReserved: return "is reserved (240.0.0.0/4)";
        default: break;
    }
    return {};
}

std::string UnitFaultText(const UnitFault& fault) {
    const UnitFaultDetail& d = fault.detail;
    // Line and file faults first; any other kind goes on to FieldFaultText.
    switch (fault.kind) {
        case UnitFaultKind::kLineTooLong:
            return "longer than " + std::to_string(kLongestLine) + " bytes: not a units file's line";
        case UnitFaultKind::kNulByte:
            return "a NUL byte: this is not a text file (UTF-16 needs its byte-order mark); the rest was not read";
        case UnitFaultKind::kNulCharacter: return "a NUL character: this is not a units file; the rest was not read";
        case UnitFaultKind::kNotUtf8:
            // With an empty `text` the Windows-1252 clause is left out.
            return "not UTF-8 or UTF-16 text: byte " + d.other + " at column " + std::to_string(d.number) +
                   (d.text.empty() ? std::string() : " reads as '" + d.text + "' in Windows-1252") +
                   "; save the file as UTF-8 (\"CSV UTF-8\" in a spreadsheet)";
        case UnitFaultKind::kNotPositional: return "expected hw,ip[,mask[,gateway]]";
        case UnitFaultKind::kMoreFieldsThanColumns:
            return std::to_string(d.number) + " fields, where the header names " + std::to_string(d.columns) +
                   " columns";
        case UnitFaultKind::kHeaderColumnTwice:
            return "header: " + EchoedField(d.text) + " and " + EchoedField(d.other) + " both name the " +
                   ColumnWords(d.field);
        case UnitFaultKind::kHeaderOptionUnfit: return "header: " + EchoedField(d.text) + ": " + OptionTagRule();
        case UnitFaultKind::kHeaderColumnMissing: return std::string("header: no column for the ") + ColumnWords(d.field);
        case UnitFaultKind::kHardwareAddressTwice:
            // `number` is the earlier line that holds the same hardware address.
            return "hardware address " + d.text + " is on line " + LineText(d.number) + " too";
        case UnitFaultKind::kAddressTwice: return "address " + d.text + " is on line " + LineText(d.number) + " too";
        case UnitFaultKind::kNoUnits: return "no units";
        case UnitFaultKind::kTooManyFaultyLines:
            // The count is kMostFaults itself, not a value carried in the fault.
            return std::to_string(kMostFaults) + " faulty lines; the rest was not read";
        case UnitFaultKind::kMoreLinesTwice:
            // "line" for one, "lines" for any other count.
            return "(and " + std::to_string(d.number) + " more " + (d.number == 1 ? "line" : "lines") +
                   " listing a unit twice)";
        default: break;
    }
    return FieldFaultText(fault);
}

std::string UnitFaultLine(std::string_view file, const UnitFault& fault) {
    const bool ofTheFile = OfTheFile(fault);
    // "units.csv:4: no address" for a line's fault, "units.csv: no units" for one of the whole
    // file.
    return std::string(file) + (ofTheFile ? "" : ":" + LineText(fault.line)) + ": " + UnitFaultText(fault);
}

std::vector<std::string> UnitFaultLines(std::string_view file, const std::vector<UnitFault>& faults) {
    std::vector<std::string> lines;
    lines.reserve(faults.size());
    for (const UnitFault& fault : faults) {
        lines.push_back(UnitFaultLine(file, fault));
    }
    return lines;
}

// The rows must be in ascending order: a run grows only while each row is one more than the one
// before, so [2, 5, 9, 10, 11, 12] gives "2, 5, 9–12". A repeated row breaks a run and is listed
// again, and no rows give empty text.
std::string RowRangesText(const std::vector<int>& rows) {
    std::string text;
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) {
            ++last;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(rows[first]);
        if (last != first) {
            text += "\xE2\x80\x93" + std::to_string(rows[last]);  // an en dash, in UTF-8
        }
        first = last + 1;
    }
    return text;
}

// Faults merge only when their words match in full, so every "no address" fault makes one group
// but two different unreadable addresses make two. Each fault searches the groups in turn, and
// groups keep the order in which they were first seen.
std::vector<std::string> GroupedFaultLines(std::string_view file, const std::vector<UnitFault>& faults) {
    struct Group {
        std::string text;
        std::vector<int> rows;  // empty: a fault of the whole file
    };
    std::vector<Group> groups;
    for (const UnitFault& fault : faults) {
        if (OfTheFile(fault)) {
            // Empty rows mark a whole-file fault: the search below skips such groups, so each one
            // stays a line of its own, already in full.
            groups.push_back({UnitFaultLine(file, fault), {}});
            continue;
        }
        std::string text = UnitFaultText(fault);
        const auto same = std::find_if(groups.begin(), groups.end(), [&text](const Group& group) {
            return !group.rows.empty() && group.text == text;
        });
        if (same != groups.end()) {
            same->rows.push_back(fault.line);
        } else {
            groups.push_back({std::move(text), {fault.line}});
        }
    }
    std::vector<std::string> lines;
    lines.reserve(groups.size());
    for (Group& group : groups) {
        if (group.rows.empty()) {
            lines.push_back(std::move(group.text));
            continue;
        }
        // Rows are sorted for RowRangesText and repeats removed, so one line with the same words
        // twice is listed once.
        std::sort(group.rows.begin(), group.rows.end());
        group.rows.erase(std::unique(group.rows.begin(), group.rows.end()), group.rows.end());
        // One row reads as UnitFaultLine says it, "units.csv:4: ..."; several read "units.csv:
        // rows 2–41: ...".
        lines.push_back(std::string(file) + (group.rows.size() == 1 ? ":" : ": rows ") + RowRangesText(group.rows) +
                        ": " + group.text);
    }
    return lines;
}
