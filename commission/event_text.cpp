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
#include "unit/hardware_address_text.h"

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
    const std::string kind = MessageTypeName(request.messageType);
    return kind == "BOOTP" ? "BOOTP request" : kind;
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

// A unit that asked only from off its subnet and was not served.
bool NotOnLink(const UnitProgress& progress) { return progress.notOnLink && !progress.configured; }

std::string InterfaceOf(const CommissionEvent& event) {
    return event.request ? EscapeControlCharacters(event.request->interfaceName.data()) : std::string();
}

// Names from outside (an interface's, which Linux lets hold any byte) need not be UTF-8: bytes
// that are not become U+FFFD rather than the library's exception, which would end the program.
std::string JsonText(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The protocol that configured the unit; none for a unit that is not configured (any more).
Protocol Shown(const UnitProgress& progress) { return progress.configured ? progress.protocol : Protocol::kNone; }

// "this host (HW)" for one of this host's own addresses, else the device's hardware address.
std::string HolderText(const AddressHolder& holder) {
    const std::string hw = HardwareAddressText(holder.hardwareAddress.data());
    return holder.thisHost ? "this host (" + hw + ")" : hw;
}

// What the VERIFIED column says: how verification ended, or who holds the unit's address.
std::string VerifiedText(const UnitProgress& progress, VerifyMode mode) {
    if (progress.declined) {
        return "declined";
    }
    if (NotOnLink(progress)) {
        return "not on link";
    }
    if (progress.inUse && progress.verification != VerifyState::kActive) {
        return "address in use by " + HolderText(progress.holder);
    }
    if (mode == VerifyMode::kNone || !progress.configured) {
        return "-";
    }
    if (progress.verification != VerifyState::kActive) {
        return "not active";
    }
    return progress.senderUnchecked ? "active (behind a router: sender not checked)" : "active";
}

std::string ConfiguredText(const UnitProgress& progress) {
    if (!progress.configured) {
        return "no";
    }
    return progress.alreadyConfigured ? "already" : ClockTime(progress.configuredAt);
}

const char* VerifiedJson(const UnitProgress& progress, VerifyMode mode) {
    if (progress.declined) {
        return "declined";
    }
    if (NotOnLink(progress)) {
        return "not_on_link";
    }
    if (progress.inUse && progress.verification != VerifyState::kActive) {
        return "address_in_use";
    }
    if (mode == VerifyMode::kNone || !progress.configured) {
        return "-";
    }
    return progress.verification == VerifyState::kActive ? "active" : "not active";
}

// "12:34:56:78:9A:BC (pump 3)": a unit by its hardware address, and its name when it has one.
std::string UnitText(const std::uint8_t* hardwareAddress, const char* name) {
    const std::string hw = HardwareAddressText(hardwareAddress);
    return *name != '\0' ? hw + " (" + EscapeControlCharacters(name) + ")" : hw;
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
        case EventKind::kDeclined: return hw + " declined " + ip + ": the address is in use on the network";
        case EventKind::kConfigured: return hw + " configured with " + ip + " (" + ProtocolName(event.protocol) + ")";
        case EventKind::kAskedAgain:
            return hw + " asked again (" + MessageName(*event.request) + " on " + InterfaceOf(event) + via +
                   "): answered with " + ip;
        case EventKind::kActive: return hw + " at " + ip + " is active";
        case EventKind::kNotActive:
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
                       " failed: " + SocketErrorText(event.error);
            }
            return "Sending to " + hw + " at " + ip + " failed: " + SocketErrorText(event.error);
        case EventKind::kAddressInUse:
            switch (event.seen) {
                case InUseSeen::kBeforeReply:
                    return "Not answering " + MessageName(*event.request) + " of " + hw + " on " + InterfaceOf(event) +
                           ": its address " + ip + " is in use by " + HolderText(event.holder);
                case InUseSeen::kAtStart: return ip + " of " + hw + " is in use by " + HolderText(event.holder);
                case InUseSeen::kAnswered:
                    return "The answer at " + ip + " came from " + HolderText(event.holder) + ", not from " + hw +
                           ": the address is in use";
            }
            break;
        case EventKind::kAlreadyConfigured: return hw + " already answers at " + ip + ": already configured";
    }
    return {};
}

std::string EventJson(const CommissionEvent& event) {
    nlohmann::json object;
    object["event"] = EventName(event.kind);
    object["time"] = IsoTime(event.time);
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
    if (event.kind == EventKind::kRefused) {
        object["requested"] = AddressText(event.refused);
    }
    if (event.relay != 0) {
        object["relay"] = AddressText(event.relay);
    }
    if (event.kind == EventKind::kBadRelay) {
        object["relay_fault"] = RelayFaultName(event.relayFault);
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

std::string SummaryText(const CommissionServer& server) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    char row[160];
    std::snprintf(row, sizeof row, "%-17s  %-15s  %-8s  %-10s  %s", "HARDWARE ADDRESS", "ADDRESS", "PROTOCOL",
                  "CONFIGURED", "VERIFIED");
    // A NAME column only for a file that gave names, so that other runs read as before; it comes
    // last, after the widest verification.
    const bool named =
        std::any_of(units.begin(), units.end(), [](const UnitSettings& unit) { return !unit.name.empty(); });
    std::size_t verifiedWidth = std::strlen("VERIFIED");
    for (std::size_t i = 0; named && i < units.size(); ++i) {
        verifiedWidth = std::max(verifiedWidth, VerifiedText(progress[i], mode).size());
    }
    const auto nameColumn = [named, verifiedWidth](const std::string& verified, const std::string& name) {
        return named ? std::string(verifiedWidth - verified.size(), ' ') + "  " + EscapeControlCharacters(name)
                     : std::string();
    };
    std::string text = row + nameColumn("VERIFIED", "NAME");
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::string verified = VerifiedText(progress[i], mode);
        std::snprintf(row, sizeof row, "\n%-17s  %-15s  %-8s  %-10s  %s",
                      HardwareAddressText(units[i].hardwareAddress).c_str(), AddressText(units[i].ipAddress).c_str(),
                      ProtocolName(Shown(progress[i])), ConfiguredText(progress[i]).c_str(), verified.c_str());
        text += row + nameColumn(verified, units[i].name);
    }
    return text;
}

std::string SummaryJson(const CommissionServer& server, WallTime time) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < units.size(); ++i) {
        nlohmann::json row = {{"hw", HardwareAddressText(units[i].hardwareAddress)},
                              {"ip", AddressText(units[i].ipAddress)},
                              {"protocol", ProtocolName(Shown(progress[i]))},
                              {"configured", progress[i].configured ? IsoTime(progress[i].configuredAt) : "no"},
                              {"verified", VerifiedJson(progress[i], mode)}};
        if (progress[i].alreadyConfigured && progress[i].configured) {
            row["already_configured"] = true;
        }
        if (progress[i].inUse) {
            row["in_use_by"] = HardwareAddressText(progress[i].holder.hardwareAddress.data());
            row["in_use_by_this_host"] = progress[i].holder.thisHost;
        }
        if (progress[i].senderUnchecked && progress[i].verification == VerifyState::kActive) {
            row["sender_checked"] = false;
        }
        if (!units[i].name.empty()) {
            row["name"] = units[i].name;
        }
        if (progress[i].declined) {
            row["reason"] = "declined";
        } else if (NotOnLink(progress[i])) {
            row["reason"] = "not_on_link";
        }
        rows.push_back(std::move(row));
    }
    return JsonText(nlohmann::json{{"event", "summary"}, {"time", IsoTime(time)}, {"units", rows}});
}
