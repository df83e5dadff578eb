// Probes on the one socket that they all share, when a unit without an agent answers its probe
// with ICMP port unreachable: the error is that unit's, never a failed send of the next unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "commission_fakes.h"
#include "commission_request.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"
#include "net/winsock.h"

namespace {

using std::chrono::seconds;

// How the system reports the port unreachable that a probe met.
enum class Pending {
    kLinux,    // queued (IP_RECVERR) and also left on the socket: the next send fails with ECONNREFUSED
    kWindows,  // the next send fails with WSAECONNRESET, naming nobody; nothing is queued
};

// The probe socket as the system keeps it: a probe to an address without an agent leaves an
// error behind at once (the ICMP answer comes back within the send on a veth link), and the
// next send, wherever it goes, fails with it. It drives the fake transport's probes.
class SharedProbeSocket {
public:
    SharedProbeSocket(Pending pending, std::set<Ipv4Net> agentless, FakeTransport& transport)
        : m_pending(pending), m_agentless(agentless) {
        transport.probeOutcome = [this](Ipv4Net address) { return Send(address); };
        transport.takeProbeError = [this](Ipv4Net& address) { return TakeError(address); };
    }
    SharedProbeSocket(const SharedProbeSocket&) = delete;
    SharedProbeSocket& operator=(const SharedProbeSocket&) = delete;

private:
    int Send(Ipv4Net address) {
        if (m_socketError) {
            m_socketError = false;
            return m_pending == Pending::kLinux ? WSAECONNREFUSED : WSAECONNRESET;
        }
        if (m_agentless.count(address) != 0) {
            m_socketError = true;
            if (m_pending == Pending::kLinux) {
                m_queue.push_back(address);
            }
        }
        return 0;
    }
    // Taking an error leaves the socket's error at the next queued one's, as Linux does.
    int TakeError(Ipv4Net& address) {
        if (m_queue.empty()) {
            return -1;
        }
        address = m_queue.front();
        m_queue.pop_front();
        m_socketError = !m_queue.empty();
        return 1;
    }

    Pending m_pending;
    std::set<Ipv4Net> m_agentless;
    std::deque<Ipv4Net> m_queue;
    bool m_socketError = false;
};

const Ipv4Net kHealthy = Ip(192, 0, 2, 20);
const Ipv4Net kAgentless = Ip(192, 0, 2, 21);

UnitSettings Unit(std::uint8_t last, Ipv4Net address) {
    UnitSettings unit;
    const std::uint8_t hardware[] = {0x12, 0x34, 0x56, 0x78, 0x9A, last};
    std::memcpy(unit.hardwareAddress, hardware, sizeof hardware);
    unit.ipAddress = address;
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    return unit;
}

// Every unit asks once on eth1 and is answered, and so is configured and waits for its probe.
void ConfigureEach(CommissionServer& server, const std::vector<UnitSettings>& units, SteadyTime now) {
    const InterfaceAddress eth1[] = {{Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)}};
    const ArrivalInterface arrival{3, "eth1", eth1, eth1, false, false};
    for (const UnitSettings& unit : units) {
        TestRequest request;
        std::memcpy(request.hardware, unit.hardwareAddress, sizeof request.hardware);
        const std::vector<std::uint8_t> bytes = RequestBytes(request);
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, WallTime{});
    }
}

struct OrderCase {
    const char* name;
    Pending pending;
    bool agentlessFirst;  // listed, configured and so probed first
    ReasonCode agentlessReason;
};

TEST(SharedProbeSocket, AgentlessUnitsErrorNeverFailsAnotherUnitsProbe) {
    const OrderCase cases[] = {
        {"Linux, agent-less unit first", Pending::kLinux, true, ReasonCode::kNoAgent},
        {"Linux, healthy unit first", Pending::kLinux, false, ReasonCode::kNoAgent},
        // Nothing names the unit that met the error: it is not told, and the send is tried again.
        {"Windows, agent-less unit first", Pending::kWindows, true, ReasonCode::kNoAnswer},
        {"Windows, healthy unit first", Pending::kWindows, false, ReasonCode::kNoAnswer},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UnitSettings> units{Unit(0xBC, kHealthy), Unit(0xBD, kAgentless)};
        if (c.agentlessFirst) {
            std::swap(units[0], units[1]);
        }
        FakeTransport transport;
        const SharedProbeSocket socket(c.pending, {kAgentless}, transport);
        FakeObserver events;
        ServerSettings settings;
        settings.verifyWithin = seconds(10);
        CommissionServer server(units, settings, transport, events);
        SteadyTime now{seconds(1000)};
        const WallTime wall{};
        ConfigureEach(server, units, now);
        // Two rounds of probes: the agent-less unit's error is pending when the healthy unit's
        // probe goes out in each, whichever is sent first.
        now += seconds(2);
        server.HandleTimer(now, wall);
        now += seconds(2);
        server.HandleTimer(now, wall);
        EXPECT_EQ(std::count(transport.probes.begin(), transport.probes.end(), kHealthy), 2);
        EXPECT_EQ(std::count(transport.probes.begin(), transport.probes.end(), kAgentless), 2);

        const std::size_t healthy = c.agentlessFirst ? 1 : 0;
        const sockaddr_in agent = MakeSocketAddress(kHealthy, htons(kSnmpPort));
        server.HandleProbeAnswer(agent, SnmpGetResponse(UnitProbeId(server, healthy)), now, wall);
        for (int tick = 0; tick < 4; ++tick) {
            now += seconds(2);
            server.HandleTimer(now, wall);
        }
        ASSERT_TRUE(server.Finished());
        EXPECT_EQ(UnitVerification(server, healthy), VerifyState::kActive);
        EXPECT_EQ(UnitVerification(server, 1 - healthy), VerifyState::kNotActive);
        EXPECT_EQ(server.ReasonOf(1 - healthy).code, c.agentlessReason);
        EXPECT_EQ(std::count(events.kinds.begin(), events.kinds.end(), EventKind::kSendFailed), 0);
        EXPECT_EQ(server.ActiveCount(), 1);
    }
}

// The send's own failure is still the unit's: a queued error for another address is handed on,
// the send tried again, and the failure that remains is told against the unit that met it.
TEST(SharedProbeSocket, SendsOwnFailureIsStillTold) {
    // No route to the agent-less unit's address.
    FakeTransport socket;
    socket.probeOutcome = [](Ipv4Net address) { return address == kAgentless ? WSAENETUNREACH : 0; };
    // One port unreachable for the healthy unit's address is queued before the first send.
    int queued = 1;
    socket.takeProbeError = [&queued](Ipv4Net& address) {
        if (queued == 0) {
            return -1;
        }
        --queued;
        address = kHealthy;
        return 1;
    };
    FakeObserver events;
    ServerSettings settings;
    settings.verifyWithin = seconds(10);
    const std::vector<UnitSettings> units{Unit(0xBD, kAgentless), Unit(0xBC, kHealthy)};
    CommissionServer server(units, settings, socket, events);
    SteadyTime now{seconds(1000)};
    const WallTime wall{};
    ConfigureEach(server, units, now);
    now += seconds(2);
    server.HandleTimer(now, wall);
    // Tried twice (the queue held an error), then no route; the healthy unit's probe once.
    EXPECT_EQ(socket.probeTries, 3);
    EXPECT_EQ(server.ReasonOf(0).code, ReasonCode::kNoRoute);
    EXPECT_TRUE(UnitNoAgent(server, 1));
    EXPECT_EQ(UnitVerification(server, 1), VerifyState::kPending);
}

}  // namespace
