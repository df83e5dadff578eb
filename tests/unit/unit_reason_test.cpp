// Why a unit did not end configured and active, from its state alone: which of its states wins
// when several hold at once.
#include "commission/unit_reason.h"

#include <gtest/gtest.h>

#include <vector>

#include "commission_request.h"

namespace {

// A listed unit whose hardware address ends in 0xBC. The second test's heard request sets that
// last byte to 0xBD.
UnitSettings Unit() {
    UnitSettings unit;
    const std::uint8_t hw[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::memcpy(unit.hardwareAddress, hw, 6);
    unit.ipAddress = Ip(192, 0, 2, 20);
    return unit;
}

// Each case names the one code that must win when several states hold. Declined beats an address
// in use, not on link beats another server, and a probe answered by another device beats the ARP
// note.
TEST(UnitReason, TheUnitsStateSaysWhy) {
    struct Case {
        const char* name;
        UnitProgress progress;
        // When false, a configured unit whose verification never started gets no reason, yet a
        // declined one still reports kDeclined.
        bool verifying;
        ReasonCode code;
    };
    using S = UnitStage;
    using V = VerifyState;
    using A = AskState;
    using N = VerifyNote;
    // Fields it does not set keep UnitProgress's defaults, so inUseSeen, holder and otherServer
    // stay unset unless a case assigns them afterwards.
    const auto progress = [](S stage, A asking, V verification, N note = N::kNone) {
        UnitProgress p;
        p.stage = stage;
        p.asking = asking;
        p.verification = verification;
        p.note = note;
        return p;
    };
    // Waiting, with a recorded server address; the reason must carry that address back as
    // reason.server.
    UnitProgress otherServer = progress(S::kWaiting, A::kAsked, V::kNotStarted);
    otherServer.otherServer = Ip(192, 0, 2, 99);
    // Configured, and the answer to its probe came from another device at its address.
    UnitProgress answeredByAnother = progress(S::kConfigured, A::kAsked, V::kPending);
    answeredByAnother.inUseSeen = InUseSeen::kAnswered;
    answeredByAnother.holder.hardwareAddress = {0x02, 0, 0, 0, 0, 0x01};
    // A copy that differs only in asking, so the case shows declining alone outranks the address
    // in use.
    UnitProgress declinedInUse = answeredByAnother;
    declinedInUse.asking = A::kDeclined;
    // The same server address, but the unit is not on the link; that state is reported instead.
    UnitProgress notOnLinkOtherServer = otherServer;
    notOnLinkOtherServer.asking = A::kNotOnLink;

    const Case cases[] = {
        {"never asked", progress(S::kWaiting, A::kNever, V::kNotStarted), true, ReasonCode::kNeverAsked},
        {"asked, answered, not configured", progress(S::kReplied, A::kAsked, V::kNotStarted), true,
         ReasonCode::kUnfinished},
        {"took another server's address", otherServer, true, ReasonCode::kOtherServer},
        {"not on link goes before another server", notOnLinkOtherServer, true, ReasonCode::kNotOnLink},
        {"configured and active", progress(S::kConfigured, A::kAsked, V::kActive), true, ReasonCode::kNone},
        {"configured, not verifying", progress(S::kConfigured, A::kAsked, V::kNotStarted), false, ReasonCode::kNone},
        {"already configured and active", progress(S::kAlreadyConfigured, A::kNever, V::kActive), true,
         ReasonCode::kNone},
        {"configured, no answer yet", progress(S::kConfigured, A::kAsked, V::kPending), true, ReasonCode::kNoAnswer},
        {"configured, port unreachable", progress(S::kConfigured, A::kAsked, V::kNotActive, N::kNoAgent), true,
         ReasonCode::kNoAgent},
        {"configured, no route", progress(S::kConfigured, A::kAsked, V::kNotActive, N::kNoRoute), true,
         ReasonCode::kNoRoute},
        {"configured, answers ARP but not SNMP", progress(S::kConfigured, A::kAsked, V::kNotActive, N::kAnswersArp),
         true, ReasonCode::kNoSnmpAnswer},
        {"answers ARP, but another device answered its probe", [&answeredByAnother] {
             // The ARP note is added to the probe answered by another device, and the result is
             // still kAddressInUse rather than kNoSnmpAnswer.
             UnitProgress p = answeredByAnother;
             p.note = VerifyNote::kAnswersArp;
             return p;
         }(), true, ReasonCode::kAddressInUse},
        {"configured, another device answered its probe", answeredByAnother, true, ReasonCode::kAddressInUse},
        {"declined goes before all", declinedInUse, true, ReasonCode::kDeclined},
        {"declined after being configured, not verifying", progress(S::kConfigured, A::kDeclined, V::kNotStarted),
         false, ReasonCode::kDeclined},
    };
    // Nothing heard, so no case in this table can end in kSimilarHwHeard.
    const UnlistedUnits heard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnitReason reason = ReasonOf(Unit(), c.progress, c.verifying, heard);
        EXPECT_EQ(reason.code, c.code);
        // Only these two codes carry extra fields, so those fields are checked only where the case
        // expects them.
        if (c.code == ReasonCode::kAddressInUse) {
            EXPECT_EQ(reason.holder.hardwareAddress, answeredByAnother.holder.hardwareAddress);
        }
        if (c.code == ReasonCode::kOtherServer) {
            EXPECT_EQ(reason.server, Ip(192, 0, 2, 99));
        }
    }
}

// A never-asking listed unit is linked to a request heard with a near hardware address only after
// that address has a count. The reason then reports the heard address, its count and its
// interface.
TEST(UnitReason, ANeverAskingUnitNamesTheAddressItsLabelMayHaveBeenMisreadAs) {
    UnlistedUnits heard;
    TestRequest typo;
    typo.hardware[5] = 0xBD;
    const std::vector<std::uint8_t> bytes = RequestBytes(typo);
    const BootpRequest request = ReadBootpRequest(bytes.data(), bytes.size());
    heard.Heard(request, 2, "eth1", SteadyTime{});
    // A single hearing leaves the reason at kNeverAsked.
    EXPECT_EQ(ReasonOf(Unit(), UnitProgress{}, true, heard).code, ReasonCode::kNeverAsked) << "heard once only";
    // After a count of 2 for the heard request's key, the same progress yields kSimilarHwHeard.
    heard.Count(HardwareAddressKey(request.chaddr.data()), 2);
    const UnitReason reason = ReasonOf(Unit(), UnitProgress{}, true, heard);
    EXPECT_EQ(reason.code, ReasonCode::kSimilarHwHeard);
    EXPECT_EQ(reason.hardwareAddress[5], 0xBD);
    EXPECT_EQ(reason.heardCount, 2U);
    // heardInterface is a character array compared as a C string, so the stored name must end in a
    // terminator.
    EXPECT_STREQ(reason.heardInterface.data(), "eth1");
}

}  // namespace
