// The commissioning server's verification driven by any sequence of what the probe socket and
// the clock bring: answers of any bytes from any sender, ICMP errors about any address, sends
// that fail (of their own, or because an error that another probe met is pending on the shared
// socket, as Linux and Windows report it) and timer ticks. After every step the counts hold
// together and no unit's verdict came from anything but its own: a unit turns active only on an
// answer from its address (for SNMP, from port 161, carrying its request-id), it is no_agent only
// when an ICMP error named its address, no_route only when its own send found no route (never by
// another's host unreachable left pending), and a send is never told as failed with an error that
// only a pending one can be.
//
// Input: byte 0 says how many units (1 to 4, bits 0-1) and whether they are verified by ping
// (bit 2); byte 1 which of them ask for their address at the start (a bit each); then steps,
// each an operation byte and its arguments (see Step).
#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "../unit/commission_request.h"
#include "commission/commission_server.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"
#include "net/winsock.h"

namespace {

constexpr std::size_t kMaxUnits = 4;
constexpr int kMaxSteps = 96;
constexpr std::size_t kMaxAnswer = 320;

Ipv4Net UnitAddress(std::size_t i) { return htonl(0xC0000214 + static_cast<in_addr_t>(i)); }  // 192.0.2.20 and up

// Reads the input's bytes in turn; zeros once it runs out.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    Ipv4Net Address(std::size_t units) {
        // Mostly a unit's address, else any four bytes.
        const std::uint8_t pick = Byte();
        if (pick < 0xC0) {
            return UnitAddress(pick % units);
        }
        Ipv4Net any = 0;
        for (int i = 0; i < 4; ++i) {
            any = any << 8 | Byte();
        }
        return any;
    }
    std::vector<std::uint8_t> Bytes(std::size_t length) {
        const std::size_t taken = std::min(length, m_size - std::min(m_at, m_size));
        std::vector<std::uint8_t> bytes(m_data + m_at, m_data + m_at + taken);
        m_at += taken;
        return bytes;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The shared probe socket: errors queued for addresses (IP_RECVERR) that also fail the next send,
// and sends made to fail as the input says.
class ProbeSocket : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t*, int, int) override { return 0; }
    int SendUnicast(const std::uint8_t*, int, Ipv4Net, int) override { return 0; }
    int SendToRelay(const std::uint8_t*, int, Ipv4Net) override { return 0; }
    int SendProbe(const UnitSettings& unit, std::uint32_t) override {
        const Ipv4Net address = unit.ipAddress;
        FUZZ_CHECK(++sendsInStep <= 64 * 8);
        if (socketError != 0) {
            return std::exchange(socketError, 0);
        }
        if (ownFailures > 0) {
            --ownFailures;
            if (ownError == WSAENETUNREACH || ownError == WSAEHOSTUNREACH) {
                noRouteTo.insert(address);
            }
            return ownError;
        }
        return 0;
    }
    int TakeProbeError(Ipv4Net& address) override {
        if (queue.empty()) {
            return -1;
        }
        const auto [about, portUnreachable] = queue.front();
        queue.pop_front();
        socketError = queue.empty() ? 0 : ErrorOf(queue.front().second);
        if (!portUnreachable) {
            return 0;
        }
        address = about;
        named.insert(about);
        return 1;
    }
    // What a queued error leaves on the socket: ECONNREFUSED for a port unreachable, EHOSTUNREACH
    // for another (a host unreachable that a router sent).
    static int ErrorOf(bool portUnreachable) { return portUnreachable ? WSAECONNREFUSED : WSAEHOSTUNREACH; }
    std::deque<std::pair<Ipv4Net, bool>> queue;  // the address and whether it is a port unreachable
    int socketError = 0;
    int ownFailures = 0;
    int ownError = 0;
    int sendsInStep = 0;
    std::set<Ipv4Net> named;      // addresses an ICMP error named, taken by the server
    std::set<Ipv4Net> noRouteTo;  // addresses whose own send found no route
};

class Events : public CommissionObserver {
public:
    void Event(const CommissionEvent& event) override {
        if (event.kind == EventKind::kSendFailed) {
            FUZZ_CHECK(event.error != WSAECONNREFUSED && event.error != WSAECONNRESET);
        }
    }
};

constexpr int kOwnErrors[] = {WSAENETUNREACH, WSAEHOSTUNREACH, WSAENOBUFS, WSAEACCES, WSAEMSGSIZE};

void CheckCounts(const CommissionServer& server, std::size_t units) {
    const RunCounts counts = server.Counts();
    int active = 0;
    for (const UnitProgress& progress : server.Progress()) {
        active += progress.verification == VerifyState::kActive ? 1 : 0;
    }
    FUZZ_CHECK(counts.units == static_cast<int>(units));
    FUZZ_CHECK(counts.active == active && server.ActiveCount() == active);
    FUZZ_CHECK(0 <= counts.active && counts.active <= counts.configured);
    FUZZ_CHECK(counts.configured <= counts.units && 0 <= counts.waiting && counts.waiting <= counts.units);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint8_t shape = in.Byte();
    const std::size_t unitCount = 1 + (shape & 3);
    const bool ping = (shape & 4) != 0;
    const std::uint8_t asking = in.Byte();

    std::vector<UnitSettings> units(unitCount);
    for (std::size_t i = 0; i < unitCount; ++i) {
        const std::uint8_t hardware[6] = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(0x10 + i)};
        std::memcpy(units[i].hardwareAddress, hardware, 6);
        units[i].ipAddress = UnitAddress(i);
        units[i].subnetMask = htonl(0xFFFFFF00);
        units[i].gateway = htonl(0xC0000201);
    }
    ProbeSocket socket;
    Events events;
    ServerSettings settings;
    settings.verify = ping ? VerifyMode::kPing : VerifyMode::kSnmp;
    settings.verifyWithin = std::chrono::seconds(10);
    settings.probeIdSeed = 0x5EED;
    CommissionServer server(units, settings, socket, events);
    SteadyTime now{std::chrono::seconds(1000)};
    const WallTime wall{};
    const InterfaceAddress eth1[] = {{htonl(0xC0000201), htonl(0xFFFFFF00)}};
    const ArrivalInterface arrival{3, "eth1", eth1, eth1, false, false};
    for (std::size_t i = 0; i < unitCount; ++i) {
        if ((asking >> i & 1) != 0) {
            TestRequest request;
            std::memcpy(request.hardware, units[i].hardwareAddress, 6);
            const std::vector<std::uint8_t> bytes = RequestBytes(request);
            server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, wall);
        }
    }
    CheckCounts(server, unitCount);

    for (int step = 0; step < kMaxSteps && !in.Done(); ++step) {
        std::vector<VerifyState> before;
        for (const UnitProgress& progress : server.Progress()) {
            before.push_back(progress.verification);
        }
        socket.sendsInStep = 0;
        sockaddr_in answeredFrom{};
        std::optional<std::int64_t> answeredId;
        bool answered = false;
        switch (in.Byte() % 6) {
            case 0:  // the clock moves on by up to 12.75 s
                now += std::chrono::milliseconds(50 * in.Byte());
                server.HandleTimer(now, wall);
                break;
            case 1: {  // an answer: a unit's own GetResponse or any bytes, from any address and port
                const Ipv4Net from = in.Address(unitCount);
                const std::uint8_t form = in.Byte();
                const in_port_t port = (form & 1) != 0 ? kSnmpPort : static_cast<in_port_t>(in.Byte() << 8 | in.Byte());
                std::vector<std::uint8_t> answer;
                if ((form & 2) != 0) {
                    const std::size_t unit = in.Byte() % unitCount;
                    answer = SnmpGetResponse((form & 4) != 0 ? server.Progress()[unit].probeId : in.Byte());
                } else {
                    answer = in.Bytes(in.Byte() * kMaxAnswer / 255);
                }
                answeredFrom = MakeSocketAddress(from, htons(port));
                answeredId = ReadSnmpResponseId(answer.data(), answer.size());
                answered = true;
                server.HandleProbeAnswer(answeredFrom, answer, now, wall);
                break;
            }
            case 2: {  // an ICMP error that the receive names (Windows) or the loop takes from the queue
                const Ipv4Net about = in.Address(unitCount);
                socket.named.insert(about);
                server.HandleProbeUnreachable(about);
                break;
            }
            case 3: {  // an ICMP error queued on the socket, which fails its next send
                const Ipv4Net about = in.Address(unitCount);
                const bool portUnreachable = (in.Byte() & 1) == 0;
                socket.queue.emplace_back(about, portUnreachable);
                socket.socketError = ProbeSocket::ErrorOf(portUnreachable);
                break;
            }
            case 4:  // Windows: the next send fails with the port unreachable of an earlier one
                socket.socketError = WSAECONNRESET;
                break;
            case 5: {  // the next sends fail of their own
                const std::uint8_t how = in.Byte();
                socket.ownFailures = 1 + (how & 3);
                socket.ownError = kOwnErrors[(how >> 2) % std::size(kOwnErrors)];
                break;
            }
        }
        CheckCounts(server, unitCount);
        for (std::size_t i = 0; i < unitCount; ++i) {
            const UnitProgress& progress = server.Progress()[i];
            if (progress.verification == VerifyState::kActive && before[i] != VerifyState::kActive) {
                FUZZ_CHECK(answered && answeredFrom.sin_addr.s_addr == UnitAddress(i));
                FUZZ_CHECK(ping || (answeredFrom.sin_port == htons(kSnmpPort) && answeredId == progress.probeId));
            }
            FUZZ_CHECK(progress.note != VerifyNote::kNoAgent || socket.named.count(UnitAddress(i)) != 0);
            FUZZ_CHECK(progress.note != VerifyNote::kNoRoute || socket.noRouteTo.count(UnitAddress(i)) != 0);
        }
    }
    return 0;
}
