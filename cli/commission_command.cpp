// wrenset-cli commission: serves BOOTP and DHCP to a list of units, each by its hardware address,
// verifies each afterwards, prints an event a line (or a JSON object a line) and a summary.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "commission/event_loop.h"
#include "commission/socket_transport.h"
#include "commission/units_file.h"
#include "net/bootp_exchange.h"
#include "net/bootp_server_socket.h"
#include "net/interface_names.h"
#include "net/ipv4_address.h"
#include "net/link_watch.h"
#include "net/socket_errors.h"
#include "output/line_output.h"
#include "output/time_text.h"
#include "unit/parameters_dlg.h"

const CommandUsage kCommissionUsage = {
    "  wrenset-cli commission --units FILE [--mask MASK] [--gateway GATEWAY] [OPTIONS]\n"
    "  wrenset-cli commission --hw HARDWARE --ip ADDRESS --mask MASK --gateway GATEWAY [OPTIONS]\n",
    "OPTIONS: [--interface IFACE] [--verify snmp|ping|none] [--community COMMUNITY]\n"
    "         [--verify-within SECONDS] [--timeout SECONDS] [--json]\n"
    "\n"
    "Serves the listed units on UDP port 67 until each is configured: a BOOTP request gets the same\n"
    "reply as configure sends, five times; DHCP (RFC 2131) gets DHCPOFFER, then DHCPACK, with an\n"
    "infinite lease. Replies are broadcast to port 68 out of the interface the request came in on;\n"
    "a request through a relay is answered to the relay's port 67. Needs root or the group\n"
    "wrenset, as configure does. --interface serves on that interface only.\n"
    "\n"
    "FILE (- for standard input, named <stdin> in faults) holds a unit a line:\n"
    "hw,ip[,mask[,gateway]]. # starts a comment; blank lines and a header line hw,ip,mask,gateway\n"
    "are skipped; an empty or missing mask or gateway takes --mask or --gateway. A field may be\n"
    "enclosed in double quotes, and a UTF-8 byte-order mark is skipped, as spreadsheets save CSV.\n"
    "Hardware addresses take the forms that configure's --hw takes. A faulty file is reported line\n"
    "by line and nothing is served.\n"
    "\n"
    "Each configured unit is verified: with snmp (the default) by the GetRequest that verify sends,\n"
    "from UDP port 10001 with COMMUNITY (six printable ASCII characters, default \"public\"), with\n"
    "ping by ICMP echo requests (net.ipv4.ping_group_range must allow it); first 2 seconds after it\n"
    "was configured, then every 2 seconds until it answers or --verify-within SECONDS (default 60)\n"
    "have passed. none skips this. Both time limits take 1 to 86400 seconds (one day).\n"
    "\n"
    "Events go to standard error as lines, or with --json to standard output as JSON objects, one\n"
    "a line. When the --interface goes away and comes back (deleted and made anew under its name),\n"
    "serving goes on on the new one; --json tells of it as the events interface_gone and\n"
    "interface_back. The run ends when every unit is configured and verified, at --timeout\n"
    "SECONDS, or on Ctrl+C; then a summary goes to standard output.\n"
    "\n"
    "Exit status: 0 every unit was configured (and found active when verifying), 1 not, or a\n"
    "socket step failed, 2 a usage error or a faulty units file, 130 Ctrl+C, 143 SIGTERM.\n"};

namespace {

constexpr int kExitInterrupted = 130;
constexpr int kExitTerminated = 143;
// How long the summary waits for a reader that is slow to take it.
constexpr std::chrono::seconds kSummaryPatience{10};
constexpr char kUsageForms[] = "commission needs --units FILE, or --hw, --ip, --mask and --gateway";

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::kBootp: return "BOOTP";
        case Protocol::kDhcp: return "DHCP";
        case Protocol::kNone: break;
    }
    return "-";
}

// The request's kind as events name it: "BOOTP request", "DHCPDISCOVER", ...
std::string MessageName(const BootpRequest& request) {
    const std::string kind = RequestKind(request);
    return kind == "BOOTP" ? "BOOTP request" : kind;
}

std::string InterfaceOf(const CommissionEvent& event) {
    return event.arrival != nullptr ? EscapeControlCharacters(event.arrival->name) : std::string();
}

// Prints each event as a line on standard error, or as a JSON object on standard output.
class EventPrinter : public CommissionObserver {
public:
    EventPrinter(bool json, std::chrono::seconds verifyWithin) : m_json(json), m_verifyWithin(verifyWithin) {}

    void Event(const CommissionEvent& event) override {
        if (event.kind == EventKind::kSendFailed || event.kind == EventKind::kNoAddressHere) {
            // Troubles, not events: always said in words.
            PrintLine(OutputStream::Error, Text(event));
            return;
        }
        if (m_json) {
            PrintLine(OutputStream::Standard, Json(event).dump());
        } else {
            PrintLine(OutputStream::Error, Text(event));
        }
    }

    // The --interface went away, or an interface of its name came back.
    void InterfaceChanged(const std::string& interfaceName, bool back) const {
        if (!m_json) {
            PrintInterfaceChange(interfaceName, back);
            return;
        }
        // The interface's name as the kernel gives it; the library escapes it for JSON.
        PrintLine(OutputStream::Standard, nlohmann::json{{"event", back ? "interface_back" : "interface_gone"},
                                                         {"time", IsoTime(std::chrono::system_clock::now())},
                                                         {"interface", interfaceName}}
                                              .dump());
    }

private:
    std::string Text(const CommissionEvent& event) const {
        const std::string hw = HardwareAddressText(event.hardwareAddress);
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
            case EventKind::kAcknowledged:
                return "Acknowledged " + ip + " for " + hw + " on " + InterfaceOf(event) + via;
            case EventKind::kReplied:
                return "Replied to the BOOTP request of " + hw + " on " + InterfaceOf(event) + " with " + ip + via +
                       ": " + std::to_string(event.sendsDelivered) + " of " + std::to_string(event.sendsTried) +
                       " sends went out";
            case EventKind::kRefused:
                return "Refused " + AddressText(event.refused) + " to " + hw + " on " + InterfaceOf(event) + via +
                       " (DHCPNAK): its address is " + ip;
            case EventKind::kDeclined: return hw + " declined " + ip + ": the address is in use on the network";
            case EventKind::kConfigured:
                return hw + " configured with " + ip + " (" + ProtocolName(event.protocol) + ")";
            case EventKind::kActive: return hw + " at " + ip + " is active";
            case EventKind::kNotActive:
                return hw + " at " + ip + " is not active: no answer within " +
                       std::to_string(m_verifyWithin.count()) + " s";
            case EventKind::kNoAddressHere:
                return "DHCP needs an IPv4 address on " + InterfaceOf(event) + ": answering only BOOTP there";
            case EventKind::kSendFailed:
                return "Sending to " + hw + " at " + ip + " failed: " + SocketErrorText(LastSocketError());
        }
        return {};
    }

    nlohmann::json Json(const CommissionEvent& event) const {
        static constexpr const char* kNames[] = {"heard",      "offered",   "acknowledged", "replied",
                                                 "nak",        "declined",  "configured",   "active",
                                                 "not_active", "no_address", "send_failed"};
        nlohmann::json object;
        object["event"] = kNames[static_cast<int>(event.kind)];
        object["time"] = IsoTime(event.time);
        object["hw"] = HardwareAddressText(event.hardwareAddress);
        if (event.kind != EventKind::kHeard) {
            object["ip"] = AddressText(event.address);
        }
        if (event.arrival != nullptr) {
            // The interface's name as the kernel gives it; the library escapes it for JSON.
            object["interface"] = event.arrival->name;
        }
        if (event.request != nullptr) {
            object["kind"] = RequestKind(*event.request);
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
        return object;
    }

    bool m_json;
    std::chrono::seconds m_verifyWithin;
};

// The protocol that configured the unit; none for a unit that is not configured (any more).
Protocol Shown(const UnitProgress& progress) { return progress.configured ? progress.protocol : Protocol::kNone; }

const char* VerifiedText(const UnitProgress& progress, VerifyMode mode) {
    if (mode == VerifyMode::kNone || !progress.configured) {
        return "-";
    }
    return progress.verification == VerifyState::kActive ? "active" : "not active";
}

void PrintSummary(const CommissionServer& server, bool json) {
    const std::vector<UnitSettings>& units = server.Units();
    const std::vector<UnitProgress>& progress = server.Progress();
    const VerifyMode mode = server.Settings().verify;
    std::string text;
    if (json) {
        nlohmann::json rows = nlohmann::json::array();
        for (std::size_t i = 0; i < units.size(); ++i) {
            rows.push_back({{"hw", HardwareAddressText(units[i].hardwareAddress)},
                            {"ip", AddressText(units[i].ipAddress)},
                            {"protocol", ProtocolName(Shown(progress[i]))},
                            {"configured", progress[i].configured ? IsoTime(progress[i].configuredAt) : "no"},
                            {"verified", VerifiedText(progress[i], mode)}});
        }
        text = nlohmann::json{{"event", "summary"},
                              {"time", IsoTime(std::chrono::system_clock::now())},
                              {"units", rows}}
                   .dump();
    } else {
        char row[128];
        std::snprintf(row, sizeof row, "%-17s  %-15s  %-8s  %-10s  %s", "HARDWARE ADDRESS", "ADDRESS", "PROTOCOL",
                      "CONFIGURED", "VERIFIED");
        text = row;
        for (std::size_t i = 0; i < units.size(); ++i) {
            std::snprintf(row, sizeof row, "\n%-17s  %-15s  %-8s  %-10s  %s",
                          HardwareAddressText(units[i].hardwareAddress).c_str(),
                          AddressText(units[i].ipAddress).c_str(), ProtocolName(Shown(progress[i])),
                          progress[i].configured ? ClockTime(progress[i].configuredAt).c_str() : "no",
                          VerifiedText(progress[i], mode));
            text += row;
        }
    }
    // Events may be dropped rather than hold up a unit; the summary comes when nothing waits on
    // it, so it waits for a slow reader, for a while.
    PrintLinePatiently(OutputStream::Standard, text, kSummaryPatience);
}

std::optional<UnitDefaults> ReadDefaults(const GivenOptions& options) {
    UnitDefaults defaults;
    CParametersDlg converter;
    if (options.count("gateway") != 0) {
        if (converter.ParseDottedAddress(options.at("gateway").substr(0, kFieldTextLimit - 1), IDC_DEFAULT_GATEWAY) !=
            0) {
            PrintLine(OutputStream::Error, "Invalid Default Gateway Address");
            return std::nullopt;
        }
        defaults.gateway = converter.m_gateway;
    }
    if (options.count("mask") != 0) {
        if (converter.ParseDottedAddress(options.at("mask").substr(0, kFieldTextLimit - 1), IDC_SUBNET_MASK) != 0) {
            PrintLine(OutputStream::Error, "Invalid Subnet Mask");
            return std::nullopt;
        }
        defaults.subnetMask = converter.m_subnetMask;
    }
    return defaults;
}

// The units from --units or the one from --hw, --ip, --mask and --gateway; every fault printed.
std::optional<std::vector<UnitSettings>> ReadUnits(const GivenOptions& options) {
    if (options.count("units") == 0) {
        UnitSettings unit;
        const std::string fault = ConvertUnit(options.at("hw"), options.at("ip"), options.at("mask"),
                                              options.at("gateway"), {}, unit);
        if (!fault.empty()) {
            PrintLine(OutputStream::Error, fault);
            return std::nullopt;
        }
        return std::vector<UnitSettings>{unit};
    }
    const std::optional<UnitDefaults> defaults = ReadDefaults(options);
    if (!defaults) {
        return std::nullopt;
    }
    const std::string& path = options.at("units");
    UnitsFile file;
    const auto cannotRead = [&path](int error) {
        PrintLine(OutputStream::Error, "wrenset-cli: cannot read the units file '" + EscapeControlCharacters(path) +
                                           "': " + std::strerror(error));
    };
    if (path == "-") {
        file = ReadUnitsFile(std::cin, "<stdin>", *defaults);
    } else {
        std::ifstream in(path);
        if (!in) {
            cannotRead(errno);
            return std::nullopt;
        }
        file = ReadUnitsFile(in, path, *defaults);
    }
    if (file.readError != 0) {
        cannotRead(file.readError);
        return std::nullopt;
    }
    for (const std::string& fault : file.faults) {
        PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
    }
    if (!file.faults.empty()) {
        return std::nullopt;
    }
    return std::move(file.units);
}

// "2147483647 0" style: the groups that may open ICMP datagram sockets, for the message.
std::string PingGroupRange() {
    std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
    std::string low;
    std::string high;
    in >> low >> high;
    return in ? low + " " + high : "unreadable";
}

// A socket step that failed, as the dialog's exchanges report it: the step, then the error.
void ReportStep(const char* step, int port) {
    CParametersDlg reporter;
    reporter.MessageBox(step);
    ReportSocketError(reporter);
    if (std::strcmp(step, "Bind error") == 0) {
        PrintBindHint(port);
    }
}

bool OpenSnmpSocket(UdpSocket& socket) {
    if (socket.Open() == SOCKET_ERROR) {
        ReportStep("Invalid Socket returned", kProbeLocalPort);
        return false;
    }
    if (socket.SetNonBlocking() == SOCKET_ERROR) {
        ReportStep("Setting socket options failed", kProbeLocalPort);
        return false;
    }
    if (socket.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kProbeLocalPort))) == SOCKET_ERROR) {
        ReportStep("Bind error", kProbeLocalPort);
        return false;
    }
    return true;
}

}  // namespace

int RunCommission(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        return PrintCommandHelp(kCommissionUsage);
    }
    std::string problem;
    const std::optional<GivenOptions> options =
        ParseOptions(argc, argv,
                     {{"units", true}, {"hw", true}, {"ip", true}, {"mask", true}, {"gateway", true},
                      {"interface", true}, {"verify", true}, {"community", true}, {"verify-within", true},
                      {"timeout", true}, {"json", false}},
                     problem);
    if (!options) {
        return UsageError(kCommissionUsage, problem);
    }
    const bool fromFile = options->count("units") != 0;
    const bool single = options->count("hw") != 0 || options->count("ip") != 0;
    if (fromFile == single ||
        (single && (options->count("hw") == 0 || options->count("ip") == 0 || options->count("mask") == 0 ||
                    options->count("gateway") == 0))) {
        return UsageError(kCommissionUsage, kUsageForms);
    }
    const std::string interfaceName = options->count("interface") != 0 ? options->at("interface") : "";
    if (options->count("interface") != 0) {
        if (std::string fault = InterfaceProblem(interfaceName); !fault.empty()) {
            return UsageError(kCommissionUsage, fault);
        }
    }
    ServerSettings settings;
    const std::string verify = options->count("verify") != 0 ? options->at("verify") : "snmp";
    if (verify == "ping") {
        settings.verify = VerifyMode::kPing;
    } else if (verify == "none") {
        settings.verify = VerifyMode::kNone;
    } else if (verify != "snmp") {
        return UsageError(kCommissionUsage, "--verify takes snmp, ping or none, not '" + verify + "'");
    }
    const std::string community = options->count("community") != 0 ? options->at("community") : kProbeCommunity;
    if (!IsCommunityText(community)) {
        return UsageError(kCommissionUsage, "the community must be exactly six printable ASCII characters");
    }
    if (options->count("verify-within") != 0) {
        const std::optional<std::chrono::seconds> within = LimitSeconds(options->at("verify-within"));
        if (!within) {
            return UsageError(kCommissionUsage, LimitProblem("--verify-within", options->at("verify-within")));
        }
        settings.verifyWithin = *within;
    }
    std::optional<std::chrono::seconds> timeout;
    if (options->count("timeout") != 0) {
        timeout = LimitSeconds(options->at("timeout"));
        if (!timeout) {
            return UsageError(kCommissionUsage, LimitProblem("--timeout", options->at("timeout")));
        }
    }
    const bool json = options->count("json") != 0;

    MessagePrinter printer;
    std::optional<std::vector<UnitSettings>> units = ReadUnits(*options);
    if (!units) {
        return kExitUsage;
    }
    PingSocket ping;
    if (settings.verify == VerifyMode::kPing && ping.Open() != 0) {
        if (errno == EACCES) {
            PrintLine(OutputStream::Error,
                      "wrenset-cli: --verify ping needs an ICMP datagram socket, and net.ipv4.ping_group_range (" +
                          PingGroupRange() + ") does not allow one to this user's groups");
        } else {
            PrintLine(OutputStream::Error,
                      std::string("wrenset-cli: cannot open an ICMP datagram socket: ") + std::strerror(errno));
        }
        return kExitUsage;
    }
    UdpSocket server;
    if (const ServerSocketStep failed = OpenBootpServerSocket(server, interfaceName);
        failed != ServerSocketStep::Ready) {
        ReportStep(ServerSocketStepMessage(failed), kBootpServerPort);
        return kExitFailed;
    }
    UdpSocket snmp;
    if (settings.verify == VerifyMode::kSnmp && !OpenSnmpSocket(snmp)) {
        return kExitFailed;
    }

    const std::size_t count = units->size();
    EventPrinter events(json, settings.verifyWithin);
    SocketTransport transport(server, snmp.IsOpen() ? &snmp : nullptr,
                              settings.verify == VerifyMode::kPing ? &ping : nullptr, community);
    CommissionServer commission(std::move(*units), settings, transport, events);
    PrintLine(OutputStream::Error, "Serving " + std::to_string(count) + (count == 1 ? " unit" : " units") +
                                       " on UDP port " + std::to_string(kBootpServerPort) +
                                       (interfaceName.empty() ? "" : ", interface " + EscapeControlCharacters(interfaceName)) +
                                       (settings.verify == VerifyMode::kNone ? "" : "; verifying by " + verify));
    // A named interface may be unplugged and plugged back while serving.
    LinkWatch watch(interfaceName);
    std::optional<FollowedInterface> followed;
    if (!interfaceName.empty()) {
        if (watch.Open() != 0) {
            PrintInterfaceNotFollowed(interfaceName, errno);
        } else {
            followed.emplace(FollowedInterface{watch, InterfaceIndexByName(interfaceName),
                                               [&events, &interfaceName](bool back) {
                                                   events.InterfaceChanged(interfaceName, back);
                                               }});
        }
    }
    const LoopEnd end = RunEventLoop(commission, {server, snmp.IsOpen() ? &snmp : nullptr,
                                                  settings.verify == VerifyMode::kPing ? &ping : nullptr},
                                     timeout, followed ? &*followed : nullptr);
    if (end == LoopEnd::kFailed) {
        PrintLine(OutputStream::Error, std::string("wrenset-cli: waiting for requests failed: ") + std::strerror(errno));
    }
    if (end == LoopEnd::kReopenFailed) {
        ReportStep(ServerSocketStepMessage(followed->failed), kBootpServerPort);
    }
    PrintSummary(commission, json);
    switch (end) {
        case LoopEnd::kInterrupted: return kExitInterrupted;
        case LoopEnd::kTerminated: return kExitTerminated;
        case LoopEnd::kFailed:
        case LoopEnd::kReopenFailed: return kExitFailed;
        default: break;
    }
    return commission.Succeeded() ? kExitSuccess : kExitFailed;
}
