/*
 * LookMaker, on the run's thread, remembers what earlier looks showed. It builds each new
 * ServerView either whole, or as the positions of units whose shown progress or reason changed.
 * TakeLook, on the window's thread, patches those changes into a kept whole view. Progress is
 * compared only on the fields the window shows, so a unit whose other fields alone changed is not
 * reported. The unlisted units and the counts travel in every look.
 */
#include "commission_ui/server_view.h"

#include <utility>

namespace {

bool SameHolder(const AddressHolder& a, const AddressHolder& b) {
    return a.hardwareAddress == b.hardwareAddress && a.thisHost == b.thisHost;
}

// What the Units list and the report show of a unit's progress; the times and rates that change
// with every request are the server's business alone.
bool SameShown(const UnitProgress& a, const UnitProgress& b) {
    // Only these fields count; any other field of UnitProgress may differ without the unit being
    // reported.
    return a.protocol == b.protocol && a.stage == b.stage && a.asking == b.asking &&
           a.verification == b.verification && a.note == b.note && a.address == b.address &&
           a.inUseSeen == b.inUseSeen && a.configuredAt == b.configuredAt && a.otherServer == b.otherServer &&
           SameHolder(a.holder, b.holder);
}

bool SameReason(const UnitReason& a, const UnitReason& b) {
    return a.code == b.code && a.hardwareAddress == b.hardwareAddress && a.heardCount == b.heardCount &&
           a.heardInterface == b.heardInterface && a.server == b.server && SameHolder(a.holder, b.holder);
}

}  // namespace

ServerView LookMaker::Look(const CommissionServer& server, bool whole) {
    const std::vector<UnitProgress>& progress = server.Progress();
    const std::size_t units = progress.size();
    std::uint64_t requests = 0;
    for (const UnlistedUnit& heard : server.Unlisted()) {
        requests += heard.count;
    }
    // The number of unlisted units and their total requests stand in for the unlisted list; while
    // both stay the same, a unit whose own progress did not change has its reason left unread.
    const bool heardChanged = server.Unlisted().size() != m_unlistedKept || requests != m_unlistedRequests;
    m_unlistedKept = server.Unlisted().size();
    m_unlistedRequests = requests;

    ServerView view;
    // A list of another length, as at the first look when nothing is kept, forces a whole look.
    view.whole = whole || m_progress.size() != units;
    if (view.whole) {
        m_progress = progress;
        m_reasons.clear();
        m_reasons.reserve(units);
        for (std::size_t i = 0; i < units; ++i) {
            m_reasons.push_back(server.ReasonOf(i));
        }
        view.progress = m_progress;
        view.reasons = m_reasons;
    } else {
        for (std::size_t i = 0; i < units; ++i) {
            const bool moved = !SameShown(progress[i], m_progress[i]);
            if (!moved && !heardChanged) {
                continue;
            }
            m_progress[i] = progress[i];
            UnitReason reason = server.ReasonOf(i);
            // A unit whose shown progress stayed the same is reported only when its reason
            // changed, for instance through a new unlisted request.
            if (!moved && SameReason(reason, m_reasons[i])) {
                continue;
            }
            m_reasons[i] = reason;
            view.changed.push_back(static_cast<int>(i));
            view.progress.push_back(progress[i]);
            view.reasons.push_back(reason);
        }
    }
    view.unlisted = server.Unlisted();
    view.configured = server.ConfiguredCount();
    view.active = server.ActiveCount();
    return view;
}

std::vector<int> TakeLook(ServerView& kept, ServerView look) {
    if (look.whole) {
        // The whole list after a change of it: the rows already show what the units kept.
        const bool sameList = kept.whole && kept.progress.size() == look.progress.size() &&
                              kept.reasons.size() == look.reasons.size();
        std::vector<int> changed;
        // A row-by-row comparison is made only against a kept whole list of the same length;
        // otherwise every position is returned.
        for (std::size_t i = 0; i < look.progress.size(); ++i) {
            if (!sameList || !SameShown(kept.progress[i], look.progress[i]) ||
                !SameReason(kept.reasons[i], look.reasons[i])) {
                changed.push_back(static_cast<int>(i));
            }
        }
        kept = std::move(look);
        return changed;
    }
    for (std::size_t k = 0; k < look.changed.size(); ++k) {
        const auto at = static_cast<std::size_t>(look.changed[k]);
        if (at < kept.progress.size() && at < kept.reasons.size()) {
            kept.progress[at] = look.progress[k];
            kept.reasons[at] = look.reasons[k];
        }
    }
    std::vector<int> changed = std::move(look.changed);
    // The patched whole lists move into `look`, which then replaces `kept`, bringing its unlisted
    // units, counts, version and change along.
    look.progress = std::move(kept.progress);
    look.reasons = std::move(kept.reasons);
    look.whole = true;
    kept = std::move(look);
    return changed;
}
