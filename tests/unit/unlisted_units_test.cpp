// The unlisted addresses heard: each shown again after a quiet minute, at most a window's share
// shown and the rest told as one count before the next window's first line, and the one a
// listed unit's label may have been misread as.
#include "commission/unlisted_units.h"

#include <gtest/gtest.h>

#include <vector>

#include "commission_request.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const SteadyTime kStart{};

BootpRequest RequestFrom(std::uint8_t last, std::uint8_t first = 0x12) {
    TestRequest request;
    request.hardware[0] = first;
    request.hardware[5] = last;
    const std::vector<std::uint8_t> bytes = RequestBytes(request);
    return ReadBootpRequest(bytes.data(), bytes.size());
}

UnitKey KeyOfRequest(const BootpRequest& request) { return HardwareAddressKey(request.chaddr.data()); }

TEST(UnlistedUnits, AnAddressIsShownAgainAfterEachQuietMinute) {
    UnlistedUnits unlisted;
    const BootpRequest request = RequestFrom(0x01);
    const UnitKey key = KeyOfRequest(request);
    EXPECT_FALSE(unlisted.ShownLately(key, kStart));
    ASSERT_TRUE(unlisted.Heard(request, 2, "eth1", kStart).show);
    // Named again each minute, not once a run: the minute's very end makes it news again.
    for (int minute = 1; minute <= 3; ++minute) {
        const SteadyTime named = kStart + seconds(60 * (minute - 1));
        EXPECT_TRUE(unlisted.ShownLately(key, named + seconds(60) - milliseconds(1))) << "minute " << minute;
        EXPECT_FALSE(unlisted.ShownLately(key, named + seconds(60))) << "minute " << minute;
        EXPECT_TRUE(unlisted.Heard(request, 2, "eth1", named + seconds(60)).show) << "minute " << minute;
    }
    // Another address is news of its own.
    EXPECT_FALSE(unlisted.ShownLately(KeyOfRequest(RequestFrom(0x02)), kStart));
    ASSERT_EQ(unlisted.Kept().size(), 1U);
    EXPECT_EQ(unlisted.Kept()[0].count, 4U);
}

TEST(UnlistedUnits, AWindowShowsItsShareAndTellsTheRestBeforeTheNextLine) {
    UnlistedUnits unlisted;
    const auto hear = [&unlisted](std::uint64_t n, SteadyTime at) {
        TestRequest request;
        for (int b = 0; b < 6; ++b) {
            request.hardware[b] = static_cast<std::uint8_t>(n >> (8 * (5 - b)));
        }
        const std::vector<std::uint8_t> bytes = RequestBytes(request);
        return unlisted.Heard(ReadBootpRequest(bytes.data(), bytes.size()), 2, "eth1", at);
    };
    for (std::uint64_t n = 0; n < kHeardShownPerWindow; ++n) {
        const UnlistedHeard heard = hear(n + 1, kStart + milliseconds(n));
        EXPECT_TRUE(heard.show) << n;
        EXPECT_FALSE(heard.leftOutBefore) << n;
    }
    EXPECT_FALSE(hear(1000, kStart + seconds(1)).show);
    EXPECT_FALSE(hear(1001, kStart + seconds(2)).show);
    EXPECT_EQ(unlisted.NextSummary(), kStart + kHeardWindow);
    EXPECT_FALSE(unlisted.TakeLeftOut(kStart + kHeardWindow - milliseconds(1)));
    // The next window's first address: the two left out are told first, then it is shown.
    const UnlistedHeard next = hear(2000, kStart + kHeardWindow);
    EXPECT_EQ(next.leftOutBefore, 2U);
    EXPECT_TRUE(next.show);
    EXPECT_FALSE(unlisted.NextSummary());
    EXPECT_FALSE(unlisted.TakeLeftOutNow());

    const CommissionEvent event = LeftOutEvent(2, WallTime{});
    EXPECT_EQ(event.kind, EventKind::kHeardLeftOut);
    EXPECT_EQ(event.notShown, 2U);
    EXPECT_EQ(event.notShownWithin, kHeardWindow);
}

TEST(UnlistedUnits, ANearMissAskedMoreThanOnceOnOneInterface) {
    const std::uint8_t listed[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD};  // one digit off 0xBC
    struct Case {
        const char* name;
        std::vector<int> interfaces;  // one request each, from 12:34:56:78:9A:BC
        bool nearMiss;
    };
    const Case cases[] = {
        {"once: heard in passing", {2}, false},
        {"twice on one interface", {2, 2}, true},
        {"twice on two interfaces", {2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnlistedUnits unlisted;
        const BootpRequest request = RequestFrom(0xBC);
        unlisted.Heard(request, c.interfaces[0], "eth1", kStart);
        for (std::size_t i = 1; i < c.interfaces.size(); ++i) {
            unlisted.Count(KeyOfRequest(request), c.interfaces[i]);
        }
        const UnlistedUnit* heard = unlisted.NearMiss(listed);
        ASSERT_EQ(heard != nullptr, c.nearMiss);
        if (heard != nullptr) {
            EXPECT_EQ(heard->count, c.interfaces.size());
            EXPECT_STREQ(heard->interfaceName.data(), "eth1");
        }
    }
    // One that is listed now is forgotten as unlisted.
    UnlistedUnits unlisted;
    const BootpRequest request = RequestFrom(0xBC);
    unlisted.Heard(request, 2, "eth1", kStart);
    unlisted.Heard(RequestFrom(0xBC, 0x22), 2, "eth1", kStart);
    unlisted.Forget([&request](const UnitKey& key) { return key == KeyOfRequest(request); });
    ASSERT_EQ(unlisted.Kept().size(), 1U);
    EXPECT_EQ(unlisted.Kept()[0].hardwareAddress[0], 0x22);
    unlisted.Count(KeyOfRequest(request), 2);
    EXPECT_EQ(unlisted.Kept()[0].count, 1U);
}

}  // namespace
