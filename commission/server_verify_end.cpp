// How a unit's verification ends unanswered, and the reason that ending tells.
#include "commission/commission_server.h"
#include "commission/unit_events.h"

void CommissionServer::NotActive(int position, VerifyNote note, CommissionEvent event) {
    Change(position, [note](UnitProgress& changed) {
        changed.verification = VerifyState::kNotActive;
        if (note != VerifyNote::kNone) {
            changed.note = note;
        }
    });
    const UnitReason reason = ReasonOf(static_cast<std::size_t>(position));
    event.notActive = reason.code;
    if (reason.code == ReasonCode::kAddressInUse) {
        event.holder = reason.holder;
    }
    Emit(event);
}

void CommissionServer::EndWindow(int position, SteadyTime now, WallTime wallNow) {
    const UnitProgress& progress = m_progress[position];
    // Behind a router the unit's own answer at its address cannot be seen, and the look would
    // cost its units a wait for nothing: they stay as silent as they seemed. A unit whose address
    // another device holds, or whose probe met port unreachable, has its reason already.
    const bool look = m_settings.verify == VerifyMode::kSnmp && m_checks.Enabled() && progress.link != 0 &&
                      progress.note == VerifyNote::kNone && !progress.InUse() && m_checks.SlotOf(position) < 0;
    if (look) {
        std::optional<AddressHolder> thisHost;
        const int slot = StartCheck(position, CheckFor::kSilence, progress.link, now, wallNow, thisHost);
        if (slot >= 0) {
            EndIfThisHost(slot, thisHost, now, wallNow);
            return;
        }
    }
    WindowEnded(position, wallNow);
}

void CommissionServer::EndSilenceCheck(int position, bool own, WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    // A DHCPDECLINE judged meanwhile may have ended it already.
    if (progress.verification != VerifyState::kPending) {
        return;
    }
    // A port unreachable that came meanwhile says more than ARP does.
    if (own && progress.note == VerifyNote::kNone) {
        progress.note = VerifyNote::kAnswersArp;
    }
    WindowEnded(position, wallNow);
}

void CommissionServer::WindowEnded(int position, WallTime wallNow) {
    CommissionEvent event = UnitEvent(EventKind::kNotActive, m_units[position], wallNow);
    event.verifyWithin = m_settings.verifyWithin;
    NotActive(position, VerifyNote::kNone, event);
}
