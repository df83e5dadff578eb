// The server's looks at the units' addresses: before a first reply, at start, behind a
// verification answer and behind a DHCPDECLINE. What a look's news means is address_checks'.
#include <algorithm>
#include <cstring>

#include "commission/commission_server.h"
#include "commission/unit_events.h"
#include "net/bootp_layout.h"
#include "net/winsock.h"

bool CommissionServer::NeedsCheck(int position, const BootpRequest& request, const Decision& decision,
                                  const ArrivalInterface& arrival, SteadyTime now) const {
    if (m_checker == nullptr || !m_settings.checkAddresses) {
        return false;
    }
    const Verdict verdict = decision.verdict;
    if (verdict != Verdict::kReplied && verdict != Verdict::kOffered && verdict != Verdict::kAcknowledged) {
        return false;
    }
    const UnitProgress& progress = m_progress[position];
    if (progress.replied || progress.address == AddressState::kOwn ||
        (progress.address == AddressState::kFree && now - progress.checkedAt <= kAddressCheckValid)) {
        return false;
    }
    return OnLink(request, arrival, m_units[position]);
}

int CommissionServer::StartCheck(int position, CheckFor purpose, int interfaceIndex, SteadyTime now,
                                 WallTime wallNow) {
    if (m_checksUsed == m_checks.size()) {
        return -1;
    }
    int index = 0;
    while (m_checks[static_cast<std::size_t>(index)].position >= 0) {
        ++index;
    }
    CheckSlot& slot = m_checks[static_cast<std::size_t>(index)];
    const UnitSettings& unit = m_units[position];
    AddressHolder holder;
    const AddressChecker::Started started = m_checker->CheckAddress(unit.ipAddress, interfaceIndex, holder);
    if (started.start == AddressChecker::Start::kFailed) {
        CommissionEvent event = UnitEvent(EventKind::kSendFailed, unit, wallNow);
        event.error = started.error;
        Emit(event);
        return -1;
    }
    UnitProgress& progress = m_progress[position];
    slot.position = position;
    slot.purpose = purpose;
    slot.atStart = false;
    // An answer to a verification probe counts when the unit's entry was confirmed since its
    // verification began, which is when the probe that asked for it went out at the earliest.
    const SteadyTime countsFrom =
        purpose == CheckFor::kAnswer ? std::min(now, progress.verifyUntil - m_settings.verifyWithin) : now;
    slot.window = OpenCheckWindow(now, countsFrom);
    slot.window.unread = started.start == AddressChecker::Start::kProbingUnread;
    slot.declineHeard = false;
    slot.repeats = 0;
    slot.length = 0;
    slot.interfaceIndex = interfaceIndex;
    slot.thisHost = started.start == AddressChecker::Start::kThisHost;
    slot.holder = holder;
    ++m_checksUsed;
    progress.check = index;
    if (purpose == CheckFor::kReply) {
        progress.address = AddressState::kChecking;
    }
    return index;
}

void CommissionServer::ReleaseCheck(CheckSlot& slot) {
    m_progress[slot.position].check = -1;
    slot.position = -1;
    --m_checksUsed;
    if (slot.atStart) {
        --m_startChecksInFlight;
    }
}

void CommissionServer::RepeatCheck(int slotIndex, SteadyTime now, WallTime wallNow) {
    CheckSlot& slot = m_checks[static_cast<std::size_t>(slotIndex)];
    const int position = slot.position;
    UnitProgress& progress = m_progress[position];
    // A look at start that nobody waits for gives up after a while (a static entry is never
    // asked again), so that it does not keep its place from the others; the unit's own request
    // looks again.
    const bool waitedFor = slot.length > 0 || slot.declineHeard;
    const bool givenUp = slot.atStart && !waitedFor && ++slot.repeats > kStartCheckRepeats;
    if (givenUp || (slot.purpose == CheckFor::kAnswer && progress.verification != VerifyState::kPending)) {
        ReleaseCheck(slot);
        if (slot.purpose == CheckFor::kReply) {
            progress.address = AddressState::kUnknown;
        }
        return;
    }
    const UnitSettings& unit = m_units[position];
    AddressHolder holder;
    const AddressChecker::Started started = m_checker->CheckAddress(unit.ipAddress, slot.interfaceIndex, holder);
    if (started.start == AddressChecker::Start::kFailed) {
        CommissionEvent event = UnitEvent(EventKind::kSendFailed, unit, wallNow);
        event.error = started.error;
        ReleaseCheck(slot);
        if (slot.purpose == CheckFor::kReply) {
            progress.address = AddressState::kUnknown;
        }
        Emit(event);
        return;
    }
    if (started.start == AddressChecker::Start::kThisHost) {
        EndCheck(slotIndex, &holder, now, wallNow);
        return;
    }
    // A DECLINE waiting on the look is judged only on what answers after the probe sent now.
    const bool sinceVerifying = slot.purpose == CheckFor::kAnswer && !slot.declineHeard;
    slot.window = OpenCheckWindow(now, sinceVerifying ? slot.window.countsFrom : now);
    slot.window.unread = started.start == AddressChecker::Start::kProbingUnread;
}

void CommissionServer::EndDueChecks(SteadyTime now, WallTime wallNow) {
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        CheckSlot& slot = m_checks[i];
        if (slot.position < 0) {
            continue;
        }
        const bool newsCurrent = m_checker->NewsCurrent(slot.window.closesAt);
        switch (OnCheckDeadline(slot.window, now, newsCurrent)) {
            case CheckEnd::kFree: EndCheck(static_cast<int>(i), nullptr, now, wallNow); break;
            case CheckEnd::kUnknown: RepeatCheck(static_cast<int>(i), now, wallNow); break;
            case CheckEnd::kHeld:
            case CheckEnd::kWait: break;
        }
    }
}

bool CommissionServer::CheckDecline(int position, const BootpRequest& request, const ArrivalInterface& arrival,
                                    SteadyTime now, WallTime wallNow) {
    // Behind a relay nothing on the unit's link can be seen: the DECLINE is believed.
    if (m_checker == nullptr || !OnLink(request, arrival, m_units[position])) {
        return false;
    }
    int index = m_progress[position].check;
    if (index < 0) {
        index = StartCheck(position, CheckFor::kDecline, arrival.index, now, wallNow);
    }
    // With no look to be had, it is not believed: a unit that means it sends a DISCOVER anew.
    if (index < 0) {
        return true;
    }
    CheckSlot& slot = m_checks[static_cast<std::size_t>(index)];
    // An answer's look counts from the verification; the DECLINE only on what answers after its probe.
    slot.window.countsFrom = std::max(slot.window.countsFrom, slot.window.sentAt);
    slot.declineHeard = true;
    slot.declineFrom = arrival.sender;
    slot.declineInterface = InterfaceNameOf(arrival.name);
    if (slot.thisHost) {
        const AddressHolder holder = slot.holder;
        EndCheck(index, &holder, now, wallNow);
    }
    return true;
}

void CommissionServer::SettleDecline(const CheckSlot& slot, int position, const AddressHolder* holder,
                                     WallTime wallNow) {
    const UnitSettings& unit = m_units[position];
    const DeclineVerdict verdict = JudgeDecline(holder != nullptr ? holder->hardwareAddress.data() : nullptr,
                                                holder != nullptr && holder->thisHost, unit);
    const bool confirmed = verdict == DeclineVerdict::kConfirmed;
    CommissionEvent event =
        UnitEvent(confirmed ? EventKind::kDeclined : EventKind::kDeclineUnconfirmed, unit, wallNow);
    event.request = RequestFacts{dhcp::kDecline, slot.declineInterface, std::nullopt};
    event.sender = slot.declineFrom;
    if (confirmed) {
        event.checked = true;
        event.holder = *holder;
        if (m_progress[position].declined) {
            return;
        }
        Declined(position);
    }
    Emit(event);
}

void CommissionServer::HandleNeighbour(const NeighbourNews& news, SteadyTime now, WallTime wallNow) {
    const int position = m_byAddress.Find(news.address);
    if (position < 0) {
        return;
    }
    const int index = m_progress[position].check;
    if (index < 0 || m_checks[static_cast<std::size_t>(index)].interfaceIndex != news.interfaceIndex) {
        return;
    }
    switch (OnNeighbourNews(m_checks[static_cast<std::size_t>(index)].window, news)) {
        case CheckEnd::kHeld: EndCheck(index, &news.holder, now, wallNow); break;
        case CheckEnd::kFree: EndCheck(index, nullptr, now, wallNow); break;
        case CheckEnd::kUnknown:
        case CheckEnd::kWait: break;
    }
}

void CommissionServer::NeighbourNewsLost() {
    for (CheckSlot& slot : m_checks) {
        slot.window.unread = slot.window.unread || slot.position >= 0;
    }
}

void CommissionServer::Hold(CheckSlot& slot, const Decision& decision, const std::uint8_t* datagram, int length,
                            bool truncated, const ArrivalInterface& arrival) {
    slot.length = std::min(length, kHeldRequestSize);
    slot.truncated = truncated || length > kHeldRequestSize;
    std::memcpy(slot.request.data(), datagram, static_cast<std::size_t>(slot.length));
    slot.interfaceIndex = arrival.index;
    slot.interfaceAddress = {decision.serverAddress, m_units[slot.position].subnetMask};
    slot.decision = decision;
    slot.interfaceName = InterfaceNameOf(arrival.name);
}

void CommissionServer::EndAnswerCheck(int position, bool own, const CommissionEvent& inUse, bool news,
                                      WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    if (own) {
        progress.inUse = false;
        Activate(position, wallNow);
        return;
    }
    progress.inUse = true;
    progress.inUseSeen = inUse.seen;
    progress.holder = inUse.holder;
    if (news) {
        Emit(inUse);
    }
}

void CommissionServer::EndCheck(int slotIndex, const AddressHolder* holder, SteadyTime now, WallTime wallNow) {
    CheckSlot& slot = m_checks[static_cast<std::size_t>(slotIndex)];
    const int position = slot.position;
    UnitProgress& progress = m_progress[position];
    const UnitSettings& unit = m_units[position];
    ReleaseCheck(slot);
    if (slot.declineHeard) {
        SettleDecline(slot, position, holder, wallNow);
    }
    if (slot.purpose == CheckFor::kDecline) {
        return;
    }
    const bool own = holder != nullptr && SameHardware(*holder, unit);

    CommissionEvent inUse = UnitEvent(EventKind::kAddressInUse, unit, wallNow);
    if (holder != nullptr) {
        inUse.holder = *holder;
    }
    // Said once for each device found there and each way it was found, not at every request the
    // unit sends meanwhile.
    const InUseSeen seen = slot.purpose == CheckFor::kAnswer ? InUseSeen::kAnswered
                           : slot.length > 0               ? InUseSeen::kBeforeReply
                                                           : InUseSeen::kAtStart;
    const bool news = !progress.inUse || progress.inUseSeen != seen ||
                      std::memcmp(&progress.holder, &inUse.holder, sizeof inUse.holder) != 0;
    inUse.seen = seen;

    if (slot.purpose == CheckFor::kAnswer) {
        // Nothing learnt of the sender: the answer is not counted, and the next one asks again.
        if (holder != nullptr && progress.verification == VerifyState::kPending) {
            EndAnswerCheck(position, own, inUse, news, wallNow);
        }
        return;
    }

    progress.checkedAt = now;
    BootpRequest request;
    // The arrival interface as far as the answer needs it: its index, its name and this host's
    // address there that names the server to the unit.
    ArrivalInterface arrival;
    arrival.index = slot.interfaceIndex;
    arrival.name = slot.interfaceName.data();
    if (slot.interfaceAddress.address != 0) {
        arrival.addresses = {&slot.interfaceAddress, 1};
    }
    if (slot.length > 0) {
        request = ReadBootpRequest(slot.request.data(), static_cast<std::size_t>(slot.length), slot.truncated);
    }
    if (holder != nullptr && !own) {
        progress.address = AddressState::kInUse;
        progress.inUse = true;
        progress.inUseSeen = seen;
        progress.holder = *holder;
        if (news) {
            if (slot.length > 0) {
                inUse.request = FactsOf(request, arrival);
            }
            Emit(inUse);
        }
        return;
    }
    progress.address = own ? AddressState::kOwn : AddressState::kFree;
    progress.inUse = false;
    if (own) {
        progress.link = slot.interfaceIndex;
    }
    if (slot.length > 0) {
        Answer(position, request, slot.decision, arrival, wallNow, now);
    } else if (own && !progress.configured) {
        AlreadyConfigured(position, now, wallNow);
    }
}

void CommissionServer::CheckListedAddresses(std::span<const LinkSubnet> subnets, SteadyTime now) {
    if (m_checker == nullptr || !m_settings.checkAddresses) {
        return;
    }
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        AddStartCheck(static_cast<int>(i), subnets);
    }
    m_startChecksFrom = now;
}

void CommissionServer::AddStartCheck(int position, std::span<const LinkSubnet> subnets) {
    for (const LinkSubnet& subnet : subnets) {
        if (((subnet.address ^ m_units[position].ipAddress) & subnet.mask) == 0) {
            m_progress[position].link = subnet.index;
            m_startChecks.push_back(position);
            return;
        }
    }
}

void CommissionServer::StartChecksAtStart(SteadyTime now, WallTime wallNow) {
    while (m_startChecksDone < m_startChecks.size() && m_startChecksInFlight < kStartChecksInFlight &&
           m_checksUsed < m_checks.size()) {
        const int position = m_startChecks[m_startChecksDone++];
        const UnitProgress& progress = m_progress[position];
        if (progress.replied || progress.configured || progress.check >= 0) {
            continue;
        }
        const int slot = StartCheck(position, CheckFor::kReply, progress.link, now, wallNow);
        if (slot < 0) {
            continue;
        }
        m_checks[static_cast<std::size_t>(slot)].atStart = true;
        ++m_startChecksInFlight;
        if (m_checks[static_cast<std::size_t>(slot)].thisHost) {
            const AddressHolder holder = m_checks[static_cast<std::size_t>(slot)].holder;
            EndCheck(slot, &holder, now, wallNow);
        }
    }
}
