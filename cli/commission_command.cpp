// wrenset-cli commission: serves BOOTP and DHCP to a list of units, each by its hardware address,
// verifies each afterwards, prints an event a line (or a JSON object a line) and a summary.
#include <csignal>
#include <cstring>
#include <random>

#include "cli/commands.h"
#include "cli/platform_help.h"
#include "commission/commission_run.h"
#include "commission/event_text.h"
#include "commission/io/report_file.h"
#include "cli/units_input.h"
#include "commission/units_file.h"
#include "commission/io/units_reread.h"
#include "net/bootp_exchange.h"
#include "net/socket_errors.h"
#include "output/line_output.h"
#include "output/time_text.h"

const CommandUsage kCommissionUsage = {
    "  wrenset-cli commission --units FILE [--mask MASK] [--gateway GATEWAY] [OPTIONS]\n"
    "  wrenset-cli commission --hw HARDWARE --ip ADDRESS --mask MASK --gateway GATEWAY [OPTIONS]\n",
    "OPTIONS: [--interface IFACE] [--verify snmp|ping|none] [--community COMMUNITY]\n"
    "         [--verify-within SECONDS] [--timeout SECONDS] [--no-address-check] [--json]\n"
    "         [--report FILE] [--no-progress]\n"
    "\n"
    "Serves the listed units on UDP port 67 until each is configured: a BOOTP request gets the same\n"
    "reply as configure sends, five times; DHCP (RFC 2131) gets DHCPOFFER, then DHCPACK, with an\n"
    "infinite lease. Replies are broadcast to port 68 out of the interface the request came in on,\n"
    "or sent to the client's own address when it gives one (renewing, DHCPINFORM); a request\n"
    "through a relay is answered to the relay's port 67 (a DHCPNAK with the broadcast bit, the\n"
    "relay agent information echoed). A unit is answered only where its subnet is: on a link where\n"
    "this host has an address in it, or behind a relay in it; a giaddr that cannot be a relay's\n"
    "(this host, its own link, loopback, a broadcast) is not answered. A unit that declines its\n"
    "address is not offered it again and fails the run." WRENSET_HELP_COMMISSION_RIGHTS
    " --interface serves on that interface only.\n"
    "\n"
    "FILE (- for standard input, named <stdin> in faults) holds a unit a row, as a spreadsheet\n"
    "saves CSV. Without a header the columns are hw,ip[,mask[,gateway]]. A header row names them\n"
    "in any order, without regard to case, blanks or _: hw (mac, mac address, hardware address),\n"
    "ip (address, ip address), mask (netmask, subnet mask, prefix), gateway (router, default\n"
    "gateway), name (label, device, hostname), community; other columns are ignored. The\n"
    "separator is ',', ';' or a tab, as the first row that is not a comment has most of. UTF-8\n"
    "(a byte-order mark skipped) and UTF-16 with a byte-order mark are read; a field may be in\n"
    "double quotes. # starts a comment (in an address column); blank rows and rows of nothing\n"
    "but separators are skipped; an empty or missing mask or gateway takes --mask or --gateway.\n"
    "Addresses (and --gateway) are four decimal numbers 0 to 255 without leading zeros; a mask\n"
    "(and --mask) is contiguous, dotted or a prefix length (/26 or 26) of 8 to 30. Refused: the\n"
    "subnet's network or broadcast address, a gateway outside the subnet or equal to the unit's\n"
    "address, a hardware address or an address twice, a line over 4096 bytes, a NUL byte, a name\n"
    "over 63 bytes. Hardware addresses take the forms that configure's --hw takes. A faulty file\n"
    "is reported line by line and nothing is served. Only a regular file or standard input is\n"
    "read. A unit's name is shown in its lines, the summary and JSON.\n"
    "\n"
    "Each configured unit is verified: with snmp (the default) by the GetRequest that verify sends,\n"
    "from UDP port 10001 with COMMUNITY (1 to 32 printable ASCII characters, default \"public\";\n"
    "a unit's community column, where given, for that unit), with\n"
    "ping by ICMP echo requests" WRENSET_HELP_PING_RIGHTS "; first 2 seconds after it\n"
    "was configured, then every 2 seconds until it answers or --verify-within SECONDS (default 60)\n"
    "have passed. none skips this. Both time limits take 1 to 86400 seconds (one day).\n"
    "\n"
    "Addresses in use: before a unit's first reply, when its address lies in the subnet of the\n"
    "link it asked on, commission sends a datagram to that address (UDP port 9) and looks in the\n"
    "kernel's neighbour table for the hardware address that answers, for up to 0.4 s. When another\n"
    "device (or this host) answers there, the unit gets no reply and a line names the address and\n"
    "that device's hardware address; its next request looks again. A device's entry in the table\n"
    "lasts a while after it leaves (about half a minute), so a unit is served that long after the\n"
    "device let go. When the unit itself answers there, it is already configured. At start every\n"
    "listed address on a directly attached subnet is looked at this way, a few at a time, so that\n"
    "a run of a file whose units are done ends with each already configured and verified, without\n"
    "a request from them. --no-address-check turns this off. A verification answer counts only\n"
    "when the neighbour table shows that the unit sent it (on a directly attached link); an answer\n"
    "from another device makes the row say address in use, naming it. Behind a router the sender\n"
    "cannot be checked, and the row says so.\n"
    "\n"
    "Events go to standard error as lines, each after the local time (\"14:03:07 \"), or with --json\n"
    "to standard output as JSON objects, one a line. " WRENSET_HELP_COMMISSION_PROGRESS
    " while a unit is waited for; with --json, a progress event (units,\n"
    "waiting, configured, active) as often. --no-progress shows none of them."
    WRENSET_HELP_COMMISSION_INTERFACE_BACK " The run\n"
    "ends when every unit is configured and verified, at --timeout SECONDS, or on Ctrl+C; then a\n"
    "summary goes to standard output: a row per unit (hardware address, address, protocol, when\n"
    "configured, whether active, its name, and why it did not end configured and active), the\n"
    "unlisted units heard, and a line of how the run ended and its counts (\"Ended at the time\n"
    "limit: 38 of 40 configured, 36 active.\"). The reasons, as JSON codes:\n"
    "never_asked; similar_hw_heard (an unlisted address one hex digit off or with two adjacent\n"
    "digits swapped asked more than once, always on one interface: heard_hw, heard_count,\n"
    "heard_interface); other_server (server); declined; not_on_link; address_in_use\n"
    "(in_use_by); unfinished (asked, but did not take its address); no_agent (the probe met ICMP\n"
    "port unreachable: up, no SNMP agent); no_answer; no_route (said at once, not after\n"
    "--verify-within). In JSON: configured is a time or null, verified \"active\", \"not_active\" or\n"
    "null, protocol and name null when none; end is done, timeout, interrupted, terminated or\n"
    "failed (the wait itself failed).\n"
    "--report FILE writes the summary as CSV when the run ends (a header row, then a unit a row\n"
    "with its reason's code and detail), to a new file renamed over FILE: never half written. It\n"
    "keeps the owner and mode of the FILE it replaces. FILE may not be the units file. A cell that\n"
    "begins with =, +, -, @, a tab or a carriage return gets a leading '.\n"
    WRENSET_HELP_COMMISSION_HANG_UP
    "\n"
    "Exit status: 0 every unit was configured (and found active when verifying), 1 not, or a\n"
    "socket step failed, 2 a usage error or a faulty units file, " WRENSET_HELP_COMMISSION_STOPS ".\n"};

namespace {

constexpr int kExitInterrupted = 130;
constexpr int kExitTerminated = 143;
// How long the summary waits for a reader that is slow to take it.
constexpr std::chrono::seconds kSummaryPatience{10};
constexpr char kUsageForms[] = "commission needs --units FILE, or --hw, --ip, --mask and --gateway";

void PrintSummary(const CommissionServer& server, RunEnd end, bool json) {
    // Events may be dropped rather than hold up a unit; the summary comes when nothing waits on
    // it, so it waits for a slow reader, for a while.
    PatientLine line(OutputStream::Standard, kSummaryPatience);
    const TextSink out = [&line](std::string_view piece) { line.Append(piece); };
    if (json) {
        WriteSummaryJson(server, end, std::chrono::system_clock::now(), out);
    } else {
        WriteSummaryText(server, end, out);
    }
    line.Finish();
}

// The units from --units or the one from --hw, --ip, --mask and --gateway; every fault printed.
std::optional<std::vector<UnitSettings>> ReadUnits(const GivenOptions& options) {
    if (options.count("units") == 0) {
        UnitSettings unit;
        const std::string fault = ConvertUnit(options.at("hw"), options.at("ip"), options.at("mask"),
                                              options.at("gateway"), {}, unit);
        if (!fault.empty()) {
            PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
            return std::nullopt;
        }
        return std::vector<UnitSettings>{unit};
    }
    return ReadUnitsOption(options);
}

// What the command line asks of a run, read and checked.
struct CommissionSettings {
    RunSettings run;
    std::string verify;  // as given, for the line that starts the run
    std::optional<std::chrono::seconds> timeout;
    bool json = false;
    bool noProgress = false;
    std::string report;  // --report FILE; empty for none
};

// Neither or both of the two forms, or the single unit's form without all four of its options.
bool FormsMixed(const GivenOptions& options) {
    const bool fromFile = options.count("units") != 0;
    const bool single = options.count("hw") != 0 || options.count("ip") != 0;
    return fromFile == single || (single && (options.count("hw") == 0 || options.count("ip") == 0 ||
                                             options.count("mask") == 0 || options.count("gateway") == 0));
}

// --interface, --verify and --community; a usage problem, or nothing when they are sound.
std::optional<std::string> ReadServing(const GivenOptions& options, CommissionSettings& settings) {
    if (options.count("interface") != 0) {
        settings.run.interfaceName = options.at("interface");
        if (std::string fault = InterfaceProblem(settings.run.interfaceName); !fault.empty()) {
            return fault;
        }
    }
    settings.verify = options.count("verify") != 0 ? options.at("verify") : "snmp";
    if (settings.verify == "ping") {
        settings.run.server.verify = VerifyMode::kPing;
    } else if (settings.verify == "none") {
        settings.run.server.verify = VerifyMode::kNone;
    } else if (settings.verify != "snmp") {
        return "--verify takes snmp, ping or none, not '" + settings.verify + "'";
    }
    // The probes' request-ids, new each run.
    std::random_device entropy;
    settings.run.server.probeIdSeed = (std::uint64_t{entropy()} << 32) | entropy();
    settings.run.community = options.count("community") != 0 ? options.at("community") : kProbeCommunity;
    if (!IsProbeCommunity(settings.run.community)) {
        return "the community must be 1 to 32 printable ASCII characters";
    }
    return std::nullopt;
}

// --verify-within and --timeout; a usage problem, or nothing when they are sound.
std::optional<std::string> ReadLimits(const GivenOptions& options, CommissionSettings& settings) {
    if (options.count("verify-within") != 0) {
        const std::optional<std::chrono::seconds> within = LimitSeconds(options.at("verify-within"));
        if (!within) {
            return LimitProblem("--verify-within", options.at("verify-within"));
        }
        settings.run.server.verifyWithin = *within;
    }
    if (options.count("timeout") != 0) {
        settings.timeout = LimitSeconds(options.at("timeout"));
        if (!settings.timeout) {
            return LimitProblem("--timeout", options.at("timeout"));
        }
    }
    return std::nullopt;
}

// --json, --no-progress and --report; a usage problem, or nothing when they are sound.
std::optional<std::string> ReadOutputs(const GivenOptions& options, CommissionSettings& settings) {
    settings.json = options.count("json") != 0;
    settings.noProgress = options.count("no-progress") != 0;
    if (options.count("report") != 0) {
        settings.report = options.at("report");
        if (options.count("units") != 0 && options.at("units") != "-" &&
            ReportIsUnitsFile(settings.report, options.at("units"))) {
            return "--report '" + settings.report + "' is the units file: the report would overwrite the list of units";
        }
    }
    return std::nullopt;
}

// The settings from the options; on a usage error, printed, nothing.
std::optional<CommissionSettings> ReadSettings(const GivenOptions& options) {
    if (FormsMixed(options)) {
        UsageError(kCommissionUsage, kUsageForms);
        return std::nullopt;
    }
    CommissionSettings settings;
    for (const auto read : {ReadServing, ReadLimits, ReadOutputs}) {
        if (const std::optional<std::string> problem = read(options, settings)) {
            UsageError(kCommissionUsage, *problem);
            return std::nullopt;
        }
    }
    settings.run.server.checkAddresses = options.count("no-address-check") == 0;
    return settings;
}

// What could not be opened, printed; the exit status: a ping that the system's settings refuse is
// the user's to change, as a usage error is.
int PrintOpenFault(const RunOpenFault& fault) {
    switch (fault.failed) {
        case RunOpening::kPing:
            PrintLine(OutputStream::Error, PingRefusedText(fault.error));
            return kExitUsage;
        case RunOpening::kServerSocket:
        case RunOpening::kProbeSocket: PrintSocketFailure(fault.Socket(), fault.port); break;
        case RunOpening::kNeighbours:
            PrintLine(OutputStream::Error,
                      std::string("wrenset-cli: cannot read the neighbour table: ") + std::strerror(fault.error));
            break;
        case RunOpening::kReady: return kExitSuccess;
    }
    return kExitFailed;
}

// The CSV summary, as the window exports it: written whole or not at all; false (the failure
// printed) when it could not be.
bool WriteReport(const std::string& path, const CommissionServer& server) {
    std::string csv;
    WriteSummaryCsv(server, [&csv](std::string_view row) { csv += row; });
    if (const int error = WriteReportFile(path, csv); error != 0) {
        PrintLine(OutputStream::Error, "wrenset-cli: cannot write the report " + EscapeControlCharacters(path) + ": " +
                                           ReportFileErrorText(error));
        return false;
    }
    return true;
}

RunEnd RunEndOf(LoopEnd end) {
    switch (end) {
        case LoopEnd::kFinished: return RunEnd::kDone;
        case LoopEnd::kTimedOut: return RunEnd::kTimeout;
        case LoopEnd::kInterrupted: return RunEnd::kInterrupted;
        case LoopEnd::kTerminated: return RunEnd::kTerminated;
        case LoopEnd::kFailed:
        case LoopEnd::kReopenFailed: break;
    }
    return RunEnd::kFailed;
}

// How the run's progress is shown: a status line kept current on a terminal, a line every
// kProgressInterval on standard error elsewhere, a progress event as often with --json, or not at
// all with --no-progress.
enum class ProgressForm { kNone, kStatusLine, kLines, kJson };
constexpr std::chrono::seconds kProgressInterval{10};

// What a run prints while it serves: each event as a line on standard error after the local
// time, or as a JSON object on standard output; its progress; and, on SIGHUP, the units file read
// again and what that changed.
class RunOutput : public CommissionObserver, public RunWatcher {
public:
    // The counts come from the run's server once it is made; the units read again are served by
    // the run.
    RunOutput(const CommissionSettings& settings, const GivenOptions& options, CommissionRun& run, SteadyTime start)
        : m_settings(settings),
          m_options(options),
          m_run(run),
          m_form(settings.noProgress      ? ProgressForm::kNone
                 : settings.json          ? ProgressForm::kJson
                 : StandardErrorIsTerminal() ? ProgressForm::kStatusLine
                                          : ProgressForm::kLines),
          m_nextReport(start + kProgressInterval) {}

    void Event(const CommissionEvent& event) override {
        if (event.kind == EventKind::kSendFailed || event.kind == EventKind::kNoAddressHere) {
            // Troubles, not events: always said in words.
            PrintLine(OutputStream::Error, ClockTime(event.time) + " " + EventText(event));
        } else if (m_settings.json) {
            PrintLine(OutputStream::Standard, EventJson(event));
        } else {
            PrintLine(OutputStream::Error, ClockTime(event.time) + " " + EventText(event));
        }
        KeepStatusLine();
    }

    // The --interface went away, or an interface of its name came back.
    void InterfaceChanged(const std::string& interfaceName, bool back) const {
        const WallTime now = std::chrono::system_clock::now();
        if (m_settings.json) {
            PrintLine(OutputStream::Standard, InterfaceChangeJson(interfaceName, back, now));
        } else {
            PrintLine(OutputStream::Error, ClockTime(now) + " " + InterfaceChangeText(interfaceName, back));
        }
    }

    // A line of the run's own in words, after the local time.
    static void Say(const std::string& text) {
        PrintLine(OutputStream::Error, ClockTime(std::chrono::system_clock::now()) + " " + text);
    }

    void KeepStatusLine() {
        if (m_form != ProgressForm::kStatusLine || m_run.Server() == nullptr) {
            return;
        }
        std::string text = ProgressText(Server().Counts());
        if (text != m_status) {
            m_status = std::move(text);
            ShowStatusLine(m_status);
        }
    }

    std::optional<SteadyTime> NextReport() const override {
        std::optional<SteadyTime> next;
        if (m_form == ProgressForm::kLines || m_form == ProgressForm::kJson) {
            next = m_nextReport;
        }
        if (m_reread.Busy() && (!next || m_rereadLook < *next)) {
            next = m_rereadLook;
        }
        return next;
    }

    void Report(SteadyTime now) override {
        if (m_reread.Busy() && now >= m_rereadLook) {
            TakeReread(now);
        }
        if ((m_form != ProgressForm::kLines && m_form != ProgressForm::kJson) || now < m_nextReport) {
            return;
        }
        m_nextReport = now + kProgressInterval;
        const RunCounts counts = Server().Counts();
        if (counts.waiting == 0) {
            return;
        }
        if (m_form == ProgressForm::kJson) {
            PrintLine(OutputStream::Standard, ProgressJson(counts, std::chrono::system_clock::now()));
        } else {
            Say(ProgressText(counts));
        }
    }

    // The units file read again, on a thread of its own so that serving goes on meanwhile: the
    // same checks, and a faulty file, or one that changed while it was read, leaves the units as
    // they are. A SIGHUP during a read asks for another once it is taken.
    void HangUp(SteadyTime now) override {
        const int before = static_cast<int>(Server().Units().size());
        if (m_options.count("units") == 0) {
            Kept(UnitsKept::kCommandLine, before);
        } else if (m_options.at("units") == "-") {
            Kept(UnitsKept::kStandardInput, before);
        } else if (m_reread.Busy()) {
            m_readAgain = true;
        } else if (const std::optional<UnitDefaults> defaults = ReadUnitDefaults(m_options); defaults) {
            m_reread.Start(m_options.at("units"), *defaults);
            m_rereadLook = now + kRereadLook;
        }
        KeepStatusLine();
    }

private:
    // How often the loop looks whether a read of the units file is over.
    static constexpr std::chrono::milliseconds kRereadLook{50};

    // Only while the run serves: before, nothing asks for it.
    const CommissionServer& Server() const { return *m_run.Server(); }

    void TakeReread(SteadyTime now) {
        std::optional<UnitsRead> read = m_reread.Take();
        if (!read) {
            m_rereadLook = now + kRereadLook;
            return;
        }
        const int before = static_cast<int>(Server().Units().size());
        const bool changed = read->changed;
        std::optional<std::vector<UnitSettings>> units;
        if (changed) {
            Kept(UnitsKept::kChanged, before);
        } else if (units = TakeUnitsRead(m_options.at("units"), std::move(*read)); !units) {
            Kept(UnitsKept::kUnreadable, before);
        } else {
            const UnitsChange change = m_run.ReplaceUnits(std::move(*units), now);
            const int after = static_cast<int>(Server().Units().size());
            if (m_settings.json) {
                PrintLine(OutputStream::Standard, UnitsChangeJson(change, after, std::chrono::system_clock::now()));
            } else {
                Say(UnitsChangeText(change, after));
            }
        }
        KeepStatusLine();
        if (m_readAgain) {
            m_readAgain = false;
            HangUp(now);
        }
    }

    void Kept(UnitsKept why, int units) const {
        if (m_settings.json) {
            PrintLine(OutputStream::Standard, UnitsKeptJson(why, units, std::chrono::system_clock::now()));
        } else {
            Say(UnitsKeptText(why, units));
        }
    }

    const CommissionSettings& m_settings;
    const GivenOptions& m_options;
    CommissionRun& m_run;
    ProgressForm m_form;
    SteadyTime m_nextReport;
    std::string m_status;
    UnitsReread m_reread;
    SteadyTime m_rereadLook;
    bool m_readAgain = false;
};

// From the "Serving" line on, a SIGHUP waits for the loop, which reads the units file again,
// instead of ending the program before the loop runs. It stays blocked: the run ends the program.
// Windows has no such signal.
void HoldHangUpForTheLoop() {
#ifndef _WIN32
    sigset_t hangUp;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &hangUp, nullptr);
#endif
}

std::string ServingText(std::size_t count, const CommissionSettings& settings) {
    const std::string& interfaceName = settings.run.interfaceName;
    return "Serving " + std::to_string(count) + (count == 1 ? " unit" : " units") + " on UDP port " +
           std::to_string(kBootpServerPort) +
           (interfaceName.empty() ? "" : ", interface " + EscapeControlCharacters(interfaceName)) +
           (settings.run.server.verify == VerifyMode::kNone ? "" : "; verifying by " + settings.verify);
}

// How the run ended, its summary and its report printed; the exit status.
int Finish(const CommissionSettings& settings, const CommissionServer& server, const RunEnded& ended) {
    if (ended.end == LoopEnd::kFailed) {
        PrintLine(OutputStream::Error,
                  std::string("wrenset-cli: waiting for requests failed: ") + std::strerror(ended.error));
    }
    if (ended.end == LoopEnd::kReopenFailed) {
        PrintSocketFailure(ended.reopen, kBootpServerPort);
    }
    PrintSummary(server, RunEndOf(ended.end), settings.json);
    const bool reported = settings.report.empty() || WriteReport(settings.report, server);
    switch (ended.end) {
        case LoopEnd::kInterrupted: return kExitInterrupted;
        case LoopEnd::kTerminated: return kExitTerminated;
        case LoopEnd::kFailed:
        case LoopEnd::kReopenFailed: return kExitFailed;
        default: break;
    }
    return server.Succeeded() && reported ? kExitSuccess : kExitFailed;
}

// Serves the units on the opened run until it ends, prints the summary and returns the exit status.
int Serve(const CommissionSettings& settings, const GivenOptions& options, std::vector<UnitSettings> units,
          CommissionRun& run) {
    const std::size_t count = units.size();
    const std::string& interfaceName = settings.run.interfaceName;
    RunOutput events(settings, options, run, std::chrono::steady_clock::now());
    const RunCaller caller{
        .observer = events,
        .watcher = &events,
        .started =
            [&] {
                HoldHangUpForTheLoop();
                RunOutput::Say(ServingText(count, settings));
                events.KeepStatusLine();
            },
        .interfaceChanged = [&](bool back) { events.InterfaceChanged(interfaceName, back); },
        .interfaceNotFollowed = [&](int error) { PrintInterfaceNotFollowed(interfaceName, error); },
        .timeout = settings.timeout,
        .afterwards = StopAfterwards::kKeptBlocked,
    };
    const RunEnded ended = run.Serve(std::move(units), caller);
    ClearStatusLine();
    return Finish(settings, *run.Server(), ended);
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
                      {"timeout", true}, {"no-address-check", false}, {"json", false}, {"no-progress", false},
                      {"report", true}},
                     problem);
    if (!options) {
        return UsageError(kCommissionUsage, problem);
    }
    const std::optional<CommissionSettings> settings = ReadSettings(*options);
    if (!settings) {
        return kExitUsage;
    }
    std::optional<std::vector<UnitSettings>> units = ReadUnits(*options);
    if (!units) {
        return kExitUsage;
    }
    CommissionRun run(settings->run);
    if (const RunOpenFault fault = run.Open(); fault.failed != RunOpening::kReady) {
        return PrintOpenFault(fault);
    }
    return Serve(*settings, *options, std::move(*units), run);
}
