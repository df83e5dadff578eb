// What a look at an address makes of the neighbour table's news and of its timer.
#include "commission/address_checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

// One step: news of the table (its state, and its confirmation `at` ms from the probe's sending),
// or the timer taken `at` ms after it, with or without the checker's news being current.
struct Step {
    enum What { kNews, kTimer, kLost } what;
    NeighbourState state;
    int at;
    bool newsCurrent = true;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    CheckEnd end;  // what the last step came to
};

TEST(AddressCheckWindow, CountsOnlyWhatWasConfirmedAfterItsProbe) {
    using S = NeighbourState;
    // In ms from the probe: the window's end taken too late, and the grace's end.
    const int kLate = static_cast<int>((kAddressCheckWait + kCheckLateness).count()) + 1;
    const int kGraced = static_cast<int>((kAddressCheckWait + kCheckGrace).count());
    const Case cases[] = {
        {"confirmed after the probe: held", {{Step::kNews, S::kConfirmed, 3}}, CheckEnd::kHeld},
        {"confirmed at the probe's very time: held", {{Step::kNews, S::kConfirmed, 0}}, CheckEnd::kHeld},
        {"confirmed before the probe: not held", {{Step::kNews, S::kConfirmed, -1}}, CheckEnd::kWait},
        {"remembered: not held", {{Step::kNews, S::kRemembered, 0}}, CheckEnd::kWait},
        {"nothing in the whole window, on time: free", {{Step::kTimer, S::kFailed, 400}}, CheckEnd::kFree},
        {"the timer before the window's end: nothing yet", {{Step::kTimer, S::kFailed, 399}}, CheckEnd::kWait},
        {"remembered, then the window's end: not free, the wait goes on",
         {{Step::kNews, S::kRemembered, 0}, {Step::kTimer, S::kFailed, 400}}, CheckEnd::kWait},
        {"remembered, then confirmed by the kernel's resolution: held",
         {{Step::kNews, S::kRemembered, 0}, {Step::kNews, S::kConfirmed, 5200}}, CheckEnd::kHeld},
        {"remembered, then the kernel's resolution fails: free",
         {{Step::kNews, S::kRemembered, 0}, {Step::kNews, S::kFailed, 8000}}, CheckEnd::kFree},
        {"confirmed before, then the resolution fails: free",
         {{Step::kNews, S::kConfirmed, -30000}, {Step::kNews, S::kFailed, 8000}}, CheckEnd::kFree},
        {"remembered and never resolved: unknown",
         {{Step::kNews, S::kRemembered, 0}, {Step::kTimer, S::kFailed, 9000}}, CheckEnd::kUnknown},
        {"a failure with nothing remembered is an older resolution's", {{Step::kNews, S::kFailed, 10}},
         CheckEnd::kWait},
        {"the timer taken late: unknown", {{Step::kTimer, S::kFailed, kLate}}, CheckEnd::kUnknown},
        {"the timer taken a little late: free", {{Step::kTimer, S::kFailed, kLate - 1}}, CheckEnd::kFree},
        {"news lost: unknown at the window's end", {{Step::kLost, S::kFailed, 0}, {Step::kTimer, S::kFailed, 400}},
         CheckEnd::kUnknown},
        {"news lost: a failure no longer frees",
         {{Step::kNews, S::kRemembered, 0}, {Step::kLost, S::kFailed, 0}, {Step::kNews, S::kFailed, 8000}},
         CheckEnd::kWait},
        {"news lost: an answer after the probe still counts",
         {{Step::kLost, S::kFailed, 0}, {Step::kNews, S::kConfirmed, 5}}, CheckEnd::kHeld},
        {"the checker has not looked since the window's end: a little longer",
         {{Step::kTimer, S::kFailed, 400, false}}, CheckEnd::kWait},
        {"it has looked by then: free",
         {{Step::kTimer, S::kFailed, 400, false}, {Step::kTimer, S::kFailed, kGraced, true}}, CheckEnd::kFree},
        {"it has not looked after one grace: longer still",
         {{Step::kTimer, S::kFailed, 400, false}, {Step::kTimer, S::kFailed, kGraced, false}}, CheckEnd::kWait},
        {"it looks within the lateness: free",
         {{Step::kTimer, S::kFailed, 400, false}, {Step::kTimer, S::kFailed, kGraced, false},
          {Step::kTimer, S::kFailed, kLate - 1, true}},
         CheckEnd::kFree},
        {"it has still not looked past the lateness: unknown",
         {{Step::kTimer, S::kFailed, 400, false}, {Step::kTimer, S::kFailed, kGraced, false},
          {Step::kTimer, S::kFailed, kLate, false}},
         CheckEnd::kUnknown},
    };
    const SteadyTime sent{std::chrono::seconds(1000)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckWindow window = OpenCheckWindow(sent, sent);
        CheckEnd end = CheckEnd::kWait;
        for (const Step& step : c.steps) {
            const SteadyTime at = sent + milliseconds(step.at);
            switch (step.what) {
                case Step::kNews: {
                    NeighbourNews news;
                    news.state = step.state;
                    news.confirmedAt = at;
                    end = OnNeighbourNews(window, news);
                    break;
                }
                case Step::kTimer: end = OnCheckDeadline(window, at, step.newsCurrent); break;
                case Step::kLost: window.unread = true; break;
            }
        }
        EXPECT_EQ(end, c.end);
    }
}

// The look behind an answer to a verification probe counts from when that probe could have
// gone out, not from its own datagram: the unit's entry was confirmed by the probe's resolution.
TEST(AddressCheckWindow, AnAnswersLookCountsFromTheVerification) {
    const SteadyTime verifying{std::chrono::seconds(1000)};
    const SteadyTime answered = verifying + std::chrono::seconds(4);
    CheckWindow window = OpenCheckWindow(answered, verifying);
    NeighbourNews news;
    news.state = NeighbourState::kConfirmed;
    news.confirmedAt = verifying - milliseconds(1);
    EXPECT_EQ(OnNeighbourNews(window, news), CheckEnd::kWait);
    news.confirmedAt = verifying + std::chrono::seconds(2);
    EXPECT_EQ(OnNeighbourNews(window, news), CheckEnd::kHeld);
}

}  // namespace
