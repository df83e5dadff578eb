// The whole configuration exchange, ConfigureUnit, fed a sequence of attempts through the socket
// layer's seam: datagrams from another host on a link, over the loopback, or from this host's
// own address on the link; failing receives; attempts in which nothing arrives. Its real socket
// is bound to port 67 in a private network and its replies leave by a real link there. The
// attempt count, the pauses, the diagnostic lines, the match, the reply's 300 bytes, the failed
// sends' messages and the descriptors are checked against a reading of the same sequence that
// shares no code with the exchange.
//
// Input: byte 0, bit k set: send k+1 of the reply fails (ENOBUFS). Then one event per attempt,
// each a byte whose value modulo 5 chooses: 0 a datagram from another host, 1 one over the
// loopback, 2 one from this host's own address, 3 a failing receive (the byte divided by 5 picks
// the error), 4 nothing arrives; a datagram's byte is followed by its length (two bytes,
// big-endian, modulo 1,501) and as many of its bytes as the input still has. When the events
// run out, nothing arrives in every attempt left.
#include <arpa/inet.h>
#include <net/if.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/scripted/scripted.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/bootp_exchange.h"
#include "net/socket_faults.h"
#include "private_loopback.h"
#include "unit/parameters_dlg.h"

namespace {

constexpr std::size_t kMaxDatagram = 1500;
constexpr std::size_t kMaxEvents = 120;
constexpr int kAttempts = 101;
constexpr int kSends = 5;
constexpr std::uint8_t kUnit[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
constexpr char kUnitIp[] = "192.0.2.50";
constexpr char kMask[] = "255.255.255.0";
constexpr char kGateway[] = "192.0.2.1";
constexpr char kOtherHost[] = "198.51.100.9";
constexpr char kOwnAddress[] = "198.51.100.1";  // this host's address on the link
constexpr int kReceiveErrors[] = {ECONNREFUSED, EINTR, ENOMEM, ENOBUFS, EMSGSIZE, EBADF};

enum class Kind { OtherHost, Loopback, OwnAddress, ReceiveFails, Nothing };

struct Event {
    Kind kind = Kind::Nothing;
    int error = 0;
    std::vector<std::uint8_t> bytes;
};

int g_link = 0;
int g_loopback = 0;
int g_pauses = 0;

void CountPause(std::chrono::milliseconds pause) {
    FUZZ_CHECK(pause == std::chrono::milliseconds(100));
    ++g_pauses;
}

std::vector<Event> Events(const std::uint8_t* data, std::size_t size) {
    std::vector<Event> events;
    std::size_t at = 0;
    while (at < size && events.size() < kMaxEvents) {
        Event event;
        const std::uint8_t choice = data[at++];
        event.kind = static_cast<Kind>(choice % 5);
        if (event.kind == Kind::ReceiveFails) {
            event.error = kReceiveErrors[(choice / 5) % std::size(kReceiveErrors)];
        } else if (event.kind != Kind::Nothing) {
            std::size_t length = 0;
            if (at + 2 <= size) {
                length = (std::size_t{data[at]} << 8 | data[at + 1]) % (kMaxDatagram + 1);
                at += 2;
            }
            length = std::min(length, size - at);
            event.bytes.assign(data + at, data + at + length);
            at += length;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Hands each attempt its event; makes every wait end at once (its outcome is not examined) and
// fails the chosen sends.
class Sequence : public SocketFaults {
public:
    Sequence(const std::vector<Event>& events, unsigned failingSends) : m_events(events), m_failingSends(failingSends) {}

    int FailureFor(SocketCall call) override {
        if (call == SocketCall::Wait) {
            return EINTR;
        }
        if (call == SocketCall::Send) {
            return (m_failingSends >> m_sends++ & 1U) != 0 ? ENOBUFS : 0;
        }
        if (call == SocketCall::Receive && m_next < m_events.size() && m_events[m_next].kind == Kind::ReceiveFails) {
            return m_events[m_next++].error;
        }
        return 0;
    }

    bool DatagramFor(InjectedDatagram& datagram) override {
        if (m_next >= m_events.size()) {
            return false;
        }
        const Event& event = m_events[m_next++];
        if (event.kind == Kind::Nothing) {
            return false;
        }
        datagram.bytes = event.bytes;
        const char* sender = event.kind == Kind::OtherHost ? kOtherHost : event.kind == Kind::Loopback ? "127.0.0.1" : kOwnAddress;
        datagram.from.sin_family = AF_INET;
        datagram.from.sin_port = htons(68);
        datagram.from.sin_addr.s_addr = inet_addr(sender);
        datagram.interfaceIndex = event.kind == Kind::Loopback ? g_loopback : g_link;
        return true;
    }

private:
    const std::vector<Event>& m_events;
    unsigned m_failingSends;
    std::size_t m_next = 0;
    int m_sends = 0;
};

struct Seen {
    int interfaceIndex;
    bool fromThisHost;
    bool matched;
};

class Recorder : public ExchangeObserver {
public:
    void WaitingForRequest(int attempt, int maxAttempts) override {
        FUZZ_CHECK(attempt == ++m_attempts && maxAttempts == kAttempts);
    }
    void RepliesSent(int interfaceIndex, int sendsDelivered, int sendsTried) override {
        ++m_repliesSent;
        m_replyInterface = interfaceIndex;
        m_delivered = sendsDelivered;
        FUZZ_CHECK(sendsTried == kSends);
    }
    void DatagramReceived(const std::uint8_t*, int, bool, int interfaceIndex, bool fromThisHost, bool matched) override {
        m_seen.push_back({interfaceIndex, fromThisHost, matched});
    }
    void InterfaceChanged(const std::string&, bool) override { FUZZ_CHECK(false); }
    void InterfaceNotFollowed(const std::string&, int) override { FUZZ_CHECK(false); }

    int m_attempts = 0;
    int m_repliesSent = 0;
    int m_replyInterface = -1;
    int m_delivered = -1;
    std::vector<Seen> m_seen;
};

// The reply the table of the exchange describes, written here byte by byte.
std::vector<std::uint8_t> ExpectedReply(const std::uint8_t* xid) {
    std::vector<std::uint8_t> reply(300, 0);
    reply[0] = 2;
    reply[1] = 1;
    reply[2] = 6;
    std::memcpy(&reply[4], xid, 4);
    reply[8] = 0x64;
    const in_addr_t ip = inet_addr(kUnitIp), mask = inet_addr(kMask), gateway = inet_addr(kGateway);
    std::memcpy(&reply[16], &ip, 4);
    std::memcpy(&reply[28], kUnit, 6);
    const std::uint8_t cookie[] = {99, 130, 83, 99};
    std::memcpy(&reply[236], cookie, 4);
    reply[240] = 1;
    reply[241] = 4;
    std::memcpy(&reply[242], &mask, 4);
    reply[246] = 3;
    reply[247] = 4;
    std::memcpy(&reply[248], &gateway, 4);
    reply[252] = 255;
    return reply;
}

std::string Diagnostic(int attempt, int error) {
    return "recvfrom[" + std::to_string(attempt) + "]: " + std::strerror(error) + "\n";
}

CapturedStdout* g_stdout = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterPrivateLoopback();
    // A link in the private network (a veth pair with both ends in it) for the replies to leave by.
    FUZZ_CHECK(std::system("ip link add wfuzz0 type veth peer name wfuzz0p && ip addr add 198.51.100.1/24 dev wfuzz0 && "
                           "ip link set wfuzz0p up && ip link set wfuzz0 up") == 0);
    g_link = static_cast<int>(if_nametoindex("wfuzz0"));
    g_loopback = static_cast<int>(if_nametoindex("lo"));
    FUZZ_CHECK(g_link > 0 && g_loopback > 0);
    g_stdout = new CapturedStdout;
    InstallAttemptPause(CountPause);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned failingSends = data[0] & 0x1FU;
    const std::vector<Event> events = Events(data + 1, size - 1);

    // The independent reading: which attempt matches, and what each attempt writes.
    int matchAttempt = 0;
    std::string expectedLines;
    std::vector<Seen> expectedSeen;
    for (int attempt = 1; attempt <= kAttempts && matchAttempt == 0; ++attempt) {
        const Event nothing;
        const Event& event = static_cast<std::size_t>(attempt) <= events.size() ? events[static_cast<std::size_t>(attempt - 1)] : nothing;
        switch (event.kind) {
            case Kind::ReceiveFails: expectedLines += Diagnostic(attempt, event.error); break;
            case Kind::Nothing: expectedLines += Diagnostic(attempt, EAGAIN); break;
            default: {
                const bool fromHere = event.kind != Kind::OtherHost;
                const bool match = !fromHere && event.bytes.size() >= 34 && std::memcmp(&event.bytes[28], kUnit, 6) == 0;
                if (event.bytes.size() > 300) {
                    expectedLines += Diagnostic(attempt, EMSGSIZE);
                }
                if (!event.bytes.empty()) {
                    expectedSeen.push_back({event.kind == Kind::Loopback ? g_loopback : g_link, fromHere, match});
                }
                if (match) {
                    matchAttempt = attempt;
                }
            }
        }
    }
    const int attempts = matchAttempt != 0 ? matchAttempt : kAttempts;
    int failedSends = 0;
    for (int send = 0; send < kSends; ++send) {
        failedSends += static_cast<int>(failingSends >> send & 1U);
    }

    std::vector<scripted::ShownMessage> shown;
    scripted::SetMessageSink([&shown](const scripted::ShownMessage& m) { shown.push_back(m); });
    const int descriptors = OpenDescriptors();
    CParametersDlg unit;
    unit.m_ipAddress = inet_addr(kUnitIp);
    unit.m_subnetMask = inet_addr(kMask);
    unit.m_gateway = inet_addr(kGateway);
    std::memcpy(unit.m_hardwareAddress, kUnit, sizeof kUnit);
    Recorder recorder;
    unit.m_pObserver = &recorder;
    Sequence sequence(events, failingSends);
    g_pauses = 0;
    InstallSocketFaults(&sequence);
    const int result = unit.ConfigureUnit();
    InstallSocketFaults(nullptr);
    scripted::SetMessageSink(nullptr);

    FUZZ_CHECK(recorder.m_attempts == attempts);
    FUZZ_CHECK(g_pauses == attempts - 1);
    FUZZ_CHECK(g_stdout->Take() == expectedLines);
    FUZZ_CHECK(recorder.m_seen.size() == expectedSeen.size());
    for (std::size_t i = 0; i < expectedSeen.size(); ++i) {
        FUZZ_CHECK(recorder.m_seen[i].interfaceIndex == expectedSeen[i].interfaceIndex);
        FUZZ_CHECK(recorder.m_seen[i].fromThisHost == expectedSeen[i].fromThisHost);
        FUZZ_CHECK(recorder.m_seen[i].matched == expectedSeen[i].matched);
    }
    if (matchAttempt != 0) {
        const Event& match = events[static_cast<std::size_t>(matchAttempt - 1)];
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(std::vector<std::uint8_t>(unit.m_packet, unit.m_packet + 300) == ExpectedReply(&match.bytes[4]));
        FUZZ_CHECK(recorder.m_repliesSent == 1);
        FUZZ_CHECK(recorder.m_replyInterface == g_link);
        FUZZ_CHECK(recorder.m_delivered == kSends - failedSends);
        FUZZ_CHECK(shown.size() == static_cast<std::size_t>(2 * failedSends));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            FUZZ_CHECK(shown[i].text == (i % 2 == 0 ? "sendto failure" : "WSAENOBUFS"));
            FUZZ_CHECK(shown[i].ownerTemplateId == 0);
        }
    } else {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(recorder.m_repliesSent == 0);
        FUZZ_CHECK(shown.empty());
        FUZZ_CHECK(std::vector<std::uint8_t>(unit.m_packet, unit.m_packet + 300) == std::vector<std::uint8_t>(300, 0));
    }
    FUZZ_CHECK(OpenDescriptors() == descriptors);
    return 0;
}
