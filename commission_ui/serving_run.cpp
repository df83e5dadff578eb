#include "commission_ui/serving_run.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <utility>

#include "commission/commission_run.h"
#include "commission/event_text.h"
#include "commission_ui/serving_texts.h"
#include "net/bind_refusal.h"
#include "net/socket_errors.h"

namespace {

// How often the window is shown the server's state while nothing else happens.
constexpr std::chrono::milliseconds kLookEvery{500};

// A socket step that failed, and after the error's name what a refused bind means, as a sentence.
std::string SocketFaultText(const RunOpenFault& fault) {
    std::string text = std::string(SocketStepMessage(fault.step)) + ": " + SocketErrorName(fault.error);
    if (std::string refusal = BindRefusalText(fault.Socket(), fault.port); !refusal.empty()) {
        refusal.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(refusal.front())));
        text += ". " + refusal + ".";
    }
    return text;
}

// Why serving cannot start.
std::string OpenFaultText(const RunOpenFault& fault) {
    switch (fault.failed) {
        case RunOpening::kPing: return PingRefusedText(fault.error);
        case RunOpening::kServerSocket:
        case RunOpening::kProbeSocket: return SocketFaultText(fault);
        case RunOpening::kNeighbours: return std::string("cannot read the neighbour table: ") + std::strerror(fault.error);
        case RunOpening::kReady: break;
    }
    return "";
}

RunSettings RunSettingsOf(const ServeChoice& choice) {
    RunSettings settings;
    settings.server.verify = choice.verify;
    std::random_device entropy;
    settings.server.probeIdSeed = (std::uint64_t{entropy()} << 32) | entropy();
    settings.interfaceName = choice.interfaceName;
    settings.community = choice.community;
    return settings;
}

// The report Export writes, as the server stands, in `form`.
std::string ReportCsvOf(const CommissionServer& server, const CsvForm& form) {
    std::string csv;
    WriteSummaryCsv(server, [&csv](std::string_view row) { csv += row; }, form);
    return csv;
}

// Hands each event to the window's thread as a value of its own.
class PostingObserver : public CommissionObserver {
public:
    PostingObserver(const ServingRun::Post& post, const ServingRun::EventSink& events)
        : m_post(post), m_events(events) {}
    void Event(const CommissionEvent& event) override {
        m_post([sink = m_events, event] { sink(event); });
    }

private:
    const ServingRun::Post& m_post;
    const ServingRun::EventSink& m_events;
};

// A unit the window asked to be probed again, and where its answer goes.
struct ProbeAsked {
    int position = -1;
    ServingRun::ProbeAgainSink answer;
};

// What the window asked of the run since the run's thread last looked: its last list of units,
// the units to probe again and the reports it waits for, kept until the run's thread takes them.
// Once the run has ended, what is asked is answered at once from how it ended.
class RunRequests {
public:
    struct Taken {
        std::optional<std::vector<UnitSettings>> units;
        CsvForm reportForm;  // that of the file `units` came from
        int version = 0;
        std::vector<ProbeAsked> probes;
        std::vector<std::promise<std::string>> reports;
    };

    void PutUnits(std::vector<UnitSettings> units, const CsvForm& reportForm, int version) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_taken.units = std::move(units);
        m_taken.reportForm = reportForm;
        m_taken.version = version;
    }
    // False once the run has ended: the answer is then the caller's to give.
    bool PutProbe(ProbeAsked asked) {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_endReport) {
            return false;
        }
        m_taken.probes.push_back(std::move(asked));
        return true;
    }
    std::future<std::string> AskReport() {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::promise<std::string> promise;
        std::future<std::string> report = promise.get_future();
        if (m_endReport) {
            promise.set_value(*m_endReport);
        } else {
            m_taken.reports.push_back(std::move(promise));
        }
        return report;
    }
    // What was put since the last take; a list of units put again before it is the last one only.
    Taken Take() {
        const std::lock_guard<std::mutex> hold(m_lock);
        Taken taken = std::move(m_taken);
        m_taken = Taken{};
        m_taken.version = taken.version;
        return taken;
    }
    // The run has ended with `report`: the waiting reports get it, and so does every one asked
    // from now on; the probes asked and not taken are returned for their answers.
    std::vector<ProbeAsked> End(const std::string& report) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_endReport = report;
        for (std::promise<std::string>& waiting : m_taken.reports) {
            waiting.set_value(report);
        }
        m_taken.reports.clear();
        return std::exchange(m_taken.probes, {});
    }

private:
    std::mutex m_lock;
    Taken m_taken;
    std::optional<std::string> m_endReport;
};

// On the run's thread, the one place where the server may be read and changed while it runs:
// shows the window the server every kLookEvery, and takes what the window asked.
class WindowWatcher : public RunWatcher {
public:
    WindowWatcher(CommissionRun& run, RunRequests& requests, const CsvForm& reportForm, const ServingRun::Post& post,
                  const ServingRun::ViewSink& views)
        : m_run(run),
          m_requests(requests),
          m_reportForm(reportForm),
          m_post(post),
          m_views(views),
          m_next(std::chrono::steady_clock::now()) {}

    std::optional<SteadyTime> NextReport() const override { return m_next; }
    void Report(SteadyTime now) override { Look(now, std::nullopt); }
    // The version of the list the server serves.
    int UnitsVersion() const { return m_version; }
    // The report's form, that of the file the list served came from.
    const CsvForm& ReportForm() const { return m_reportForm; }
    // The run's last look: every unit, as it ended.
    ServerView LastLook() {
        ServerView view = m_looks.Look(*m_run.Server(), true);
        view.unitsVersion = m_version;
        return view;
    }

    // The window asked (a SIGHUP sent to the program finds nothing asked): a changed list is
    // served from now on, as the command serves its units file read again, and shown at once;
    // then the units asked for are probed again, and the reports asked for made.
    void HangUp(SteadyTime now) override {
        RunRequests::Taken taken = m_requests.Take();
        if (taken.units) {
            const UnitsChange change = m_run.ReplaceUnits(std::move(*taken.units), now);
            m_version = taken.version;
            m_reportForm = taken.reportForm;
            Look(now, change);
        }
        for (ProbeAsked& asked : taken.probes) {
            const ProbeAgainResult result = m_run.ProbeAgain(asked.position, now);
            m_post([answer = std::move(asked.answer), result] { answer(result); });
        }
        if (!taken.reports.empty()) {
            const std::string csv = ReportCsvOf(*m_run.Server(), m_reportForm);
            for (std::promise<std::string>& report : taken.reports) {
                report.set_value(csv);
            }
        }
    }

private:
    // A look after the list changed shows every unit of it.
    void Look(SteadyTime now, std::optional<UnitsChange> change) {
        ServerView view = m_looks.Look(*m_run.Server(), change.has_value());
        view.unitsVersion = m_version;
        view.change = change;
        m_post([sink = m_views, view = std::move(view)] { sink(view); });
        m_next = now + kLookEvery;
    }

    CommissionRun& m_run;
    RunRequests& m_requests;
    CsvForm m_reportForm;
    const ServingRun::Post& m_post;
    const ServingRun::ViewSink& m_views;
    LookMaker m_looks;
    SteadyTime m_next;
    int m_version = 0;
};

}  // namespace

struct ServingRun::Serving {
    explicit Serving(const ServeChoice& choice) : run(RunSettingsOf(choice)) {}

    CommissionRun run;
    LoopStop stop;
    LoopStop asked;  // the window asked something of the run: it waits in `requests`
    RunRequests requests;
    std::vector<UnitSettings> units;
    CsvForm reportForm;     // Start's
    std::string endReport;  // made on the run's thread as it ended
};

ServingRun::ServingRun(Post post, EventSink events, ViewSink views)
    : m_post(std::move(post)), m_events(std::move(events)), m_views(std::move(views)) {}

ServingRun::~ServingRun() { Stop(); }

std::string ServingRun::Start(const ServeChoice& choice, std::vector<UnitSettings> units, const CsvForm& reportForm) {
    if (Running()) {
        return "already serving";
    }
    auto serving = std::make_unique<Serving>(choice);
    if (const RunOpenFault fault = serving->run.Open(); fault.failed != RunOpening::kReady) {
        return OpenFaultText(fault);
    }
    if (serving->stop.Open() != 0 || serving->asked.Open() != 0) {
        return std::string("cannot make the run's stop: ") + std::strerror(errno);
    }
    serving->units = std::move(units);
    serving->reportForm = reportForm;
    m_serving = std::move(serving);
    m_thread = std::thread([this] { Serve(); });
    return "";
}

void ServingRun::Serve() {
    Serving& s = *m_serving;
    PostingObserver observer(m_post, m_events);
    WindowWatcher watcher(s.run, s.requests, s.reportForm, m_post, m_views);
    const RunControl control{&s.stop, &s.asked, true};
    // The window serves again after a run, and Ctrl+C in its terminal ends it as before.
    const RunEnded ended = s.run.Serve(std::move(s.units), {.observer = observer,
                                                            .watcher = &watcher,
                                                            .afterwards = StopAfterwards::kRestored,
                                                            .control = &control});
    s.endReport = ReportCsvOf(*s.run.Server(), watcher.ReportForm());
    for (ProbeAsked& unanswered : s.requests.End(s.endReport)) {
        m_post([answer = std::move(unanswered.answer)] { answer(ProbeAgainResult::kNoSuchUnit); });
    }
    ServerView last = watcher.LastLook();
    last.error = ended.error;
    last.ended = true;
    last.end = ended.end;
    m_post([sink = m_views, view = std::move(last)] { sink(view); });
}

void ServingRun::ReplaceUnits(std::vector<UnitSettings> units, const CsvForm& reportForm) {
    if (!Running()) {
        return;
    }
    m_serving->requests.PutUnits(std::move(units), reportForm, ++m_unitsVersion);
    m_serving->asked.Request();
}

void ServingRun::ProbeAgain(int position, ProbeAgainSink answer) {
    if (!Running() || !m_serving->requests.PutProbe({position, answer})) {
        m_post([answer = std::move(answer)] { answer(ProbeAgainResult::kNoSuchUnit); });
        return;
    }
    m_serving->asked.Request();
}

std::string ServingRun::ReportCsv() {
    if (!Running()) {
        return m_endReport;
    }
    std::future<std::string> report = m_serving->requests.AskReport();
    m_serving->asked.Request();
    return report.get();
}

void ServingRun::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_serving->stop.Request();
    m_thread.join();
    m_endReport = std::move(m_serving->endReport);
    m_serving.reset();
}
