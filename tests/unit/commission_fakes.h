// The commissioning server's surroundings in the tests: one transport that keeps what goes out and
// fails on demand, one observer that keeps every event, one address checker that records its looks,
// and the few reads of a unit's state that the tests make, all in one place.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "commission/commission_server.h"
#include "net/winsock.h"

// A datagram that went out: a broadcast's or a unicast's interface (-1 for a send to a relay), and
// the relay or the client's own address (0 for a broadcast).
struct SentDatagram {
    std::vector<std::uint8_t> packet;
    int interfaceIndex = 0;
    Ipv4Net to = 0;
};

// Keeps every reply and probe that goes out. The next `failNext` sends of replies fail with
// `failWith`, as a full send buffer fails them; a probe goes out or fails as `probeOutcome` says
// for its address (0 or an error code), and the probes' ICMP errors come from `takeProbeError`.
class FakeTransport : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) override {
        return Reply(packet, length, interfaceIndex, 0);
    }
    // Takes up to `copiesPerCall` copies of a burst at once, as sendmmsg does; they never fail.
    int SendBroadcastCopies(const std::uint8_t* packet, int length, int interfaceIndex, int copies) override {
        const int taken = std::min(copies, copiesPerCall);
        for (int copy = 0; copy < taken; ++copy) {
            sent.push_back({{packet, packet + length}, interfaceIndex, 0});
        }
        return taken;
    }
    int SendUnicast(const std::uint8_t* packet, int length, Ipv4Net to, int interfaceIndex) override {
        return Reply(packet, length, interfaceIndex, to);
    }
    int SendToRelay(const std::uint8_t* packet, int length, Ipv4Net relay) override {
        return Reply(packet, length, -1, relay);
    }
    int SendProbe(const UnitSettings& unit, std::uint32_t requestId) override {
        ++probeTries;
        const int error = probeOutcome ? probeOutcome(unit.ipAddress) : 0;
        if (error != 0) {
            return error;
        }
        probes.push_back(unit.ipAddress);
        probeIds.push_back(requestId);
        return 0;
    }
    int TakeProbeError(Ipv4Net& address) override { return takeProbeError ? takeProbeError(address) : -1; }
    InboundRule InboundRuleOfThisProgram() override { return inboundRule; }

    std::vector<SentDatagram> sent;
    std::vector<Ipv4Net> probes;  // those that went out, with their request-ids
    std::vector<std::uint32_t> probeIds;
    int probeTries = 0;  // every probe tried, also those that failed
    int failNext = 0;
    int failWith = WSAENOBUFS;
    int copiesPerCall = 0;
    std::function<int(Ipv4Net address)> probeOutcome;
    std::function<int(Ipv4Net& address)> takeProbeError;
    InboundRule inboundRule = InboundRule::kUnknown;  // what the firewall is said to hold

private:
    int Reply(const std::uint8_t* packet, int length, int interfaceIndex, Ipv4Net to) {
        if (failNext > 0) {
            --failNext;
            return failWith;
        }
        sent.push_back({{packet, packet + length}, interfaceIndex, to});
        return 0;
    }
};

// Keeps every event, and its kind beside it for the tests that look only at the kinds.
class FakeObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent& event) override {
        events.push_back(event);
        kinds.push_back(event.kind);
    }
    void Clear() {
        events.clear();
        kinds.clear();
    }
    std::vector<CommissionEvent> events;
    std::vector<EventKind> kinds;
};

// This host's own hardware address, as the checker gives it for an address of this host.
inline constexpr std::array<std::uint8_t, kHardwareAddressLength> kThisHostHardware = {0x02, 0x00, 0x00,
                                                                                       0x00, 0x00, 0x01};

// Records each look asked for: its address and interface. The next one is made to find this
// host's own address, or to fail, on demand; `unread` makes every look one whose table could not
// be asked.
class FakeChecker : public AddressChecker {
public:
    Started CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) override {
        checks.push_back({address, interfaceIndex});
        const Start start = std::exchange(next, Start::kProbing);
        if (start == Start::kThisHost) {
            holder.hardwareAddress = kThisHostHardware;
            holder.thisHost = true;
        }
        if (start == Start::kFailed) {
            return {start, WSAENOBUFS};
        }
        return {start == Start::kProbing && unread ? Start::kProbingUnread : start};
    }
    std::vector<std::pair<Ipv4Net, int>> checks;
    Start next = Start::kProbing;
    bool unread = false;
};

// A unit's state as the tests read it (the unit at `position` in the server's list).
inline bool UnitConfigured(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].Configured();
}
inline VerifyState UnitVerification(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].verification;
}
inline bool UnitInUse(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].InUse();
}
inline bool UnitDeclined(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].Declined();
}
inline bool UnitNotOnLink(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].NotOnLink();
}
inline bool UnitNoAgent(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].NoAgent();
}
inline Protocol UnitProtocol(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].protocol;
}
inline std::uint32_t UnitProbeId(const CommissionServer& server, std::size_t position) {
    return server.Progress()[position].probeId;
}
