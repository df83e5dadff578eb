// A request on an interface the table shows without an IPv4 address (or not at all) has the
// table read afresh first, at most once a second; one on an interface with an address, on
// loopback, or with no arrival interface never does.
#include "commission/interface_reread.h"

#include <gtest/gtest.h>

#include "commission_request.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const SteadyTime kStart{seconds(1000)};

enum : int { kAddressed = 2, kBare = 3, kLoopback = 1, kUnknown = 9 };

void FillTable(HostInterfaces& table) {
    table.SetInterface(kLoopback, "lo", true, true);
    table.SetInterface(kAddressed, "eth0", true, false);
    table.AddAddress(kAddressed, {Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)});
    table.SetInterface(kBare, "usb0", true, false);
}

TEST(InterfaceReread, IsDueForAnInterfaceShownWithoutAnAddressAtMostOnceASecond) {
    struct Arrival {
        int index;
        milliseconds at;
        bool due;
    };
    const struct {
        const char* name;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"an interface with an address", {{kAddressed, milliseconds(0), false}, {kAddressed, seconds(5), false}}},
        {"loopback, which has its address elsewhere", {{kLoopback, milliseconds(0), false}}},
        {"no arrival interface given", {{0, milliseconds(0), false}, {-1, seconds(2), false}}},
        {"a bare interface, then a flood on it",
         {{kBare, milliseconds(0), true},
          {kBare, milliseconds(1), false},
          {kBare, milliseconds(999), false},
          {kBare, milliseconds(1000), true},
          {kBare, milliseconds(1500), false},
          {kBare, milliseconds(2000), true}}},
        {"an interface the table does not know", {{kUnknown, milliseconds(0), true}, {kUnknown, seconds(1), true}}},
        // The bound is one read a second in all, not one per interface.
        {"two bare interfaces", {{kBare, milliseconds(0), true}, {kUnknown, milliseconds(500), false}}},
        {"a bare interface between addressed ones",
         {{kAddressed, milliseconds(0), false}, {kBare, milliseconds(10), true}, {kAddressed, milliseconds(20), false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInterfaces table;
        FillTable(table);
        InterfaceReread reread;
        for (const Arrival& arrival : c.arrivals) {
            EXPECT_EQ(reread.Due(table, arrival.index, kStart + arrival.at), arrival.due)
                << arrival.index << " at " << arrival.at.count() << " ms";
        }
    }
}

TEST(InterfaceReread, StopsOnceTheReadFoundTheAddress) {
    HostInterfaces table;
    FillTable(table);
    InterfaceReread reread;
    ASSERT_TRUE(reread.Due(table, kBare, kStart));
    // What the read found: the adapter has its address now.
    table.AddAddress(kBare, {Ip(198, 51, 100, 1), Ip(255, 255, 255, 0)});
    for (int second = 1; second <= 3; ++second) {
        EXPECT_FALSE(reread.Due(table, kBare, kStart + seconds(second))) << second;
    }
}

}  // namespace
