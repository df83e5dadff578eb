#include "commission_ui/serving_run.h"

#include <cctype>
#include <cerrno>
#include <cstring>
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
    std::string text = std::string(SocketStepMessage(fault.step)) + ": " + SocketErrorText(fault.error);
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

ServerView ViewOf(const CommissionServer& server, const CsvForm& reportForm) {
    ServerView view;
    view.progress = server.Progress();
    view.reasons.reserve(server.Units().size());
    for (std::size_t i = 0; i < server.Units().size(); ++i) {
        view.reasons.push_back(server.ReasonOf(i));
    }
    view.unlisted = server.Unlisted();
    view.configured = server.ConfiguredCount();
    view.active = server.ActiveCount();
    WriteSummaryCsv(server, [&view](std::string_view row) { view.reportCsv += row; }, reportForm);
    return view;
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

// The window's last list of units, kept until the run's thread takes it, with the report's form
// of the file it came from.
class UnitsBox {
public:
    void Put(std::vector<UnitSettings> units, const CsvForm& reportForm, int version) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_units = std::move(units);
        m_reportForm = reportForm;
        m_version = version;
    }
    // The list put last, its report's form and its version, unless it was taken already.
    std::optional<std::vector<UnitSettings>> Take(CsvForm& reportForm, int& version) {
        const std::lock_guard<std::mutex> hold(m_lock);
        reportForm = m_reportForm;
        version = m_version;
        return std::exchange(m_units, std::nullopt);
    }

private:
    std::mutex m_lock;
    std::optional<std::vector<UnitSettings>> m_units;
    CsvForm m_reportForm;
    int m_version = 0;
};

// On the run's thread, the one place where the server may be read and changed while it runs:
// shows the window the server every kLookEvery, and serves the window's changed list.
class WindowWatcher : public RunWatcher {
public:
    WindowWatcher(CommissionRun& run, UnitsBox& box, const CsvForm& reportForm, const ServingRun::Post& post,
                  const ServingRun::ViewSink& views)
        : m_run(run),
          m_box(box),
          m_reportForm(reportForm),
          m_post(post),
          m_views(views),
          m_next(std::chrono::steady_clock::now()) {}

    std::optional<SteadyTime> NextReport() const override { return m_next; }
    void Report(SteadyTime now) override { Look(now, std::nullopt); }
    // The version of the list the server serves.
    int UnitsVersion() const { return m_version; }
    const CsvForm& ReportForm() const { return m_reportForm; }

    // The window's list changed (a SIGHUP sent to the program finds the box empty): served from
    // now on, as the command serves its units file read again, and shown at once.
    void HangUp(SteadyTime now) override {
        int version = 0;
        CsvForm reportForm;
        std::optional<std::vector<UnitSettings>> units = m_box.Take(reportForm, version);
        if (!units) {
            return;
        }
        m_reportForm = reportForm;
        const UnitsChange change = m_run.ReplaceUnits(std::move(*units), now);
        m_version = version;
        Look(now, change);
    }

private:
    void Look(SteadyTime now, std::optional<UnitsChange> change) {
        ServerView view = ViewOf(*m_run.Server(), m_reportForm);
        view.unitsVersion = m_version;
        view.change = change;
        m_post([sink = m_views, view = std::move(view)] { sink(view); });
        m_next = now + kLookEvery;
    }

    CommissionRun& m_run;
    UnitsBox& m_box;
    CsvForm m_reportForm;
    const ServingRun::Post& m_post;
    const ServingRun::ViewSink& m_views;
    SteadyTime m_next;
    int m_version = 0;
};

}  // namespace

struct ServingRun::Serving {
    explicit Serving(const ServeChoice& choice) : run(RunSettingsOf(choice)) {}

    CommissionRun run;
    LoopStop stop;
    LoopStop unitsGiven;  // the window's list changed: it waits in `box`
    UnitsBox box;
    std::vector<UnitSettings> units;
    CsvForm reportForm;  // Start's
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
    if (serving->stop.Open() != 0 || serving->unitsGiven.Open() != 0) {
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
    WindowWatcher watcher(s.run, s.box, s.reportForm, m_post, m_views);
    const RunControl control{&s.stop, &s.unitsGiven, true};
    // The window serves again after a run, and Ctrl+C in its terminal ends it as before.
    const RunEnded ended = s.run.Serve(std::move(s.units), {.observer = observer,
                                                            .watcher = &watcher,
                                                            .afterwards = StopAfterwards::kRestored,
                                                            .control = &control});
    ServerView last = ViewOf(*s.run.Server(), watcher.ReportForm());
    last.unitsVersion = watcher.UnitsVersion();
    last.error = ended.error;
    last.ended = true;
    last.end = ended.end;
    m_post([sink = m_views, view = std::move(last)] { sink(view); });
}

void ServingRun::ReplaceUnits(std::vector<UnitSettings> units, const CsvForm& reportForm) {
    if (!Running()) {
        return;
    }
    m_serving->box.Put(std::move(units), reportForm, ++m_unitsVersion);
    m_serving->unitsGiven.Request();
}

void ServingRun::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_serving->stop.Request();
    m_thread.join();
    m_serving.reset();
}
