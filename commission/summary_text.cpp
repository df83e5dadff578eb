// The closing summary of a run in its three forms: a table for a person, the report's CSV and
// one JSON object; and the reasons a unit did not end configured and active, which all three give.
#include <algorithm>
#include <iterator>

#include "commission/event_text.h"
#include "commission/event_text_shared.h"
#include "commission/given_text.h"
#include "net/ipv4_address.h"
#include "output/line_output.h"
#include "output/text_width.h"
#include "output/time_text.h"
#include "net/hardware_address_text.h"

namespace {

struct EndWords {
    RunEnd key;
    const char* name;      // JSON's end
    const char* sentence;  // the text's last line
};
constexpr EndWords kEnds[] = {
    {RunEnd::kDone, "done", "Done"},
    {RunEnd::kTimeout, "timeout", "Ended at the time limit"},
    {RunEnd::kInterrupted, "interrupted", "Interrupted"},
    {RunEnd::kTerminated, "terminated", "Terminated"},
    {RunEnd::kFailed, "failed", "Ended by a failure"},
};

// A reason's code (JSON's and the report's), and its words around its detail (ReasonDetail):
// "took an address from the server " and 198.51.100.1.
struct ReasonWords {
    ReasonCode key;
    const char* code;
    const char* before;
    const char* after;
};
constexpr ReasonWords kReasons[] = {
    {ReasonCode::kNone, "", "", ""},
    {ReasonCode::kNeverAsked, "never_asked", "never asked", ""},
    {ReasonCode::kSimilarHwHeard, "similar_hw_heard", "never asked; ", " (a misread label?)"},
    {ReasonCode::kOtherServer, "other_server", "took an address from the server ", ""},
    {ReasonCode::kDeclined, "declined", "declined its address", ""},
    {ReasonCode::kNotOnLink, "not_on_link", "asked from outside its subnet", ""},
    {ReasonCode::kAddressInUse, "address_in_use", "address in use by ", ""},
    {ReasonCode::kUnfinished, "unfinished", "asked, but did not take its address", ""},
    {ReasonCode::kNoAgent, "no_agent", "up, but no SNMP agent (port unreachable)", ""},
    {ReasonCode::kNoSnmpAnswer, "no_snmp_answer",
     "answers at its address, but not to SNMP: a wrong community, or an agent that drops the request", ""},
    {ReasonCode::kNoAnswer, "no_answer", "no answer to the probe", ""},
    {ReasonCode::kNoRoute, "no_route", "no route to ", " from this host"},
};

// The protocol that configured the unit; none for a unit that is not configured (any more).
Protocol Shown(const UnitProgress& progress) { return progress.Configured() ? progress.protocol : Protocol::kNone; }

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

// "02:00:00:00:00:02 was heard asking 3 times on veth0": what was heard, not that it is the unit.
std::string HeardAskingText(const UnitReason& reason) {
    return HardwareAddressText(reason.hardwareAddress.data()) + " was heard asking " +
           std::to_string(reason.heardCount) + " times on " + EscapeControlCharacters(reason.heardInterface.data());
}

// What a reason names: the address heard, the other server, the device in the way, the address
// with no route to it; empty for the others.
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

using Row = std::vector<std::string>;

// A table of text: columns each as wide as its widest cell on a terminal (or its width in `widths`), two blanks
// apart, no blanks at a line's end, each line after a '\n'. `forEachRow(take)` hands every row to
// `take` in order; it is called twice, to measure and then to write, so that no more than a row is
// held at a time however many units there are.
template <typename ForEachRow>
void WriteTable(const ForEachRow& forEachRow, std::vector<std::size_t> widths, const TextSink& out) {
    forEachRow([&widths](const Row& row) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    });
    std::string line;
    forEachRow([&widths, &line, &out](const Row& row) {
        line.assign(1, '\n');
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out(line);
    });
}

nlohmann::json TextOrNull(const char* text) { return *text != '\0' ? nlohmann::json(text) : nlohmann::json(nullptr); }

}  // namespace

const char* ReasonCodeName(ReasonCode code) { return WordsOf(kReasons, code).code; }

std::string ReasonSentence(ReasonCode code, const std::string& detail) {
    const ReasonWords& words = WordsOf(kReasons, code);
    return words.before + detail + words.after;
}

std::string ReasonText(const UnitReason& reason, const UnitSettings& unit) {
    return ReasonSentence(reason.code, ReasonDetail(reason, unit));
}

void WriteSummaryText(const CommissionServer& server, RunEnd end, const TextSink& out) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    // A NAME column only for a file that gave names and a REASON column only when a unit has one,
    // so that a run where all went well reads as before.
    const bool named =
        std::any_of(units.begin(), units.end(), [](const UnitSettings& unit) { return !unit.name.empty(); });
    const bool given = std::any_of(units.begin(), units.end(),
                                   [](const UnitSettings& unit) { return unit.options.extras != nullptr; });
    bool anyReason = false;
    for (std::size_t i = 0; i < units.size() && !anyReason; ++i) {
        anyReason = server.ReasonOf(i).code != ReasonCode::kNone;
    }
    Row header = {"HARDWARE ADDRESS", "ADDRESS", "PROTOCOL", "CONFIGURED", "VERIFIED"};
    if (named) {
        header.push_back("NAME");
    }
    if (given) {
        header.push_back("GIVEN");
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
            if (given) {
                const UnitExtras* extras = units[i].options.extras.get();
                row[next++] = extras ? EscapeControlCharacters(GivenText(*extras)) : "-";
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
    // Every unit's verification ended, but not every unit is configured and active: the run ended
    // rather than got done.
    const char* sentence = end == RunEnd::kDone && !server.Succeeded() ? "Ended" : WordsOf(kEnds, end).sentence;
    out("\n" + std::string(sentence) + ": " + std::to_string(server.ConfiguredCount()) + " of " +
        std::to_string(units.size()) + " configured" +
        (mode == VerifyMode::kNone ? "" : ", " + std::to_string(server.ActiveCount()) + " active") + ".");
}

std::string CsvCell(std::string_view text, char separator) {
    // A spreadsheet takes a cell that begins so as a formula, which a unit's name or what the LAN
    // sent must never become: a leading apostrophe makes it text (OWASP's rule).
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const std::string cell = (formula ? "'" : "") + std::string(text);
    const char quotedWhen[] = {separator, '"', '\r', '\n', '\0'};  // find_first_of's set, ended
    if (cell.find_first_of(quotedWhen) == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

namespace {

// The report's columns, which a script reads by name.
constexpr const char* kReportColumns[] = {"hw",       "ip",                 "mask",     "gateway", "name",  "protocol",
                                          "configured", "already_configured", "verified", "reason",  "detail"};

// A row of cells, each quoted as `form` needs, and CRLF.
std::string CsvRow(const Row& cells, const CsvForm& form) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) {
            row += form.separator;
        }
        row += CsvCell(cells[i], form.separator);
    }
    return row + "\r\n";
}

// An unlisted device's row in the units' columns: its hardware address, the host name it gave as
// its name, "unlisted" as its reason and, as the detail, what it was heard asking, where, and its
// vendor class; the rest, which only a listed unit has, empty.
Row UnlistedRow(const UnlistedUnit& unit) {
    const std::string times = unit.count == 1 ? "once" : std::to_string(unit.count) + " times";
    std::string detail = "heard asking " + times + " on " + EscapeControlCharacters(unit.interfaceName.data()) + " by";
    for (const std::string& kind : KindNames(unit.kinds)) {
        detail += " " + kind;
    }
    if (unit.vendorClass[0] != '\0') {
        detail += "; vendor class " + EscapeControlCharacters(unit.vendorClass.data());
    }
    Row row(std::size(kReportColumns));
    row[0] = HardwareAddressText(unit.hardwareAddress.data());
    row[4] = EscapeControlCharacters(unit.hostName.data());
    row[9] = "unlisted";
    row[10] = std::move(detail);
    return row;
}

}  // namespace

void WriteSummaryCsv(const CommissionServer& server, const TextSink& out, const CsvForm& form) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    const Row header(std::begin(kReportColumns), std::end(kReportColumns));
    // UTF-8's byte-order mark, which tells a spreadsheet the text's encoding.
    out((form.byteOrderMark ? "\xEF\xBB\xBF" : "") + CsvRow(header, form));
    Row fields(std::size(kReportColumns));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const UnitProgress& unit = progress[i];
        const UnitReason reason = server.ReasonOf(i);
        std::string verified;
        if (mode != VerifyMode::kNone && unit.Configured()) {
            verified = unit.verification == VerifyState::kActive ? "active" : "not_active";
        }
        fields[0] = HardwareAddressText(units[i].hardwareAddress);
        fields[1] = AddressText(units[i].ipAddress);
        fields[2] = AddressText(units[i].subnetMask);
        fields[3] = AddressText(units[i].gateway);
        fields[4] = units[i].name;
        fields[5] = Shown(unit) == Protocol::kNone ? "" : ProtocolName(Shown(unit));
        fields[6] = unit.Configured() ? IsoTime(unit.configuredAt) : "";
        fields[7] = unit.AlreadyConfigured() ? "true" : "false";
        fields[8] = verified;
        fields[9] = ReasonCodeName(reason.code);
        fields[10] = ReasonDetail(reason, units[i]);
        out(CsvRow(fields, form));
    }
    for (const UnlistedUnit& unit : server.Unlisted()) {
        out(CsvRow(UnlistedRow(unit), form));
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
        {"end", WordsOf(kEnds, end).name},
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
        if (const UnitExtras* extras = units[i].options.extras.get()) {
            nlohmann::json given = nlohmann::json::object();
            AddGivenJson(*extras, given);
            row["given"] = given;
        }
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

void WriteReport(const CommissionServer& server, const ReportForm& form, RunEnd end, WallTime time,
                 const TextSink& out) {
    if (form.kind == ReportKind::kJson) {
        WriteSummaryJson(server, end, time, out);
        out("\n");
        return;
    }
    WriteSummaryCsv(server, out, form.csv);
}
