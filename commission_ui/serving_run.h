// Serving beside the window: the run's sockets, opened on the window's thread so that a failure
// is shown at once, and the thread that runs the commissioning loop over them. What the run
// learns reaches the window only as values posted to the window's thread; what the window asks
// of the run (a changed list of units, a unit probed again, the report) reaches it only through a
// box that the run's thread empties when the loop wakes it.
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
#include "commission_ui/server_view.h"

class ServingRun {
public:
    // Runs a call on the window's thread, from any thread.
    using Post = std::function<void(std::function<void()>)>;
    // Both are called on the window's thread.
    using EventSink = std::function<void(const CommissionEvent&)>;
    using ViewSink = std::function<void(const ServerView&)>;
    // Called on the window's thread with what asking for a unit's probe again came to.
    using ProbeAgainSink = std::function<void(ProbeAgainResult)>;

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
    // The unit at `position` of the last list given is verified again; `answer` is told whether
    // it is (or, once the run has ended, kNoSuchUnit).
    void ProbeAgain(int position, ProbeAgainSink answer);
    // The report as Export writes it (WriteSummaryCsv's, in the form of the units' file): made on
    // the run's thread when asked, which the window waits for (a wake of the loop); after the run,
    // the one made as it ended.
    std::string ReportCsv();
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
    std::string m_endReport;  // the report as the run ended, once Stop has returned
};
