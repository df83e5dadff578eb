// Who may be the unit: a datagram this host sent itself is never the unit's request, however it
// reached port 67, and the probe counts only an answer from the unit's address and port 161.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/bootp_exchange.h"
#include "net/host_interfaces.h"
#include "net/socket_faults.h"
#include "net/status_probe.h"
#include "private_network.h"
#include "scripted_fixture.h"
#include "unit/parameters_dlg.h"

namespace {

constexpr std::uint8_t kUnit[kHardwareAddressLength] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

bool Check(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
    }
    return condition;
}

std::vector<std::uint8_t> UnitRequest() {
    std::vector<std::uint8_t> request(300, 0);
    request[0] = 1;
    std::memcpy(request.data() + bootp::kChaddr, kUnit, sizeof kUnit);
    return request;
}

class HandOver : public SocketFaults {
public:
    explicit HandOver(InjectedDatagram datagram) : m_datagram(std::move(datagram)) { InstallSocketFaults(this); }
    ~HandOver() override { InstallSocketFaults(nullptr); }
    int FailureFor(SocketCall) override { return 0; }
    bool DatagramFor(InjectedDatagram& datagram) override {
        datagram = m_datagram;
        return true;
    }

private:
    InjectedDatagram m_datagram;
};

bool OpenServer(UdpSocket& socket) {
    return socket.Open() == 0 && socket.EnablePacketInfo() == 0 && socket.SetBroadcast() == 0 &&
           socket.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kBootpServerPort))) == 0;
}

// The unit's request as the kernel might report it: each arrival interface and sender.
bool OnlyARequestFromElsewhereMatches() {
    const int link = AddPrivateLink("wtest0");
    const int loopback = static_cast<int>(if_nametoindex("lo"));
    UdpSocket socket;
    HostInterfaces interfaces;
    if (!Check(link > 0 && OpenServer(socket) && interfaces.Open() == 0, "a link, the server socket and the table")) {
        return false;
    }
    struct Row {
        const char* name;
        int interfaceIndex;
        const char* sender;
        bool matches;
    };
    const Row rows[] = {
        {"on loopback from 127.0.0.1", loopback, "127.0.0.1", false},
        {"on loopback from 0.0.0.0", loopback, "0.0.0.0", false},
        {"on loopback from elsewhere", loopback, "198.51.100.9", false},
        {"on the link from this host's own address there", link, "198.51.100.1", false},
        {"on the link from this host's 127.0.0.1", link, "127.0.0.1", false},
        {"on the link from another host", link, "198.51.100.9", true},
        {"on the link from 0.0.0.0, as units send", link, "0.0.0.0", true},
        {"on no interface named, from another host", 0, "198.51.100.9", true},
    };
    bool ok = true;
    for (const Row& row : rows) {
        InjectedDatagram datagram;
        datagram.bytes = UnitRequest();
        datagram.from = MakeSocketAddress(inet_addr(row.sender), htons(68));
        datagram.interfaceIndex = row.interfaceIndex;
        HandOver handOver(datagram);
        std::uint8_t request[kPacketBufferSize];
        sockaddr_in from{};
        ok = Check(ReceiveUnitRequest(socket, interfaces, request, &from, 1, kUnit) == row.matches, row.name) && ok;
    }
    return ok;
}

// Sends the unit's request to port 67 at `to`, from an ordinary socket; with a link index, the
// send names that link as its way out (IP_PKTINFO), which any user may ask for.
void SendLocally(const char* to, int linkIndex) {
    const std::vector<std::uint8_t> request = UnitRequest();
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server = MakeSocketAddress(inet_addr(to), htons(kBootpServerPort));
    iovec data{const_cast<std::uint8_t*>(request.data()), request.size()};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &server;
    message.msg_namelen = sizeof server;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (linkIndex > 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = linkIndex;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    sendmsg(sender, &message, 0);
    close(sender);
}

// The same, through the kernel: to 127.0.0.1, and to this host's address on the link with the
// link named as the way out, which makes the datagram arrive as if on that link.
bool ALocalSenderNeverMatches() {
    const int link = AddPrivateLink("wtest0");
    UdpSocket socket;
    HostInterfaces interfaces;
    if (!Check(link > 0 && OpenServer(socket) && interfaces.Open() == 0, "a link, the server socket and the table")) {
        return false;
    }
    struct Row {
        const char* name;
        const char* to;
        int linkIndex;
    };
    const Row rows[] = {
        {"to 127.0.0.1", "127.0.0.1", 0},
        {"to this host's address on the link", "198.51.100.1", 0},
        {"to this host's address on the link, out of the link", "198.51.100.1", link},
    };
    bool ok = true;
    for (const Row& row : rows) {
        SendLocally(row.to, row.linkIndex);
        socket.WaitReadable(std::chrono::seconds(2));
        std::uint8_t request[kPacketBufferSize];
        sockaddr_in from{};
        ok = Check(!ReceiveUnitRequest(socket, interfaces, request, &from, 1, kUnit), row.name) &&
             Check(socket.LastReceiveBytes() == 300, std::string(row.name) + ": the datagram came") && ok;
    }
    return ok;
}

TEST(ReceiveUnitRequest, OnlyARequestFromAnotherHostMatches) { EXPECT_IN_PRIVATE_NETWORK(OnlyARequestFromElsewhereMatches); }

TEST(ReceiveUnitRequest, ARequestThisHostSentNeverMatches) { EXPECT_IN_PRIVATE_NETWORK(ALocalSenderNeverMatches); }

struct LengthRow {
    std::size_t length;
    bool matches;
};

// Only bytes the datagram brought are compared: exactly 34 bytes end with the whole hardware
// address and match; one byte fewer cuts it.
TEST(ReceiveUnitRequest, A34ByteRequestEndingInChaddrMatches) {
    const LengthRow rows[] = {{33, false}, {34, true}, {35, true}, {300, true}};
    for (const LengthRow& row : rows) {
        SCOPED_TRACE(row.length);
        InjectedDatagram datagram;
        datagram.bytes = UnitRequest();
        datagram.bytes.resize(row.length);
        datagram.from = MakeSocketAddress(inet_addr("198.51.100.9"), htons(68));
        HandOver handOver(datagram);
        UdpSocket socket;
        const HostInterfaces noInterfaces;
        std::uint8_t request[kPacketBufferSize] = {};
        sockaddr_in from{};
        EXPECT_EQ(ReceiveUnitRequest(socket, noInterfaces, request, &from, 1, kUnit), row.matches);
        EXPECT_EQ(socket.LastReceiveBytes(), static_cast<int>(row.length));
    }
}

struct AnswerRow {
    const char* name;
    const char* from;
    int port;
    std::size_t length;
    const char* shown;
};

// The probe's answer counts only from the unit's address and port 161, and only with bytes in
// it: the connect keeps others out, but a datagram that came in between the bind and the connect
// can be from anywhere.
TEST(AwaitStatusReply, CountsOnlyTheUnitsAnswer) {
    const AnswerRow rows[] = {
        {"the unit's answer", "192.0.2.50", kSnmpPort, 47, kUnitActiveText},
        {"the unit's address, another port", "192.0.2.50", kSnmpPort + 1, 47, kUnitNotActiveText},
        {"another address, port 161", "192.0.2.51", kSnmpPort, 47, kUnitNotActiveText},
        {"an empty datagram from the unit", "192.0.2.50", kSnmpPort, 0, kUnitNotActiveText},
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        RecordedMessages recorded;
        CParametersDlg unit;
        unit.m_unitAddr = MakeSocketAddress(inet_addr("192.0.2.50"), htons(kSnmpPort));
        InjectedDatagram answer;
        answer.bytes.assign(row.length, 0x30);
        answer.from = MakeSocketAddress(inet_addr(row.from), htons(static_cast<in_port_t>(row.port)));
        {
            HandOver handOver(answer);
            unit.AwaitStatusReply();
        }
        EXPECT_EQ(recorded.Texts(), std::vector<std::string>{row.shown});
    }
}

// A probe socket bound to 10001 and connected to 127.0.0.1:161 takes the answer from port 161
// only: a datagram from any other port is not even queued.
bool AConnectedProbeSocketTakesOnlyTheUnitsAnswer() {
    UdpSocket probe;
    if (!Check(probe.Open() == 0 && probe.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(10001))) == 0 &&
                   probe.Connect(MakeSocketAddress(inet_addr("127.0.0.1"), htons(161))) == 0,
               "open, bind and connect")) {
        return false;
    }
    const auto sendFrom = [](int port, std::uint8_t byte) {
        const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = MakeSocketAddress(inet_addr("127.0.0.1"), htons(static_cast<in_port_t>(port)));
        bind(sender, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        const sockaddr_in to = MakeSocketAddress(inet_addr("127.0.0.1"), htons(10001));
        sendto(sender, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        close(sender);
    };
    sendFrom(162, 0xAA);
    sendFrom(161, 0xBB);
    probe.WaitReadable(std::chrono::seconds(2));
    std::uint8_t buffer[300] = {};
    sockaddr_in from{};
    const int first = probe.ReceiveFrom(buffer, sizeof buffer, &from);
    const int second = probe.ReceiveFrom(buffer + 1, sizeof buffer - 1, &from);
    return Check(first == 1 && buffer[0] == 0xBB, "the first datagram queued is the one from port 161") &&
           Check(from.sin_port == htons(161), "its sender is port 161") &&
           Check(second == SOCKET_ERROR && LastSocketError() == WSAEWOULDBLOCK, "nothing else was queued");
}

TEST(UdpSocket, AConnectedSocketQueuesOnlyItsPeersDatagrams) {
    EXPECT_IN_PRIVATE_NETWORK(AConnectedProbeSocketTakesOnlyTheUnitsAnswer);
}

TEST(UdpSocket, ConnectRefusesTheUnconfiguredAndTheAllOnesAddress) {
    for (const char* address : {"0.0.0.0", "255.255.255.255"}) {
        UdpSocket socket;
        ASSERT_EQ(socket.Open(), 0);
        EXPECT_EQ(socket.Connect(MakeSocketAddress(inet_addr(address), htons(161))), SOCKET_ERROR) << address;
        EXPECT_EQ(LastSocketError(), WSAEADDRNOTAVAIL) << address;
    }
}

}  // namespace
