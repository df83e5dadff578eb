// The times the programs print: UTC to the millisecond for JSON, the local clock for people.
#include <gtest/gtest.h>

#include <string>

#include "output/time_text.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// 2026-12-12T13:03:07.259Z.
const system_clock::time_point kTime{seconds(1797080587) + milliseconds(259)};

TEST(TimeText, UtcToTheMillisecondAndTheLocalClock) {
    EXPECT_EQ(IsoTime(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTime(kTime), "2026-12-12T13:03:07.259Z");
    EXPECT_EQ(IsoTime(kTime + milliseconds(741)), "2026-12-12T13:03:08.000Z");
    const std::string clock = ClockTime(kTime);
    ASSERT_EQ(clock.size(), 8u);
    EXPECT_EQ(clock.substr(5), ":07");  // every zone is whole minutes away from UTC
    EXPECT_EQ(ClockTimeMillis(kTime), clock + ".259");
}

}  // namespace
