/*
 * Decides what each unit is sent and how its progress moves, for each datagram on port 67, each
 * probe answer and each timer tick. Requests pass a cheap glance and then a key lookup. A listed
 * unit's decision may wait on an address check held in m_checks, and is then answered through
 * m_transport from the m_reply buffer. A delivered BOOTP reply or DHCPACK configures the unit and
 * queues it in m_probes. HandleTimer sends the due probes, and answers make units active, through
 * a neighbour check when on their own link. Every progress change goes through Change so m_tally
 * stays in step for Counts, Finished and Succeeded.
 */
#include "commission/commission_server.h"

#include <algorithm>
#include <cstring>

#include "commission/dhcp_reply.h"
#include "commission/near_listed.h"
#include "commission/probe_send.h"
#include "commission/reply_send.h"
#include "commission/unit_events.h"
#include "net/bootp_exchange.h"
#include "net/bootp_layout.h"
#include "net/status_probe.h"
#include "net/winsock.h"

namespace {

// SplitMix64's finaliser over the run's seed and the unit's place: each unit's request-id differs
// from its neighbours', and all of them from the last run's. Each fills the probe's four bytes.
std::uint32_t ProbeIdOf(std::uint64_t seed, std::size_t position) {
    // Uses position+1, so position 0 still adds the constant rather than leaving the seed as is.
    std::uint64_t z = seed + (position + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The modulus is the range's size, so z % size runs 0..size-1, and adding kFirstFullRequestId
    // puts the id between the first and last full request-id inclusive; 1ULL keeps the sum in 64
    // bits.
    return kFirstFullRequestId + static_cast<std::uint32_t>(z % (kLastFullRequestId - kFirstFullRequestId + 1ULL));
}

// The cheap look at a datagram on port 67, before its options are read: junk ends here, anything
// else is known by the keys its fixed fields carry.
std::optional<RequestKeyList> GlanceKeys(const std::uint8_t* datagram, int length) {
    // Checking length first keeps the op and hlen reads inside the datagram. A datagram shorter
    // than the fixed fields is junk, as is one that is not a boot request or has another hardware
    // address length.
    if (length < static_cast<int>(bootp::kVendor) || datagram[bootp::kOp] != bootp::kBootRequest ||
        datagram[bootp::kHlen] != kHardwareAddressLength) {
        return std::nullopt;
    }
    return RequestKeys(datagram);
}

// kInformed and kRefused are left out, so TellReply tells those replies every time, even for a
// configured unit.
bool AnswersTheUnit(Verdict verdict) {
    return verdict == Verdict::kReplied || verdict == Verdict::kOffered || verdict == Verdict::kAcknowledged;
}

}  // namespace

CommissionServer::CommissionServer(std::vector<UnitSettings> units, const ServerSettings& settings,
                                   CommissionTransport& transport, CommissionObserver& observer,
                                   AddressChecker* checker)
    : m_units(std::move(units)),
      m_progress(m_units.size()),
      m_lookup(m_units),
      m_settings(settings),
      m_transport(transport),
      m_observer(observer),
      m_probes(m_units.size()),
      m_checks(checker, m_units.size()),
      m_silence(settings.portQuietTold) {
    // Each unit's probe id comes from its position at start; m_probeIdsDrawn then stands at the
    // unit count for later draws.
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        m_progress[i].probeId = ProbeIdOf(settings.probeIdSeed, i);
    }
    m_probeIdsDrawn = m_units.size();
}

bool CommissionServer::MayMatter(const std::uint8_t* datagram, int length, bool truncated, SteadyTime now) const {
    const std::optional<RequestKeyList> keys = GlanceKeys(datagram, length);
    if (!keys) {
        return false;
    }
    // An unlisted sender matters only while not shown lately, and its options are never read here.
    const int position = m_lookup.byKey.FindFirst(keys->Keys());
    if (position < 0) {
        return !m_unlisted.ShownLately(keys->HardwareAddress(), now);
    }
    const BootpRequest request = ReadBootpRequest(datagram, static_cast<std::size_t>(length), truncated);
    if (!request.Valid()) {
        return false;
    }
    const ReplyRate& rate = m_progress[static_cast<std::size_t>(position)].rate;
    // No DHCP message type means plain BOOTP, held to the burst rate.
    if (!request.messageType) {
        return rate.Allows(ReplyKind::kBootpBurst, now);
    }
    // Only DISCOVER and REQUEST are rate limited; any other message type always matters.
    const bool asks = *request.messageType == dhcp::kDiscover || *request.messageType == dhcp::kRequest;
    return !asks || rate.Allows(ReplyKind::kDhcp, now);
}

void CommissionServer::CountUnlisted(const std::uint8_t* datagram, int length, int interfaceIndex) {
    // Every datagram counts as heard for the port-silence report, junk included.
    m_silence.Heard();
    if (const std::optional<RequestKeyList> keys = GlanceKeys(datagram, length)) {
        m_unlisted.Count(keys->HardwareAddress(), interfaceIndex);
    }
}

void CommissionServer::HandleRequest(const std::uint8_t* datagram, int length, bool truncated,
                                     const ArrivalInterface& arrival, SteadyTime now, WallTime wallNow) {
    // A datagram this host sent is never a unit's, whoever on this host sent it.
    if (arrival.loopback || arrival.fromThisHost) {
        return;
    }
    // Counted only after the own-host check, so this host's own traffic never keeps the port from
    // seeming quiet.
    m_silence.Heard();
    // What costs least is looked at first (the length, the op, the hardware address), so that a
    // flood of junk, or of an unlisted unit already shown, is let go before its options are read.
    const std::optional<RequestKeyList> keys = GlanceKeys(datagram, length);
    if (!keys) {
        return;
    }
    const int position = m_lookup.byKey.FindFirst(keys->Keys());
    // An unlisted sender shown lately is only counted for the summary, before any options are
    // parsed.
    if (position < 0 && m_unlisted.ShownLately(keys->HardwareAddress(), now)) {
        m_unlisted.Count(keys->HardwareAddress(), arrival.index);
        return;
    }
    const BootpRequest request = ReadBootpRequest(datagram, static_cast<std::size_t>(length), truncated);
    // hlen is checked again on the full parse. A listed unit's bad request is dropped uncounted,
    // while an unlisted one's is counted.
    if (!request.Valid() || request.hlen != kHardwareAddressLength) {
        if (position < 0) {
            m_unlisted.Count(keys->HardwareAddress(), arrival.index);
        }
        return;
    }
    if (position < 0) {
        HeardUnlisted(request, arrival, now, wallNow);
        return;
    }
    UnitProgress& progress = m_progress[static_cast<std::size_t>(position)];
    // A listed unit's first request moves it from kNever to kAsked; later asking states are left
    // alone.
    if (progress.asking == AskState::kNever) {
        progress.asking = AskState::kAsked;
    }
    const Decision decision =
        Decide(request, m_units[position], {arrival.addresses, arrival.hostAddresses}, progress.Declined());
    // A decline that a check takes over ends here. Otherwise it goes on to be answered or told
    // like any other decision.
    if (decision.verdict == Verdict::kDeclined && CheckDecline(position, request, arrival, now, wallNow)) {
        return;
    }
    if (!NeedsCheck(position, request, decision, arrival, now)) {
        Answer(position, request, decision, arrival, wallNow, now);
        return;
    }
    // The reply waits for the look at its address; a request that comes again meanwhile takes
    // the place of the one before. With no room for another check, the request is let go: the
    // unit asks again.
    std::optional<AddressHolder> thisHost;
    // A check already in flight for the unit is reused, so the newer request replaces the one held
    // there.
    int slot = m_checks.SlotOf(position);
    if (slot < 0) {
        slot = StartCheck(position, CheckFor::kReply, arrival.index, now, wallNow, thisHost);
    }
    if (slot < 0) {
        return;
    }
    m_checks.Hold(slot, decision, {datagram, static_cast<std::size_t>(length)}, truncated, arrival.index, arrival.name,
                  m_units[position].subnetMask);
    // Runs only after Hold, so a check that at once found this host's own address ends with the
    // request already attached.
    EndIfThisHost(slot, thisHost, now, wallNow);
}

void CommissionServer::Answer(int position, const BootpRequest& request, const Decision& decision,
                              const ArrivalInterface& arrival, WallTime wallNow, SteadyTime now) {
    // A verdict with no event kind ends quietly, with no reply and no change to progress.
    const std::optional<EventKind> kind = EventOf(decision.verdict);
    if (!kind) {
        return;
    }
    const UnitSettings& unit = m_units[position];
    const Ipv4Net serverAddress = decision.serverAddress;
    UnitProgress& progress = m_progress[position];
    CommissionEvent event = UnitEvent(*kind, unit, wallNow);
    event.request = FactsOf(request, arrival);
    event.relay = decision.relay;

    WrittenReply written;
    switch (decision.verdict) {
        case Verdict::kReplied: written = WriteServerBootpReply(m_reply, request, unit); break;
        case Verdict::kOffered: written = WriteDhcpReply(m_reply, request, unit, dhcp::kOffer, serverAddress); break;
        case Verdict::kAcknowledged:
        case Verdict::kInformed: written = WriteDhcpReply(m_reply, request, unit, dhcp::kAck, serverAddress); break;
        case Verdict::kRefused:
            written = WriteDhcpReply(m_reply, request, unit, dhcp::kNak, serverAddress);
            // The refused address is the one requested in the options, else the client's ciaddr.
            event.refused = request.requestedAddress.value_or(request.ciaddr);
            break;
        // Verdicts that send nothing go to Unanswered and return before any rate or stage update.
        default: Unanswered(position, request, decision, arrival, event); return;
    }
    // A written reply sets kNotOnLink back to kAsked and clears the last relay fault, so a later
    // not-on-link or bad-relay decision is told again. This happens even when the rate below then
    // holds the reply back.
    if (progress.asking == AskState::kNotOnLink) {
        progress.asking = AskState::kAsked;
    }
    progress.lastRelayFault = RelayFault::kNone;

    const ReplyKind rateKind = decision.verdict == Verdict::kReplied ? ReplyKind::kBootpBurst : ReplyKind::kDhcp;
    // A reply the rate refuses is dropped silently: no event, no send and no stage change.
    if (!progress.rate.Take(rateKind, now)) {
        return;
    }
    // Each left-out option, and after the send each failed send with its error, is told as its own
    // copy of the event, before the reply's own event.
    for (const LeftOutOption& option : written.LeftOut()) {
        CommissionEvent leftOut = event;
        leftOut.kind = EventKind::kOptionLeftOut;
        leftOut.leftOut = option;
        Emit(leftOut);
    }
    const ReplySent sent = SendReply(m_transport, m_reply, written.length, decision, arrival.index);
    for (int i = 0; i < sent.failed; ++i) {
        CommissionEvent failure = event;
        failure.kind = EventKind::kSendFailed;
        failure.error = sent.errors[static_cast<std::size_t>(i)];
        Emit(failure);
    }
    event.sendsDelivered = sent.delivered;
    event.sendsTried = decision.sends;
    TellReply(progress, decision.verdict, event, now);
    // With nothing delivered, the stage stays and the unit is not configured, though TellReply has
    // already told the attempt.
    if (sent.delivered == 0) {
        return;
    }
    // kWaiting moves to kReplied on any delivered reply, an offer included; later stages are kept.
    if (progress.stage == UnitStage::kWaiting) {
        progress.stage = UnitStage::kReplied;
    }
    if (OnLink(request, arrival, unit)) {
        progress.link = arrival.index;
    }
    // Only a BOOTP reply or a DHCPACK to a request configures. An offer, an inform's ACK or a NAK
    // does not.
    if (decision.verdict == Verdict::kReplied || decision.verdict == Verdict::kAcknowledged) {
        Configured(position, decision.verdict == Verdict::kReplied ? Protocol::kBootp : Protocol::kDhcp, now, wallNow);
    }
}

void CommissionServer::Unanswered(int position, const BootpRequest& request, const Decision& decision,
                                  const ArrivalInterface& arrival, CommissionEvent& event) {
    UnitProgress& progress = m_progress[position];
    switch (decision.verdict) {
        case Verdict::kOtherServer:
            // A missing server identifier is stored and told as 0.
            progress.otherServer = request.serverIdentifier.value_or(0);
            event.reason = HeardReason::kOtherServer;
            event.otherServer = request.serverIdentifier.value_or(0);
            Emit(event);
            return;
        case Verdict::kDeclined:
            event.sender = arrival.sender;
            Declined(position);
            Emit(event);
            return;
        case Verdict::kNoAddressHere:
            // The index is folded modulo the bitset's 4096 bits, so the warning is told once per
            // folded index; a negative index is never told.
            if (arrival.index >= 0 && !m_warnedInterfaces.test(static_cast<std::size_t>(arrival.index) % 4096)) {
                m_warnedInterfaces.set(static_cast<std::size_t>(arrival.index) % 4096);
                Emit(event);
            }
            return;
        case Verdict::kNotOnLink:
            // Told only on the change from kAsked, so a unit asking from outside its subnet is
            // reported once until a reply sets it back to kAsked.
            if (progress.asking == AskState::kAsked) {
                progress.asking = AskState::kNotOnLink;
                event.relay = request.giaddr;
                Emit(event);
            }
            return;
        case Verdict::kBadRelay:
            // Told only when the fault differs from the last one told; Answer resets it to kNone
            // on a written reply.
            if (progress.lastRelayFault != decision.relayFault) {
                progress.lastRelayFault = decision.relayFault;
                event.relay = request.giaddr;
                event.relayFault = decision.relayFault;
                Emit(event);
            }
            return;
        default: return;
    }
}

void CommissionServer::TellReply(UnitProgress& progress, Verdict verdict, CommissionEvent& event, SteadyTime now) {
    // Replies are told in full until the unit is configured, or when the verdict does not
    // configure it. After that, configuring replies become kAskedAgain, at most one per
    // kAskedAgainQuiet. E.g. a unit asking again 30 s and 61 s after being configured is told only
    // at 61 s.
    if (!progress.Configured() || !AnswersTheUnit(verdict)) {
        Emit(event);
    } else if (now >= progress.nextAskedAgain) {
        progress.nextAskedAgain = now + kAskedAgainQuiet;
        event.kind = EventKind::kAskedAgain;
        Emit(event);
    }
}

void CommissionServer::Configured(int position, Protocol protocol, SteadyTime now, WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    // Said once a run: a unit that asks again is told of as asking again.
    if (!progress.Configured()) {
        Change(position, [](UnitProgress& changed) { changed.stage = UnitStage::kConfigured; });
        progress.protocol = protocol;
        progress.configuredAt = wallNow;
        progress.nextAskedAgain = now + kAskedAgainQuiet;
        CommissionEvent event = UnitEvent(EventKind::kConfigured, m_units[position], wallNow);
        event.protocol = protocol;
        Emit(event);
    }
    // Called on every configuring reply, but StartVerification acts only while verification is
    // kNotStarted.
    StartVerification(position, now);
}

// The configuration that went out stays as it was (the unit holds it, and the address is in use
// beside it); the unit is no longer verified, and the run fails it.
void CommissionServer::Declined(int position) {
    const bool verifying = m_settings.verify != VerifyMode::kNone;
    Change(position, [verifying](UnitProgress& changed) {
        changed.asking = AskState::kDeclined;
        // A unit whose verification has already settled keeps its result; only one still open is
        // marked kNotActive.
        if (verifying && !changed.Settled()) {
            changed.verification = VerifyState::kNotActive;
        }
    });
}

void CommissionServer::AlreadyConfigured(int position, SteadyTime now, WallTime wallNow) {
    Change(position, [](UnitProgress& changed) { changed.stage = UnitStage::kAlreadyConfigured; });
    m_progress[position].configuredAt = wallNow;
    Emit(UnitEvent(EventKind::kAlreadyConfigured, m_units[position], wallNow));
    StartVerification(position, now);
}

void CommissionServer::StartVerification(int position, SteadyTime now) {
    UnitProgress& progress = m_progress[position];
    if (m_settings.verify == VerifyMode::kNone || progress.verification != VerifyState::kNotStarted) {
        return;
    }
    // A unit not yet verifying has never been in the probe queue: it joins it once.
    Change(position, [](UnitProgress& changed) { changed.verification = VerifyState::kPending; });
    // The window starts now, and the first probe is due one kProbeInterval later.
    progress.verifyUntil = now + m_settings.verifyWithin;
    m_probes.Push(position, now + kProbeInterval);
}

void CommissionServer::HeardUnlisted(const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now,
                                     WallTime wallNow) {
    const UnlistedHeard heard = m_unlisted.Heard(request, arrival.index, arrival.name, now);
    // A left-out count that Heard closed is told before this request's own event.
    if (heard.leftOutBefore) {
        Emit(LeftOutEvent(*heard.leftOutBefore, wallNow));
    }
    if (heard.show) {
        CommissionEvent event = UnlistedEvent(request, arrival, wallNow);
        // The event names a listed unit near this hardware address when FindNearListed finds one.
        if (const int nearPosition = FindNearListed(m_lookup.byKey, m_progress, request.chaddr.data());
            nearPosition >= 0) {
            event.nearListed = NearListedOf(m_units[static_cast<std::size_t>(nearPosition)]);
        }
        Emit(event);
    }
}

void CommissionServer::HandleProbeAnswer(const sockaddr_in& from, std::span<const std::uint8_t> answer,
                                         SteadyTime now, WallTime wallNow) {
    // The unit is found by source address, and anything not from a pending unit is ignored,
    // including a further answer once active.
    const int position = m_lookup.byAddress.Find(from.sin_addr.s_addr);
    if (position < 0 || m_progress[position].verification != VerifyState::kPending) {
        return;
    }
    UnitProgress& progress = m_progress[position];
    if (m_settings.verify == VerifyMode::kSnmp) {
        // Anyone on the link can send a datagram from the unit's address and port 161; only the
        // unit's agent saw the request-id its probe carried.
        const std::optional<std::int64_t> id = ReadSnmpResponseId(answer.data(), answer.size());
        if (from.sin_port != htons(kSnmpPort) || !id || *id != progress.probeId) {
            return;
        }
    }
    if (!m_checks.Enabled()) {
        Activate(position, wallNow);
        return;
    }
    if (progress.link == 0) {
        // Behind a router the sender's hardware address is the router's: it cannot be checked.
        progress.note = VerifyNote::kSenderUnchecked;
        Activate(position, wallNow);
        return;
    }
    // The answer counts once the neighbour table shows that the unit sent it.
    if (m_checks.SlotOf(position) < 0) {
        std::optional<AddressHolder> thisHost;
        const int slot = StartCheck(position, CheckFor::kAnswer, progress.link, now, wallNow, thisHost);
        EndIfThisHost(slot, thisHost, now, wallNow);
    }
}

void CommissionServer::Activate(int position, WallTime wallNow) {
    Change(position, [](UnitProgress& changed) { changed.verification = VerifyState::kActive; });
    Emit(UnitEvent(EventKind::kActive, m_units[position], wallNow));
}

void CommissionServer::HandleTimer(SteadyTime now, WallTime wallNow) {
    // Checks end and start before probes go out, and the left-out and port-quiet reports come from
    // their own deadlines.
    EndDueChecks(now, wallNow);
    StartChecksAtStart(now, wallNow);
    if (const std::optional<std::uint64_t> leftOut = m_unlisted.TakeLeftOut(now)) {
        Emit(LeftOutEvent(*leftOut, wallNow));
    }
    if (m_silence.TakeDue(now)) {
        Emit(PortQuietEvent(m_silence.Quiet(), m_transport.InboundRuleOfThisProgram(), wallNow));
    }
    // Turns of units no longer pending are popped whatever their due time; the loop stops at the
    // first pending turn not yet due.
    while (m_probes.Size() > 0) {
        const ProbeQueue::Turn turn = m_probes.At(0);
        const bool verifying = m_progress[turn.position].verification == VerifyState::kPending;
        if (verifying && turn.due > now) {
            return;
        }
        m_probes.Pop();
        // A true result from Probe gives the unit another turn one interval on, while a false one
        // leaves it off the queue.
        if (verifying && Probe(turn.position, now, wallNow)) {
            m_probes.Push(turn.position, now + kProbeInterval);
        }
    }
}

bool CommissionServer::Probe(int position, SteadyTime now, WallTime wallNow) {
    const UnitSettings& unit = m_units[position];
    UnitProgress& progress = m_progress[position];
    // Past its window the unit is not probed, and EndWindow decides how its verification ends.
    if (now >= progress.verifyUntil) {
        EndWindow(position, now, wallNow);
        return false;
    }
    if (const int error = SendOwnProbe(m_transport, *this, unit, progress.probeId); error != 0) {
        // No route there will not come by waiting: said at once, and the unit is done with.
        const bool noRoute = error == WSAENETUNREACH || error == WSAEHOSTUNREACH;
        CommissionEvent event = UnitEvent(noRoute ? EventKind::kNotActive : EventKind::kSendFailed, unit, wallNow);
        event.error = error;
        if (noRoute) {
            NotActive(position, VerifyNote::kNoRoute, event);
            return false;
        }
        // Any other send error is told, and the unit keeps its turn and probes again.
        Emit(event);
    }
    return true;
}

void CommissionServer::HandleProbeUnreachable(Ipv4Net address) {
    const int position = m_lookup.byAddress.Find(address);
    // Only a note is set; the unit stays pending within its window, so a later answer can still
    // make it active.
    if (position >= 0 && m_progress[position].verification == VerifyState::kPending) {
        m_progress[position].note = VerifyNote::kNoAgent;
    }
}

void CommissionServer::TellLeftOut(WallTime wallNow) {
    // Taken now, whatever the summary deadline says, so the last count is told as the run ends.
    if (const std::optional<std::uint64_t> leftOut = m_unlisted.TakeLeftOutNow()) {
        Emit(LeftOutEvent(*leftOut, wallNow));
    }
}

UnitReason CommissionServer::ReasonOf(std::size_t position) const {
    return ::ReasonOf(m_units[position], m_progress[position], m_settings.verify != VerifyMode::kNone, m_unlisted);
}

std::optional<SteadyTime> CommissionServer::NextDeadline() const {
    // Starts from the checks' deadline and keeps the earliest of the rest; when none has one, none
    // is returned.
    std::optional<SteadyTime> next = m_checks.NextDeadline();
    const auto earliest = [&next](SteadyTime at) {
        if (!next || at < *next) {
            next = at;
        }
    };
    // Only the first pending turn counts, the one HandleTimer would stop on.
    for (std::size_t i = 0; i < m_probes.Size(); ++i) {
        const ProbeQueue::Turn& turn = m_probes.At(i);
        if (m_progress[static_cast<std::size_t>(turn.position)].verification == VerifyState::kPending) {
            earliest(turn.due);
            break;
        }
    }
    if (const std::optional<SteadyTime> summary = m_unlisted.NextSummary()) {
        earliest(*summary);
    }
    if (const std::optional<SteadyTime> quiet = m_silence.Deadline()) {
        earliest(*quiet);
    }
    return next;
}

// The count is fed as the position, so later draws use positions beyond those fed at start.
std::uint32_t CommissionServer::DrawProbeId() { return ProbeIdOf(m_settings.probeIdSeed, m_probeIdsDrawn++); }

UnitsChange CommissionServer::ReplaceUnits(std::vector<UnitSettings> units, std::span<const LinkSubnet> subnets,
                                           SteadyTime now) {
    // Matching against the old units yields the carried-over progress, a map from old to new
    // positions, and the fresh units.
    UnitsMatch match = MatchUnits(m_units, m_progress, m_lookup.byKey, units);
    for (const std::size_t fresh : match.fresh) {
        match.progress[fresh].probeId = DrawProbeId();
    }
    // Checks and probes of a unit that starts afresh or is gone end unheard; the unit asks again.
    m_checks.Renumber(match.movedTo, units.size());
    // Checks and probes are renumbered with the old-to-new map before the new units are swapped
    // in.
    m_probes.Renumber(match.movedTo, units.size());
    m_units = std::move(units);
    m_progress = std::move(match.progress);
    // Rebuilt before the unlisted filter below, which looks keys up by the new list.
    m_lookup = UnitLookup(m_units);
    // Fresh units get a start check only when checks are enabled and addresses are checked, and
    // the queue restarts from now.
    if (m_checks.Enabled() && m_settings.checkAddresses) {
        for (const std::size_t fresh : match.fresh) {
            AddStartCheck(static_cast<int>(fresh), subnets);
        }
        m_checks.StartQueueFrom(now);
    }
    // What was heard of a unit now listed is the unit's.
    m_unlisted.Forget([this](const UnitKey& key) { return m_lookup.byKey.Find(key) >= 0; });
    // Counted afresh, since the progress was swapped in whole rather than through Change.
    m_tally = RunTally{};
    for (const UnitProgress& progress : m_progress) {
        m_tally.Count(progress, 1);
    }
    return match.change;
}

RunCounts CommissionServer::Counts() const {
    RunCounts counts;
    counts.units = static_cast<int>(m_units.size());
    counts.verifying = m_settings.verify != VerifyMode::kNone;
    // A unit's verification ends only once it is configured or declined.
    counts.waiting = counts.units - (counts.verifying ? m_tally.Settled() : m_tally.Closed());
    counts.configured = m_tally.Configured();
    counts.active = m_tally.Active();
    return counts;
}

bool CommissionServer::Finished() const {
    const int all = static_cast<int>(m_units.size());
    // E.g. 4 units all closed but only 3 settled while verifying: not finished; with verify kNone,
    // finished.
    return m_tally.Closed() == all && (m_settings.verify == VerifyMode::kNone || m_tally.Settled() == all);
}

bool CommissionServer::Succeeded() const {
    const int all = static_cast<int>(m_units.size());
    // A single declined unit fails the run even when every unit is configured. When verifying,
    // every unit must also be active.
    return m_tally.Configured() == all && m_tally.DeclinedCount() == 0 &&
           (m_settings.verify == VerifyMode::kNone || m_tally.Active() == all);
}
