#include "commission/event_text.h"

#include "commission/event_text_shared.h"
#include "commission/given_text.h"
#include "net/bootp_request.h"
#include "net/ipv4_address.h"
#include "net/socket_errors.h"
#include "output/line_output.h"
#include "output/time_text.h"
#include "net/hardware_address_text.h"

namespace {

struct ProtocolWords {
    Protocol key;
    const char* name;
};
constexpr ProtocolWords kProtocols[] = {
    {Protocol::kNone, "-"},
    {Protocol::kBootp, "BOOTP"},
    {Protocol::kDhcp, "DHCP"},
};

struct RelayFaultWords {
    RelayFault key;
    const char* name;  // JSON's relay_fault
    const char* text;
};
constexpr RelayFaultWords kRelayFaults[] = {
    {RelayFault::kNone, "", ""},
    {RelayFault::kThisNetwork, "this_network", "0.0.0.0/8 holds no relay"},
    {RelayFault::kLoopback, "loopback", "a loopback address is no relay"},
    {RelayFault::kMulticast, "multicast", "a multicast address is no relay"},
    {RelayFault::kBroadcast, "broadcast", "a broadcast address is no relay"},
    {RelayFault::kNetwork, "network", "a subnet's network address is no relay"},
    {RelayFault::kThisHost, "this_host", "the relay would be this host"},
    {RelayFault::kArrivalLink, "arrival_link", "a relay on the link it came in on is none"},
};

// Why a request was heard and not answered, as JSON's reason says it.
struct HeardWords {
    HeardReason key;
    const char* reason;
};
constexpr HeardWords kHeardReasons[] = {
    {HeardReason::kNotListed, "not in the list"},
    {HeardReason::kOtherServer, "another server"},
};

// Where an address was found in use, as JSON's seen says it.
struct SeenWords {
    InUseSeen key;
    const char* seen;
};
constexpr SeenWords kSeen[] = {
    {InUseSeen::kBeforeReply, "request"},
    {InUseSeen::kAtStart, "start"},
    {InUseSeen::kAnswered, "answer"},
};

// The request's kind as the sentences name it: "BOOTP request", "DHCPDISCOVER", ...
std::string MessageName(const RequestFacts& request) {
    if (request.vendorMagic) {
        return "BOOTP request (vendor magic " + VendorMagicText(*request.vendorMagic) + ")";
    }
    return request.messageType ? MessageTypeName(request.messageType) : "BOOTP request";
}

// "DHCPOFFER", ..., "BOOTP reply" for type 0.
std::string ReplyName(std::uint8_t replyType) {
    return replyType == 0 ? "BOOTP reply" : MessageTypeName(replyType);
}

std::string InterfaceOf(const CommissionEvent& event) {
    return event.request ? EscapeControlCharacters(event.request->interfaceName.data()) : std::string();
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

std::string HeardText(const CommissionEvent& event, const std::string& hw) {
    if (event.reason == HeardReason::kOtherServer) {
        return "Heard " + MessageName(*event.request) + " from " + hw + " on " + InterfaceOf(event) + " for the server " +
               AddressText(event.otherServer) + ", not this one: not answered";
    }
    std::string text =
        "Heard " + MessageName(*event.request) + " from " + hw + " on " + InterfaceOf(event) + ": not in the list";
    if (event.nearListed) {
        const NearListedUnit& nearUnit = *event.nearListed;
        const std::string named = nearUnit.name[0] != '\0' ? EscapeControlCharacters(nearUnit.name.data())
                                                           : "the unit at " + AddressText(nearUnit.address);
        text += "; " + named + " is listed as " + HardwareAddressText(nearUnit.hardwareAddress.data()) +
                " (a misread label?)";
    }
    return text;
}

// Nothing came to the port: a firewall is the likely cause, and what it says of this program, if
// that could be read, tells the user where to look.
std::string PortQuietText(const CommissionEvent& event) {
    const std::string head = "Nothing heard on UDP port 67 for " + std::to_string(event.quietFor.count()) +
                             " s: if units are asking, a firewall may drop their requests";
    switch (event.inboundRule) {
        case InboundRule::kAllowed: return head + " (Windows Firewall has an inbound rule that allows this program)";
        case InboundRule::kBlocked: return head + " (Windows Firewall has an inbound rule that blocks this program)";
        case InboundRule::kNone:
            return head + " (Windows Firewall has no inbound rule for this program: allow it UDP port 67)";
        case InboundRule::kUnknown: break;
    }
    return head;
}

const char* InboundRuleName(InboundRule rule) {
    switch (rule) {
        case InboundRule::kAllowed: return "allowed";
        case InboundRule::kBlocked: return "blocked";
        case InboundRule::kNone: return "none";
        case InboundRule::kUnknown: break;
    }
    return "unknown";
}

// Why a unit is not active; an event made without one is told as the silence it stands for.
ReasonCode NotActiveReason(const CommissionEvent& event) {
    if (event.error != 0) {
        return ReasonCode::kNoRoute;
    }
    return event.notActive == ReasonCode::kNone ? ReasonCode::kNoAnswer : event.notActive;
}

std::string NotActiveText(const CommissionEvent& event, const std::string& hw, const std::string& ip) {
    const std::string head = hw + " at " + ip + " is not active: ";
    switch (NotActiveReason(event)) {
        case ReasonCode::kNoRoute:
            return head + "this host has no route to " + ip + " (" + SocketErrorName(event.error) + ")";
        case ReasonCode::kNoAnswer:
            return head + ReasonSentence(ReasonCode::kNoAnswer, "") + " within " +
                   std::to_string(event.verifyWithin.count()) + " s";
        case ReasonCode::kAddressInUse:
            return head + ReasonSentence(ReasonCode::kAddressInUse, HolderText(event.holder));
        default: break;
    }
    return head + ReasonSentence(NotActiveReason(event), "");
}

std::string InUseText(const CommissionEvent& event, const std::string& hw, const std::string& ip) {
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
    return {};
}

}  // namespace

std::string JsonText(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* ProtocolName(Protocol protocol) { return WordsOf(kProtocols, protocol).name; }

std::string HolderText(const AddressHolder& holder) {
    const std::string hw = HardwareAddressText(holder.hardwareAddress.data());
    return holder.thisHost ? "this host (" + hw + ")" : hw;
}

std::string EventText(const CommissionEvent& event) {
    const std::string hw = UnitText(event.hardwareAddress.data(), event.unitName.data());
    const std::string ip = AddressText(event.address);
    const std::string via = event.relay != 0 ? " through the relay " + AddressText(event.relay) : "";
    const std::string given = event.extras ? ", " + GivenText(*event.extras) : "";
    switch (event.kind) {
        case EventKind::kHeard: return HeardText(event, hw);
        case EventKind::kOffered: return "Offered " + ip + " to " + hw + " on " + InterfaceOf(event) + via;
        case EventKind::kAcknowledged: return "Acknowledged " + ip + " for " + hw + " on " + InterfaceOf(event) + via;
        case EventKind::kInformed:
            return "Answered the DHCPINFORM of " + hw + " at " + ip + " on " + InterfaceOf(event) + via;
        case EventKind::kReplied:
            return "Replied to the BOOTP request of " + hw + " on " + InterfaceOf(event) + " with " + ip + given + via + ": " +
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
        case EventKind::kConfigured:
            return hw + " configured with " + ip + given + " (" + ProtocolName(event.protocol) + ")";
        case EventKind::kAskedAgain:
            return hw + " asked again (" + MessageName(*event.request) + " on " + InterfaceOf(event) + via +
                   "): answered with " + ip;
        case EventKind::kActive: return hw + " at " + ip + " is active";
        case EventKind::kNotActive: return NotActiveText(event, hw, ip);
        case EventKind::kNoAddressHere:
            return "DHCP needs an IPv4 address on " + InterfaceOf(event) + ": answering only BOOTP there";
        case EventKind::kNotOnLink:
            return "Not answering " + MessageName(*event.request) + " of " + hw + " on " + InterfaceOf(event) +
                   ": its address " + ip +
                   (event.relay != 0 ? " is not in the subnet of the relay " + AddressText(event.relay)
                                     : " is not in a subnet of " + InterfaceOf(event));
        case EventKind::kBadRelay:
            return "Not answering " + MessageName(*event.request) + " of " + hw + " on " + InterfaceOf(event) +
                   " through " + AddressText(event.relay) + ": " + WordsOf(kRelayFaults, event.relayFault).text;
        case EventKind::kSendFailed:
            if (event.relay != 0) {
                return "Sending to the relay " + AddressText(event.relay) + " for " + hw + " at " + ip +
                       " failed: " + SocketErrorName(event.error);
            }
            return "Sending to " + hw + " at " + ip + " failed: " + SocketErrorName(event.error);
        case EventKind::kAddressInUse: return InUseText(event, hw, ip);
        case EventKind::kAlreadyConfigured: return hw + " answers at " + ip + " now: already configured";
        case EventKind::kOptionLeftOut:
            return "Option " + std::to_string(event.leftOut.tag) + " (" + std::to_string(event.leftOut.bytes) +
                   " bytes) left out of the " + ReplyName(event.leftOut.replyType) + " to " + hw + " on " +
                   InterfaceOf(event) + via + ": the reply would exceed " + std::to_string(event.leftOut.limit) +
                   " bytes";
        case EventKind::kProbingAgain: return "Probing " + hw + " at " + ip + " again";
        case EventKind::kHeardLeftOut:
            return "and " + GroupedCount(event.notShown) + " more unlisted " +
                   (event.notShown == 1 ? "address" : "addresses") + " in the last " +
                   std::to_string(event.notShownWithin.count()) + " s";
        case EventKind::kPortQuiet: return PortQuietText(event);
    }
    return {};
}

namespace {

// The reason's code and its detail, with the keys the address_in_use event gives them; a unit
// that waited out its window, the window.
void NotActiveJson(const CommissionEvent& event, nlohmann::json& object) {
    const ReasonCode reason = NotActiveReason(event);
    object["reason"] = ReasonCodeName(reason);
    switch (reason) {
        case ReasonCode::kNoRoute: break;
        case ReasonCode::kAddressInUse:
            object["in_use_by"] = HardwareAddressText(event.holder.hardwareAddress.data());
            object["this_host"] = event.holder.thisHost;
            break;
        default: object["within_s"] = event.verifyWithin.count(); break;
    }
}

// Why an unlisted request was not answered, and the listed unit it was likely meant to be.
void HeardJson(const CommissionEvent& event, nlohmann::json& object) {
    object["reason"] = WordsOf(kHeardReasons, event.reason).reason;
    if (event.reason == HeardReason::kOtherServer) {
        object["server"] = AddressText(event.otherServer);
    }
    if (event.nearListed) {
        nlohmann::json nearUnit;
        nearUnit["hw"] = HardwareAddressText(event.nearListed->hardwareAddress.data());
        nearUnit["ip"] = AddressText(event.nearListed->address);
        if (event.nearListed->name[0] != '\0') {
            nearUnit["name"] = event.nearListed->name.data();
        }
        object["near_listed"] = std::move(nearUnit);
    }
}

}  // namespace

std::string EventJson(const CommissionEvent& event) {
    nlohmann::json object;
    object["event"] = EventName(event.kind);
    object["time"] = IsoTime(event.time);
    if (event.kind == EventKind::kHeardLeftOut) {
        object["count"] = event.notShown;
        object["within_s"] = event.notShownWithin.count();
        return JsonText(object);
    }
    if (event.kind == EventKind::kPortQuiet) {
        object["within_s"] = event.quietFor.count();
        object["inbound_rule"] = InboundRuleName(event.inboundRule);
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
    if (event.extras && (event.kind == EventKind::kConfigured || event.kind == EventKind::kReplied)) {
        AddGivenJson(*event.extras, object);
    }
    if (event.kind == EventKind::kHeard) {
        HeardJson(event, object);
    }
    if (event.kind == EventKind::kNotActive) {
        NotActiveJson(event, object);
    }
    if (event.kind == EventKind::kRefused) {
        object["requested"] = AddressText(event.refused);
    }
    if (event.relay != 0) {
        object["relay"] = AddressText(event.relay);
    }
    if (event.kind == EventKind::kBadRelay) {
        object["relay_fault"] = WordsOf(kRelayFaults, event.relayFault).name;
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
        object["reason"] = ReasonCodeName(ReasonCode::kAddressInUse);
        object["in_use_by"] = HardwareAddressText(event.holder.hardwareAddress.data());
        object["this_host"] = event.holder.thisHost;
        object["seen"] = WordsOf(kSeen, event.seen).seen;
    }
    return JsonText(object);
}

std::string InterfaceChangeJson(const std::string& interfaceName, bool back, WallTime time) {
    return JsonText(nlohmann::json{{"event", back ? "interface_back" : "interface_gone"},
                                   {"time", IsoTime(time)},
                                   {"interface", interfaceName}});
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
