/*
 * Turns a unit's state into the single reason code its summary shows. The checks run in a fixed
 * order and the first that holds wins: a decline, then no reason for a unit that is configured
 * and, when verifying, active, then an address in use, then how far an unconfigured unit's
 * requests came, then the note its verification left. Only the fields that go with the chosen code
 * are filled.
 */
#include "commission/unit_reason.h"

namespace {

UnitReason Coded(ReasonCode code) {
    UnitReason reason;
    reason.code = code;
    return reason;
}

// A unit that was never configured: how far its requests came.
UnitReason UnconfiguredReason(const UnitSettings& unit, const UnitProgress& progress, const UnlistedUnits& heard) {
    if (progress.NotOnLink()) {
        return Coded(ReasonCode::kNotOnLink);
    }
    if (progress.otherServer != 0) {
        UnitReason reason = Coded(ReasonCode::kOtherServer);
        reason.server = progress.otherServer;
        return reason;
    }
    if (progress.Asked()) {
        return Coded(ReasonCode::kUnfinished);
    }
    // Reached only by a unit that never asked. A near miss among the unlisted addresses heard
    // supplies that address, how often it was heard and on which interface.
    const UnlistedUnit* nearMiss = heard.NearMiss(unit.hardwareAddress);
    if (nearMiss == nullptr) {
        return Coded(ReasonCode::kNeverAsked);
    }
    UnitReason reason = Coded(ReasonCode::kSimilarHwHeard);
    reason.hardwareAddress = nearMiss->hardwareAddress;
    reason.heardCount = nearMiss->count;
    reason.heardInterface = nearMiss->interfaceName;
    return reason;
}

}  // namespace

UnitReason ReasonOf(const UnitSettings& unit, const UnitProgress& progress, bool verifying,
                    const UnlistedUnits& heard) {
    if (progress.Declined()) {
        return Coded(ReasonCode::kDeclined);
    }
    if (progress.Configured() && (!verifying || progress.verification == VerifyState::kActive)) {
        return {};
    }
    if (progress.InUse()) {
        UnitReason reason = Coded(ReasonCode::kAddressInUse);
        reason.holder = progress.holder;
        return reason;
    }
    if (!progress.Configured()) {
        return UnconfiguredReason(unit, progress, heard);
    }
    switch (progress.note) {
        case VerifyNote::kNoRoute: return Coded(ReasonCode::kNoRoute);
        case VerifyNote::kNoAgent: return Coded(ReasonCode::kNoAgent);
        case VerifyNote::kAnswersArp: return Coded(ReasonCode::kNoSnmpAnswer);
        case VerifyNote::kNone:
        case VerifyNote::kSenderUnchecked: break;
    }
    return Coded(ReasonCode::kNoAnswer);
}
