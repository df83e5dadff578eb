// The socket layer on Windows Sockets, with real sockets on the loopback interface of the
// namespace in which the Wine test runner started this program's wineserver: what the program
// relies on where Windows Sockets and POSIX differ, and the library's start and release on
// every path of the two exchanges.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "net/bootp_exchange.h"
#include "net/socket_faults.h"
#include "net/udp_socket.h"
#include "scripted_fixture.h"
#include "unit/parameters_dlg.h"

namespace {

using Strings = std::vector<std::string>;

constexpr in_port_t kTestPort = 4067;

// True while some part of the program still holds the socket library: only then can a socket
// be made without starting it first.
bool LibraryStillStarted() {
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe == INVALID_SOCKET) {
        return ::WSAGetLastError() != WSANOTINITIALISED;
    }
    ::closesocket(probe);
    return true;
}

// Fails the chosen call with the chosen errno (mapped to its Windows Sockets code).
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

TEST(ConfigureUnit, EachFailingSetUpStepReportsStepAndErrorAndReleasesTheLibrary) {
    const FaultRow rows[] = {
        {SocketCall::Startup, ENOBUFS, {"WSAStartup failed", "WSAENOBUFS"}},
        {SocketCall::Open, EMFILE, {"Invalid Socket returned", "WSAEMFILE:"}},
        {SocketCall::SetBroadcast, EACCES, {"Setting socket options failed", "WSAEACCES:"}},
        {SocketCall::EnablePacketInfo, ENOPROTOOPT, {"Setting socket options failed", "Unrecognized Error"}},
        {SocketCall::Bind, EADDRINUSE, {"Bind error", "Unrecognized Error"}},
        {SocketCall::Bind, EADDRNOTAVAIL, {"Bind error", "WSAEADDRNOTAVAIL:"}},
    };
    ASSERT_FALSE(LibraryStillStarted());
    for (const FaultRow& row : rows) {
        RecordedMessages recorded;
        FailOne fault(row.call, row.error);
        CParametersDlg unit;
        EXPECT_EQ(unit.ConfigureUnit(), -1);
        EXPECT_EQ(recorded.Texts(), row.messages) << static_cast<int>(row.call);
        EXPECT_FALSE(LibraryStillStarted()) << static_cast<int>(row.call);
    }
}

TEST(SendStatusProbe, EachFailingStepReportsStepAndErrorAndReleasesTheLibrary) {
    const FaultRow rows[] = {
        {SocketCall::Startup, EINVAL, {"WSAStartup failed", "Unrecognized Error"}},
        {SocketCall::Open, ENFILE, {"Invalid Socket returned", "WSAEMFILE:"}},
        {SocketCall::SetBroadcast, EPERM, {"Setting socket options failed", "WSAEACCES:"}},
        {SocketCall::SetNonBlocking, EINVAL, {"Setting socket options failed", "Unrecognized Error"}},
        {SocketCall::Bind, EADDRINUSE, {"Bind error", "Unrecognized Error"}},
        {SocketCall::Send, ENETUNREACH, {"sendto failure", "WSAENETUNREACH:"}},
    };
    for (const FaultRow& row : rows) {
        RecordedMessages recorded;
        FailOne fault(row.call, row.error);
        CParametersDlg unit;
        ASSERT_EQ(unit.ParseDottedAddress("127.0.0.1", IDC_IP_ADDRESS), 0);
        EXPECT_EQ(unit.SendStatusProbe(), -1);
        EXPECT_EQ(recorded.Texts(), row.messages) << static_cast<int>(row.call);
        EXPECT_FALSE(unit.m_socket.IsOpen());
        EXPECT_FALSE(LibraryStillStarted()) << static_cast<int>(row.call);
    }
}

// Windows Sockets refuses 0.0.0.0 by itself; the all-ones address is refused by the layer.
TEST(SendStatusProbe, RefusesTheUnconfiguredAndTheAllOnesAddress) {
    for (const char* typed : {"", "255.255.255.255"}) {
        RecordedMessages recorded;
        CParametersDlg unit;
        unit.ParseDottedAddress(typed, IDC_IP_ADDRESS);
        EXPECT_EQ(unit.SendStatusProbe(), -1);
        EXPECT_EQ(recorded.Texts(), (Strings{"sendto failure", "WSAEADDRNOTAVAIL:"})) << typed;
        EXPECT_FALSE(LibraryStillStarted());
    }
}

TEST(Verify, AnAnswerOnLoopbackIsActiveAndTheLibraryIsReleasedAfterwards) {
    UdpSocket agent;
    ASSERT_EQ(agent.StartLibrary(), 0);
    ASSERT_EQ(agent.Open(), 0);
    ASSERT_EQ(agent.Bind(MakeSocketAddress(htonl(INADDR_LOOPBACK), htons(kSnmpPort))), 0);
    RecordedMessages recorded;
    CParametersDlg unit;
    ASSERT_EQ(unit.ParseDottedAddress("127.0.0.1", IDC_IP_ADDRESS), 0);
    ASSERT_EQ(unit.SendStatusProbe(), 0);
    std::uint8_t request[kPacketBufferSize];
    sockaddr_in from{};
    ASSERT_EQ(agent.WaitReadable(std::chrono::seconds(5)), 1);
    ASSERT_EQ(agent.ReceiveFrom(request, sizeof request, &from), kStatusProbeLength);
    EXPECT_EQ(from.sin_port, htons(kProbeLocalPort));
    const std::uint8_t answer[] = {0x30, 0x00};
    ASSERT_EQ(agent.SendTo(answer, sizeof answer, from), static_cast<int>(sizeof answer));
    ::Sleep(200);
    unit.AwaitStatusReply();
    EXPECT_EQ(recorded.Texts(), (Strings{kUnitActiveText}));
    agent.Close();
    EXPECT_FALSE(LibraryStillStarted());
}

class LoopbackPair : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_receiver.StartLibrary(), 0);
        ASSERT_EQ(m_receiver.Open(), 0);
        ASSERT_EQ(m_receiver.EnablePacketInfo(), 0);
        ASSERT_EQ(m_receiver.Bind(MakeSocketAddress(htonl(INADDR_LOOPBACK), htons(kTestPort))), 0);
        ASSERT_EQ(m_sender.StartLibrary(), 0);
        ASSERT_EQ(m_sender.Open(), 0);
    }

    int Send(const std::vector<std::uint8_t>& datagram) {
        return m_sender.SendTo(datagram.data(), static_cast<int>(datagram.size()),
                               MakeSocketAddress(htonl(INADDR_LOOPBACK), htons(kTestPort)));
    }

    UdpSocket m_receiver;
    UdpSocket m_sender;
};

// Received whole and cut to the buffer by the layer, an over-long datagram still names its
// interface, and its receive fails as Windows Sockets reports it.
TEST_F(LoopbackPair, AnOverLongDatagramFailsWithItsFirstBytesAndItsInterface) {
    std::vector<std::uint8_t> datagram(400);
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        datagram[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(Send(datagram), 400);
    ASSERT_EQ(m_receiver.WaitReadable(std::chrono::seconds(5)), 1);
    std::uint8_t buffer[kPacketBufferSize + 1] = {};
    buffer[kPacketBufferSize] = 0xEE;
    sockaddr_in from{};
    EXPECT_EQ(m_receiver.ReceiveFrom(buffer, kPacketBufferSize, &from), SOCKET_ERROR);
    EXPECT_EQ(LastSocketError(), WSAEMSGSIZE);
    EXPECT_EQ(m_receiver.LastReceiveBytes(), kPacketBufferSize);
    EXPECT_NE(m_receiver.LastReceiveInterface(), 0);
    EXPECT_EQ(std::memcmp(buffer, datagram.data(), kPacketBufferSize), 0);
    EXPECT_EQ(buffer[kPacketBufferSize], 0xEE) << "nothing is written beyond the buffer";
}

TEST_F(LoopbackPair, ADatagramThatFitsIsTakenWhole) {
    const std::vector<std::uint8_t> datagram(34, 0x5A);
    ASSERT_EQ(Send(datagram), 34);
    ASSERT_EQ(m_receiver.WaitReadable(std::chrono::seconds(5)), 1);
    std::uint8_t buffer[kPacketBufferSize] = {};
    sockaddr_in from{};
    EXPECT_EQ(m_receiver.ReceiveFrom(buffer, kPacketBufferSize, &from), 34);
    EXPECT_EQ(m_receiver.LastReceiveBytes(), 34);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(LoopbackPair, AReceiveWithNothingQueuedFailsAtOnce) {
    std::uint8_t buffer[kPacketBufferSize];
    sockaddr_in from{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_receiver.ReceiveFrom(buffer, kPacketBufferSize, &from), SOCKET_ERROR);
    EXPECT_EQ(LastSocketError(), WSAEWOULDBLOCK);
    EXPECT_EQ(m_receiver.LastReceiveBytes(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A message box's own calls reset the system's last error; the program's copy stays.
TEST_F(LoopbackPair, TheProgramsCopyOfTheLastErrorOutlivesTheSystems) {
    UdpSocket second;
    ASSERT_EQ(second.StartLibrary(), 0);
    ASSERT_EQ(second.Open(), 0);
    EXPECT_EQ(second.Bind(MakeSocketAddress(htonl(INADDR_LOOPBACK), htons(kTestPort))), SOCKET_ERROR);
    ::WSASetLastError(0);
    EXPECT_EQ(LastSocketError(), WSAEADDRINUSE);
}

}  // namespace
