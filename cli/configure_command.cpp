// wrenset-cli configure: the parameters dialog's Go over the four settings, then the
// configuration exchange, every message box a line on standard error.
#include "cli/commands.h"
#include "net/bootp_exchange.h"
#include "output/line_output.h"
#include "unit/parameters_dlg.h"

const CommandUsage kConfigureUsage = {
    "  wrenset-cli configure --ip ADDRESS --mask MASK --gateway GATEWAY --hw HARDWARE [--interface IFACE]\n",
    "Waits on UDP port 67 for the BOOTP request of the unit whose hardware address is HARDWARE\n"
    "(six hex pairs joined by colons) and answers it with ADDRESS, MASK and GATEWAY, broadcast five\n"
    "times to port 68. Up to 101 waits of 100 seconds each; Ctrl+C stops early. Needs root or the\n"
    "capability cap_net_bind_service. --interface listens and replies on that interface only.\n"
    "\n"
    "Exit status: 0 a reply went out, 1 no reply was sent or a socket step failed, 2 a usage\n"
    "error or a rejected setting.\n"};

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
    }

    int SendsDelivered() const { return m_sendsDelivered; }

private:
    const CParametersDlg& m_unit;
    int m_sendsDelivered = 0;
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
                                             {IDC_HARDWARE_ADDRESS, options->at("hw")}},
                                            {IDOK}});
    unit.DoModal();
    if (unit.m_bAccepted == 0) {
        return kExitUsage;
    }
    ProgressPrinter progress(unit);
    unit.m_pObserver = &progress;
    const int result = unit.ConfigureUnit();
    if (printer.BindFailed()) {
        PrintBindHint(kBootpServerPort);
    }
    // Running out of attempts is silent, as in the desktop program; the last progress line
    // already said it was the last attempt.
    if (result != 0) {
        return kExitFailed;
    }
    return progress.SendsDelivered() > 0 ? kExitSuccess : kExitFailed;
}
