// Serving beside the window: the run's sockets, opened on the window's thread so that a failure
// is shown at once, and the thread that runs the commissioning loop over them. What the run
// learns reaches the window only as values posted to the window's thread; a changed list of units
// reaches the run only through a box that the run's thread empties when the loop wakes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commission/io/commission_loop.h"
#include "commission/commission_server.h"
#include "commission/report_form.h"
#include "commission_ui/serve_choice.h"

// The server as it stood at one look, for the lists and the status bar.
struct ServerView {
    int unitsVersion = 0;                // the list of units it serves (ServingRun::UnitsVersion)
    std::optional<UnitsChange> change;   // what the list's last change made of its units, in the
                                         // first look after the server took it
    std::vector<UnitProgress> progress;  // by unit, in the list's order
    std::vector<UnitReason> reasons;
    std::vector<UnlistedUnit> unlisted;
    int configured = 0;
    int active = 0;
    std::string reportCsv;  // WriteSummaryCsv's in the units file's form, what Export writes
    bool ended = false;     // the run is over: this is its last look
    LoopEnd end = LoopEnd::kFinished;
    int error = 0;          // kFailed: the wait's errno, taken on the run's thread
};

class ServingRun {
public:
    // Runs a call on the window's thread, from any thread.
    using Post = std::function<void(std::function<void()>)>;
    // Both are called on the window's thread.
    using EventSink = std::function<void(const CommissionEvent&)>;
    using ViewSink = std::function<void(const ServerView&)>;

    ServingRun(Post post, EventSink events, ViewSink views);
    ~ServingRun();
    ServingRun(const ServingRun&) = delete;
    ServingRun& operator=(const ServingRun&) = delete;

    // Opens the sockets and starts serving `units`: empty, or why it could not (nothing then runs).
    // The report is made in `reportForm`, that of the file the units came from.
    std::string Start(const ServeChoice& choice, std::vector<UnitSettings> units, const CsvForm& reportForm);
    // Serves `units` from now on without a pause: those listed before with the same settings keep
    // their state, as on the command's SIGHUP. The run's thread takes them at once; the looks it
    // posts from then on carry the next UnitsVersion.
    void ReplaceUnits(std::vector<UnitSettings> units, const CsvForm& reportForm);
    // The version of the last list given (0 for Start's).
    int UnitsVersion() const { return m_unitsVersion; }
    // Ends the run at once and waits for its thread; nothing is posted after it returns but what
    // was posted before.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    struct Serving;

    // On the run's thread: serves until the run ends, and posts its last look.
    void Serve();

    Post m_post;
    EventSink m_events;
    ViewSink m_views;
    std::unique_ptr<Serving> m_serving;
    std::thread m_thread;
    int m_unitsVersion = 0;
};
