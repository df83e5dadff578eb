#include "commission/probe_again.h"

#include "commission/unit_events.h"

const char* ProbeAgainRefusalText(ProbeAgainResult result) {
    switch (result) {
        case ProbeAgainResult::kProbing: return "";
        case ProbeAgainResult::kNoSuchUnit: return "the run does not serve it";
        case ProbeAgainResult::kNotVerifying: return "the run verifies no unit (Serve > Settings)";
        case ProbeAgainResult::kNotConfigured: return "it has not been configured in this run";
        case ProbeAgainResult::kDeclined: return "it declined its address";
        case ProbeAgainResult::kBeingVerified: return "it is being verified now";
    }
    return "";
}

bool CommissionServer::Queued(int position) const {
    for (std::size_t i = 0; i < m_probes.Size(); ++i) {
        if (m_probes.At(i).position == position) {
            return true;
        }
    }
    return false;
}

ProbeAgainResult CommissionServer::ProbeAgain(int position, SteadyTime now, WallTime wallNow) {
    if (position < 0 || static_cast<std::size_t>(position) >= m_units.size()) {
        return ProbeAgainResult::kNoSuchUnit;
    }
    if (m_settings.verify == VerifyMode::kNone) {
        return ProbeAgainResult::kNotVerifying;
    }
    UnitProgress& progress = m_progress[static_cast<std::size_t>(position)];
    if (progress.Declined()) {
        return ProbeAgainResult::kDeclined;
    }
    if (!progress.Configured()) {
        return ProbeAgainResult::kNotConfigured;
    }
    if (progress.verification == VerifyState::kPending) {
        return ProbeAgainResult::kBeingVerified;
    }
    // What the last verification learnt (no agent, a device in the way) is the old verdict's, and
    // so is an answer still on its way to the last probe: the new probes carry a new request-id.
    const std::uint32_t probeId = DrawProbeId();
    Change(position, [probeId](UnitProgress& changed) {
        changed.probeId = probeId;
        changed.verification = VerifyState::kPending;
        changed.note = VerifyNote::kNone;
        changed.inUseSeen.reset();
        changed.holder = AddressHolder{};
    });
    progress.verifyUntil = now + m_settings.verifyWithin;
    Emit(UnitEvent(EventKind::kProbingAgain, m_units[static_cast<std::size_t>(position)], wallNow));
    // A unit settled lately keeps its turn, which now probes it again; one without a turn is
    // probed at once, as the user waits for it.
    if (!Queued(position) && Probe(position, now, wallNow)) {
        m_probes.Push(position, now + kProbeInterval);
    }
    return ProbeAgainResult::kProbing;
}
