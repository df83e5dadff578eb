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

// A header line and a line a unit: its addresses, the protocol that configured it, when (local
// time), and how its verification ended.
std::string SummaryText(const CommissionServer& server);
// {"event":"summary","time":...,"units":[...]}, made at `time`.
std::string SummaryJson(const CommissionServer& server, WallTime time);
