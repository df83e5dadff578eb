#include "commission/event_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "net/bootp_request.h"
#include "net/ipv4_address.h"
#include "net/socket_errors.h"
#include "output/line_output.h"
#include "output/time_text.h"
#include "net/hardware_address_text.h"

namespace {

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::kBootp: return "BOOTP";
        case Protocol::kDhcp: return "DHCP";
        case Protocol::kNone: break;
    }
    return "-";
}

// The request's kind as the sentences name it: "BOOTP request", "DHCPDISCOVER", ...
std::string MessageName(const RequestFacts& request) {
    if (request.vendorMagic) {
        return "BOOTP request (vendor magic " + VendorMagicText(*request.vendorMagic) + ")";
    }
    return request.messageType ? MessageTypeName(request.messageType) : "BOOTP request";
}

const char* RelayFaultText(RelayFault fault) {
    switch (fault) {
        case RelayFault::kThisNetwork: return "0.0.0.0/8 holds no relay";
        case RelayFault::kLoopback: return "a loopback address is no relay";
        case RelayFault::kMulticast: return "a multicast address is no relay";
        case RelayFault::kBroadcast: return "a broadcast address is no relay";
        case RelayFault::kNetwork: return "a subnet's network address is no relay";
        case RelayFault::kThisHost: return "the relay would be this host";
        case RelayFault::kArrivalLink: return "a relay on the link it came in on is none";
        case RelayFault::kNone: break;
    }
    return "";
}

const char* RelayFaultName(RelayFault fault) {
    switch (fault) {
        case RelayFault::kThisNetwork: return "this_network";
        case RelayFault::kLoopback: return "loopback";
        case RelayFault::kMulticast: return "multicast";
        case RelayFault::kBroadcast: return "broadcast";
        case RelayFault::kNetwork: return "network";
        case RelayFault::kThisHost: return "this_host";
        case RelayFault::kArrivalLink: return "arrival_link";
        case RelayFault::kNone: break;
    }
    return "";
}

// "DHCPOFFER", ..., "BOOTP reply" for type 0.
std::string ReplyName(std::uint8_t replyType) {
    return replyType == 0 ? "BOOTP reply" : MessageTypeName(replyType);
}

std::string InterfaceOf(const CommissionEvent& event) {
    return event.request ? EscapeControlCharacters(event.request->interfaceName.data()) : std::string();
}

// Names from outside (an interface's, which Linux lets hold any byte) need not be UTF-8: bytes
// that are not become U+FFFD rather than the library's exception, which would end the program.
std::string JsonText(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The protocol that configured the unit; none for a unit that is not configured (any more).
Protocol Shown(const UnitProgress& progress) { return progress.Configured() ? progress.protocol : Protocol::kNone; }

// "this host (HW)" for one of this host's own addresses, else the device's hardware address.
std::string HolderText(const AddressHolder& holder) {
    const std::string hw = HardwareAddressText(holder.hardwareAddress.data());
    return holder.thisHost ? "this host (" + hw + ")" : hw;
}

// What the VERIFIED column says: how verification ended (who holds the address is the reason's).
std::string VerifiedText(const UnitProgress& progress, VerifyMode mode) {
    if (mode == VerifyMode::kNone || !progress.Configured()) {
        return "-";
    }
    if (progress.verification != VerifyState::kActive) {
        return "not active";
    }
    return progress.note == VerifyNote::kSenderUnchecked ? "active (behind a router: sender not checked)" : "active";
}

std::string ConfiguredText(const UnitProgress& progress) {
    if (!progress.Configured()) {
        return "no";
    }
    return progress.AlreadyConfigured() ? "already" : ClockTime(progress.configuredAt);
}

// "12:34:56:78:9A:BC (pump 3)": a unit by its hardware address, and its name when it has one.
std::string UnitText(const std::uint8_t* hardwareAddress, const char* name) {
    const std::string hw = HardwareAddressText(hardwareAddress);
    return *name != '\0' ? hw + " (" + EscapeControlCharacters(name) + ")" : hw;
}

// 14200 as "14,200", as a person reads a count at a glance.
std::string GroupedCount(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

}  // namespace

std::string EventText(const CommissionEvent& event) {
    const std::string hw = UnitText(event.hardwareAddress.data(), event.unitName.data());
    const std::string ip = AddressText(event.address);
    const std::string via = event.relay != 0 ? " through the relay " + AddressText(event.relay) : "";
    switch (event.kind) {
        case EventKind::kHeard:
            if (event.reason == HeardReason::kOtherServer) {
                return "Heard " + MessageName(*event.request) + " from " + hw + " on " + InterfaceOf(event) +
                       " for the server " + AddressText(event.otherServer) + ", not this one: not answered";
            }
            return "Heard " + MessageName(*event.request) + " from " + hw + " on " + InterfaceOf(event) +
                   ": not in the list";
        case EventKind::kOffered: return "Offered " + ip + " to " + hw + " on " + InterfaceOf(event) + via;
        case EventKind::kAcknowledged: return "Acknowledged " + ip + " for " + hw + " on " + InterfaceOf(event) + via;
        case EventKind::kInformed:
            return "Answered the DHCPINFORM of " + hw + " at " + ip + " on " + InterfaceOf(event) + via;
        case EventKind::kReplied:
            return "Replied to the BOOTP request of " + hw + " on " + InterfaceOf(event) + " with " + ip + via + ": " +
                   std::to_string(event.sendsDelivered) + " of " + std::to_string(event.sendsTried) +
                   " sends went out";
        case EventKind::kRefused:
            return "Refused " + AddressText(event.refused) + " to " + hw + " on " + InterfaceOf(event) + via +
                   " (DHCPNAK): its address is " + ip;
        case EventKind::kDeclined:
            return hw + " declined " + ip + " (DHCPDECLINE from " + AddressText(event.sender) + " on " +
                   InterfaceOf(event) + "): " +
                   (event.checked ? HolderText(event.holder) + " answers there now"
                                  : "the address is in use on the network");
        case EventKind::kDeclineUnconfirmed:
            return "DHCPDECLINE for " + ip + " of " + hw + " from " + AddressText(event.sender) + " on " +
                   InterfaceOf(event) + " not confirmed: nobody else answers there";
        case EventKind::kConfigured: return hw + " configured with " + ip + " (" + ProtocolName(event.protocol) + ")";
        case EventKind::kAskedAgain:
            return hw + " asked again (" + MessageName(*event.request) + " on " + InterfaceOf(event) + via +
                   "): answered with " + ip;
        case EventKind::kActive: return hw + " at " + ip + " is active";
        case EventKind::kNotActive:
            if (event.error != 0) {
                return hw + " at " + ip + " is not active: this host has no route to " + ip + " (" +
                       SocketErrorName(event.error) + ")";
            }
            return hw + " at " + ip + " is not active: no answer within " +
                   std::to_string(event.verifyWithin.count()) + " s";
        case EventKind::kNoAddressHere:
            return "DHCP needs an IPv4 address on " + InterfaceOf(event) + ": answering only BOOTP there";
        case EventKind::kNotOnLink:
            return "Not answering " + MessageName(*event.request) + " of " + hw + " on " + InterfaceOf(event) +
                   ": its address " + ip +
                   (event.relay != 0 ? " is not in the subnet of the relay " + AddressText(event.relay)
                                     : " is not in a subnet of " + InterfaceOf(event));
        case EventKind::kBadRelay:
            return "Not answering " + MessageName(*event.request) + " of " + hw + " on " + InterfaceOf(event) +
                   " through " + AddressText(event.relay) + ": " + RelayFaultText(event.relayFault);
        case EventKind::kSendFailed:
            if (event.relay != 0) {
                return "Sending to the relay " + AddressText(event.relay) + " for " + hw + " at " + ip +
                       " failed: " + SocketErrorName(event.error);
            }
            return "Sending to " + hw + " at " + ip + " failed: " + SocketErrorName(event.error);
        case EventKind::kAddressInUse:
            switch (event.seen) {
                case InUseSeen::kBeforeReply:
                    return "Not answering " + MessageName(*event.request) + " of " + hw + " on " + InterfaceOf(event) +
                           ": its address " + ip + " is in use: " + HolderText(event.holder) + " answers there now";
                case InUseSeen::kAtStart:
                    return ip + " of " + hw + " is in use: " + HolderText(event.holder) + " answers there now";
                case InUseSeen::kAnswered:
                    return "The answer at " + ip + " came from " + HolderText(event.holder) + ", not from " + hw +
                           ": the address is in use";
            }
            break;
        case EventKind::kAlreadyConfigured: return hw + " answers at " + ip + " now: already configured";
        case EventKind::kOptionLeftOut:
            return "Option " + std::to_string(event.leftOut.tag) + " (" + std::to_string(event.leftOut.bytes) +
                   " bytes) left out of the " + ReplyName(event.leftOut.replyType) + " to " + hw + " on " +
                   InterfaceOf(event) + via + ": the reply would exceed " + std::to_string(event.leftOut.limit) +
                   " bytes";
        case EventKind::kHeardLeftOut:
            return "and " + GroupedCount(event.notShown) + " more unlisted " +
                   (event.notShown == 1 ? "address" : "addresses") + " in the last " +
                   std::to_string(event.notShownWithin.count()) + " s";
    }
    return {};
}

std::string EventJson(const CommissionEvent& event) {
    nlohmann::json object;
    object["event"] = EventName(event.kind);
    object["time"] = IsoTime(event.time);
    if (event.kind == EventKind::kHeardLeftOut) {
        object["count"] = event.notShown;
        object["within_s"] = event.notShownWithin.count();
        return JsonText(object);
    }
    object["hw"] = HardwareAddressText(event.hardwareAddress.data());
    if (event.unitName[0] != '\0') {
        object["name"] = event.unitName.data();
    }
    if (event.kind != EventKind::kHeard) {
        object["ip"] = AddressText(event.address);
    }
    if (event.request) {
        object["interface"] = event.request->interfaceName.data();
        object["kind"] = MessageTypeName(event.request->messageType);
        if (event.request->vendorMagic) {
            object["vendor_magic"] = VendorMagicText(*event.request->vendorMagic);
        }
    }
    if (event.kind == EventKind::kConfigured) {
        object["kind"] = ProtocolName(event.protocol);
    }
    if (event.kind == EventKind::kHeard) {
        object["reason"] = event.reason == HeardReason::kOtherServer ? "another server" : "not in the list";
        if (event.reason == HeardReason::kOtherServer) {
            object["server"] = AddressText(event.otherServer);
        }
    }
    if (event.kind == EventKind::kNotActive && event.error != 0) {
        object["reason"] = "no_route";
    }
    if (event.kind == EventKind::kRefused) {
        object["requested"] = AddressText(event.refused);
    }
    if (event.relay != 0) {
        object["relay"] = AddressText(event.relay);
    }
    if (event.kind == EventKind::kBadRelay) {
        object["relay_fault"] = RelayFaultName(event.relayFault);
    }
    if (event.kind == EventKind::kOptionLeftOut) {
        object["option"] = event.leftOut.tag;
        object["option_bytes"] = event.leftOut.bytes;
        object["reply"] = ReplyName(event.leftOut.replyType);
        object["limit"] = event.leftOut.limit;
    }
    if (event.kind == EventKind::kDeclined || event.kind == EventKind::kDeclineUnconfirmed) {
        object["from"] = AddressText(event.sender);
    }
    if (event.kind == EventKind::kDeclined && event.checked) {
        object["in_use_by"] = HardwareAddressText(event.holder.hardwareAddress.data());
        object["this_host"] = event.holder.thisHost;
    }
    if (event.kind == EventKind::kAddressInUse) {
        object["reason"] = "address_in_use";
        object["in_use_by"] = HardwareAddressText(event.holder.hardwareAddress.data());
        object["this_host"] = event.holder.thisHost;
        object["seen"] = event.seen == InUseSeen::kBeforeReply ? "request"
                         : event.seen == InUseSeen::kAtStart   ? "start"
                                                               : "answer";
    }
    return JsonText(object);
}

std::string InterfaceChangeJson(const std::string& interfaceName, bool back, WallTime time) {
    return JsonText(nlohmann::json{{"event", back ? "interface_back" : "interface_gone"},
                                   {"time", IsoTime(time)},
                                   {"interface", interfaceName}});
}

namespace {

std::string UnitsText(int units) { return std::to_string(units) + (units == 1 ? " unit" : " units"); }

// "1 added, 0 removed, 0 changed; serving 41 units".
std::string ChangeCountsText(const UnitsChange& change, int units) {
    return std::to_string(change.added) + " added, " + std::to_string(change.removed) + " removed, " +
           std::to_string(change.changed) + " changed; serving " + UnitsText(units);
}

const char* UnitsKeptName(UnitsKept why) {
    switch (why) {
        case UnitsKept::kUnreadable: return "unreadable";
        case UnitsKept::kStandardInput: return "standard_input";
        case UnitsKept::kCommandLine: return "command_line";
        case UnitsKept::kChanged: return "changed";
    }
    return "";
}

}  // namespace

std::string ProgressText(const RunCounts& counts) {
    return "Waiting for " + std::to_string(counts.waiting) + " of " + UnitsText(counts.units) + ": " +
           std::to_string(counts.configured) + " configured" +
           (counts.verifying ? ", " + std::to_string(counts.active) + " active" : "");
}

std::string ProgressJson(const RunCounts& counts, WallTime time) {
    return JsonText(nlohmann::json{{"event", "progress"},
                                   {"time", IsoTime(time)},
                                   {"units", counts.units},
                                   {"waiting", counts.waiting},
                                   {"configured", counts.configured},
                                   {"active", counts.active}});
}

std::string UnitsChangeText(const UnitsChange& change, int units) {
    return "Units file read again: " + ChangeCountsText(change, units);
}

std::string UnitsListChangeText(const UnitsChange& change, int units) {
    return "Units list changed: " + ChangeCountsText(change, units);
}

std::string UnitsChangeJson(const UnitsChange& change, int units, WallTime time) {
    return JsonText(nlohmann::json{{"event", "units_read_again"},
                                   {"time", IsoTime(time)},
                                   {"added", change.added},
                                   {"removed", change.removed},
                                   {"changed", change.changed},
                                   {"units", units}});
}

std::string UnitsKeptText(UnitsKept why, int units) {
    switch (why) {
        case UnitsKept::kUnreadable:
            return "Units file not read again: still serving the " + UnitsText(units) + " read before";
        case UnitsKept::kStandardInput:
            return "Units read from standard input cannot be read again: still serving " + UnitsText(units);
        case UnitsKept::kCommandLine:
            return "No units file to read again: still serving the unit of the command line";
        case UnitsKept::kChanged:
            return "Units file changed while it was read: still serving the " + UnitsText(units) + " read before";
    }
    return {};
}

std::string UnitsKeptJson(UnitsKept why, int units, WallTime time) {
    return JsonText(nlohmann::json{
        {"event", "units_kept"}, {"time", IsoTime(time)}, {"why", UnitsKeptName(why)}, {"units", units}});
}

const char* ReasonCodeName(ReasonCode code) {
    switch (code) {
        case ReasonCode::kNone: break;
        case ReasonCode::kNeverAsked: return "never_asked";
        case ReasonCode::kSimilarHwHeard: return "similar_hw_heard";
        case ReasonCode::kOtherServer: return "other_server";
        case ReasonCode::kDeclined: return "declined";
        case ReasonCode::kNotOnLink: return "not_on_link";
        case ReasonCode::kAddressInUse: return "address_in_use";
        case ReasonCode::kUnfinished: return "unfinished";
        case ReasonCode::kNoAgent: return "no_agent";
        case ReasonCode::kNoAnswer: return "no_answer";
        case ReasonCode::kNoRoute: return "no_route";
    }
    return "";
}

namespace {

// "02:00:00:00:00:02 was heard asking 3 times on veth0": what was heard, not that it is the unit.
std::string HeardAskingText(const UnitReason& reason) {
    return HardwareAddressText(reason.hardwareAddress.data()) + " was heard asking " +
           std::to_string(reason.heardCount) + " times on " + EscapeControlCharacters(reason.heardInterface.data());
}

}  // namespace

std::string ReasonText(const UnitReason& reason, const UnitSettings& unit) {
    switch (reason.code) {
        case ReasonCode::kNone: break;
        case ReasonCode::kNeverAsked: return "never asked";
        case ReasonCode::kSimilarHwHeard:
            return "never asked; " + HeardAskingText(reason) + " (a misread label?)";
        case ReasonCode::kOtherServer: return "took an address from the server " + AddressText(reason.server);
        case ReasonCode::kDeclined: return "declined its address";
        case ReasonCode::kNotOnLink: return "asked from outside its subnet";
        case ReasonCode::kAddressInUse: return "address in use by " + HolderText(reason.holder);
        case ReasonCode::kUnfinished: return "asked, but did not take its address";
        case ReasonCode::kNoAgent: return "up, but no SNMP agent (port unreachable)";
        case ReasonCode::kNoAnswer: return "no answer to the probe";
        case ReasonCode::kNoRoute: return "no route to " + AddressText(unit.ipAddress) + " from this host";
    }
    return "";
}

std::vector<std::string> KindNames(std::uint32_t kinds) {
    std::vector<std::string> names;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if ((kinds & (1U << bit)) != 0) {
            names.push_back(MessageTypeName(bit == 0 ? std::nullopt : std::optional<std::uint8_t>(bit)));
        }
    }
    return names;
}

namespace {

std::string EndSentence(RunEnd end) {
    switch (end) {
        case RunEnd::kDone: return "Done";
        case RunEnd::kTimeout: return "Ended at the time limit";
        case RunEnd::kInterrupted: return "Interrupted";
        case RunEnd::kTerminated: return "Terminated";
        case RunEnd::kFailed: return "Ended by a failure";
    }
    return "";
}

const char* EndName(RunEnd end) {
    switch (end) {
        case RunEnd::kDone: return "done";
        case RunEnd::kTimeout: return "timeout";
        case RunEnd::kInterrupted: return "interrupted";
        case RunEnd::kTerminated: return "terminated";
        case RunEnd::kFailed: return "failed";
    }
    return "";
}

using Row = std::vector<std::string>;

// A table of text: columns each as wide as its widest cell (or its width in `widths`), two blanks
// apart, no blanks at a line's end, each line after a '\n'. `forEachRow(take)` hands every row to
// `take` in order; it is called twice, to measure and then to write, so that no more than a row is
// held at a time however many units there are.
template <typename ForEachRow>
void WriteTable(const ForEachRow& forEachRow, std::vector<std::size_t> widths, const TextSink& out) {
    forEachRow([&widths](const Row& row) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    });
    std::string line;
    forEachRow([&widths, &line, &out](const Row& row) {
        line.assign(1, '\n');
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line.append(widths[i] - row[i].size() + 2, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out(line);
    });
}

nlohmann::json TextOrNull(const char* text) { return *text != '\0' ? nlohmann::json(text) : nlohmann::json(nullptr); }

}  // namespace

void WriteSummaryText(const CommissionServer& server, RunEnd end, const TextSink& out) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    // A NAME column only for a file that gave names and a REASON column only when a unit has one,
    // so that a run where all went well reads as before.
    const bool named =
        std::any_of(units.begin(), units.end(), [](const UnitSettings& unit) { return !unit.name.empty(); });
    bool anyReason = false;
    for (std::size_t i = 0; i < units.size() && !anyReason; ++i) {
        anyReason = server.ReasonOf(i).code != ReasonCode::kNone;
    }
    Row header = {"HARDWARE ADDRESS", "ADDRESS", "PROTOCOL", "CONFIGURED", "VERIFIED"};
    if (named) {
        header.push_back("NAME");
    }
    if (anyReason) {
        header.push_back("REASON");
    }
    Row row(header.size());
    const auto unitRows = [&](const auto& take) {
        take(header);
        for (std::size_t i = 0; i < units.size(); ++i) {
            row[0] = HardwareAddressText(units[i].hardwareAddress);
            row[1] = AddressText(units[i].ipAddress);
            row[2] = ProtocolName(Shown(progress[i]));
            row[3] = ConfiguredText(progress[i]);
            row[4] = VerifiedText(progress[i], mode);
            std::size_t next = 5;
            if (named) {
                row[next++] = EscapeControlCharacters(units[i].name);
            }
            if (anyReason) {
                row[next] = ReasonText(server.ReasonOf(i), units[i]);
            }
            take(row);
        }
    };
    // The summary's first line has no line break before it.
    bool first = true;
    const TextSink lines = [&first, &out](std::string_view line) {
        out(first ? line.substr(1) : line);
        first = false;
    };
    // The widest hardware address and IPv4 address, so that every run's columns line up alike.
    WriteTable(unitRows, {17, 15}, lines);
    if (!server.Unlisted().empty()) {
        const auto heardRows = [&server](const auto& take) {
            take(Row{"UNLISTED", "REQUESTS", "KINDS", "INTERFACE", "VENDOR CLASS", "HOST NAME"});
            for (const UnlistedUnit& unit : server.Unlisted()) {
                std::string kinds;
                for (const std::string& kind : KindNames(unit.kinds)) {
                    kinds += (kinds.empty() ? "" : ",") + kind;
                }
                take(Row{HardwareAddressText(unit.hardwareAddress.data()), std::to_string(unit.count), kinds,
                         EscapeControlCharacters(unit.interfaceName.data()),
                         unit.vendorClass[0] != '\0' ? EscapeControlCharacters(unit.vendorClass.data()) : "-",
                         unit.hostName[0] != '\0' ? EscapeControlCharacters(unit.hostName.data()) : "-"});
            }
        };
        WriteTable(heardRows, {}, out);
    }
    out("\n" + EndSentence(end) + ": " + std::to_string(server.ConfiguredCount()) + " of " +
        std::to_string(units.size()) + " configured" +
        (mode == VerifyMode::kNone ? "" : ", " + std::to_string(server.ActiveCount()) + " active") + ".");
}

namespace {

std::string ReasonDetail(const UnitReason& reason, const UnitSettings& unit) {
    switch (reason.code) {
        case ReasonCode::kSimilarHwHeard: return HeardAskingText(reason);
        case ReasonCode::kOtherServer: return AddressText(reason.server);
        case ReasonCode::kAddressInUse: return HolderText(reason.holder);
        case ReasonCode::kNoRoute: return AddressText(unit.ipAddress);
        default: break;
    }
    return "";
}

}  // namespace

std::string CsvCell(std::string_view text) {
    // A spreadsheet takes a cell that begins so as a formula, which a unit's name or what the LAN
    // sent must never become: a leading apostrophe makes it text (OWASP's rule).
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const std::string cell = (formula ? "'" : "") + std::string(text);
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

void WriteSummaryCsv(const CommissionServer& server, const TextSink& out) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    out("hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n");
    std::string csv;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const UnitProgress& unit = progress[i];
        const UnitReason reason = server.ReasonOf(i);
        std::string verified;
        if (mode != VerifyMode::kNone && unit.Configured()) {
            verified = unit.verification == VerifyState::kActive ? "active" : "not_active";
        }
        const Row fields = {
            HardwareAddressText(units[i].hardwareAddress), AddressText(units[i].ipAddress),
            AddressText(units[i].subnetMask), AddressText(units[i].gateway), units[i].name,
            Shown(unit) == Protocol::kNone ? "" : ProtocolName(Shown(unit)),
            unit.Configured() ? IsoTime(unit.configuredAt) : "",
            unit.AlreadyConfigured() ? "true" : "false", verified, ReasonCodeName(reason.code),
            ReasonDetail(reason, units[i])};
        csv.clear();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            csv += (f == 0 ? "" : ",") + CsvCell(fields[f]);
        }
        csv += "\r\n";
        out(csv);
    }
}

void WriteSummaryJson(const CommissionServer& server, RunEnd end, WallTime time, const TextSink& out) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    // The object's keys come out in order: those before "units" first, then a unit at a time,
    // then "unlisted", the last.
    std::string head = JsonText(nlohmann::json{
        {"event", "summary"},
        {"time", IsoTime(time)},
        {"end", EndName(end)},
        {"counts",
         {{"units", units.size()}, {"configured", server.ConfiguredCount()}, {"active", server.ActiveCount()}}}});
    head.pop_back();
    out(head + ",\"units\":[");
    for (std::size_t i = 0; i < units.size(); ++i) {
        const UnitProgress& unit = progress[i];
        nlohmann::json verified = nullptr;
        if (mode != VerifyMode::kNone && unit.Configured()) {
            verified = unit.verification == VerifyState::kActive ? "active" : "not_active";
        }
        nlohmann::json row = {{"hw", HardwareAddressText(units[i].hardwareAddress)},
                              {"ip", AddressText(units[i].ipAddress)},
                              {"mask", AddressText(units[i].subnetMask)},
                              {"gateway", AddressText(units[i].gateway)},
                              {"name", units[i].name.empty() ? nlohmann::json(nullptr) : nlohmann::json(units[i].name)},
                              {"protocol", Shown(unit) == Protocol::kNone ? nlohmann::json(nullptr)
                                                                          : nlohmann::json(ProtocolName(Shown(unit)))},
                              {"configured", unit.Configured() ? nlohmann::json(IsoTime(unit.configuredAt)) : nlohmann::json(nullptr)},
                              {"already_configured", unit.AlreadyConfigured()},
                              {"verified", verified},
                              {"reason", nullptr}};
        const UnitReason reason = server.ReasonOf(i);
        if (reason.code != ReasonCode::kNone) {
            nlohmann::json why = {{"code", ReasonCodeName(reason.code)}};
            switch (reason.code) {
                case ReasonCode::kSimilarHwHeard:
                    why["heard_hw"] = HardwareAddressText(reason.hardwareAddress.data());
                    why["heard_count"] = reason.heardCount;
                    why["heard_interface"] = reason.heardInterface.data();
                    break;
                case ReasonCode::kOtherServer: why["server"] = AddressText(reason.server); break;
                case ReasonCode::kAddressInUse:
                    why["in_use_by"] = HardwareAddressText(reason.holder.hardwareAddress.data());
                    why["this_host"] = reason.holder.thisHost;
                    break;
                case ReasonCode::kNoRoute: why["address"] = AddressText(units[i].ipAddress); break;
                default: break;
            }
            row["reason"] = std::move(why);
        }
        if (unit.note == VerifyNote::kSenderUnchecked && unit.verification == VerifyState::kActive) {
            row["sender_checked"] = false;
        }
        out((i == 0 ? "" : ",") + JsonText(row));
    }
    nlohmann::json unlisted = nlohmann::json::array();
    for (const UnlistedUnit& unit : server.Unlisted()) {
        unlisted.push_back({{"hw", HardwareAddressText(unit.hardwareAddress.data())},
                            {"kinds", KindNames(unit.kinds)},
                            {"count", unit.count},
                            {"interface", unit.interfaceName.data()},
                            {"vendor_class", TextOrNull(unit.vendorClass.data())},
                            {"host_name", TextOrNull(unit.hostName.data())}});
    }
    out("],\"unlisted\":" + JsonText(unlisted) + "}");
}
