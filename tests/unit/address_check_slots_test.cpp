// The looks in flight: how many at once, what a start that fails or finds this host's own address
// leaves behind, whose news ends a look, when a look that tells nothing lets go, the share of the
// looks at start, and a re-read of the units.
#include "commission/address_check_slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "commission/unit_events.h"
#include "commission_fakes.h"
#include "commission_request.h"

namespace {

using std::chrono::milliseconds;

// Every time in these tests is an offset from this zero point.
const SteadyTime kStart{};
const Ipv4Net kAddress = Ip(192, 0, 2, 20);

// News that the address was confirmed on the given interface at the given instant, the form of
// news that OnNews can end a look with.
NeighbourNews ConfirmedNews(int interfaceIndex, SteadyTime at) {
    NeighbourNews news;
    news.address = kAddress;
    news.interfaceIndex = interfaceIndex;
    news.state = NeighbourState::kConfirmed;
    news.confirmedAt = at;
    return news;
}

TEST(AddressCheckSlots, AStartSaysWhatCameOfIt) {
    FakeChecker checker;
    // There are more units than kChecksInFlight, so a start runs into the cap on looks in flight
    // rather than the unit count.
    AddressChecks checks(&checker, kChecksInFlight + 3);
    checker.next = AddressChecker::Start::kFailed;
    LookStart failed = checks.Start(0, CheckFor::kReply, kAddress, 2, kStart, kStart);
    EXPECT_EQ(failed.what, LookStart::kFailed);
    EXPECT_EQ(failed.error, WSAENOBUFS);
    EXPECT_EQ(checks.SlotOf(0), -1) << "a failed start takes no slot";

    // Unlike a failed start, a this-host start takes a slot and reports it.
    checker.next = AddressChecker::Start::kThisHost;
    const LookStart thisHost = checks.Start(0, CheckFor::kReply, kAddress, 2, kStart, kStart);
    EXPECT_EQ(thisHost.what, LookStart::kThisHost);
    EXPECT_TRUE(thisHost.holder.thisHost);
    EXPECT_EQ(checks.SlotOf(0), thisHost.slot) << "the caller ends it, with what waits on it";
    checks.Release(thisHost.slot);
    EXPECT_EQ(checks.SlotOf(0), -1);

    checker.next = AddressChecker::Start::kProbing;
    for (int unit = 0; unit < static_cast<int>(kChecksInFlight); ++unit) {
        ASSERT_EQ(checks.Start(unit, CheckFor::kReply, kAddress, 2, kStart, kStart).what, LookStart::kStarted);
    }
    const std::size_t asked = checker.checks.size();
    EXPECT_EQ(checks.Start(static_cast<int>(kChecksInFlight), CheckFor::kReply, kAddress, 2, kStart, kStart).what,
              LookStart::kNoRoom);
    EXPECT_EQ(checker.checks.size(), asked) << "no probe goes out without a slot for its look";
    // Releasing the slot held by unit 5's look lets the waiting start take it; the test expects
    // that slot to be numbered 5.
    checks.Release(checks.SlotOf(5));
    EXPECT_EQ(checks.Start(static_cast<int>(kChecksInFlight), CheckFor::kReply, kAddress, 2, kStart, kStart).slot,
              5);
}

TEST(AddressCheckSlots, OnlyNewsOfTheLinkLookedOnEndsALook) {
    FakeChecker checker;
    AddressChecks checks(&checker, 2);
    // The look for unit 1 is made on interface 2.
    const int slot = checks.Start(1, CheckFor::kReply, kAddress, 2, kStart, kStart).slot;
    // Two links numbered alike: the other one's device answers at the same address.
    EXPECT_FALSE(checks.OnNews(1, ConfirmedNews(3, kStart + milliseconds(5))));
    EXPECT_FALSE(checks.OnNews(0, ConfirmedNews(2, kStart + milliseconds(5)))) << "no look for that unit";
    // News for unit 1 on interface 2 ends the look, returning its slot and kHeld.
    const auto look = checks.OnNews(1, ConfirmedNews(2, kStart + milliseconds(5)));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->first, slot);
    EXPECT_EQ(look->second, CheckEnd::kHeld);
    // A request held on the look moves it to the link that request came in on.
    checks.Hold(slot, Decision{}, std::vector<std::uint8_t>(10, 1), false, 3, "eth3", Ip(255, 255, 255, 0));
    // After the Hold on interface 3, news on interface 2 no longer ends the look and news on 3
    // does.
    EXPECT_FALSE(checks.OnNews(1, ConfirmedNews(2, kStart + milliseconds(6))));
    EXPECT_TRUE(checks.OnNews(1, ConfirmedNews(3, kStart + milliseconds(6))));
}

TEST(AddressCheckSlots, ALookThatToldNothingIsMadeAgainWhileItIsWanted) {
    // Covers a look whose window passed with no news. Whether Repeat makes it again depends on
    // what it is for, whether it was at start, whether a request waits on it, how often it was
    // repeated, and what the checker's new probe gives.
    struct Case {
        const char* name;
        CheckFor purpose;
        bool atStart;
        bool held;  // a request waits on it
        bool answerWanted;
        int repeats;  // made again this many times before
        AddressChecker::Start next;
        LookRepeat::What what;
    };
    using C = CheckFor;
    using S = AddressChecker::Start;
    const Case cases[] = {
        {"a look before a reply", C::kReply, false, true, true, 20, S::kProbing, LookRepeat::kAgain},
        {"a look at start nobody waits for, within its repeats", C::kReply, true, false, true, kStartCheckRepeats - 1,
         S::kProbing, LookRepeat::kAgain},
        {"a look at start nobody waits for, past its repeats", C::kReply, true, false, true, kStartCheckRepeats,
         S::kProbing, LookRepeat::kGivenUp},
        {"a look at start that a request waits on", C::kReply, true, true, true, kStartCheckRepeats, S::kProbing,
         LookRepeat::kAgain},
        {"an answer's look once the unit no longer waits for one", C::kAnswer, false, false, false, 0, S::kProbing,
         LookRepeat::kGivenUp},
        {"its probe cannot be sent again", C::kReply, false, true, true, 0, S::kFailed, LookRepeat::kFailed},
        {"the address became this host's", C::kReply, false, true, true, 0, S::kThisHost, LookRepeat::kThisHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecker checker;
        // One unit and a fresh checker per case, so each case's slot and repeat count start clean.
        AddressChecks checks(&checker, 1);
        const int slot = checks.Start(0, c.purpose, kAddress, 2, kStart, kStart).slot;
        if (c.atStart) {
            checks.MarkAtStart(slot);
        }
        if (c.held) {
            checks.Hold(slot, Decision{}, std::vector<std::uint8_t>(10, 1), false, 2, "eth1", 0);
        }
        // Each earlier Repeat must make the look again, so the count reaches c.repeats before the
        // Repeat under test.
        for (int i = 0; i < c.repeats; ++i) {
            ASSERT_EQ(checks.Repeat(slot, kAddress, c.answerWanted, kStart).what, LookRepeat::kAgain);
        }
        checker.next = c.next;
        const LookRepeat repeat = checks.Repeat(slot, kAddress, c.answerWanted, kStart + milliseconds(500));
        EXPECT_EQ(repeat.what, c.what);
        // Giving up or failing frees the slot. A look made again, or one whose address became this
        // host's, keeps the slot for the caller.
        const bool freed = c.what == LookRepeat::kGivenUp || c.what == LookRepeat::kFailed;
        EXPECT_EQ(checks.SlotOf(0), freed ? -1 : slot);
        if (c.what == LookRepeat::kAgain) {
            EXPECT_EQ(checks.Slot(slot).window.sentAt, kStart + milliseconds(500)) << "a new window";
        }
    }
}

TEST(AddressCheckSlots, LooksAtStartTakeTheirShareInOrder) {
    FakeChecker checker;
    // Two more units than the share of looks at start, so two must wait in the queue.
    const std::size_t units = kStartChecksInFlight + 2;
    AddressChecks checks(&checker, units);
    for (std::size_t i = 0; i < units; ++i) {
        // Queued in reverse, units - 1 first, to show the queue keeps its own order rather than
        // the units' numbers.
        checks.QueueAtStart(static_cast<int>(units - 1 - i));
    }
    checks.StartQueueFrom(kStart + milliseconds(3));
    // Before any look starts, the next deadline is the instant given to StartQueueFrom.
    EXPECT_EQ(checks.NextDeadline(), kStart + milliseconds(3));
    std::vector<int> started;
    // NextAtStart yields positions until the share is full, then nothing.
    while (const std::optional<int> position = checks.NextAtStart()) {
        const LookStart start = checks.Start(*position, CheckFor::kReply, kAddress, 2, kStart, kStart);
        checks.MarkAtStart(start.slot);
        started.push_back(*position);
    }
    ASSERT_EQ(started.size(), kStartChecksInFlight);
    EXPECT_EQ(started.front(), static_cast<int>(units - 1));
    EXPECT_EQ(checks.NextDeadline(), kStart + kAddressCheckWait) << "the looks' windows, not the full share";
    // One ends: the next in the queue may start.
    checks.Release(checks.SlotOf(started.front()));
    // The queue went units - 1, units - 2 and so on. After kStartChecksInFlight of them, the next
    // is units - 1 - kStartChecksInFlight, which is 1.
    EXPECT_EQ(checks.NextAtStart(), 1);
}

TEST(AddressCheckSlots, ARereadEndsTheLooksOfUnitsGoneAndKeepsTheOthers) {
    FakeChecker checker;
    AddressChecks checks(&checker, 4);
    checks.QueueAtStart(0);
    checks.QueueAtStart(1);
    checks.QueueAtStart(2);
    checks.QueueAtStart(3);
    // The queue hands out 0 and then 1. Unit 0's look is marked at start; unit 1's is for an
    // answer and is not.
    const int first = *checks.NextAtStart();
    const int slotOfFirst = checks.Start(first, CheckFor::kReply, kAddress, 2, kStart, kStart).slot;
    checks.MarkAtStart(slotOfFirst);
    const int second = *checks.NextAtStart();
    const int slotOfSecond = checks.Start(second, CheckFor::kAnswer, kAddress, 2, kStart, kStart).slot;
    // Unit 0 is gone, 1 is now listed first, 2 is gone, 3 is second.
    const std::vector<int> movedTo = {-1, 0, -1, 1};
    // movedTo gives each old position its new one, with -1 for a unit that is gone.
    checks.Renumber(movedTo, 2);
    // Unit 0 is gone, so its look's slot keeps no position.
    EXPECT_EQ(checks.Slot(slotOfFirst).position, -1);
    // Unit 1's look follows it to position 0, and position 1, formerly unit 3, has no look.
    EXPECT_EQ(checks.SlotOf(0), slotOfSecond);
    EXPECT_EQ(checks.SlotOf(1), -1);
    EXPECT_EQ(checks.NextAtStart(), 1) << "the looks at start not yet begun keep their order";
    // Unit 2 left the queue with its unit, so after the renumbered unit 3 nothing is left.
    EXPECT_FALSE(checks.NextAtStart());
}

TEST(AddressCheckSlots, OnlyTheUnitsWholeHardwareAddressIsTheUnit) {
    UnitSettings unit;
    // A holder matches the unit only when all six bytes equal the unit's and the holder is not
    // this host. A one-byte difference at either end, or this host holding the same bytes, is not
    // the unit.
    const std::uint8_t hw[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::memcpy(unit.hardwareAddress, hw, 6);
    struct Case {
        const char* name;
        AddressHolder holder;
        bool same;
    };
    const Case cases[] = {
        {"the unit", {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, false}, true},
        {"another device that differs in the first byte", {{0x02, 0x34, 0x56, 0x78, 0x9A, 0xBC}, false}, false},
        {"another device that differs in the last byte", {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD}, false}, false},
        {"this host, with the unit's address on an interface", {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameHardware(c.holder, unit), c.same) << c.name;
    }
}

}  // namespace
