#include "commission/commission_server.h"

#include <algorithm>
#include <cstring>

#include "commission/dhcp_reply.h"
#include "commission/probe_send.h"
#include "commission/unit_events.h"
#include "net/bootp_exchange.h"
#include "net/bootp_layout.h"
#include "net/status_probe.h"
#include "net/winsock.h"

namespace {

// SplitMix64's finaliser over the run's seed and the unit's place: each unit's request-id differs
// from its neighbours', and all of them from the last run's. Each fills the probe's four bytes.
std::uint32_t ProbeIdOf(std::uint64_t seed, std::size_t position) {
    std::uint64_t z = seed + (position + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return kFirstFullRequestId + static_cast<std::uint32_t>(z % (kLastFullRequestId - kFirstFullRequestId + 1ULL));
}

bool AnswersTheUnit(Verdict verdict) {
    return verdict == Verdict::kReplied || verdict == Verdict::kOffered || verdict == Verdict::kAcknowledged;
}

}  // namespace

CommissionServer::CommissionServer(std::vector<UnitSettings> units, const ServerSettings& settings,
                                   CommissionTransport& transport, CommissionObserver& observer,
                                   AddressChecker* checker)
    : m_units(std::move(units)),
      m_progress(m_units.size()),
      m_byKey(m_units.size()),
      m_byAddress(m_units.size()),
      m_settings(settings),
      m_transport(transport),
      m_observer(observer),
      m_probeQueue(m_units.size()),
      m_checker(checker),
      m_checks(checker != nullptr ? kChecksInFlight : 0) {
    m_startChecks.reserve(m_units.size());
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        if (i + kLookAhead < m_units.size()) {
            m_byKey.Prefetch(KeyOf(m_units[i + kLookAhead]));
            m_byAddress.Prefetch(m_units[i + kLookAhead].ipAddress);
        }
        m_byKey.Insert(KeyOf(m_units[i]), static_cast<int>(i));
        m_byAddress.Insert(m_units[i].ipAddress, static_cast<int>(i));
        m_progress[i].probeId = ProbeIdOf(settings.probeIdSeed, i);
    }
    m_probeIdsDrawn = m_units.size();
}

bool CommissionServer::MayMatter(const std::uint8_t* datagram, int length, bool truncated, SteadyTime now) const {
    if (length < static_cast<int>(bootp::kVendor) || datagram[bootp::kOp] != bootp::kBootRequest ||
        datagram[bootp::kHlen] != kHardwareAddressLength) {
        return false;
    }
    const RequestKeyList keys = RequestKeys(datagram);
    const int position = m_byKey.FindFirst(keys.Keys());
    if (position < 0) {
        return !m_unlisted.ShownLately(keys.HardwareAddress(), now);
    }
    const BootpRequest request = ReadBootpRequest(datagram, static_cast<std::size_t>(length), truncated);
    if (!request.Valid()) {
        return false;
    }
    const UnitProgress& progress = m_progress[position];
    if (!request.messageType) {
        return now >= progress.nextBurst;
    }
    const bool asks = *request.messageType == dhcp::kDiscover || *request.messageType == dhcp::kRequest;
    return !asks || now >= progress.dhcpSecond + std::chrono::seconds(1) ||
           progress.dhcpReplies < kDhcpRepliesPerSecond;
}

void CommissionServer::CountUnlisted(const std::uint8_t* datagram, int length, int interfaceIndex) {
    if (length < static_cast<int>(bootp::kVendor) || datagram[bootp::kOp] != bootp::kBootRequest ||
        datagram[bootp::kHlen] != kHardwareAddressLength) {
        return;
    }
    m_unlisted.Count(RequestKeys(datagram).HardwareAddress(), interfaceIndex);
}

void CommissionServer::HandleRequest(const std::uint8_t* datagram, int length, bool truncated,
                                     const ArrivalInterface& arrival, SteadyTime now, WallTime wallNow) {
    // A datagram this host sent is never a unit's, whoever on this host sent it.
    if (arrival.loopback || arrival.fromThisHost) {
        return;
    }
    // What costs least is looked at first (the length, the op, the hardware address), so that a
    // flood of junk, or of an unlisted unit already shown, is let go before its options are read.
    if (length < static_cast<int>(bootp::kVendor) || datagram[bootp::kOp] != bootp::kBootRequest ||
        datagram[bootp::kHlen] != kHardwareAddressLength) {
        return;
    }
    const RequestKeyList keys = RequestKeys(datagram);
    const int position = m_byKey.FindFirst(keys.Keys());
    if (position < 0 && m_unlisted.ShownLately(keys.HardwareAddress(), now)) {
        m_unlisted.Count(keys.HardwareAddress(), arrival.index);
        return;
    }
    const BootpRequest request = ReadBootpRequest(datagram, static_cast<std::size_t>(length), truncated);
    if (!request.Valid() || request.hlen != kHardwareAddressLength) {
        if (position < 0) {
            m_unlisted.Count(keys.HardwareAddress(), arrival.index);
        }
        return;
    }
    if (position < 0) {
        HeardUnlisted(request, arrival, now, wallNow);
        return;
    }
    m_progress[position].asked = true;
    const Decision decision = Decide(request, m_units[position], {arrival.addresses, arrival.hostAddresses},
                                     m_progress[position].declined);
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
    int slot = m_progress[position].check;
    if (slot < 0) {
        slot = StartCheck(position, CheckFor::kReply, arrival.index, now, wallNow);
    }
    if (slot < 0) {
        return;
    }
    Hold(m_checks[slot], decision, datagram, length, truncated, arrival);
    if (m_checks[slot].thisHost) {
        const AddressHolder holder = m_checks[slot].holder;
        EndCheck(slot, &holder, now, wallNow);
    }
}

void CommissionServer::Answer(int position, const BootpRequest& request, const Decision& decision,
                              const ArrivalInterface& arrival, WallTime wallNow, SteadyTime now) {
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
            event.refused = request.requestedAddress.value_or(request.ciaddr);
            break;
        case Verdict::kOtherServer:
            m_progress[position].otherServer = request.serverIdentifier.value_or(0);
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
            if (arrival.index >= 0 && !m_warnedInterfaces.test(static_cast<std::size_t>(arrival.index) % 4096)) {
                m_warnedInterfaces.set(static_cast<std::size_t>(arrival.index) % 4096);
                Emit(event);
            }
            return;
        case Verdict::kNotOnLink:
            if (!progress.notOnLink) {
                progress.notOnLink = true;
                event.relay = request.giaddr;
                Emit(event);
            }
            return;
        case Verdict::kBadRelay:
            if (progress.lastRelayFault != decision.relayFault) {
                progress.lastRelayFault = decision.relayFault;
                event.relay = request.giaddr;
                event.relayFault = decision.relayFault;
                Emit(event);
            }
            return;
        case Verdict::kNoAnswer: return;
    }
    progress.notOnLink = false;
    progress.lastRelayFault = RelayFault::kNone;

    if (!WithinRate(progress, decision.verdict, now)) {
        return;
    }
    for (const LeftOutOption& option : written.LeftOut()) {
        CommissionEvent leftOut = event;
        leftOut.kind = EventKind::kOptionLeftOut;
        leftOut.leftOut = option;
        Emit(leftOut);
    }
    const int delivered = SendReply(written.length, decision, arrival, event);
    event.sendsDelivered = delivered;
    event.sendsTried = decision.sends;
    // Once a unit is configured, its answers are told of as its asking again, once a minute.
    if (!progress.configured || !AnswersTheUnit(decision.verdict)) {
        Emit(event);
    } else if (now >= progress.nextAskedAgain) {
        progress.nextAskedAgain = now + kAskedAgainQuiet;
        event.kind = EventKind::kAskedAgain;
        Emit(event);
    }
    if (delivered > 0) {
        progress.replied = true;
        if (OnLink(request, arrival, unit)) {
            progress.link = arrival.index;
        }
    }
    const bool configures = decision.verdict == Verdict::kReplied || decision.verdict == Verdict::kAcknowledged;
    if (configures && delivered > 0) {
        Configured(position, decision.verdict == Verdict::kReplied ? Protocol::kBootp : Protocol::kDhcp, now, wallNow);
    }
}

int CommissionServer::SendReply(int length, const Decision& decision, const ArrivalInterface& arrival,
                                const CommissionEvent& event) {
    int delivered = 0;
    int send = 0;
    // A BOOTP reply's burst goes out in one call where the transport can: the system's cost of a
    // request is then two calls, not six. What that call did not send goes one copy at a time.
    if (decision.sends > 1 && decision.relay == 0 && decision.unicast == 0) {
        delivered = m_transport.SendBroadcastCopies(m_reply, length, arrival.index, decision.sends);
        send = delivered;
    }
    for (; send < decision.sends; ++send) {
        const int result = decision.relay != 0 ? m_transport.SendToRelay(m_reply, length, decision.relay)
                           : decision.unicast != 0
                               ? m_transport.SendUnicast(m_reply, length, decision.unicast, arrival.index)
                               : m_transport.SendBroadcast(m_reply, length, arrival.index);
        if (result != 0) {
            CommissionEvent failure = event;
            failure.kind = EventKind::kSendFailed;
            failure.error = result;
            Emit(failure);
        } else {
            ++delivered;
        }
    }
    return delivered;
}

bool CommissionServer::WithinRate(UnitProgress& progress, Verdict verdict, SteadyTime now) {
    if (verdict == Verdict::kReplied) {
        if (now < progress.nextBurst) {
            return false;
        }
        progress.nextBurst = now + kBootpBurstInterval;
        return true;
    }
    if (now >= progress.dhcpSecond + std::chrono::seconds(1)) {
        progress.dhcpSecond = now;
        progress.dhcpReplies = 0;
    }
    if (progress.dhcpReplies >= kDhcpRepliesPerSecond) {
        return false;
    }
    ++progress.dhcpReplies;
    return true;
}

void CommissionServer::Configured(int position, Protocol protocol, SteadyTime now, WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    // Said once a run: a unit that asks again is told of as asking again.
    if (!progress.configured) {
        progress.configured = true;
        ++m_configuredCount;
        m_closedCount += progress.declined ? 0 : 1;
        progress.protocol = protocol;
        progress.configuredAt = wallNow;
        progress.nextAskedAgain = now + kAskedAgainQuiet;
        CommissionEvent event = UnitEvent(EventKind::kConfigured, m_units[position], wallNow);
        event.protocol = protocol;
        Emit(event);
    }
    StartVerification(progress, position, now);
}

// The configuration that went out stays as it was (the unit holds it, and the address is in use
// beside it); the unit is no longer verified, and the run fails it.
void CommissionServer::Declined(int position) {
    UnitProgress& progress = m_progress[position];
    progress.declined = true;
    ++m_declinedCount;
    if (!progress.configured) {
        ++m_closedCount;
    }
    if (m_settings.verify != VerifyMode::kNone && (progress.verification == VerifyState::kNotStarted ||
                                                   progress.verification == VerifyState::kPending)) {
        progress.verification = VerifyState::kNotActive;
        ++m_settledCount;
    }
}

void CommissionServer::AlreadyConfigured(int position, SteadyTime now, WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    progress.configured = true;
    progress.alreadyConfigured = true;
    progress.configuredAt = wallNow;
    ++m_configuredCount;
    m_closedCount += progress.declined ? 0 : 1;
    Emit(UnitEvent(EventKind::kAlreadyConfigured, m_units[position], wallNow));
    StartVerification(progress, position, now);
}

void CommissionServer::StartVerification(UnitProgress& progress, int position, SteadyTime now) {
    if (m_settings.verify == VerifyMode::kNone || progress.verification != VerifyState::kNotStarted) {
        return;
    }
    progress.verification = VerifyState::kPending;
    progress.verifyUntil = now + m_settings.verifyWithin;
    progress.nextProbe = now + kProbeInterval;
    if (!progress.queued) {
        progress.queued = true;
        m_probeQueue[(m_queueHead + m_queueSize) % m_probeQueue.size()] = position;
        ++m_queueSize;
    }
}

void CommissionServer::HeardUnlisted(const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now,
                                     WallTime wallNow) {
    // The window before says what it left out before this one's first line.
    SayLeftOut(now, wallNow);
    if (!m_unlisted.Heard(request, arrival.index, arrival.name, now)) {
        return;
    }
    CommissionEvent event{};
    event.kind = EventKind::kHeard;
    event.time = wallNow;
    std::memcpy(event.hardwareAddress.data(), request.chaddr.data(), kHardwareAddressLength);
    event.request = FactsOf(request, arrival);
    event.reason = HeardReason::kNotListed;
    Emit(event);
}

void CommissionServer::HandleProbeAnswer(const sockaddr_in& from, std::span<const std::uint8_t> answer,
                                         SteadyTime now, WallTime wallNow) {
    const int position = m_byAddress.Find(from.sin_addr.s_addr);
    if (position < 0 || m_progress[position].verification != VerifyState::kPending) {
        return;
    }
    if (m_settings.verify == VerifyMode::kSnmp) {
        // Anyone on the link can send a datagram from the unit's address and port 161; only the
        // unit's agent saw the request-id its probe carried.
        const std::optional<std::int64_t> id = ReadSnmpResponseId(answer.data(), answer.size());
        if (from.sin_port != htons(kSnmpPort) || !id || *id != m_progress[position].probeId) {
            return;
        }
    }
    UnitProgress& progress = m_progress[position];
    if (m_checker == nullptr) {
        Activate(position, wallNow);
        return;
    }
    if (progress.link == 0) {
        // Behind a router the sender's hardware address is the router's: it cannot be checked.
        progress.senderUnchecked = true;
        Activate(position, wallNow);
        return;
    }
    // The answer counts once the neighbour table shows that the unit sent it.
    if (progress.check < 0) {
        const int slot = StartCheck(position, CheckFor::kAnswer, progress.link, now, wallNow);
        if (slot >= 0 && m_checks[static_cast<std::size_t>(slot)].thisHost) {
            const AddressHolder holder = m_checks[static_cast<std::size_t>(slot)].holder;
            EndCheck(slot, &holder, now, wallNow);
        }
    }
}

void CommissionServer::Activate(int position, WallTime wallNow) {
    m_progress[position].verification = VerifyState::kActive;
    ++m_settledCount;
    ++m_activeCount;
    Emit(UnitEvent(EventKind::kActive, m_units[position], wallNow));
}

void CommissionServer::HandleTimer(SteadyTime now, WallTime wallNow) {
    EndDueChecks(now, wallNow);
    StartChecksAtStart(now, wallNow);
    SayLeftOut(now, wallNow);
    while (m_queueSize > 0) {
        const int position = m_probeQueue[m_queueHead];
        UnitProgress& progress = m_progress[position];
        if (progress.verification == VerifyState::kPending && progress.nextProbe > now) {
            return;
        }
        m_queueHead = (m_queueHead + 1) % m_probeQueue.size();
        --m_queueSize;
        progress.queued = false;
        if (progress.verification != VerifyState::kPending) {
            continue;
        }
        const UnitSettings& unit = m_units[position];
        if (now >= progress.verifyUntil) {
            progress.verification = VerifyState::kNotActive;
            ++m_settledCount;
            CommissionEvent event = UnitEvent(EventKind::kNotActive, unit, wallNow);
            event.verifyWithin = m_settings.verifyWithin;
            Emit(event);
            continue;
        }
        if (const int error = SendOwnProbe(m_transport, *this, unit.ipAddress, progress.probeId); error != 0) {
            // No route there will not come by waiting: said at once, and the unit is done with.
            if (error == WSAENETUNREACH || error == WSAEHOSTUNREACH) {
                progress.verification = VerifyState::kNotActive;
                progress.noRoute = true;
                ++m_settledCount;
                CommissionEvent event = UnitEvent(EventKind::kNotActive, unit, wallNow);
                event.error = error;
                Emit(event);
                continue;
            }
            CommissionEvent event = UnitEvent(EventKind::kSendFailed, unit, wallNow);
            event.error = error;
            Emit(event);
        }
        progress.nextProbe = now + kProbeInterval;
        progress.queued = true;
        m_probeQueue[(m_queueHead + m_queueSize) % m_probeQueue.size()] = position;
        ++m_queueSize;
    }
}

void CommissionServer::HandleProbeUnreachable(Ipv4Net address) {
    const int position = m_byAddress.Find(address);
    if (position >= 0 && m_progress[position].verification == VerifyState::kPending) {
        m_progress[position].noAgent = true;
    }
}

void CommissionServer::SayLeftOut(SteadyTime now, WallTime wallNow) {
    if (const std::optional<std::uint64_t> leftOut = m_unlisted.TakeLeftOut(now)) {
        EmitLeftOut(*leftOut, wallNow);
    }
}

void CommissionServer::TellLeftOut(WallTime wallNow) {
    if (const std::optional<std::uint64_t> leftOut = m_unlisted.TakeLeftOutNow()) {
        EmitLeftOut(*leftOut, wallNow);
    }
}

void CommissionServer::EmitLeftOut(std::uint64_t count, WallTime wallNow) {
    CommissionEvent event{};
    event.kind = EventKind::kHeardLeftOut;
    event.time = wallNow;
    event.notShown = count;
    event.notShownWithin = kHeardWindow;
    Emit(event);
}

UnitReason CommissionServer::ReasonOf(std::size_t position) const {
    const UnitProgress& progress = m_progress[position];
    const bool verifying = m_settings.verify != VerifyMode::kNone;
    UnitReason reason;
    if (progress.declined) {
        reason.code = ReasonCode::kDeclined;
        return reason;
    }
    if (progress.configured && (!verifying || progress.verification == VerifyState::kActive)) {
        return reason;
    }
    if (progress.inUse) {
        reason.code = ReasonCode::kAddressInUse;
        reason.holder = progress.holder;
        return reason;
    }
    if (!progress.configured) {
        if (progress.notOnLink) {
            reason.code = ReasonCode::kNotOnLink;
        } else if (progress.otherServer != 0) {
            reason.code = ReasonCode::kOtherServer;
            reason.server = progress.otherServer;
        } else if (progress.asked) {
            reason.code = ReasonCode::kUnfinished;
        } else {
            reason.code = ReasonCode::kNeverAsked;
            if (const UnlistedUnit* heard = m_unlisted.NearMiss(m_units[position].hardwareAddress)) {
                reason.code = ReasonCode::kSimilarHwHeard;
                reason.hardwareAddress = heard->hardwareAddress;
                reason.heardCount = heard->count;
                reason.heardInterface = heard->interfaceName;
            }
        }
        return reason;
    }
    reason.code = progress.noRoute ? ReasonCode::kNoRoute : progress.noAgent ? ReasonCode::kNoAgent : ReasonCode::kNoAnswer;
    return reason;
}

std::optional<SteadyTime> CommissionServer::NextDeadline() const {
    std::optional<SteadyTime> next;
    const auto earliest = [&next](SteadyTime at) {
        if (!next || at < *next) {
            next = at;
        }
    };
    for (std::size_t i = 0; i < m_queueSize; ++i) {
        const UnitProgress& progress = m_progress[m_probeQueue[(m_queueHead + i) % m_probeQueue.size()]];
        if (progress.verification == VerifyState::kPending) {
            earliest(progress.nextProbe);
            break;
        }
    }
    for (const CheckSlot& slot : m_checks) {
        if (slot.position >= 0) {
            earliest(slot.window.until);
        }
    }
    if (m_startChecksDone < m_startChecks.size() && m_startChecksInFlight < kStartChecksInFlight &&
        m_checksUsed < m_checks.size()) {
        earliest(m_startChecksFrom);
    }
    if (const std::optional<SteadyTime> summary = m_unlisted.NextSummary()) {
        earliest(*summary);
    }
    return next;
}

UnitsChange CommissionServer::ReplaceUnits(std::vector<UnitSettings> units, std::span<const LinkSubnet> subnets,
                                           SteadyTime now) {
    UnitsChange change;
    const std::size_t count = units.size();
    std::vector<UnitProgress> progress(count);
    // Where each unit that keeps its state is now; -1 for one that does not.
    std::vector<int> movedTo(m_units.size(), -1);
    std::vector<bool> fresh(count, true);
    UnitIndex byKey(count);
    AddressIndex byAddress(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int before = m_byKey.Find(KeyOf(units[i]));
        if (before < 0) {
            ++change.added;
        } else if (!SameSettings(m_units[before], units[i])) {
            ++change.changed;
        } else {
            movedTo[before] = static_cast<int>(i);
            progress[i] = m_progress[before];
            fresh[i] = false;
        }
        if (fresh[i]) {
            progress[i].probeId = ProbeIdOf(m_settings.probeIdSeed, m_probeIdsDrawn++);
        }
        byKey.Insert(KeyOf(units[i]), static_cast<int>(i));
        byAddress.Insert(units[i].ipAddress, static_cast<int>(i));
    }
    change.removed = static_cast<int>(m_units.size() - (count - static_cast<std::size_t>(change.added)));

    // A check of a unit that starts afresh or is gone ends unheard; the unit asks again.
    for (CheckSlot& slot : m_checks) {
        if (slot.position < 0) {
            continue;
        }
        slot.position = movedTo[static_cast<std::size_t>(slot.position)];
        if (slot.position < 0) {
            --m_checksUsed;
            if (slot.atStart) {
                --m_startChecksInFlight;
            }
        }
    }
    // The probe queue keeps its order, which is that of the probes' times.
    std::vector<int> queue(count);
    std::size_t queued = 0;
    for (std::size_t i = 0; i < m_queueSize; ++i) {
        const int moved = movedTo[static_cast<std::size_t>(m_probeQueue[(m_queueHead + i) % m_probeQueue.size()])];
        if (moved >= 0) {
            queue[queued++] = moved;
        }
    }
    std::vector<int> startChecks;
    startChecks.reserve(count);
    for (std::size_t i = m_startChecksDone; i < m_startChecks.size(); ++i) {
        if (const int moved = movedTo[static_cast<std::size_t>(m_startChecks[i])]; moved >= 0) {
            startChecks.push_back(moved);
        }
    }

    m_units = std::move(units);
    m_progress = std::move(progress);
    m_byKey = std::move(byKey);
    m_byAddress = std::move(byAddress);
    m_probeQueue = std::move(queue);
    m_queueHead = 0;
    m_queueSize = queued;
    m_startChecks = std::move(startChecks);
    m_startChecksDone = 0;
    if (m_checker != nullptr && m_settings.checkAddresses) {
        for (std::size_t i = 0; i < count; ++i) {
            if (fresh[i]) {
                AddStartCheck(static_cast<int>(i), subnets);
            }
        }
        m_startChecksFrom = now;
    }

    // What was heard of a unit now listed is the unit's.
    m_unlisted.Forget([this](const UnitKey& key) { return m_byKey.Find(key) >= 0; });
    Recount();
    return change;
}

void CommissionServer::Recount() {
    m_configuredCount = 0;
    m_closedCount = 0;
    m_declinedCount = 0;
    m_settledCount = 0;
    m_activeCount = 0;
    for (const UnitProgress& progress : m_progress) {
        m_configuredCount += progress.configured ? 1 : 0;
        m_closedCount += progress.configured || progress.declined ? 1 : 0;
        m_declinedCount += progress.declined ? 1 : 0;
        m_settledCount += progress.verification == VerifyState::kActive ||
                                  progress.verification == VerifyState::kNotActive
                              ? 1
                              : 0;
        m_activeCount += progress.verification == VerifyState::kActive ? 1 : 0;
    }
}

RunCounts CommissionServer::Counts() const {
    RunCounts counts;
    counts.units = static_cast<int>(m_units.size());
    counts.verifying = m_settings.verify != VerifyMode::kNone;
    // A unit's verification ends only once it is configured or declined.
    counts.waiting = counts.units - (counts.verifying ? m_settledCount : m_closedCount);
    counts.configured = m_configuredCount;
    counts.active = m_activeCount;
    return counts;
}

bool CommissionServer::Finished() const {
    const int all = static_cast<int>(m_units.size());
    return m_closedCount == all && (m_settings.verify == VerifyMode::kNone || m_settledCount == all);
}

bool CommissionServer::Succeeded() const {
    const int all = static_cast<int>(m_units.size());
    return m_configuredCount == all && m_declinedCount == 0 &&
           (m_settings.verify == VerifyMode::kNone || m_activeCount == all);
}
