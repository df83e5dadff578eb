// The run's counts follow each change of a unit's state, in and out, whichever way it goes.
#include "commission/unit_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counts {
    int configured;
    int closed;
    int declined;
    int settled;
    int active;
    bool operator==(const Counts&) const = default;
};

Counts Of(const RunTally& tally) {
    return {tally.Configured(), tally.Closed(), tally.DeclinedCount(), tally.Settled(), tally.Active()};
}

TEST(RunTally, CountsFollowEachChange) {
    struct Step {
        const char* what;
        void (*change)(UnitProgress&);
        Counts counts;  // after it
    };
    const Step steps[] = {
        {"replied to", [](UnitProgress& p) { p.stage = UnitStage::kReplied; }, {0, 0, 0, 0, 0}},
        {"configured", [](UnitProgress& p) { p.stage = UnitStage::kConfigured; }, {1, 1, 0, 0, 0}},
        {"verifying", [](UnitProgress& p) { p.verification = VerifyState::kPending; }, {1, 1, 0, 0, 0}},
        {"active", [](UnitProgress& p) { p.verification = VerifyState::kActive; }, {1, 1, 0, 1, 1}},
        {"declined after", [](UnitProgress& p) { p.asking = AskState::kDeclined; }, {1, 1, 1, 1, 1}},
    };
    RunTally tally;
    std::vector<UnitProgress> units(2);
    tally.Count(units[0], 1);
    tally.Count(units[1], 1);
    for (const Step& step : steps) {
        tally.Change(units[0], step.change);
        EXPECT_EQ(Of(tally), step.counts) << step.what;
    }
    // The other unit declines before it is ever configured: closed, not configured, settled.
    tally.Change(units[1], [](UnitProgress& p) {
        p.asking = AskState::kDeclined;
        p.verification = VerifyState::kNotActive;
    });
    EXPECT_EQ(Of(tally), (Counts{1, 2, 2, 2, 1}));
    // Counted out, as a re-read that forgets both does: nothing is left.
    tally.Count(units[0], -1);
    tally.Count(units[1], -1);
    EXPECT_EQ(Of(tally), (Counts{0, 0, 0, 0, 0}));
}

TEST(UnitProgress, AlreadyConfiguredIsConfiguredAndNeedsNoLook) {
    UnitProgress progress;
    EXPECT_FALSE(progress.Configured());
    EXPECT_FALSE(progress.Replied());
    progress.stage = UnitStage::kAlreadyConfigured;
    EXPECT_TRUE(progress.Configured());
    EXPECT_TRUE(progress.AlreadyConfigured());
    EXPECT_TRUE(progress.Replied());
}

}  // namespace
