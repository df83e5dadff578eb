// A listed unit's answers at a bounded rate: a BOOTP burst once a second, four DHCP replies in a
// second; a refused reply counts for nothing, and asking whether one may go counts for nothing.
#include "commission/reply_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

TEST(ReplyRate, BoundsBurstsAndRepliesPerSecond) {
    struct Step {
        ReplyKind kind;
        int atMs;
        bool taken;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    using K = ReplyKind;
    const Case cases[] = {
        {"a burst, then none within the second, then one at the second's end",
         {{K::kBootpBurst, 0, true}, {K::kBootpBurst, 999, false}, {K::kBootpBurst, 1000, true}}},
        {"four DHCP replies in a second, not a fifth",
         {{K::kDhcp, 0, true}, {K::kDhcp, 1, true}, {K::kDhcp, 2, true}, {K::kDhcp, 3, true}, {K::kDhcp, 999, false}}},
        {"the next second counts from its own first reply",
         {{K::kDhcp, 0, true}, {K::kDhcp, 0, true}, {K::kDhcp, 0, true}, {K::kDhcp, 0, true}, {K::kDhcp, 1000, true},
          {K::kDhcp, 1001, true}, {K::kDhcp, 1002, true}, {K::kDhcp, 1003, true}, {K::kDhcp, 1999, false},
          {K::kDhcp, 2000, true}}},
        {"bursts and DHCP replies are counted apart",
         {{K::kBootpBurst, 0, true}, {K::kDhcp, 1, true}, {K::kBootpBurst, 2, false}, {K::kDhcp, 3, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyRate rate;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const SteadyTime at = SteadyTime{} + milliseconds(step.atMs);
            EXPECT_EQ(rate.Allows(step.kind, at), step.taken) << "step " << i;
            EXPECT_EQ(rate.Allows(step.kind, at), step.taken) << "step " << i << ", asked again";
            EXPECT_EQ(rate.Take(step.kind, at), step.taken) << "step " << i;
        }
    }
}

}  // namespace
