// Every set-up call of both exchanges, made to fail: the step's message, then the error's name,
// and every descriptor released.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "net/bootp_exchange.h"
#include "net/socket_faults.h"
#include "private_network.h"
#include "open_descriptors.h"
#include "scripted_fixture.h"
#include "unit/parameters_dlg.h"

namespace {

using Strings = std::vector<std::string>;

// Fails the chosen call with the chosen errno, every time it is made.
class FailOne : public SocketFaults {
public:
    FailOne(SocketCall call, int error) : m_call(call), m_error(error) { InstallSocketFaults(this); }
    ~FailOne() override { InstallSocketFaults(nullptr); }
    int FailureFor(SocketCall call) override { return call == m_call ? m_error : 0; }

private:
    SocketCall m_call;
    int m_error;
};

struct FaultRow {
    SocketCall call;
    int error;
    Strings messages;
};

TEST(ConfigureUnit, EachFailingSetUpCallReportsStepAndErrorAndReleasesEverything) {
    const FaultRow rows[] = {
        {SocketCall::Open, EMFILE, {"Invalid Socket returned", "WSAEMFILE:"}},
        {SocketCall::Open, EAFNOSUPPORT, {"Invalid Socket returned", "WSAEAFNOSUPPORT:"}},
        {SocketCall::SetBroadcast, EACCES, {"Setting socket options failed", "WSAEACCES:"}},
        {SocketCall::EnablePacketInfo, ENOPROTOOPT, {"Setting socket options failed", "Unrecognized Error"}},
        {SocketCall::Bind, EADDRINUSE, {"Bind error", "Unrecognized Error"}},
        {SocketCall::Bind, EACCES, {"Bind error", "WSAEACCES:"}},
        {SocketCall::Bind, EADDRNOTAVAIL, {"Bind error", "WSAEADDRNOTAVAIL:"}},
    };
    for (const FaultRow& row : rows) {
        RecordedMessages recorded;
        CParametersDlg unit;
        const int before = OpenDescriptors();
        FailOne fault(row.call, row.error);
        EXPECT_EQ(unit.ConfigureUnit(), -1);
        EXPECT_EQ(recorded.Texts(), row.messages) << static_cast<int>(row.call);
        EXPECT_EQ(OpenDescriptors(), before) << static_cast<int>(row.call);
        for (const scripted::ShownMessage& m : recorded.All()) {
            EXPECT_EQ(m.ownerTemplateId, 0);
            EXPECT_EQ(m.title, "wrenset_unit_tests");
        }
    }
}

TEST(ConfigureUnit, AFailingInterfaceChoiceIsASocketOptionStep) {
    RecordedMessages recorded;
    CParametersDlg unit;
    unit.m_strInterface = "veth-test0";
    FailOne fault(SocketCall::BindToDevice, ENODEV);
    const int before = OpenDescriptors();
    EXPECT_EQ(unit.ConfigureUnit(), -1);
    EXPECT_EQ(recorded.Texts(), (Strings{"Setting socket options failed", "Unrecognized Error"}));
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SendStatusProbe, EachFailingStepReportsStepAndErrorAndClosesTheSocket) {
    const FaultRow rows[] = {
        {SocketCall::Open, ENFILE, {"Invalid Socket returned", "WSAEMFILE:"}},
        {SocketCall::SetBroadcast, EPERM, {"Setting socket options failed", "WSAEACCES:"}},
        {SocketCall::SetNonBlocking, EINVAL, {"Setting socket options failed", "Unrecognized Error"}},
        {SocketCall::Bind, EADDRINUSE, {"Bind error", "Unrecognized Error"}},
        {SocketCall::Send, ENETUNREACH, {"sendto failure", "WSAENETUNREACH:"}},
        {SocketCall::Send, ENOBUFS, {"sendto failure", "WSAENOBUFS"}},
    };
    for (const FaultRow& row : rows) {
        RecordedMessages recorded;
        CParametersDlg unit;
        ASSERT_EQ(unit.ParseDottedAddress("192.0.2.50", IDC_IP_ADDRESS), 0);
        const int before = OpenDescriptors();
        FailOne fault(row.call, row.error);
        EXPECT_EQ(unit.SendStatusProbe(), -1);
        EXPECT_EQ(recorded.Texts(), row.messages) << static_cast<int>(row.call);
        EXPECT_FALSE(unit.m_socket.IsOpen());
        EXPECT_EQ(OpenDescriptors(), before) << static_cast<int>(row.call);
    }
}

TEST(SendStatusProbe, RefusesTheUnconfiguredAndTheAllOnesAddressAsWindowsSocketsDoes) {
    // Linux would deliver 0.0.0.0 to this host's own agent, and all ones to every host.
    for (const char* typed : {"0.0.0.0", "255.255.255.255"}) {
        RecordedMessages recorded;
        CParametersDlg unit;
        unit.ParseDottedAddress(typed, IDC_IP_ADDRESS);
        const int before = OpenDescriptors();
        EXPECT_EQ(unit.SendStatusProbe(), -1);
        EXPECT_EQ(recorded.Texts(), (Strings{"sendto failure", "WSAEADDRNOTAVAIL:"})) << typed;
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

// Hands the exchange the unit's request, as from a host on the private link, and fails the
// chosen sends of the reply.
class RequestThenFailSends : public SocketFaults {
public:
    RequestThenFailSends(int linkIndex, std::vector<int> failingSends)
        : m_linkIndex(linkIndex), m_failingSends(std::move(failingSends)) {
        InstallSocketFaults(this);
    }
    ~RequestThenFailSends() override { InstallSocketFaults(nullptr); }

    int FailureFor(SocketCall call) override {
        if (call == SocketCall::Wait) {
            return EINTR;  // the request is handed over at once; its wait is not examined
        }
        if (call == SocketCall::Send) {
            ++m_sends;
            for (int failing : m_failingSends) {
                if (failing == m_sends) {
                    return ENOBUFS;
                }
            }
        }
        return 0;
    }

    bool DatagramFor(InjectedDatagram& datagram) override {
        if (m_requestGiven) {
            return false;
        }
        m_requestGiven = true;
        datagram.bytes.assign(300, 0);
        const std::uint8_t head[] = {1, 1, 6, 0, 0xCA, 0xFE, 0xF0, 0x0D};
        std::memcpy(datagram.bytes.data(), head, sizeof head);
        const std::uint8_t hardware[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
        std::memcpy(datagram.bytes.data() + bootp::kChaddr, hardware, sizeof hardware);
        datagram.from = MakeSocketAddress(htonl(INADDR_ANY), htons(68));
        datagram.interfaceIndex = m_linkIndex;
        return true;
    }

private:
    int m_linkIndex;
    std::vector<int> m_failingSends;
    bool m_requestGiven = false;
    int m_sends = 0;
};

// Its replies need a link to leave by, so it runs in a network of its own.
bool AnswerWithTwoOfFiveSendsFailing() {
    RecordedMessages recorded;
    CParametersDlg unit;
    unit.ParseHardwareAddress("12:34:56:78:9A:BC");
    const int link = AddPrivateLink("wtest0");
    const int before = OpenDescriptors();
    int result;
    {
        RequestThenFailSends faults(link, {2, 4});
        result = unit.ConfigureUnit();
    }
    const bool ok = result == 0 &&
                    recorded.Texts() == Strings{"sendto failure", "WSAENOBUFS", "sendto failure", "WSAENOBUFS"} &&
                    OpenDescriptors() == before && unit.m_packet[bootp::kXid] == 0xCA &&
                    unit.m_packet[bootp::kXid + 3] == 0x0D;
    if (!ok) {
        std::fprintf(stderr, "result %d, %zu messages\n", result, recorded.Texts().size());
    }
    return ok;
}

TEST(ConfigureUnit, FailedSendsAreEachReportedAndTheRestStillGoOut) {
    EXPECT_IN_PRIVATE_NETWORK(AnswerWithTwoOfFiveSendsFailing);
}

// Hands each receive the next of the given datagrams, all from the same sender on the same
// interface, then none.
class Datagrams : public SocketFaults {
public:
    Datagrams(std::vector<std::vector<std::uint8_t>> datagrams, sockaddr_in from, int interfaceIndex = 0)
        : m_datagrams(std::move(datagrams)), m_from(from), m_interfaceIndex(interfaceIndex) {
        InstallSocketFaults(this);
    }
    ~Datagrams() override { InstallSocketFaults(nullptr); }

    int FailureFor(SocketCall call) override {
        return call == SocketCall::Wait ? EINTR : 0;  // every wait ends at once
    }
    bool DatagramFor(InjectedDatagram& datagram) override {
        if (m_next >= m_datagrams.size()) {
            return false;
        }
        datagram.bytes = m_datagrams[m_next++];
        datagram.from = m_from;
        datagram.interfaceIndex = m_interfaceIndex;
        return true;
    }

private:
    std::vector<std::vector<std::uint8_t>> m_datagrams;
    sockaddr_in m_from;
    int m_interfaceIndex;
    std::size_t m_next = 0;
};

// The unit's request, 300 bytes, or another host's.
std::vector<std::uint8_t> Request(bool fromTheUnit) {
    std::vector<std::uint8_t> bytes(300, 0);
    bytes[0] = 1;
    const std::uint8_t hardware[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::memcpy(bytes.data() + bootp::kChaddr, hardware, sizeof hardware);
    if (!fromTheUnit) {
        bytes[bootp::kChaddr] = 0x02;
    }
    return bytes;
}

int g_pauses = 0;

void CountPause(std::chrono::milliseconds pause) {
    if (pause == kAttemptPause) {
        ++g_pauses;
    }
}

struct PauseRow {
    int matchingAttempt;  // 0: no attempt brings the unit's request
    int result;
    int pauses;
};

// Between two attempts the exchange pauses 100 ms, and after the last attempt it does not.
bool PausesBetweenAttempts() {
    const PauseRow rows[] = {{1, 0, 0}, {3, 0, 2}, {0, -1, kMaxReceiveAttempts - 1}};
    const int link = AddPrivateLink("wtest1");
    bool ok = link > 0;
    InstallAttemptPause(CountPause);
    for (const PauseRow& row : rows) {
        RecordedMessages recorded;
        CParametersDlg unit;
        unit.ParseHardwareAddress("12:34:56:78:9A:BC");
        std::vector<std::vector<std::uint8_t>> datagrams;
        for (int attempt = 1; attempt <= kMaxReceiveAttempts; ++attempt) {
            datagrams.push_back(Request(attempt == row.matchingAttempt));
        }
        g_pauses = 0;
        int result;
        {
            Datagrams faults(datagrams, MakeSocketAddress(inet_addr("198.51.100.9"), htons(68)), link);
            result = unit.ConfigureUnit();
        }
        if (result != row.result || g_pauses != row.pauses || !recorded.Texts().empty()) {
            std::fprintf(stderr, "match at %d: result %d, %d pauses, %zu messages\n", row.matchingAttempt, result,
                         g_pauses, recorded.Texts().size());
            ok = false;
        }
    }
    InstallAttemptPause(nullptr);
    return ok;
}

TEST(ConfigureUnit, PausesBetweenAttemptsAndNotAfterTheLast) {
    EXPECT_IN_PRIVATE_NETWORK(PausesBetweenAttempts);
}

}  // namespace
