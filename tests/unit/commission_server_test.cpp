// The commissioning server driven with requests, answers and the time, its sends captured: what
// goes out, what it reports, when a unit counts as configured and verified, and when it ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "commission_request.h"
#include "net/status_probe.h"
#include "unit/parameters_dlg.h"

namespace {

using std::chrono::seconds;

struct Sent {
    std::vector<std::uint8_t> packet;
    int interfaceIndex;  // a broadcast's interface, -1 for a send to a relay or a probe
    in_addr_t to;        // the relay or the probed unit, 0 for a broadcast
};

class CapturingTransport : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) override {
        sent.push_back({{packet, packet + length}, interfaceIndex, 0});
        return 0;
    }
    int SendToRelay(const std::uint8_t* packet, int length, in_addr_t relay) override {
        sent.push_back({{packet, packet + length}, -1, relay});
        return 0;
    }
    int SendProbe(in_addr_t address) override {
        probes.push_back(address);
        return 0;
    }
    std::vector<Sent> sent;
    std::vector<in_addr_t> probes;
};

class RecordingObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent& event) override { kinds.push_back(event.kind); }
    std::vector<EventKind> kinds;
};

const in_addr_t kServer = Ip(192, 0, 2, 1);
const std::uint8_t kUnitHw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

UnitSettings Unit(std::uint8_t last = 0xBC, in_addr_t ip = Ip(192, 0, 2, 20)) {
    UnitSettings unit;
    std::memcpy(unit.hardwareAddress, kUnitHw, 6);
    unit.hardwareAddress[5] = last;
    unit.ipAddress = ip;
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = kServer;
    return unit;
}

class CommissionServerTest : public ::testing::Test {
protected:
    void Make(std::vector<UnitSettings> units, VerifyMode verify = VerifyMode::kSnmp) {
        ServerSettings settings;
        settings.verify = verify;
        settings.verifyWithin = seconds(10);
        server = std::make_unique<CommissionServer>(std::move(units), settings, transport, observer);
    }
    void Request(const TestRequest& request, const ArrivalInterface& arrival) {
        const std::vector<std::uint8_t> bytes = RequestBytes(request);
        server->HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, wall);
    }
    void Request(const TestRequest& request) { Request(request, kArrival); }
    void Answer(in_addr_t from, int port = kSnmpPort) {
        server->HandleProbeAnswer(MakeSocketAddress(from, htons(static_cast<in_port_t>(port))), wall);
    }
    void Advance(seconds by) {
        now += by;
        server->HandleTimer(now, wall);
    }
    static TestRequest Dhcp(int type, in_addr_t requested = 0, in_addr_t serverId = 0) {
        TestRequest r;
        r.messageType = type;
        r.requested = requested;
        r.server = serverId;
        return r;
    }

    const ArrivalInterface kArrival{3, "eth1", kServer, false};
    CapturingTransport transport;
    RecordingObserver observer;
    std::unique_ptr<CommissionServer> server;
    SteadyTime now{seconds(1000)};
    WallTime wall{};
};

// The specified reply has flags 00 00 whatever the request's were: it writes its own.
TEST_F(CommissionServerTest, BootpReplyIsTheSpecifiedOneFiveTimes) {
    const std::uint16_t sentFlags[] = {0x0000, 0x8000};
    for (const std::uint16_t flags : sentFlags) {
        SCOPED_TRACE(flags);
        transport.sent.clear();
        observer.kinds.clear();
        Make({Unit()}, VerifyMode::kNone);
        TestRequest request;
        SetFlags(request, flags);
        Request(request);
        CParametersDlg dialog;
        ASSERT_EQ(dialog.ParseDottedAddress("192.0.2.20", IDC_IP_ADDRESS), 0);
        ASSERT_EQ(dialog.ParseDottedAddress("255.255.255.0", IDC_SUBNET_MASK), 0);
        ASSERT_EQ(dialog.ParseDottedAddress("192.0.2.1", IDC_DEFAULT_GATEWAY), 0);
        ASSERT_EQ(dialog.ParseHardwareAddress("12:34:56:78:9A:BC"), 0);
        const std::uint8_t xid[] = {0xDE, 0xAD, 0xBE, 0xEF};
        std::uint32_t rawXid;
        std::memcpy(&rawXid, xid, 4);
        dialog.BuildBootpReply(rawXid);
        const std::vector<std::uint8_t> specified(dialog.m_packet, dialog.m_packet + kBootpReplyLength);

        ASSERT_EQ(transport.sent.size(), 5u);
        for (const Sent& sent : transport.sent) {
            EXPECT_EQ(sent.packet, specified);
            EXPECT_EQ(sent.interfaceIndex, 3);
        }
        EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kReplied, EventKind::kConfigured}));
        EXPECT_EQ(transport.sent[0].packet[10], 0x00);
        EXPECT_EQ(transport.sent[0].packet[11], 0x00);
        EXPECT_TRUE(server->Finished());
        EXPECT_TRUE(server->Succeeded());
        EXPECT_EQ(server->Progress()[0].protocol, Protocol::kBootp);
    }
}

TEST_F(CommissionServerTest, RelayedBootpReplyDiffersOnlyInGiaddrAndGoesOnceToTheRelay) {
    Make({Unit()}, VerifyMode::kNone);
    Request(TestRequest{});
    const std::vector<std::uint8_t> broadcast = transport.sent.at(0).packet;
    transport.sent.clear();
    TestRequest relayed;
    relayed.giaddr = Ip(198, 51, 100, 1);
    Request(relayed);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].to, Ip(198, 51, 100, 1));
    std::vector<std::uint8_t> expected = broadcast;
    const std::uint8_t giaddr[] = {198, 51, 100, 1};
    std::copy(giaddr, giaddr + 4, expected.begin() + 24);
    EXPECT_EQ(transport.sent[0].packet, expected);
}

TEST_F(CommissionServerTest, DhcpUnitIsConfiguredByTheAckAndVerifiedByItsAnswer) {
    Make({Unit()});
    Request(Dhcp(dhcp::kDiscover));
    EXPECT_FALSE(server->Progress()[0].configured);  // an offer configures nothing
    EXPECT_FALSE(server->NextDeadline());
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].packet[242], dhcp::kOffer);
    EXPECT_EQ(transport.sent[1].packet[242], dhcp::kAck);
    EXPECT_TRUE(server->Progress()[0].configured);
    EXPECT_EQ(server->Progress()[0].protocol, Protocol::kDhcp);
    EXPECT_FALSE(server->Finished());

    // The first probe 2 s after the ACK, then every 2 s.
    EXPECT_EQ(server->NextDeadline(), now + seconds(2));
    Advance(seconds(1));
    EXPECT_TRUE(transport.probes.empty());
    Advance(seconds(1));
    EXPECT_EQ(transport.probes, std::vector<in_addr_t>{Ip(192, 0, 2, 20)});
    EXPECT_EQ(server->NextDeadline(), now + seconds(2));
    Advance(seconds(2));
    EXPECT_EQ(transport.probes.size(), 2u);

    // Only the unit's address at port 161 counts.
    Answer(Ip(192, 0, 2, 20), 162);
    Answer(Ip(192, 0, 2, 21));
    EXPECT_FALSE(server->Finished());
    Answer(Ip(192, 0, 2, 20));
    EXPECT_TRUE(server->Finished());
    EXPECT_TRUE(server->Succeeded());
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kOffered, EventKind::kAcknowledged,
                                                      EventKind::kConfigured, EventKind::kActive}));
    Advance(seconds(2));
    EXPECT_EQ(transport.probes.size(), 2u);  // no probe after the answer
}

TEST_F(CommissionServerTest, UnitThatNeverAnswersIsNotActiveAfterItsWindow) {
    Make({Unit()});
    Request(TestRequest{});
    for (int i = 0; i < 5; ++i) {
        Advance(seconds(2));
    }
    // Probes at 2, 4, 6 and 8 s; at 10 s the window of 10 s is over.
    EXPECT_EQ(transport.probes.size(), 4u);
    EXPECT_TRUE(server->Finished());
    EXPECT_FALSE(server->Succeeded());
    EXPECT_EQ(server->Progress()[0].verification, VerifyState::kNotActive);
    EXPECT_EQ(observer.kinds.back(), EventKind::kNotActive);
    EXPECT_FALSE(server->NextDeadline());
}

TEST_F(CommissionServerTest, PingAnswersCountFromTheUnitsAddressOnAnyPort) {
    Make({Unit()}, VerifyMode::kPing);
    Request(TestRequest{});
    Advance(seconds(2));
    Answer(Ip(192, 0, 2, 20), 0);
    EXPECT_TRUE(server->Succeeded());
}

TEST_F(CommissionServerTest, EndsOnlyWhenEveryUnitIsConfigured) {
    Make({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))}, VerifyMode::kNone);
    TestRequest first;
    first.hardware[5] = 0x01;
    Request(first);
    EXPECT_FALSE(server->Finished());
    Request(first);  // it rebooted and asks again: answered again
    EXPECT_EQ(transport.sent.size(), 10u);
    EXPECT_FALSE(server->Finished());
    TestRequest second;
    second.hardware[5] = 0x02;
    Request(second);
    EXPECT_TRUE(server->Finished());
}

TEST_F(CommissionServerTest, DeclinedUnitIsNoLongerConfigured) {
    Make({Unit()});
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20)));
    EXPECT_TRUE(server->Progress()[0].configured);
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20), kServer));
    EXPECT_FALSE(server->Progress()[0].configured);
    EXPECT_EQ(observer.kinds.back(), EventKind::kDeclined);
    EXPECT_EQ(transport.sent.size(), 1u);  // nothing answers a decline
    Advance(seconds(2));
    EXPECT_TRUE(transport.probes.empty());  // nor is the declined address probed
    EXPECT_FALSE(server->Finished());
}

TEST_F(CommissionServerTest, UnlistedUnitIsShownOnceAMinute) {
    Make({Unit()});
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    Request(stranger);
    Request(stranger);
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kHeard});
    now += seconds(60);
    Request(stranger);
    EXPECT_EQ(observer.kinds.size(), 2u);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(CommissionServerTest, LoopbackIsNeverAUnit) {
    Make({Unit()});
    Request(TestRequest{}, ArrivalInterface{1, "lo", Ip(127, 0, 0, 1), true});
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());
}

TEST_F(CommissionServerTest, InterfaceWithoutAnAddressGetsBootpOnlyAndOneWarning) {
    Make({Unit()}, VerifyMode::kNone);
    const ArrivalInterface bare{4, "eth2", 0, false};
    Request(Dhcp(dhcp::kDiscover), bare);
    Request(Dhcp(dhcp::kDiscover), bare);
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kNoAddressHere});
    Request(TestRequest{}, bare);
    EXPECT_EQ(transport.sent.size(), 5u);
}

TEST_F(CommissionServerTest, RequestForAnotherServerIsShownAndNotAnswered) {
    Make({Unit()});
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), Ip(192, 0, 2, 9)));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kHeard});
    EXPECT_FALSE(server->Progress()[0].configured);
}

}  // namespace
