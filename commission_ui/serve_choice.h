// How to serve, as the Serve dialog and the command line give it: the interface, the
// verification and the community, each read and checked the same way from both.
#pragma once

#include <string>

#include "commission/commission_server.h"

struct ServeChoice {
    std::string interfaceName;  // empty: every interface
    VerifyMode verify = VerifyMode::kSnmp;
    std::string community = "public";
};

// "snmp", "ping", "none".
const char* VerifyModeText(VerifyMode mode);

// The three as typed into `choice`: empty, or the fault of the first that is wrong.
std::string ReadServeChoice(const std::string& interfaceName, const std::string& verify, const std::string& community,
                            ServeChoice& choice);
