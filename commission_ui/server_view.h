// The server's state as the window is shown it, a look every while. A list of 10,000 units that
// mostly wait must not cost a copy of every unit at every look: a look carries the units whose
// state or reason changed since the look before, and the whole list only at the first look at it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "commission/commission_server.h"
#include "commission/io/commission_loop.h"

struct ServerView {
    int unitsVersion = 0;                // the list of units it serves (ServingRun::UnitsVersion)
    std::optional<UnitsChange> change;   // what the list's last change made of its units, in the
                                         // first look after the server took it
    // `progress` and `reasons` hold every unit in the list's order (`whole`), or only those of
    // the units at the positions in `changed`, in that order.
    bool whole = false;
    std::vector<int> changed;
    std::vector<UnitProgress> progress;
    std::vector<UnitReason> reasons;
    std::vector<UnlistedUnit> unlisted;
    int configured = 0;
    int active = 0;
    bool ended = false;     // the run is over: this is its last look
    LoopEnd end = LoopEnd::kFinished;
    int error = 0;          // kFailed: the wait's errno, taken on the run's thread
};

// On the run's thread: each look made against what the looks before it showed.
class LookMaker {
public:
    // The server as it stands: every unit when `whole` (or at the first look), else those whose
    // state or reason the window shows otherwise than at the look before.
    ServerView Look(const CommissionServer& server, bool whole);

private:
    std::vector<UnitProgress> m_progress;  // as the looks so far showed them
    std::vector<UnitReason> m_reasons;
    // The unlisted units' requests as last counted: a unit that never asked finds its near miss
    // among them, so its reason may change with them alone.
    std::size_t m_unlistedKept = 0;
    std::uint64_t m_unlistedRequests = 0;
};

// On the window's thread: `look` taken into `kept`, which then holds every unit (whole, as a
// whole look would). The positions of the units shown otherwise than `kept` showed them: every
// one for a whole look at a list of another length, or when `kept` held no whole list.
std::vector<int> TakeLook(ServerView& kept, ServerView look);
