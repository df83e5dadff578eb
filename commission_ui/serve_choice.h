// How to serve, as the Serve dialog and the command line give it: the interface, the
// verification, the community and the defaults of rows that lack a mask or gateway, each read and
// checked the same way from both.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "commission/unit_row.h"
#include "net/host_interfaces.h"

struct ServeChoice {
    std::string interfaceName;  // empty: every interface
    VerifyMode verify = VerifyMode::kSnmp;
    std::string community = "public";
    // As given (empty: none), and as read: what a units file's rows without them take.
    std::string mask;
    std::string gateway;
    UnitDefaults defaults;
};

// "snmp", "ping", "none".
const char* VerifyModeText(VerifyMode mode);

// The fault of a community that verify would not send.
extern const char kCommunityFault[];

// An entry of the Serve dialog's interface list: the name served on (empty: every interface) and
// the text shown.
struct InterfaceEntry {
    std::string name;
    std::string text;

    bool operator==(const InterfaceEntry&) const = default;
};

// Every interface first, then each of this host's interfaces that may be served on (up, not
// loopback, with an IPv4 address) by its name and first address. `current`, when it is none of
// them (an interface that is down now, or gone), is kept at the end by its name alone.
std::vector<InterfaceEntry> InterfaceEntries(std::span<const HostInterface> interfaces, const std::string& current);

// The three as typed into `choice`: empty, or the fault of the first that is wrong.
std::string ReadServeChoice(const std::string& interfaceName, const std::string& verify, const std::string& community,
                            ServeChoice& choice);

// The default mask and gateway as typed into `choice`: empty, or the fault of the first that is
// wrong, in --mask's and --gateway's words as wrenset-cli commission says them.
std::string ReadServeDefaults(const std::string& mask, const std::string& gateway, ServeChoice& choice);
