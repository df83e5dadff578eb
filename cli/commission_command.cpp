// wrenset-cli commission: serves BOOTP and DHCP to a list of units, each by its hardware address,
// verifies each afterwards, prints an event a line (or a JSON object a line) and a summary.
#include <csignal>
#include <cstring>
#include <random>

#include "cli/commands.h"
#include "cli/platform_help.h"
#include "commission/commission_run.h"
#include "commission/event_priority.h"
#include "commission/event_text.h"
#include "commission/io/report_file.h"
#include "commission/unit_extras.h"
#include "commission/unit_fault_text.h"
#include "cli/units_input.h"
#include "commission/units_file.h"
#include "commission/io/units_reread.h"
#include "net/bootp_exchange.h"
#include "net/socket_errors.h"
#include "output/line_output.h"

const CommandUsage kCommissionUsage = {
    "  wrenset-cli commission --units FILE [--mask MASK] [--gateway GATEWAY] [OPTIONS]\n"
    "  wrenset-cli commission --hw HARDWARE --ip ADDRESS --mask MASK --gateway GATEWAY [OPTIONS]\n"
    "  wrenset-cli commission --check FILE [--mask MASK] [--gateway GATEWAY]\n",
    "OPTIONS: [--interface IFACE] [--verify snmp|ping|none] [--community COMMUNITY] [--domain DOMAIN]\n"
    "         [--verify-within SECONDS] [--timeout SECONDS] [--no-address-check] [--json] [--no-progress]\n"
    "         [--report FILE [--report-format csv|csv-semicolon|json]] [--host-name-from-name]\n"
    "         [--dns ADDRS] [--ntp ADDRS] [--boot-server ADDR] [--boot-file FILE] [--option N=VALUE]\n"
    "\n"
    "Serves the listed units BOOTP and DHCP on UDP port 67 until each is configured, verifies that\n"
    "each answers (snmp, the default: SNMP with COMMUNITY, default \"public\"), and ends with a summary.\n"
    WRENSET_HELP_COMMISSION_RIGHTS
    "FILE (- for standard input) holds a unit a row as CSV: hw,ip[,mask[,gateway]], or the columns\n"
    "a header row names (mac, ip, mask, gateway, name, community, dns, boot file, ...), separated by\n"
    "',', ';' or a tab; an empty cell takes its option (- for none). A faulty file is reported line\n"
    "by line and nothing is served; --check FILE only reads it. Events go to standard error as lines\n"
    "(--json: JSON objects to standard output); --report FILE writes a CSV summary.\n"
    "\n"
    "Example: a spreadsheet's list of units on 192.0.2.0/24, with a report to keep:\n"
    "    wrenset-cli commission --units units.csv --mask 24 --gateway 192.0.2.1 --report done.csv\n"
    "\n"
    "Exit status: 0 every unit was configured (and found active when verifying), 1 not, or a\n"
    "socket step failed, 2 a usage error or a faulty units file, " WRENSET_HELP_COMMISSION_STOPS ".\n"
    WRENSET_HELP_MANUAL("wrenset-cli")};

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
// `form`: how the units file was written (the one unit of the command line's is plain CSV's).
std::optional<std::vector<UnitSettings>> ReadUnits(const GivenOptions& options, TextForm& form) {
    if (options.count("units") == 0) {
        const std::optional<UnitDefaults> defaults = ReadUnitDefaults(options);
        if (!defaults) {
            return std::nullopt;
        }
        UnitSettings unit;
        std::vector<UnitFault> faults;
        std::string fault = ConvertUnit(options.at("hw"), options.at("ip"), options.at("mask"),
                                        options.at("gateway"), {}, unit);
        // The one unit's extras are the defaults.
        unit.options.extras = ReadExtras({}, {}, defaults->extras, faults);
        if (fault.empty() && !faults.empty()) {
            fault = UnitFaultText(faults.front());
        }
        if (!fault.empty()) {
            PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
            return std::nullopt;
        }
        return std::vector<UnitSettings>{unit};
    }
    const std::optional<UnitDefaults> defaults = ReadUnitDefaults(options);
    if (!defaults) {
        return std::nullopt;
    }
    const std::string& path = options.at("units");
    UnitsRead read = ReadUnitsPath(path, *defaults);
    form = read.form;
    return TakeUnitsRead(path, std::move(read));
}

// What the command line asks of a run, read and checked.
struct CommissionSettings {
    RunSettings run;
    std::string verify;  // as given, for the line that starts the run
    std::optional<std::chrono::seconds> timeout;
    bool json = false;
    bool noProgress = false;
    std::string report;  // --report FILE; empty for none
    std::optional<ReportForm> reportForm;  // --report-format's; else the units file's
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
    if (options.count("report-format") != 0) {
        const std::string& name = options.at("report-format");
        settings.reportForm = ReportFormNamed(name);
        if (!settings.reportForm) {
            return "--report-format takes csv, csv-semicolon or json, not '" + name + "'";
        }
        if (settings.report.empty()) {
            return "--report-format is the form of --report FILE: give --report too";
        }
    }
    return std::nullopt;
}

// The settings from the options; on a usage error, printed, nothing.
std::optional<CommissionSettings> ReadSettings(const GivenOptions& options) {
    if (FormsMixed(options)) {
        UsageErrorSeeHelp("commission", kUsageForms);
        return std::nullopt;
    }
    CommissionSettings settings;
    for (const auto read : {ReadServing, ReadLimits, ReadOutputs}) {
        if (const std::optional<std::string> problem = read(options, settings)) {
            UsageErrorSeeHelp("commission", *problem);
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

// The summary in the report's form, as the window exports it: written whole or not at all; false
// (the failure printed) when it could not be.
bool WriteReportAt(const std::string& path, const CommissionServer& server, const ReportForm& form, RunEnd end) {
    std::string report;
    WriteReport(server, form, end, std::chrono::system_clock::now(),
                [&report](std::string_view piece) { report += piece; });
    if (const int error = WriteReportFile(path, report); error != 0) {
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
        if (event.kind == EventKind::kSendFailed || event.kind == EventKind::kNoAddressHere ||
            event.kind == EventKind::kPortQuiet) {
            // Troubles, not events: always said in words.
            PrintLine(OutputStream::Error, EventPriority(event.kind), LineClock(event.time) + EventText(event));
        } else if (m_settings.json) {
            PrintLine(OutputStream::Standard, EventJson(event));
        } else {
            PrintLine(OutputStream::Error, EventPriority(event.kind), LineClock(event.time) + EventText(event));
        }
        KeepStatusLine();
    }

    // The --interface went away, or an interface of its name came back.
    void InterfaceChanged(const std::string& interfaceName, bool back) const {
        const WallTime now = std::chrono::system_clock::now();
        if (m_settings.json) {
            PrintLine(OutputStream::Standard, InterfaceChangeJson(interfaceName, back, now));
        } else {
            PrintLine(OutputStream::Error, back ? LinePriority::kNotice : LinePriority::kWarning,
                      LineClock(now) + InterfaceChangeText(interfaceName, back));
        }
    }

    // A line of the run's own in words, after the local time.
    static void Say(const std::string& text) {
        PrintLine(OutputStream::Error, LineClock(std::chrono::system_clock::now()) + text);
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
    const bool reported = settings.report.empty() ||
                          WriteReportAt(settings.report, server, settings.reportForm.value_or(ReportForm{}),
                                        RunEndOf(ended.end));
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
                      {"report", true}, {"report-format", true}, {"check", true}, {"host-name-from-name", false},
                      {"dns", true}, {"domain", true}, {"ntp", true}, {"boot-server", true}, {"boot-file", true},
                      {"option", true, true}},
                     problem);
    if (!options) {
        return UsageErrorSeeHelp("commission", problem);
    }
    if (options->count("check") != 0) {
        return CheckUnitsOption(*options);
    }
    std::optional<CommissionSettings> settings = ReadSettings(*options);
    if (!settings) {
        return kExitUsage;
    }
    TextForm unitsForm;
    std::optional<std::vector<UnitSettings>> units = ReadUnits(*options, unitsForm);
    if (!units) {
        return kExitUsage;
    }
    // The report opens in the user's spreadsheet as their units file did.
    if (!settings->reportForm) {
        settings->reportForm = ReportFormOf(unitsForm);
    }
    CommissionRun run(settings->run);
    if (const RunOpenFault fault = run.Open(); fault.failed != RunOpening::kReady) {
        return PrintOpenFault(fault);
    }
    return Serve(*settings, *options, std::move(*units), run);
}
