// wrenset-cli configure: the parameters dialog's Go over the four settings, then the
// configuration exchange, every message box a line on standard error.
#include <chrono>
#include <cstring>
#include <map>

#include "cli/commands.h"
#include "cli/platform_help.h"
#include "net/bootp_exchange.h"
#include "net/bootp_request.h"
#include "net/interface_names.h"
#include "output/line_output.h"
#include "net/hardware_address_forms.h"
#include "unit/parameters_dlg.h"

const CommandUsage kConfigureUsage = {
    "  wrenset-cli configure --ip ADDRESS --mask MASK --gateway GATEWAY --hw HARDWARE [--interface IFACE]\n",
    "Waits on UDP port 67 for the BOOTP request of the unit whose hardware address is HARDWARE\n"
    "(12:34:56:78:9A:BC, or as labels print it: 12-34-56-78-9A-BC, 123456789ABC, 1234.5678.9abc)\n"
    "and answers it with ADDRESS, MASK and GATEWAY, broadcast five times to port 68. Up to 101\n"
    "waits of 100 seconds each; Ctrl+C stops early." WRENSET_HELP_PORT_67_RIGHTS " "
    WRENSET_HELP_CONFIGURE_INTERFACE
    "\n"
    "Each other datagram that comes is named on standard error (each hardware address at most once\n"
    "a minute); 'wrenset-cli listen' shows what is asking beforehand. When the unit asked by DHCP,\n"
    "a note after the reply line says that a unit that speaks only DHCP ignores the BOOTP reply.\n"
    "\n"
    "Exit status: 0 a reply went out, 1 no reply was sent or a socket step failed, 2 a usage\n"
    "error or a rejected setting" WRENSET_HELP_CONFIGURE_STOPS ".\n"};

namespace {

class ProgressPrinter : public ExchangeObserver {
public:
    explicit ProgressPrinter(const CParametersDlg& unit) : m_unit(unit) {}

    void WaitingForRequest(int attempt, int maxAttempts) override {
        std::string line = "Waiting for the BOOTP request of " + HardwareAddressText(m_unit.m_hardwareAddress) +
                           " on UDP port " + std::to_string(kBootpServerPort);
        if (!m_unit.m_strInterface.empty()) {
            line += ", interface " + EscapeControlCharacters(m_unit.m_strInterface);
        }
        line += " (attempt " + std::to_string(attempt) + " of " + std::to_string(maxAttempts) + ")";
        PrintLine(OutputStream::Error, line);
    }

    void RepliesSent(int interfaceIndex, int sendsDelivered, int sendsTried) override {
        m_sendsDelivered = sendsDelivered;
        PrintLine(OutputStream::Error, "Reply sent to 255.255.255.255 port " + std::to_string(kBootpClientPort) +
                                           " via " + EscapeControlCharacters(InterfaceName(interfaceIndex)) + ": " +
                                           std::to_string(sendsDelivered) + " of " + std::to_string(sendsTried) +
                                           " sends went out");
        if (!m_matchedDhcpKind.empty()) {
            PrintLine(OutputStream::Error, "The unit asked by DHCP (" + m_matchedDhcpKind +
                                               "); a unit that speaks only DHCP ignores this BOOTP reply: "
                                               "wrenset-cli commission answers DHCP too.");
        }
    }

    void DatagramReceived(const std::uint8_t* datagram, int bytes, bool truncated, int interfaceIndex,
                          bool fromThisHost, bool matched) override {
        const BootpRequest request = ReadBootpRequest(datagram, static_cast<std::size_t>(bytes), truncated);
        if (matched) {
            m_matchedDhcpKind = request.Valid() && request.messageType ? RequestKind(request) : "";
            return;
        }
        // A datagram too short to carry a hardware address has no sender to name it by; at most
        // the 101 attempts' worth of them can come.
        const std::string sender = ChaddrText(request);
        if (request.hasFixedFields) {
            const auto now = std::chrono::steady_clock::now();
            if (const auto last = m_lastNamed.find(sender);
                last != m_lastNamed.end() && now - last->second < kNamingInterval) {
                return;
            }
            m_lastNamed[sender] = now;
        }
        const std::string where = EscapeControlCharacters(ArrivalInterfaceName(interfaceIndex));
        if (!request.Valid()) {
            PrintLine(OutputStream::Error, "Ignored an invalid datagram of " + std::string(truncated ? "more than " : "") +
                                               std::to_string(bytes) + " bytes on " +
                                               where + ": " + DescribeRequestFault(request));
            return;
        }
        const std::string kind = request.messageType ? RequestKind(request) : "BOOTP request";
        PrintLine(OutputStream::Error, "Ignored a " + kind + " from " + sender + " on " + where + ": " +
                                           (!fromThisHost                   ? "not the unit's hardware address"
                                            : InterfaceIsLoopback(interfaceIndex) ? "loopback"
                                                                                  : "sent by this host"));
    }

    void InterfaceChanged(const std::string& interfaceName, bool back) override {
        PrintInterfaceChange(interfaceName, back);
    }

    void InterfaceNotFollowed(const std::string& interfaceName, int error) override {
        PrintInterfaceNotFollowed(interfaceName, error);
    }

    void SocketStepFailed(const SocketFailure& failure) override { m_failure = failure; }

    int SendsDelivered() const { return m_sendsDelivered; }
    // The step that failed last, if any.
    const SocketFailure& Failure() const { return m_failure; }

private:
    // A unit or a flood that asks again and again is named once in this time.
    static constexpr std::chrono::minutes kNamingInterval{1};

    const CParametersDlg& m_unit;
    int m_sendsDelivered = 0;
    SocketFailure m_failure;
    std::string m_matchedDhcpKind;  // the matched request's kind when it was a DHCP message
    std::map<std::string, std::chrono::steady_clock::time_point> m_lastNamed;  // by hardware address
};

}  // namespace

int RunConfigure(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        return PrintCommandHelp(kConfigureUsage);
    }
    std::string problem;
    const std::optional<GivenOptions> options = ParseOptions(
        argc, argv, {{"ip", true}, {"mask", true}, {"gateway", true}, {"hw", true}, {"interface", true}}, problem);
    if (!options) {
        return UsageError(kConfigureUsage, problem);
    }
    for (const char* required : {"ip", "mask", "gateway", "hw"}) {
        if (options->count(required) == 0) {
            return UsageError(kConfigureUsage, "configure needs --ip, --mask, --gateway and --hw");
        }
    }
    CParametersDlg unit;
    if (options->count("interface") != 0) {
        const std::string& interfaceName = options->at("interface");
        if (std::string fault = InterfaceProblem(interfaceName); !fault.empty()) {
            return UsageError(kConfigureUsage, fault);
        }
        unit.m_strInterface = interfaceName;
    }

    MessagePrinter printer;
    // One press of Go over the four typed fields; a rejected field leaves the dialog open, and
    // the script then closes it with Cancel.
    scripted::QueueShowing(IDD_PARAMETERS, {{{IDC_IP_ADDRESS, options->at("ip")},
                                             {IDC_SUBNET_MASK, options->at("mask")},
                                             {IDC_DEFAULT_GATEWAY, options->at("gateway")},
                                             {IDC_HARDWARE_ADDRESS, ColonHardwareAddress(options->at("hw"))}},
                                            {IDOK}});
    unit.DoModal();
    if (unit.m_bAccepted == 0) {
        return kExitUsage;
    }
    ProgressPrinter progress(unit);
    unit.m_pObserver = &progress;
    const int result = unit.ConfigureUnit();
    PrintBindHint(progress.Failure(), kBootpServerPort);
    // Running out of attempts is silent, as in the desktop program; the last progress line
    // already said it was the last attempt.
    if (result != 0) {
        return kExitFailed;
    }
    return progress.SendsDelivered() > 0 ? kExitSuccess : kExitFailed;
}
