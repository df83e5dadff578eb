// A re-read list of units matched against the one served: who keeps its state and where it now
// stands, who starts afresh; and a run's counts made again from the states kept.
#include "commission/units_replacement.h"

#include <gtest/gtest.h>

#include <vector>

#include "commission/commission_server.h"
#include "commission_fakes.h"
#include "commission_request.h"
#include "net/bootp_layout.h"

namespace {

UnitSettings Unit(std::uint8_t last, std::uint8_t ipLast) {
    UnitSettings unit;
    const std::uint8_t hw[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, last};
    std::memcpy(unit.hardwareAddress, hw, 6);
    unit.ipAddress = Ip(192, 0, 2, ipLast);
    unit.subnetMask = Ip(255, 255, 255, 0);
    return unit;
}

TEST(UnitsReplacement, MatchesByHardwareAddressAndSettings) {
    struct Case {
        const char* name;
        std::vector<UnitSettings> after;
        UnitsChange change;
        std::vector<int> movedTo;
        std::vector<std::size_t> fresh;
    };
    const std::vector<UnitSettings> before = {Unit(1, 11), Unit(2, 12), Unit(3, 13)};
    const Case cases[] = {
        {"the same list", before, {0, 0, 0}, {0, 1, 2}, {}},
        {"reversed", {Unit(3, 13), Unit(2, 12), Unit(1, 11)}, {0, 0, 0}, {2, 1, 0}, {}},
        {"one gone, one added first", {Unit(9, 19), Unit(1, 11), Unit(3, 13)}, {1, 1, 0}, {1, -1, 2}, {0}},
        {"one with another address", {Unit(1, 11), Unit(2, 22), Unit(3, 13)}, {0, 0, 1}, {0, -1, 2}, {1}},
        {"none left", {}, {0, 3, 0}, {-1, -1, -1}, {}},
    };
    std::vector<UnitProgress> progress(before.size());
    for (std::size_t i = 0; i < progress.size(); ++i) {
        progress[i].probeId = static_cast<std::uint32_t>(100 + i);
    }
    const UnitLookup lookup(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnitsMatch match = MatchUnits(before, progress, lookup.byKey, c.after);
        EXPECT_EQ(match.change.added, c.change.added);
        EXPECT_EQ(match.change.removed, c.change.removed);
        EXPECT_EQ(match.change.changed, c.change.changed);
        EXPECT_EQ(match.movedTo, c.movedTo);
        EXPECT_EQ(match.fresh, c.fresh);
        ASSERT_EQ(match.progress.size(), c.after.size());
        for (std::size_t was = 0; was < c.movedTo.size(); ++was) {
            if (c.movedTo[was] >= 0) {
                EXPECT_EQ(match.progress[static_cast<std::size_t>(c.movedTo[was])].probeId, progress[was].probeId);
            }
        }
        for (const std::size_t fresh : c.fresh) {
            EXPECT_EQ(match.progress[fresh].probeId, 0U) << "a fresh unit starts from nothing";
        }
    }
}

TEST(UnitsReplacement, AUnitThatDeclinedBeforeItsAckStaysDoneAfterARereadOfTheSameList) {
    for (const VerifyMode verify : {VerifyMode::kNone, VerifyMode::kSnmp}) {
        SCOPED_TRACE(verify == VerifyMode::kNone ? "not verifying" : "verifying");
        FakeTransport transport;
        FakeObserver observer;
        ServerSettings settings;
        settings.verify = verify;
        const std::vector<UnitSettings> units = {Unit(0xBC, 20)};
        CommissionServer server(units, settings, transport, observer);
        const InterfaceAddress eth1[] = {{Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)}};
        ArrivalInterface arrival;
        arrival.index = 2;
        arrival.name = "eth1";
        arrival.addresses = eth1;
        arrival.hostAddresses = eth1;
        arrival.sender = Ip(192, 0, 2, 20);
        TestRequest decline;
        decline.messageType = dhcp::kDecline;
        decline.server = Ip(192, 0, 2, 1);
        decline.requested = Ip(192, 0, 2, 20);
        const std::vector<std::uint8_t> bytes = RequestBytes(decline);
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, SteadyTime{}, WallTime{});
        ASSERT_TRUE(server.Progress()[0].Declined());
        ASSERT_FALSE(server.Progress()[0].Configured());
        for (const char* when : {"before the re-read", "after it"}) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(server.Finished());
            EXPECT_FALSE(server.Succeeded());
            EXPECT_EQ(server.Counts().waiting, 0);
            EXPECT_EQ(server.Counts().configured, 0);
            server.ReplaceUnits(units, {}, SteadyTime{});
        }
    }
}

}  // namespace
