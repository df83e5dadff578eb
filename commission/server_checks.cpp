// The server's looks at the units' addresses: before a first reply, at start, behind a
// verification answer and behind a DHCPDECLINE. The slots are address_check_slots'; what a
// look's news means is address_checks'; what its end means for the unit is here.
#include <algorithm>
#include <cstring>

#include "commission/commission_server.h"
#include "commission/unit_events.h"
#include "net/bootp_layout.h"

// True only when checking is enabled and set, the decision sends a reply, the unit has had none
// before, its address is not known as its own, and no look found it free within
// kAddressCheckValid; OnLink is asked last, since behind a relay nothing on the unit's link can be
// seen.
bool CommissionServer::NeedsCheck(int position, const BootpRequest& request, const Decision& decision,
                                  const ArrivalInterface& arrival, SteadyTime now) const {
    if (!m_checks.Enabled() || !m_settings.checkAddresses) {
        return false;
    }
    const Verdict verdict = decision.verdict;
    if (verdict != Verdict::kReplied && verdict != Verdict::kOffered && verdict != Verdict::kAcknowledged) {
        return false;
    }
    const UnitProgress& progress = m_progress[position];
    if (progress.Replied() || progress.address == AddressState::kOwn ||
        (progress.address == AddressState::kFree && now - progress.checkedAt <= kAddressCheckValid)) {
        return false;
    }
    return OnLink(request, arrival, m_units[position]);
}

// Returns the look's slot, or -1 when there is no room or the look failed to start, which also
// emits kSendFailed. When this host holds the address, the slot is still returned and the holder
// handed back in thisHost, so that the caller finishes its own setup of the slot before ending it
// through EndIfThisHost.
int CommissionServer::StartCheck(int position, CheckFor purpose, int interfaceIndex, SteadyTime now,
                                 WallTime wallNow, std::optional<AddressHolder>& thisHost) {
    UnitProgress& progress = m_progress[position];
    // An answer to a verification probe, and the unit's answer at its address when its window
    // ends, count when its entry was confirmed since its verification began: after the first
    // probe that made the kernel ask.
    const SteadyTime countsFrom =
        purpose == CheckFor::kAnswer || purpose == CheckFor::kSilence
            ? std::min(now, progress.verifyUntil - m_settings.verifyWithin)
            : now;
    const LookStart start =
        m_checks.Start(position, purpose, m_units[position].ipAddress, interfaceIndex, now, countsFrom);
    switch (start.what) {
        case LookStart::kNoRoom: return -1;
        case LookStart::kFailed: {
            CommissionEvent event = UnitEvent(EventKind::kSendFailed, m_units[position], wallNow);
            event.error = start.error;
            Emit(event);
            return -1;
        }
        case LookStart::kThisHost: thisHost = start.holder; break;
        case LookStart::kStarted: break;
    }
    // Only a look before a reply marks the address as being checked; answer, silence and decline
    // looks leave the unit's address state alone.
    if (purpose == CheckFor::kReply) {
        progress.address = AddressState::kChecking;
    }
    return start.slot;
}

void CommissionServer::EndIfThisHost(int slot, const std::optional<AddressHolder>& thisHost, SteadyTime now,
                                     WallTime wallNow) {
    if (slot >= 0 && thisHost) {
        EndCheck(slot, &*thisHost, now, wallNow);
    }
}

// Runs when a look's deadline passed with its outcome unknown. Asking again keeps the slot;
// finding this host ends the look with it as holder; giving up or failing resets a reply look's
// address to unknown, so NeedsCheck no longer counts it as free or own, and a pending silence look
// ends as an unanswered window does.
void CommissionServer::RepeatCheck(int slotIndex, SteadyTime now, WallTime wallNow) {
    const CheckSlot& slot = m_checks.Slot(slotIndex);
    const int position = slot.position;
    const CheckFor purpose = slot.purpose;
    UnitProgress& progress = m_progress[position];
    const UnitSettings& unit = m_units[position];
    const LookRepeat repeat =
        m_checks.Repeat(slotIndex, unit.ipAddress, progress.verification == VerifyState::kPending, now);
    switch (repeat.what) {
        case LookRepeat::kAgain: return;
        case LookRepeat::kThisHost: EndCheck(slotIndex, &repeat.holder, now, wallNow); return;
        case LookRepeat::kGivenUp:
        case LookRepeat::kFailed: break;
    }
    if (purpose == CheckFor::kReply) {
        progress.address = AddressState::kUnknown;
    }
    if (repeat.what == LookRepeat::kFailed) {
        CommissionEvent event = UnitEvent(EventKind::kSendFailed, unit, wallNow);
        event.error = repeat.error;
        Emit(event);
    }
    if (purpose == CheckFor::kSilence && progress.verification == VerifyState::kPending) {
        WindowEnded(position, wallNow);
    }
}

// Visits every slot: an unclaimed address at its deadline ends the look with no holder, an unknown
// outcome is repeated, and held or waiting slots are left alone here.
void CommissionServer::EndDueChecks(SteadyTime now, WallTime wallNow) {
    for (std::size_t i = 0; i < m_checks.Capacity(); ++i) {
        switch (m_checks.OnDeadline(static_cast<int>(i), now)) {
            case CheckEnd::kFree: EndCheck(static_cast<int>(i), nullptr, now, wallNow); break;
            case CheckEnd::kUnknown: RepeatCheck(static_cast<int>(i), now, wallNow); break;
            case CheckEnd::kHeld:
            case CheckEnd::kWait: break;
        }
    }
}

// Returns false when the DECLINE is to be taken as it stands, true when it is handled here: held
// on a running or new look, or dropped when no look could be had.
bool CommissionServer::CheckDecline(int position, const BootpRequest& request, const ArrivalInterface& arrival,
                                    SteadyTime now, WallTime wallNow) {
    // Behind a relay nothing on the unit's link can be seen: the DECLINE is believed.
    if (!m_checks.Enabled() || !OnLink(request, arrival, m_units[position])) {
        return false;
    }
    std::optional<AddressHolder> thisHost;
    // A look already running for the unit carries the decline; a new one starts only when there is
    // none.
    int slot = m_checks.SlotOf(position);
    if (slot < 0) {
        slot = StartCheck(position, CheckFor::kDecline, arrival.index, now, wallNow, thisHost);
    }
    // With no look to be had, it is not believed: a unit that means it sends a DISCOVER anew.
    if (slot < 0) {
        return true;
    }
    // Held before any immediate end, since EndCheck settles a decline only when the slot says one
    // was heard.
    m_checks.HoldDecline(slot, arrival.sender, arrival.name);
    EndIfThisHost(slot, thisHost, now, wallNow);
    return true;
}

// The holder's hardware address, or null when none was found, and whether it is this host decide
// the verdict. A confirmed decline marks the unit declined, and a repeat for a unit already
// declined emits nothing; an unconfirmed one is always reported.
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
        if (m_progress[position].Declined()) {
            return;
        }
        Declined(position);
    }
    Emit(event);
}

// News about an address no unit is listed at is ignored; otherwise the look it settles ends with
// the news's holder when held, with none when free, and stays as it is for the other outcomes.
void CommissionServer::HandleNeighbour(const NeighbourNews& news, SteadyTime now, WallTime wallNow) {
    const int position = m_lookup.byAddress.Find(news.address);
    if (position < 0) {
        return;
    }
    const std::optional<std::pair<int, CheckEnd>> look = m_checks.OnNews(position, news);
    if (!look) {
        return;
    }
    switch (look->second) {
        case CheckEnd::kHeld: EndCheck(look->first, &news.holder, now, wallNow); break;
        case CheckEnd::kFree: EndCheck(look->first, nullptr, now, wallNow); break;
        case CheckEnd::kUnknown:
        case CheckEnd::kWait: break;
    }
}

void CommissionServer::NeighbourNewsLost() { m_checks.NewsLost(); }

// The unit itself answering makes it active and clears the last in-use finding; another device's
// answer is remembered, so the same finding is emitted again only when the way or the holder
// changes.
void CommissionServer::EndAnswerCheck(int position, bool own, const CommissionEvent& inUse, bool news,
                                      WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    if (own) {
        progress.inUseSeen.reset();
        Activate(position, wallNow);
        return;
    }
    progress.inUseSeen = inUse.seen;
    progress.holder = inUse.holder;
    if (news) {
        Emit(inUse);
    }
}

// A held decline is settled first, whatever the purpose; a decline look ends there, a silence look
// reports whether the unit itself holds the address, and answer and reply looks go on to build the
// in-use event.
void CommissionServer::EndCheck(int slotIndex, const AddressHolder* holder, SteadyTime now, WallTime wallNow) {
    // The slot keeps what it held once freed, until a new look takes it.
    const CheckSlot& slot = m_checks.Slot(slotIndex);
    const int position = slot.position;
    m_checks.Release(slotIndex);
    if (slot.declineHeard) {
        SettleDecline(slot, position, holder, wallNow);
    }
    if (slot.purpose == CheckFor::kDecline) {
        return;
    }
    if (slot.purpose == CheckFor::kSilence) {
        EndSilenceCheck(position, holder != nullptr && SameHardware(*holder, m_units[position]), wallNow);
        return;
    }
    const UnitProgress& progress = m_progress[position];
    const UnitSettings& unit = m_units[position];
    const bool own = holder != nullptr && SameHardware(*holder, unit);
    CommissionEvent inUse = UnitEvent(EventKind::kAddressInUse, unit, wallNow);
    if (holder != nullptr) {
        inUse.holder = *holder;
    }
    // Said once for each device found there and each way it was found, not at every request the
    // unit sends meanwhile.
    inUse.seen = slot.purpose == CheckFor::kAnswer ? InUseSeen::kAnswered
                 : slot.length > 0                 ? InUseSeen::kBeforeReply
                                                   : InUseSeen::kAtStart;
    const bool news = progress.inUseSeen != inUse.seen ||
                      std::memcmp(&progress.holder, &inUse.holder, sizeof inUse.holder) != 0;
    if (slot.purpose != CheckFor::kAnswer) {
        EndReplyCheck(slot, position, holder, own, inUse, news, now, wallNow);
    } else if (holder != nullptr && progress.verification == VerifyState::kPending) {
        // Nothing learnt of the sender: the answer is not counted, and the next one asks again.
        EndAnswerCheck(position, own, inUse, news, wallNow);
    }
}

// Stamps checkedAt, which lets NeedsCheck skip looks at a free address for kAddressCheckValid.
// Another device holding the address blocks the reply; otherwise the deferred reply goes out from
// the stored request with the slot's decision, or a start look that found the unit itself marks it
// already configured.
void CommissionServer::EndReplyCheck(const CheckSlot& slot, int position, const AddressHolder* holder, bool own,
                                     CommissionEvent& inUse, bool news, SteadyTime now, WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    progress.checkedAt = now;
    BootpRequest request;
    // The arrival interface as far as the answer needs it: its index, its name and this host's
    // address there that names the server to the unit.
    ArrivalInterface arrival;
    arrival.index = slot.interfaceIndex;
    arrival.name = slot.interfaceName.data();
    // An interface address of 0 means none was recorded, and arrival then lists none.
    if (slot.interfaceAddress.address != 0) {
        arrival.addresses = {&slot.interfaceAddress, 1};
    }
    if (slot.length > 0) {
        request = ReadBootpRequest(slot.request.data(), static_cast<std::size_t>(slot.length), slot.truncated);
    }
    if (holder != nullptr && !own) {
        progress.address = AddressState::kInUse;
        progress.inUseSeen = inUse.seen;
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
    progress.inUseSeen.reset();
    if (own) {
        progress.link = slot.interfaceIndex;
    }
    if (slot.length > 0) {
        Answer(position, request, slot.decision, arrival, wallNow, now);
    } else if (own && !progress.Configured()) {
        AlreadyConfigured(position, now, wallNow);
    }
}

// Queues a look at start for each unit whose address lies in one of the given subnets, then calls
// StartQueueFrom with now; StartChecksAtStart takes from that queue.
void CommissionServer::CheckListedAddresses(std::span<const LinkSubnet> subnets, SteadyTime now) {
    if (!m_checks.Enabled() || !m_settings.checkAddresses) {
        return;
    }
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        AddStartCheck(static_cast<int>(i), subnets);
    }
    m_checks.StartQueueFrom(now);
}

void CommissionServer::AddStartCheck(int position, std::span<const LinkSubnet> subnets) {
    for (const LinkSubnet& subnet : subnets) {
        if (((subnet.address ^ m_units[position].ipAddress) & subnet.mask) == 0) {
            m_progress[position].link = subnet.index;
            m_checks.QueueAtStart(position);
            return;
        }
    }
}

void CommissionServer::StartChecksAtStart(SteadyTime now, WallTime wallNow) {
    while (const std::optional<int> position = m_checks.NextAtStart()) {
        // Answered, found or looked at since it was queued: its look at start is not needed.
        if (m_progress[*position].Replied() || m_checks.SlotOf(*position) >= 0) {
            continue;
        }
        std::optional<AddressHolder> thisHost;
        const int slot = StartCheck(*position, CheckFor::kReply, m_progress[*position].link, now, wallNow, thisHost);
        // A unit with no look to be had is skipped, not retried here.
        if (slot < 0) {
            continue;
        }
        m_checks.MarkAtStart(slot);
        EndIfThisHost(slot, thisHost, now, wallNow);
    }
}
