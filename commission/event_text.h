// The forms in which commission's events and its closing summary are shown: a sentence for a
// person, a JSON object on one line for a program. The command line and the desktop window show
// the same ones; where each goes is theirs to choose.
#pragma once

#include <string>

#include "commission/commission_event.h"
#include "commission/commission_server.h"

// "Offered 192.0.2.20 to 12:34:56:78:9A:BC on eth1", ...; the interface's name escaped.
std::string EventText(const CommissionEvent& event);
// {"event":"offered","hw":"12:34:56:78:9A:BC",...}; the interface's name as the kernel gives it.
std::string EventJson(const CommissionEvent& event);
// A followed interface that went away, or came back (`back`): {"event":"interface_gone",...}.
std::string InterfaceChangeJson(const std::string& interfaceName, bool back, WallTime time);

// How a run ended: every unit done, the time limit, Ctrl+C, SIGTERM, or a failure of its own.
enum class RunEnd { kDone, kTimeout, kInterrupted, kTerminated, kFailed };

// The reason's code as JSON and the report name it: "never_asked", ...; "" for none.
const char* ReasonCodeName(ReasonCode code);
// The reason in words, with its detail: "never asked; 12:34:56:78:9A:CB asked (a misread label?)".
std::string ReasonText(const UnitReason& reason, const UnitSettings& unit);

// A header line and a line a unit: its addresses, the protocol that configured it, when (local
// time), how its verification ended, its name and why it did not end configured and active; the
// unlisted units heard; then one line of how the run ended and its counts.
std::string SummaryText(const CommissionServer& server, RunEnd end);
// The summary as CSV for --report: a header row, then a row per unit with its reason's code and
// its detail (the address heard, the other server, the device in the way), each ending in CRLF.
std::string SummaryCsv(const CommissionServer& server);
// {"event":"summary","time":...,"end":...,"counts":{...},"units":[...],"unlisted":[...]}, made at `time`.
std::string SummaryJson(const CommissionServer& server, RunEnd end, WallTime time);
