// wrenset-cli listen: binds UDP port 67 as configure does, sends nothing, and prints a line for
// each datagram that arrives, so that the user can see which hardware address is asking.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/commands.h"
#include "cli/platform_help.h"
#include "cli/units_input.h"
#include "commission/io/event_loop.h"
#include "commission/unit_key.h"
#include "net/bootp_exchange.h"
#include "net/bootp_request.h"
#include "net/bootp_server_socket.h"
#include "net/dhcp_option_names.h"
#include "net/interface_follow.h"
#include "net/host_interfaces.h"
#include "net/ipv4_address.h"
#include "net/socket_errors.h"
#include "net/udp_socket.h"
#include "output/line_output.h"
#include "output/time_text.h"

const CommandUsage kListenUsage = {
    // One line, as the manual page's synopsis has it.
    "  wrenset-cli listen [--interface IFACE] [--count N] [--timeout SECONDS] [--unique] [--units FILE [--mask MASK] "
    "[--gateway GATEWAY]] [--json] [--verbose]\n",
    "Binds UDP port 67 as configure does, sends nothing, and prints one line on standard output for\n"
    "each datagram that arrives: the local time, the interface, the hardware address, the kind\n"
    "(BOOTP, DHCPDISCOVER, ..., or invalid with its reason), the xid and what the request says of\n"
    "itself. Use it to find the hardware address of the unit to configure.\n" WRENSET_HELP_LISTEN_RIGHTS
    "\n"
    WRENSET_HELP_LISTEN_INTERFACE
    "  --count N          end after N datagrams\n"
    "  --timeout SECONDS  end after SECONDS seconds (1 to 86400, one day)\n"
    "  --unique           a line for the first datagram of each hardware address only\n"
    "  --units FILE       end each line with 'listed \"NAME\" IP' or 'unlisted' in that units file\n"
    "  --json             one JSON object a line instead\n"
    "  --verbose          a hex dump of each datagram as well\n"
    WRENSET_HELP_LISTEN_READER_GONE
    "\n"
    "Example: each hardware address asking on eth1 in the next minute, once:\n"
    "    wrenset-cli listen --interface eth1 --unique --timeout 60\n"
    "\n"
    "Exit status: 0 at least one request was heard, or standard output's reader went away; 1 none\n"
    "was or a socket step failed; 2 a usage error or a faulty units file.\n"
    WRENSET_HELP_MANUAL("wrenset-cli")};

namespace {

// Datagrams up to the largest UDP datagram are taken whole.
constexpr int kListenBufferSize = 65536;
constexpr long kMaxCount = 1000000;
constexpr std::size_t kDumpRow = 16;

struct ListenSettings {
    std::string interfaceName;
    std::optional<long> count;
    std::optional<std::chrono::seconds> timeout;
    bool json = false;
    bool verbose = false;
    bool unique = false;
    // From --units: the listed units by their keys; empty without --units.
    bool withUnits = false;
    std::unordered_map<UnitKey, UnitSettings, UnitKeyHash> units;
};

// The listed unit a request is, if any.
const UnitSettings* ListedUnit(const ListenSettings& settings, const BootpRequest& r) {
    if (!r.hasFixedFields || r.hlen != bootp::kEthernetLength) {
        return nullptr;
    }
    const RequestKeyList keys = RequestKeys(r);
    for (const UnitKey& key : keys.Keys()) {
        if (const auto found = settings.units.find(key); found != settings.units.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

// " listed "NAME" IP" or " unlisted"; nothing without --units or without a hardware address.
std::string UnitText(const ListenSettings& settings, const BootpRequest& r) {
    if (!settings.withUnits || !r.hasFixedFields || r.hlen == 0) {
        return "";
    }
    const UnitSettings* unit = ListedUnit(settings, r);
    if (unit == nullptr) {
        return " unlisted";
    }
    return " listed" + (unit->name.empty() ? "" : " \"" + EscapeControlCharacters(unit->name) + "\"") + " " +
           AddressText(unit->ipAddress);
}

void AddUnitFields(const ListenSettings& settings, const BootpRequest& r, nlohmann::ordered_json& line) {
    if (!settings.withUnits || !r.hasFixedFields || r.hlen == 0) {
        return;
    }
    const UnitSettings* unit = ListedUnit(settings, r);
    line["listed"] = unit != nullptr;
    if (unit != nullptr) {
        line["unit_name"] = unit->name.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(unit->name);
        line["unit_ip"] = AddressText(unit->ipAddress);
    }
}

// A whole number from minimum to maximum, or nothing.
std::optional<long> WholeNumber(const std::string& text, long minimum, long maximum) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) {
        return std::nullopt;
    }
    const long value = std::stol(text);
    if (value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// "0x1a2b3c4d" for the wire's bytes 1a 2b 3c 4d.
std::string XidText(const XidBytes& xid) { return "0x" + HexBytes(xid); }

std::string BytesText(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string HumanLine(const ListenSettings& settings, const BootpRequest& r, const std::string& time,
                      const std::string& interfaceName, bool fromThisHost) {
    std::string line = time + " " + EscapeControlCharacters(interfaceName) + " " + ChaddrText(r) + " " + RequestKind(r);
    if (!r.Valid()) {
        line += " (" + DescribeRequestFault(r) + ")";
    }
    if (r.hasFixedFields) {
        line += " xid " + XidText(r.xid);
    }
    line += " length " + std::to_string(r.length);
    if (r.requestedAddress) {
        line += " requested " + AddressText(*r.requestedAddress);
    }
    if (r.serverIdentifier) {
        line += " server " + AddressText(*r.serverIdentifier);
    }
    if (r.vendorClass) {
        line += " vendor \"" + EscapeControlCharacters(BytesText(*r.vendorClass)) + "\"";
    }
    if (r.hostName) {
        line += " host \"" + EscapeControlCharacters(BytesText(*r.hostName)) + "\"";
    }
    if (r.clientIdentifier) {
        line += " client-id " + HexBytes(*r.clientIdentifier);
    }
    if (r.parameterRequestList) {
        line += " asks " + RequestedOptionsText(*r.parameterRequestList);
    }
    if (r.giaddr != 0) {
        line += " relay " + AddressText(r.giaddr);
    }
    line += UnitText(settings, r);
    if (fromThisHost) {
        line += " (from this host)";
    }
    return line;
}

std::string JsonLine(const ListenSettings& settings, const BootpRequest& r, const std::string& time,
                     const std::string& interfaceName, bool fromThisHost, std::span<const std::uint8_t> datagram) {
    nlohmann::ordered_json line;
    line["time"] = time;
    line["interface"] = interfaceName;
    line["hw"] = r.hasFixedFields && r.hlen > 0 ? nlohmann::ordered_json(ChaddrText(r)) : nlohmann::ordered_json();
    line["kind"] = RequestKind(r);
    line["xid"] = r.hasFixedFields ? nlohmann::ordered_json(XidText(r.xid)) : nlohmann::ordered_json();
    line["length"] = r.length;
    line["ciaddr"] = r.hasFixedFields ? nlohmann::ordered_json(AddressText(r.ciaddr)) : nlohmann::ordered_json();
    line["giaddr"] = r.hasFixedFields ? nlohmann::ordered_json(AddressText(r.giaddr)) : nlohmann::ordered_json();
    if (r.requestedAddress) {
        line["requested_ip"] = AddressText(*r.requestedAddress);
    }
    if (r.serverIdentifier) {
        line["server_id"] = AddressText(*r.serverIdentifier);
    }
    if (r.vendorClass) {
        line["vendor_class"] = BytesText(*r.vendorClass);
    }
    if (r.hostName) {
        line["hostname"] = BytesText(*r.hostName);
    }
    if (r.clientIdentifier) {
        line["client_id"] = HexBytes(*r.clientIdentifier);
    }
    if (r.parameterRequestList) {
        nlohmann::ordered_json asked = nlohmann::ordered_json::array();
        for (const std::uint8_t tag : *r.parameterRequestList) {
            const std::string name = DhcpOptionName(tag);
            asked.push_back({{"option", tag}, {"name", name.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(name)}});
        }
        line["asks"] = asked;
    }
    if (!r.Valid()) {
        line["reason"] = DescribeRequestFault(r);
    }
    if (fromThisHost) {
        line["from_this_host"] = true;
    }
    AddUnitFields(settings, r, line);
    if (settings.verbose) {
        line["bytes"] = HexBytes(datagram);
    }
    // Bytes from the wire need not be UTF-8: those that are not become U+FFFD instead of an error.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// "0000: 01 01 06 00 ... 02 00  ................", 16 bytes a row, as snmpget -d shows a packet.
void PrintHexDump(std::span<const std::uint8_t> datagram) {
    for (std::size_t row = 0; row < datagram.size(); row += kDumpRow) {
        char text[24];
        std::snprintf(text, sizeof text, "%04zX:", row);
        std::string line = text;
        std::string ascii;
        for (std::size_t i = row; i < row + kDumpRow; ++i) {
            if (i < datagram.size()) {
                std::snprintf(text, sizeof text, " %02X", datagram[i]);
                line += text;
                ascii += datagram[i] >= 0x20 && datagram[i] < 0x7F ? static_cast<char>(datagram[i]) : '.';
            } else {
                line += "   ";
            }
        }
        PrintLine(OutputStream::Standard, line + "  " + ascii);
    }
}

// Reads the options; a usage problem is returned, nothing when they are sound.
std::optional<std::string> ReadSettings(const GivenOptions& given, ListenSettings& settings) {
    if (const auto found = given.find("count"); found != given.end()) {
        settings.count = WholeNumber(found->second, 1, kMaxCount);
        if (!settings.count) {
            return "--count takes a whole number from 1 to " + std::to_string(kMaxCount) + ", not '" + found->second +
                   "'";
        }
    }
    if (const auto found = given.find("timeout"); found != given.end()) {
        settings.timeout = LimitSeconds(found->second);
        if (!settings.timeout) {
            return LimitProblem("--timeout", found->second);
        }
    }
    if (const auto found = given.find("interface"); found != given.end()) {
        if (std::string fault = InterfaceProblem(found->second); !fault.empty()) {
            return fault;
        }
        settings.interfaceName = found->second;
    }
    settings.json = given.count("json") != 0;
    settings.verbose = given.count("verbose") != 0;
    settings.unique = given.count("unique") != 0;
    if (given.count("units") == 0 && (given.count("mask") != 0 || given.count("gateway") != 0)) {
        return "--mask and --gateway go with --units";
    }
    return std::nullopt;
}

// Listening as a handler of the event loop: a line for each datagram, one datagram a wake-up,
// until --count datagrams, --timeout, or standard output's reader going away. A pipe on standard
// output is watched as a second "socket": its reader closing it ends the wait with POLLERR even
// while no datagram comes.
class ListenHandler : public LoopHandler {
public:
    ListenHandler(const ListenSettings& settings, UdpSocket& socket, const HostInterfaces& interfaces, LinkWatch* watch,
                  int interfaceIndex)
        : m_settings(settings), m_socket(socket), m_interfaces(interfaces), m_watch(watch),
          m_interfaceIndex(interfaceIndex) {
        if (settings.timeout) {
            m_deadline = std::chrono::steady_clock::now() + *settings.timeout;
        }
    }

    // The set-up step that failed when the socket was opened again, else Ready.
    SocketStep Failed() const { return m_failed; }
    bool HeardRequest() const { return m_requests > 0; }
    bool ReaderGone() const { return m_readerGone; }

    // --unique --json: each hardware address heard with its number of datagrams, first heard first.
    std::string UniqueJson() const {
        nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
        for (const std::string& hw : m_heardOrder) {
            addresses.push_back({{"hw", hw}, {"count", m_heardCount.at(hw)}});
        }
        return nlohmann::ordered_json{{"unique", addresses}}.dump();
    }

    bool Ended() const override { return m_settings.count && m_datagrams >= *m_settings.count; }
    std::optional<std::chrono::steady_clock::time_point> Deadline() const override { return m_deadline; }
    std::size_t SocketCount() const override { return 2; }
    LoopWaitable Socket(std::size_t which) const override {
        return which == 0 ? m_socket.Handle() : StandardOutputPipe();
    }

    LoopStep Readable(std::size_t which) override {
        if (which == 1) {
            m_readerGone = StandardOutputReaderGone();
            return m_readerGone ? LoopStep::kEnd : LoopStep::kGoOn;
        }
        static std::uint8_t buffer[kListenBufferSize];
        sockaddr_in from{};
        if (m_socket.ReceiveFrom(buffer, kListenBufferSize, &from) == SOCKET_ERROR) {
            // Windows cannot tie the socket to an --interface: a datagram of another one is
            // passed over, and there is none to take.
            if (LastSocketError() == WSAEWOULDBLOCK) {
                return LoopStep::kGoOn;
            }
            PrintLine(OutputStream::Error, std::string("wrenset-cli: recvfrom: ") + std::strerror(errno));
            return LoopStep::kGoOn;
        }
        const auto bytes = static_cast<std::size_t>(m_socket.LastReceiveBytes());
        const std::span<const std::uint8_t> datagram(buffer, bytes);
        const BootpRequest request = ReadBootpRequest(buffer, bytes);
        const HostInterface* arrival = m_interfaces.Find(m_socket.LastReceiveInterface());
        const std::string interfaceName = arrival != nullptr && !arrival->name.empty() ? arrival->name : "?";
        const bool fromThisHost = m_socket.LastReceiveFromThisHost(m_interfaces);
        const auto now = std::chrono::system_clock::now();
        ++m_datagrams;
        m_requests += request.Valid() ? 1 : 0;
        if (!FirstFromItsAddress(request)) {
            return LoopStep::kGoOn;
        }
        if (m_settings.json) {
            PrintLine(OutputStream::Standard,
                      JsonLine(m_settings, request, IsoTime(now), interfaceName, fromThisHost, datagram));
        } else {
            PrintLine(OutputStream::Standard,
                      HumanLine(m_settings, request, ClockTimeMillis(now), interfaceName, fromThisHost));
            if (m_settings.verbose) {
                PrintHexDump(datagram);
            }
        }
        m_readerGone = StandardOutputReaderGone();
        return m_readerGone ? LoopStep::kEnd : LoopStep::kGoOn;
    }

    LoopStep Timer(std::chrono::steady_clock::time_point now) override {
        return m_deadline && now >= *m_deadline ? LoopStep::kEnd : LoopStep::kGoOn;
    }

    LoopStep LinkChanged() override {
        if (m_watch == nullptr) {
            return LoopStep::kGoOn;
        }
        const LinkWatch::Change change = FollowInterface(*m_watch, m_interfaceIndex, m_socket, m_failed);
        if (m_failed != SocketStep::Ready) {
            return LoopStep::kEnd;
        }
        if (change != LinkWatch::Change::None) {
            PrintInterfaceChange(m_settings.interfaceName, change == LinkWatch::Change::Back);
        }
        return LoopStep::kGoOn;
    }

private:
    // Counts the datagram under its hardware address; whether it is to be printed: always, but
    // with --unique only the first of each address (one without an address is always printed).
    bool FirstFromItsAddress(const BootpRequest& r) {
        if (!m_settings.unique || !r.hasFixedFields || r.hlen == 0) {
            return true;
        }
        const std::string hw = ChaddrText(r);
        const long count = ++m_heardCount[hw];
        if (count == 1) {
            m_heardOrder.push_back(hw);
        }
        return count == 1;
    }

    const ListenSettings& m_settings;
    UdpSocket& m_socket;
    const HostInterfaces& m_interfaces;
    LinkWatch* m_watch;
    int m_interfaceIndex;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    SocketStep m_failed = SocketStep::Ready;
    long m_datagrams = 0;
    long m_requests = 0;
    bool m_readerGone = false;
    std::unordered_map<std::string, long> m_heardCount;
    std::vector<std::string> m_heardOrder;
};

// How long the closing --unique object waits for a slow reader.
constexpr std::chrono::seconds kClosingPatience{10};

// With --units, the listed units by hardware address; false (the faults printed) when the file
// is faulty.
bool ReadListedUnits(const GivenOptions& given, ListenSettings& settings) {
    if (given.count("units") == 0) {
        return true;
    }
    const std::optional<std::vector<UnitSettings>> units = ReadUnitsOption(given);
    if (!units) {
        return false;
    }
    settings.withUnits = true;
    for (const UnitSettings& unit : *units) {
        settings.units.emplace(KeyOf(unit), unit);
    }
    return true;
}

// The same two message lines as configure shows for a step that failed.
int ReportFailedStep(SocketStep failed) {
    PrintSocketFailure({failed, LastSocketError()}, kBootpServerPort);
    return kExitFailed;
}

// A named interface may be unplugged and plugged back while listening: its watch, opened into
// `watch`, and its index; none when it cannot be followed (said) or none is named.
int FollowNamedInterface(const std::string& interfaceName, HostInterfaces& interfaces,
                         std::optional<LinkWatch>& watch) {
    if (interfaceName.empty()) {
        return 0;
    }
    watch.emplace(interfaces, interfaceName);
    if (watch->Open() != 0) {
        PrintInterfaceNotFollowed(interfaceName, errno);
        watch.reset();
        return 0;
    }
    return interfaces.IndexOf(interfaceName);
}

// What the listening came to, the closing --unique object printed; the exit status.
int EndListening(const ListenSettings& settings, const ListenHandler& handler) {
    if (handler.Failed() != SocketStep::Ready) {
        return ReportFailedStep(handler.Failed());
    }
    if (handler.ReaderGone()) {
        return kExitSuccess;
    }
    if (settings.unique && settings.json) {
        PrintLinePatiently(OutputStream::Standard, handler.UniqueJson(), kClosingPatience);
    }
    return handler.HeardRequest() ? kExitSuccess : kExitFailed;
}

// Listens on the opened socket until --count, --timeout, a stop or the reader's going; the exit
// status.
int Listen(const ListenSettings& settings, UdpSocket& socket) {
    // This host's interfaces, kept current while listening: each line names the arrival
    // interface and marks what this host sent. Should the table not open, it is empty.
    HostInterfaces interfaces;
    static_cast<void>(interfaces.Open());
    std::optional<LinkWatch> watch;
    const int interfaceIndex = FollowNamedInterface(settings.interfaceName, interfaces, watch);
    // Blocked once the socket is set up (a bind helper started on the way keeps the usual
    // signals), and before the line that says it listens: Ctrl+C from then on ends the loop below.
    EventLoop loop(StopAfterwards::kKeptBlocked);
    if (const std::string_view failedCall = loop.Open(); !failedCall.empty()) {
        PrintLine(OutputStream::Error, "wrenset-cli: " + std::string(failedCall) + ": " + std::strerror(errno));
        return kExitFailed;
    }
    PrintLine(OutputStream::Error,
              "Listening on UDP port " + std::to_string(kBootpServerPort) +
                  (settings.interfaceName.empty() ? "" : ", interface " + EscapeControlCharacters(settings.interfaceName)) +
                  "; nothing is sent. Ctrl+C ends.");

    ListenHandler handler(settings, socket, interfaces, watch ? &*watch : nullptr, interfaceIndex);
    // A stop ends the run as --count and --timeout do: the exit status says whether a request came.
    if (loop.Run(handler, &interfaces) == LoopExit::kFailed) {
        PrintLine(OutputStream::Error, std::string("wrenset-cli: poll: ") + std::strerror(errno));
        return kExitFailed;
    }
    return EndListening(settings, handler);
}

}  // namespace

int RunListen(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        return PrintCommandHelp(kListenUsage);
    }
    std::string problem;
    const std::optional<GivenOptions> options = ParseOptions(
        argc, argv,
        {{"interface", true}, {"count", true}, {"timeout", true}, {"json", false}, {"verbose", false},
         {"unique", false}, {"units", true}, {"mask", true}, {"gateway", true}},
        problem);
    if (!options) {
        return UsageErrorSeeHelp("listen", problem);
    }
    ListenSettings settings;
    if (const std::optional<std::string> fault = ReadSettings(*options, settings)) {
        return UsageErrorSeeHelp("listen", *fault);
    }
    if (!ReadListedUnits(*options, settings)) {
        return kExitUsage;
    }
    UdpSocket socket;
    if (const SocketStep failed = OpenBootpServerSocket(socket, settings.interfaceName);
        failed != SocketStep::Ready) {
        return ReportFailedStep(failed);
    }
    return Listen(settings, socket);
}
