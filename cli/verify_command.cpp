// wrenset-cli verify: the status probe of the Verify command, its verdict on standard output.
#include <thread>

#include "cli/commands.h"
#include "unit/parameters_dlg.h"

// The first text is the line that main's usage lists; the second is the command's own help.
const CommandUsage kVerifyUsage = {
    "  wrenset-cli verify --ip ADDRESS [--community COMMUNITY]\n",
    "Sends one SNMPv1 GetRequest from UDP port 10001 to port 161 of ADDRESS and, two seconds\n"
    "later, reports whether the unit has answered: only a datagram from ADDRESS, port 161, counts.\n"
    "COMMUNITY is six printable ASCII characters (default \"public\").\n"
    "\n"
    "Exit status: 0 the unit is active, 1 it is not or a socket step failed, 2 a usage error or a\n"
    "rejected address.\n"};

namespace {

// Keeps the probe's outcome for the exit status, and sends its verdict to standard output.
class ProbeOutcome : public ExchangeObserver {
public:
    explicit ProbeOutcome(MessagePrinter& printer) : m_printer(printer) {}

    // Only the last failed socket step is kept; PrintBindHint reads it when the send fails.
    void SocketStepFailed(const SocketFailure& failure) override { m_failure = failure; }
    void ProbeAnswered(bool active) override {
        m_active = active;
        // Told before the verdict's message box, so that line alone goes to standard output.
        m_printer.NextIsVerdict();
    }

    const SocketFailure& Failure() const { return m_failure; }
    bool Active() const { return m_active; }

private:
    MessagePrinter& m_printer;
    SocketFailure m_failure;
    // Stays false when no answer is judged, so a silent unit counts as not active.
    bool m_active = false;
};

}  // namespace

int RunVerify(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        return PrintCommandHelp(kVerifyUsage);
    }
    std::string problem;
    // Both options take a value; anything else is a usage error with the parser's reason in
    // problem.
    const std::optional<GivenOptions> options = ParseOptions(argc, argv, {{"ip", true}, {"community", true}}, problem);
    if (!options) {
        return UsageError(kVerifyUsage, problem);
    }
    if (options->count("ip") == 0) {
        return UsageError(kVerifyUsage, "verify needs --ip");
    }
    // Its community keeps the dialog's default unless --community replaces it.
    CParametersDlg unit;
    if (options->count("community") != 0) {
        if (!IsCommunityText(options->at("community"))) {
            return UsageError(kVerifyUsage, "the community must be exactly six printable ASCII characters");
        }
        unit.m_strCommunity = options->at("community");
    }
    MessagePrinter printer;
    ProbeOutcome outcome(printer);
    // Set before any step, so socket failures and the verdict reach the outcome.
    unit.m_pObserver = &outcome;
    // The address goes through the same field limit and conversion as the dialog's.
    const std::string address = options->at("ip").substr(0, kFieldTextLimit - 1);
    // A nonzero result is a rejected address, exit 2; the message box becomes a line on standard
    // error.
    if (unit.ParseDottedAddress(address, IDC_IP_ADDRESS) != 0) {
        unit.MessageBox("Invalid IP Address");
        return kExitUsage;
    }
    // A nonzero result means a socket step failed, and the hint is built from the failure the
    // observer kept.
    if (unit.SendStatusProbe() != 0) {
        PrintBindHint(outcome.Failure(), kProbeLocalPort);
        return kExitFailed;
    }
    // The pause the help gives as two seconds passes before the reply is looked for.
    std::this_thread::sleep_for(kProbePause);
    unit.AwaitStatusReply();
    return outcome.Active() ? kExitSuccess : kExitFailed;
}
