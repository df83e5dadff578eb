// commission's whole request path as a run takes it: the event loop's wait, the port-67 socket's
// receive (through the socket layer's seam, which hands over each datagram as the kernel would
// have, with its sender and arrival interface), the arrival interface's description, the
// server, its replies through the real transport and its events as sentences and JSON. A burst
// of up to 32 datagrams is served in one run of the loop, which ends at its --timeout of 0 s.
// Under AddressSanitizer a read past a datagram crashes; in every build, what the run sends and
// says must hold together: nothing at all for datagrams that this host sent, a listed unit's
// replies within its rate (one BOOTP burst of five, four DHCP replies a second) and "configured"
// said at most once for it.
//
// Input: datagrams one after another, each a byte that picks its sender (bits 0-1: another host,
// this host's address on the link, loopback, another host again) and its arrival interface (bits
// 2-3: none, lo, the link, an index that names nothing), two bytes of length (big-endian, up to
// 1,500, cut to what is left), then the datagram.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "commission/io/commission_loop.h"
#include "commission/event_text.h"
#include "commission/io/socket_transport.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/bootp_exchange.h"
#include "net/socket_faults.h"
#include "private_loopback.h"

namespace {

constexpr std::size_t kMaxDatagram = 1500;
constexpr std::size_t kMaxBurst = 32;
constexpr std::uint8_t kListed[][6] = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
// The link the harness makes in its namespace, and this host's address on it.
constexpr char kLink[] = "wfuzz0";
const in_addr_t kOwnAddress = inet_addr("192.0.2.1");
const in_addr_t kOtherHost = inet_addr("192.0.2.9");

struct Burst {
    std::deque<InjectedDatagram> datagrams;
    bool anyFromElsewhere = false;
};

class HandedOver : public SocketFaults {
public:
    explicit HandedOver(Burst& burst) : m_burst(burst) {}
    int FailureFor(SocketCall) override { return 0; }
    bool DatagramFor(InjectedDatagram& datagram) override {
        if (m_burst.datagrams.empty()) {
            return false;
        }
        datagram = std::move(m_burst.datagrams.front());
        m_burst.datagrams.pop_front();
        return true;
    }

private:
    Burst& m_burst;
};

// The real transport, its sends counted.
class CountingTransport : public CommissionTransport {
public:
    explicit CountingTransport(CommissionTransport& real) : m_real(real) {}
    int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) override {
        (packet[bootp::kOptions] == 53 ? dhcpSends : bootpSends) += 1;
        return m_real.SendBroadcast(packet, length, interfaceIndex);
    }
    int SendUnicast(const std::uint8_t* packet, int length, in_addr_t to, int interfaceIndex) override {
        (packet[bootp::kOptions] == 53 ? dhcpSends : bootpSends) += 1;
        return m_real.SendUnicast(packet, length, to, interfaceIndex);
    }
    int SendToRelay(const std::uint8_t* packet, int length, in_addr_t relay) override {
        (packet[bootp::kOptions] == 53 ? dhcpSends : bootpSends) += 1;
        return m_real.SendToRelay(packet, length, relay);
    }
    int SendProbe(const UnitSettings& unit, std::uint32_t requestId) override {
        return m_real.SendProbe(unit, requestId);
    }
    int bootpSends = 0;
    int dhcpSends = 0;

private:
    CommissionTransport& m_real;
};

class CheckingObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent& event) override {
        ++events;
        configured += event.kind == EventKind::kConfigured ? 1 : 0;
        FUZZ_CHECK(!EventText(event).empty());
        FUZZ_CHECK(!EventJson(event).empty());
    }
    int events = 0;
    int configured = 0;
};

struct Harness {
    Harness() {
        EnterPrivateLoopback();
        // A link of its own in the private namespace (a veth pair, both ends in it), with this
        // host's address on it, so that DHCP has a server address to name.
        FUZZ_CHECK(std::system("ip link add wfuzz0 type veth peer name wfuzz1 && ip addr add 192.0.2.1/24 dev wfuzz0 "
                               "&& ip link set wfuzz0 up && ip link set wfuzz1 up") == 0);
        linkIndex = static_cast<int>(::if_nametoindex(kLink));
        FUZZ_CHECK(linkIndex > 0);
        peer = new LoopbackPeer;
        FUZZ_CHECK(server.Open() == 0 && server.SetBroadcast() == 0 && server.EnablePacketInfo() == 0 &&
                   server.SetNonBlocking() == 0);
        FUZZ_CHECK(server.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kBootpServerPort))) == 0);
        FUZZ_CHECK(interfaces.Open() == 0);
    }
    UdpSocket server;
    HostInterfaces interfaces;
    LoopbackPeer* peer = nullptr;
    int linkIndex = 0;
};

Harness* g_harness = nullptr;

Burst ReadBurst(const std::uint8_t* data, std::size_t size, int linkIndex) {
    Burst burst;
    std::size_t at = 0;
    while (at + 3 <= size && burst.datagrams.size() < kMaxBurst) {
        const std::uint8_t how = data[at];
        const std::size_t wanted = std::min<std::size_t>((data[at + 1] << 8) | data[at + 2], kMaxDatagram);
        at += 3;
        const std::size_t length = std::min(wanted, size - at);
        InjectedDatagram datagram;
        datagram.bytes.assign(data + at, data + at + length);
        at += length;
        const in_addr_t senders[] = {kOtherHost, kOwnAddress, htonl(INADDR_LOOPBACK), inet_addr("198.51.100.7")};
        datagram.from = MakeSocketAddress(senders[how & 3], htons(kBootpClientPort));
        const int interfaces[] = {0, 1, linkIndex, 77};
        datagram.interfaceIndex = interfaces[(how >> 2) & 3];
        // From another host only if it came in neither on lo nor from an address of this host.
        const bool elsewhere = (how & 3) != 1 && (how & 3) != 2 && datagram.interfaceIndex != 1;
        burst.anyFromElsewhere = burst.anyFromElsewhere || elsewhere;
        burst.datagrams.push_back(std::move(datagram));
    }
    return burst;
}

// Takes what is still queued on the socket: the marker, and replies sent to a relay on this host.
void Drain(UdpSocket& socket) {
    std::uint8_t buffer[kMaxDatagram];
    sockaddr_in from{};
    while (socket.ReceiveFrom(buffer, sizeof buffer, &from) != SOCKET_ERROR || LastSocketError() == WSAEMSGSIZE) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = *g_harness;
    Burst burst = ReadBurst(data, size, h.linkIndex);
    if (burst.datagrams.empty()) {
        return 0;
    }
    // One real datagram makes the socket readable; each receive then takes a handed-over one
    // until they are all taken, and the marker after them.
    const std::uint8_t marker = 0;
    h.peer->SendTo(kBootpServerPort, &marker, 1);
    h.peer->Settle();

    std::vector<UnitSettings> units(2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::memcpy(units[i].hardwareAddress, kListed[i], 6);
        units[i].ipAddress = htonl(0xC0000214 + static_cast<in_addr_t>(i));  // 192.0.2.20 and up
        units[i].subnetMask = htonl(0xFFFFFF00);
        units[i].gateway = htonl(0xC0000201);
    }
    ServerSettings settings;
    settings.verify = VerifyMode::kNone;
    SocketTransport real(h.server, nullptr, nullptr, "public");
    CountingTransport transport(real);
    CheckingObserver observer;
    CommissionServer server(std::move(units), settings, transport, observer);
    const LoopSockets sockets{h.server};

    const bool fromElsewhere = burst.anyFromElsewhere;
    HandedOver faults(burst);
    InstallSocketFaults(&faults);
    const LoopEnd end = RunCommissionLoop(server, sockets, h.interfaces, std::chrono::seconds(0), StopAfterwards::kRestored);
    InstallSocketFaults(nullptr);
    Drain(h.server);

    FUZZ_CHECK(end == LoopEnd::kTimedOut || end == LoopEnd::kFinished);
    if (!fromElsewhere) {
        // Nothing this host sent is a unit's request: no reply, no word.
        FUZZ_CHECK(transport.bootpSends == 0 && transport.dhcpSends == 0 && observer.events == 0);
    }
    // Within the run's moment each unit gets one burst of five and four DHCP replies at most
    // (twice that, should the run straddle a second).
    FUZZ_CHECK(transport.bootpSends <= 2 * 5 * 2);
    FUZZ_CHECK(transport.dhcpSends <= 2 * kDhcpRepliesPerSecond * 2);
    FUZZ_CHECK(observer.configured <= 2);
    return 0;
}
