// The forms in which commission's events and its closing summary are shown: a sentence for a
// person, a JSON object on one line for a program. The command line and the desktop window show
// the same ones; where each goes is theirs to choose.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/commission_event.h"
#include "commission/commission_server.h"
#include "commission/report_form.h"

// "Offered 192.0.2.20 to 12:34:56:78:9A:BC on eth1", ...; the interface's name escaped.
std::string EventText(const CommissionEvent& event);
// {"event":"offered","hw":"12:34:56:78:9A:BC",...}; the interface's name as the kernel gives it.
std::string EventJson(const CommissionEvent& event);
// A followed interface that went away, or came back (`back`): {"event":"interface_gone",...}.
std::string InterfaceChangeJson(const std::string& interfaceName, bool back, WallTime time);

// "Waiting for 3 of 40 units: 37 configured, 35 active" (without the active ones when nothing is
// verified): the status line kept current on a terminal, and the line written every while elsewhere.
std::string ProgressText(const RunCounts& counts);
// {"event":"progress","time":...,"units":40,"waiting":3,"configured":37,"active":35}.
std::string ProgressJson(const RunCounts& counts, WallTime time);

// The units file read again (SIGHUP): "Units file read again: 1 added, 0 removed, 0 changed;
// serving 41 units", and {"event":"units_read_again",...} with the same counts.
std::string UnitsChangeText(const UnitsChange& change, int units);
// The desktop window's list changed while serving: "Units list changed: 1 added, ..." as above.
std::string UnitsListChangeText(const UnitsChange& change, int units);
std::string UnitsChangeJson(const UnitsChange& change, int units, WallTime time);
// Why a SIGHUP left the units served as they were.
enum class UnitsKept {
    kUnreadable,     // the file could not be read, or has faults (each already said)
    kStandardInput,  // read from standard input, which cannot be read again
    kCommandLine,    // the one unit of --hw and --ip: no file
    kChanged,        // the file was written or replaced while it was read
};
std::string UnitsKeptText(UnitsKept why, int units);
// {"event":"units_kept","time":...,"why":"unreadable","units":40}.
std::string UnitsKeptJson(UnitsKept why, int units, WallTime time);

// The protocol that configured a unit: "BOOTP", "DHCP", or "-" for none.
const char* ProtocolName(Protocol protocol);
// The kinds an unlisted unit asked with (UnlistedUnit::kinds), as MessageTypeName names them:
// "BOOTP", "DHCPDISCOVER".
std::vector<std::string> KindNames(std::uint32_t kinds);

// How a run ended: every unit done, the time limit, Ctrl+C, SIGTERM, or a failure of its own.
enum class RunEnd { kDone, kTimeout, kInterrupted, kTerminated, kFailed };

// The reason's code as JSON and the report name it: "never_asked", ...; "" for none.
const char* ReasonCodeName(ReasonCode code);
// The reason in words, with its detail: "never asked; 12:34:56:78:9A:CB was heard asking 3 times on
// eth1 (a misread label?)".
std::string ReasonText(const UnitReason& reason, const UnitSettings& unit);

// Where a summary goes as it is made, a piece at a time: however many units a run had, no more
// than a unit's row of it is held at once.
using TextSink = std::function<void(std::string_view)>;

// A header line and a line a unit: its addresses, the protocol that configured it, when (local
// time), how its verification ended, its name and why it did not end configured and active; the
// unlisted units heard; then one line of how the run ended and its counts. No line break after it.
void WriteSummaryText(const CommissionServer& server, RunEnd end, const TextSink& out);
// A CSV cell: a text that begins with =, +, -, @, a tab or a carriage return gets a leading ' so
// that no spreadsheet takes it for a formula; then in double quotes when it holds the separator, a
// quote or a line break (RFC 4180).
std::string CsvCell(std::string_view text, char separator = ',');
// The summary as CSV for --report and the window's Export, in `form` (its separator, and UTF-8's
// byte-order mark first if asked): a header row, then a row per unit with its reason's code and its
// detail (the address heard, the other server, the device in the way), each ending in CRLF; then
// a row for each unlisted device heard: its hardware address, its host name as the name, "unlisted"
// as the reason, and as the detail "heard asking 3 times on eth1 by DHCPDISCOVER DHCPREQUEST;
// vendor class X"; its other cells empty.
void WriteSummaryCsv(const CommissionServer& server, const TextSink& out, const CsvForm& form = {});
// {"event":"summary","time":...,"end":...,"counts":{...},"units":[...],"unlisted":[...]}, made at `time`.
void WriteSummaryJson(const CommissionServer& server, RunEnd end, WallTime time, const TextSink& out);
// The report in `form`: WriteSummaryCsv's, or WriteSummaryJson's object and a line break (the same
// object --json prints last, so that one reader takes both).
void WriteReport(const CommissionServer& server, const ReportForm& form, RunEnd end, WallTime time,
                 const TextSink& out);
