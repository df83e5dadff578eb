/*
 * Turns the Serve settings, typed or given as options, into a ServeChoice, and builds the
 * interface list offered for them. Each reader returns an empty text on success or the first fault
 * it finds. It writes into the choice only when everything it read was good.
 */
#include "commission_ui/serve_choice.h"

#include <algorithm>
#include <utility>

#include "commission/commission_event.h"
#include "net/status_probe.h"

const char* VerifyModeText(VerifyMode mode) {
    switch (mode) {
        case VerifyMode::kPing: return "ping";
        case VerifyMode::kNone: return "none";
        case VerifyMode::kSnmp: break;
    }
    return "snmp";
}

const char kCommunityFault[] = "the community must be 1 to 32 printable ASCII characters";

std::vector<InterfaceEntry> InterfaceEntries(std::span<const HostInterface> interfaces, const std::string& current) {
    // The empty name stands first, so an empty `current` matches it and is never added a second
    // time.
    std::vector<InterfaceEntry> entries{{"", "All interfaces"}};
    for (const HostInterface& interface : interfaces) {
        if (interface.up && !interface.loopback && !interface.addresses.empty()) {
            entries.push_back({interface.name, interface.name + " (" + AddressText(interface.addresses.front().address) + ")"});
        }
    }
    if (std::none_of(entries.begin(), entries.end(), [&current](const InterfaceEntry& entry) {
            return entry.name == current;
        })) {
        entries.push_back({current, current});
    }
    return entries;
}

std::string ReadServeChoice(const std::string& interfaceName, const std::string& verify, const std::string& community,
                            ServeChoice& choice) {
    ServeChoice read;
    // A name of kInterfaceNameSize characters or more, or one with a slash, space or tab, is
    // refused before anything else is read.
    if (interfaceName.size() >= kInterfaceNameSize || interfaceName.find_first_of("/ \t") != std::string::npos) {
        return "interface '" + interfaceName + "': not an interface's name";
    }
    read.interfaceName = interfaceName;
    // "snmp" needs no branch of its own: it keeps the kSnmp that ServeChoice starts with.
    if (verify == "ping") {
        read.verify = VerifyMode::kPing;
    } else if (verify == "none") {
        read.verify = VerifyMode::kNone;
    } else if (verify != "snmp") {
        return "verify by snmp, ping or none, not '" + verify + "'";
    }
    if (!IsProbeCommunity(community)) {
        return kCommunityFault;
    }
    read.community = community;
    // Copied only now, so a fault leaves `choice` as it was.
    choice = read;
    return "";
}

std::string ReadServeDefaults(const std::string& mask, const std::string& gateway, ServeChoice& choice) {
    UnitDefaults defaults;
    for (const auto& [option, text] : {std::pair<const char*, const std::string&>{"mask", mask}, {"gateway", gateway}}) {
        // An empty field is no fault; that default is left unset.
        if (text.empty()) {
            continue;
        }
        if (std::string fault = ReadDefault(option, text, defaults); !fault.empty()) {
            return fault;
        }
    }
    choice.mask = mask;
    choice.gateway = gateway;
    choice.defaults = defaults;
    return "";
}
