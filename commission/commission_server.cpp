#include "commission/commission_server.h"

#include <cstring>

#include "commission/dhcp_reply.h"
#include "net/bootp_exchange.h"
#include "net/bootp_reply.h"
#include "net/status_probe.h"
#include "net/winsock.h"

namespace {

constexpr std::size_t kHeardSlots = 1024;

// An event about a listed unit, which names it by its hardware and IPv4 addresses.
CommissionEvent UnitEvent(EventKind kind, const UnitSettings& unit, WallTime wallNow) {
    CommissionEvent event{};
    event.kind = kind;
    event.time = wallNow;
    std::memcpy(event.hardwareAddress.data(), unit.hardwareAddress, kHardwareAddressLength);
    event.address = unit.ipAddress;
    return event;
}

// This host's address on the arrival interface that names this server to the unit: the one in
// the unit's subnet when there is one, else the interface's first; 0 when it has none.
Ipv4Net ServerAddressFor(const ArrivalInterface& arrival, const UnitSettings& unit) {
    for (const InterfaceAddress& local : arrival.addresses) {
        if (InSubnetOf({local.address, unit.subnetMask}, unit.ipAddress)) {
            return local.address;
        }
    }
    return arrival.addresses.empty() ? 0 : arrival.addresses.front().address;
}

RequestFacts FactsOf(const BootpRequest& request, const ArrivalInterface& arrival) {
    return {request.messageType, InterfaceNameOf(arrival.name)};
}

}  // namespace

CommissionServer::CommissionServer(std::vector<UnitSettings> units, const ServerSettings& settings,
                                   CommissionTransport& transport, CommissionObserver& observer)
    : m_units(std::move(units)),
      m_progress(m_units.size()),
      m_byHardware(m_units.size()),
      m_byAddress(m_units.size()),
      m_settings(settings),
      m_transport(transport),
      m_observer(observer),
      m_probeQueue(m_units.size()),
      m_heard(kHeardSlots) {
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        m_byHardware.Insert(HardwareKey(m_units[i].hardwareAddress), static_cast<int>(i));
        m_byAddress.Insert(m_units[i].ipAddress, static_cast<int>(i));
    }
}

void CommissionServer::HandleRequest(const std::uint8_t* datagram, int length, bool truncated,
                                     const ArrivalInterface& arrival, SteadyTime now, WallTime wallNow) {
    if (arrival.loopback || length <= 0) {
        return;
    }
    const BootpRequest request = ReadBootpRequest(datagram, static_cast<std::size_t>(length), truncated);
    if (!request.Valid() || request.hlen != kHardwareAddressLength) {
        return;
    }
    const int position = m_byHardware.Find(HardwareKey(request.chaddr.data()));
    if (position < 0) {
        HeardUnlisted(request, arrival, now, wallNow);
        return;
    }
    const Decision decision = Decide(request, m_units[position], ServerAddressFor(arrival, m_units[position]));
    Answer(position, request, decision, arrival, wallNow, now);
}

void CommissionServer::Answer(int position, const BootpRequest& request, const Decision& decision,
                              const ArrivalInterface& arrival, WallTime wallNow, SteadyTime now) {
    const std::optional<EventKind> kind = EventOf(decision.verdict);
    if (!kind) {
        return;
    }
    const UnitSettings& unit = m_units[position];
    const Ipv4Net serverAddress = ServerAddressFor(arrival, unit);
    CommissionEvent event = UnitEvent(*kind, unit, wallNow);
    event.request = FactsOf(request, arrival);
    event.relay = decision.relay;

    int length = 0;
    switch (decision.verdict) {
        case Verdict::kReplied:
            WriteBootpReply(m_reply, unit, request.xid);
            // RFC 1542: a reply through a relay names the relay, or the relay drops it.
            std::memcpy(m_reply + bootp::kGiaddr, &request.giaddr, bootp::kAddressLength);
            length = kBootpReplyLength;
            break;
        case Verdict::kOffered: length = WriteDhcpReply(m_reply, request, unit, dhcp::kOffer, serverAddress); break;
        case Verdict::kAcknowledged: length = WriteDhcpReply(m_reply, request, unit, dhcp::kAck, serverAddress); break;
        case Verdict::kRefused:
            length = WriteDhcpReply(m_reply, request, unit, dhcp::kNak, serverAddress);
            event.refused = request.requestedAddress.value_or(request.ciaddr);
            break;
        case Verdict::kOtherServer:
            event.reason = HeardReason::kOtherServer;
            event.otherServer = request.serverIdentifier.value_or(0);
            Emit(event);
            return;
        case Verdict::kDeclined: {
            UnitProgress& progress = m_progress[position];
            if (progress.configured) {
                progress.configured = false;
                --m_configuredCount;
            }
            if (progress.verification == VerifyState::kPending) {
                progress.verification = VerifyState::kNotStarted;
            }
            Emit(event);
            return;
        }
        case Verdict::kNoAddressHere:
            if (arrival.index >= 0 && !m_warnedInterfaces.test(static_cast<std::size_t>(arrival.index) % 4096)) {
                m_warnedInterfaces.set(static_cast<std::size_t>(arrival.index) % 4096);
                Emit(event);
            }
            return;
        case Verdict::kNoAnswer: return;
    }

    int delivered = 0;
    for (int send = 0; send < decision.sends; ++send) {
        const int result = decision.relay != 0 ? m_transport.SendToRelay(m_reply, length, decision.relay)
                                               : m_transport.SendBroadcast(m_reply, length, arrival.index);
        if (result == SOCKET_ERROR) {
            CommissionEvent failure = event;
            failure.kind = EventKind::kSendFailed;
            failure.error = LastSocketError();
            Emit(failure);
        } else {
            ++delivered;
        }
    }
    event.sendsDelivered = delivered;
    event.sendsTried = decision.sends;
    Emit(event);
    const bool configures = decision.verdict == Verdict::kReplied || decision.verdict == Verdict::kAcknowledged;
    if (configures && delivered > 0) {
        Configured(position, decision.verdict == Verdict::kReplied ? Protocol::kBootp : Protocol::kDhcp, now, wallNow);
    }
}

void CommissionServer::Configured(int position, Protocol protocol, SteadyTime now, WallTime wallNow) {
    UnitProgress& progress = m_progress[position];
    if (!progress.configured) {
        progress.configured = true;
        ++m_configuredCount;
    }
    progress.protocol = protocol;
    progress.configuredAt = wallNow;
    CommissionEvent event = UnitEvent(EventKind::kConfigured, m_units[position], wallNow);
    event.protocol = protocol;
    Emit(event);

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
    const std::uint64_t key = HardwareKey(request.chaddr.data());
    HeardEntry& entry = m_heard[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 54) % kHeardSlots];
    if (entry.used && entry.key == key && now - entry.at < kUnlistedQuiet) {
        return;
    }
    entry = {key, now, true};
    CommissionEvent event{};
    event.kind = EventKind::kHeard;
    event.time = wallNow;
    std::memcpy(event.hardwareAddress.data(), request.chaddr.data(), kHardwareAddressLength);
    event.request = FactsOf(request, arrival);
    event.reason = HeardReason::kNotListed;
    Emit(event);
}

void CommissionServer::HandleProbeAnswer(const sockaddr_in& from, WallTime wallNow) {
    if (m_settings.verify == VerifyMode::kSnmp && from.sin_port != htons(kSnmpPort)) {
        return;
    }
    const int position = m_byAddress.Find(from.sin_addr.s_addr);
    if (position < 0 || m_progress[position].verification != VerifyState::kPending) {
        return;
    }
    m_progress[position].verification = VerifyState::kActive;
    ++m_settledCount;
    ++m_activeCount;
    Emit(UnitEvent(EventKind::kActive, m_units[position], wallNow));
}

void CommissionServer::HandleTimer(SteadyTime now, WallTime wallNow) {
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
        if (m_transport.SendProbe(unit.ipAddress) == SOCKET_ERROR) {
            CommissionEvent event = UnitEvent(EventKind::kSendFailed, unit, wallNow);
            event.error = LastSocketError();
            Emit(event);
        }
        progress.nextProbe = now + kProbeInterval;
        progress.queued = true;
        m_probeQueue[(m_queueHead + m_queueSize) % m_probeQueue.size()] = position;
        ++m_queueSize;
    }
}

std::optional<SteadyTime> CommissionServer::NextDeadline() const {
    for (std::size_t i = 0; i < m_queueSize; ++i) {
        const UnitProgress& progress = m_progress[m_probeQueue[(m_queueHead + i) % m_probeQueue.size()]];
        if (progress.verification == VerifyState::kPending) {
            return progress.nextProbe;
        }
    }
    return std::nullopt;
}

bool CommissionServer::Finished() const {
    const int all = static_cast<int>(m_units.size());
    return m_configuredCount == all && (m_settings.verify == VerifyMode::kNone || m_settledCount == all);
}

bool CommissionServer::Succeeded() const {
    const int all = static_cast<int>(m_units.size());
    return m_configuredCount == all && (m_settings.verify == VerifyMode::kNone || m_activeCount == all);
}
