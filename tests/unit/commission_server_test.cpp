// The commissioning server driven with requests, answers and the time, its sends captured: what
// goes out, what it reports, when a unit counts as configured and verified, and when it ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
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
    int interfaceIndex;  // a broadcast's or a unicast's interface, -1 for a send to a relay or a probe
    in_addr_t to;        // the relay, the client's own address or the probed unit, 0 for a broadcast
};

// Captures what goes out; the next `failNext` sends of replies fail instead, as a full send
// buffer would fail them.
class CapturingTransport : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) override {
        if (Fails()) {
            return WSAENOBUFS;
        }
        sent.push_back({{packet, packet + length}, interfaceIndex, 0});
        return 0;
    }
    // Takes up to `copiesPerCall` copies of a burst at once, as sendmmsg does; they never fail.
    int SendBroadcastCopies(const std::uint8_t* packet, int length, int interfaceIndex, int copies) override {
        const int taken = std::min(copies, copiesPerCall);
        for (int copy = 0; copy < taken; ++copy) {
            sent.push_back({{packet, packet + length}, interfaceIndex, 0});
        }
        return taken;
    }
    int SendUnicast(const std::uint8_t* packet, int length, in_addr_t to, int interfaceIndex) override {
        if (Fails()) {
            return WSAENOBUFS;
        }
        sent.push_back({{packet, packet + length}, interfaceIndex, to});
        return 0;
    }
    int SendToRelay(const std::uint8_t* packet, int length, in_addr_t relay) override {
        if (Fails()) {
            return WSAENOBUFS;
        }
        sent.push_back({{packet, packet + length}, -1, relay});
        return 0;
    }
    int SendProbe(in_addr_t address, std::uint32_t requestId) override {
        probes.push_back(address);
        probeIds.push_back(requestId);
        return 0;
    }
    std::vector<Sent> sent;
    std::vector<in_addr_t> probes;
    std::vector<std::uint32_t> probeIds;
    int failNext = 0;
    int copiesPerCall = 0;

private:
    bool Fails() {
        if (failNext == 0) {
            return false;
        }
        --failNext;
        return true;
    }
};

class RecordingObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent& event) override { kinds.push_back(event.kind); }
    std::vector<EventKind> kinds;
};

const in_addr_t kServer = Ip(192, 0, 2, 1);
const InterfaceAddress kEth1[] = {{kServer, Ip(255, 255, 255, 0)}};
// An interface on another link, with the unit's subnet behind a relay there.
const InterfaceAddress kEth2[] = {{Ip(198, 51, 100, 1), Ip(255, 255, 255, 0)}};
const InterfaceAddress kBothLinks[] = {kEth1[0], kEth2[0]};
const in_addr_t kRelayInUnitsSubnet = Ip(192, 0, 2, 254);
const InterfaceAddress kLoopback[] = {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)}};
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
    // The agent at `from` answers with the request-id of that unit's probes, unless told another.
    void Answer(in_addr_t from, int port = kSnmpPort, std::optional<std::int64_t> id = std::nullopt) {
        std::int64_t carried = 0;
        for (std::size_t i = 0; i < server->Units().size(); ++i) {
            if (server->Units()[i].ipAddress == from) {
                carried = server->Progress()[i].probeId;
            }
        }
        AnswerWith(from, port, SnmpGetResponse(id.value_or(carried)));
    }
    void AnswerWith(in_addr_t from, int port, const std::vector<std::uint8_t>& bytes) {
        server->HandleProbeAnswer(MakeSocketAddress(from, htons(static_cast<in_port_t>(port))), bytes, now, wall);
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

    const ArrivalInterface kArrival{3, "eth1", kEth1, kBothLinks, false, false};
    const ArrivalInterface kBehindRelay{4, "eth2", kEth2, kBothLinks, false, false};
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

// The burst goes out in one call as far as the transport takes it; the copies it leaves go one at
// a time, and one of them that fails is told of and not counted.
TEST_F(CommissionServerTest, BootpBurstIsFiveCopiesHoweverTheTransportTakesThem) {
    struct Case {
        int copiesPerCall;
        int failNext;
        std::size_t sent;
        std::vector<EventKind> kinds;
    };
    const std::vector<EventKind> replied = {EventKind::kReplied, EventKind::kConfigured};
    const std::vector<EventKind> oneFailed = {EventKind::kSendFailed, EventKind::kReplied, EventKind::kConfigured};
    const Case cases[] = {
        {0, 0, 5, replied}, {5, 0, 5, replied}, {8, 1, 5, replied}, {2, 0, 5, replied}, {2, 1, 4, oneFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copiesPerCall << " at once, " << c.failNext << " failing");
        transport.sent.clear();
        transport.copiesPerCall = c.copiesPerCall;
        transport.failNext = c.failNext;
        observer.kinds.clear();
        Make({Unit()}, VerifyMode::kNone);
        Request(TestRequest{});
        ASSERT_EQ(transport.sent.size(), c.sent);
        for (const Sent& sent : transport.sent) {
            EXPECT_EQ(sent.packet, transport.sent[0].packet);
            EXPECT_EQ(sent.interfaceIndex, 3);
        }
        EXPECT_EQ(observer.kinds, c.kinds);
    }
}

// RFC 1542: the relay reads the broadcast bit in the reply, so a relayed reply carries the
// request's flags; a direct one stays the specified reply.
TEST_F(CommissionServerTest, RelayedBootpReplyDiffersInGiaddrAndFlagsAndGoesOnceToTheRelay) {
    Make({Unit()}, VerifyMode::kNone);
    Request(TestRequest{});
    const std::vector<std::uint8_t> broadcast = transport.sent.at(0).packet;
    transport.sent.clear();
    now += seconds(1);  // past the one burst a second
    TestRequest relayed;
    relayed.giaddr = kRelayInUnitsSubnet;
    Request(relayed, kBehindRelay);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].to, kRelayInUnitsSubnet);
    std::vector<std::uint8_t> expected = broadcast;
    const std::uint8_t giaddr[] = {192, 0, 2, 254};
    std::copy(giaddr, giaddr + 4, expected.begin() + 24);
    expected[10] = 0x80;  // the request's flags
    expected[11] = 0x01;
    EXPECT_EQ(transport.sent[0].packet, expected);
}

// Every send takes the reply's own length: a reply that grew for its echo goes out whole, by
// every path, and an option left out is told before the reply's own line.
TEST_F(CommissionServerTest, RepliesGrownForTheirEchoGoOutWholeAndWhatIsLeftOutIsTold) {
    struct Case {
        const char* name;
        int messageType;  // 0: BOOTP
        bool relayed;
        std::size_t identifierLength;
        std::size_t informationLength;
        int maxMessageSize;
        std::size_t sends;
        std::size_t length;
        std::vector<EventKind> kinds;
    };
    const Case cases[] = {
        {"relayed offer, 82 of 255", dhcp::kDiscover, true, 0, 255, 0, 1, 525, {EventKind::kOffered}},
        {"relayed offer, 61 left out", dhcp::kDiscover, true, 255, 255, 0, 1, 525,
         {EventKind::kOptionLeftOut, EventKind::kOffered}},
        {"relayed offer, option 57 holds both", dhcp::kDiscover, true, 255, 255, 1000, 1, 782, {EventKind::kOffered}},
        {"broadcast offer, 82 of 100", dhcp::kDiscover, false, 0, 100, 0, 1, 370, {EventKind::kOffered}},
        {"relayed BOOTP, 82 of 255", 0, true, 0, 255, 0, 1, 510, {EventKind::kReplied, EventKind::kConfigured}},
        {"BOOTP burst, 82 of 255", 0, false, 0, 255, 0, 5, 510, {EventKind::kReplied, EventKind::kConfigured}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make({Unit()}, VerifyMode::kNone);
        transport.sent.clear();
        transport.copiesPerCall = 2;
        observer.kinds.clear();
        TestRequest r = Dhcp(c.messageType);
        r.giaddr = c.relayed ? kRelayInUnitsSubnet : 0;
        r.clientIdentifier.assign(c.identifierLength, 0x61);
        r.relayAgentInformation.assign(c.informationLength, 0x82);
        r.maxMessageSize = c.maxMessageSize;
        Request(r, c.relayed ? kBehindRelay : kArrival);
        ASSERT_EQ(transport.sent.size(), c.sends);
        for (const Sent& sent : transport.sent) {
            EXPECT_EQ(sent.packet.size(), c.length);
            EXPECT_EQ(sent.packet.back(), 255);
        }
        EXPECT_EQ(observer.kinds, c.kinds);
    }
}

TEST_F(CommissionServerTest, DhcpUnitIsConfiguredByTheAckAndVerifiedByItsAnswer) {
    Make({Unit()});
    Request(Dhcp(dhcp::kDiscover));
    EXPECT_FALSE(server->Progress()[0].Configured());  // an offer configures nothing
    EXPECT_FALSE(server->NextDeadline());
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].packet[242], dhcp::kOffer);
    EXPECT_EQ(transport.sent[1].packet[242], dhcp::kAck);
    EXPECT_TRUE(server->Progress()[0].Configured());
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
    now += seconds(1);
    Request(first);  // it rebooted and asks again: answered again
    EXPECT_EQ(transport.sent.size(), 10u);
    EXPECT_FALSE(server->Finished());
    TestRequest second;
    second.hardware[5] = 0x02;
    Request(second);
    EXPECT_TRUE(server->Finished());
}

// RFC 2131 4.3.3: a DHCPDECLINE that names this server and the unit's address marks the address
// not available: it is not offered again, the configuration that went out stays, and the run
// fails the unit. One that does not name both is not believed.
TEST_F(CommissionServerTest, DeclinedUnitStaysConfiguredAndFailsTheRun) {
    Make({Unit()});
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20)));
    EXPECT_TRUE(server->Progress()[0].Configured());
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20)));                           // no server identifier
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 99), kServer));                  // another address
    Request(Dhcp(dhcp::kDecline, 0, kServer));                                  // no address
    EXPECT_FALSE(server->Progress()[0].Declined());
    EXPECT_EQ(observer.kinds.back(), EventKind::kConfigured);
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20), Ip(198, 51, 100, 1)));      // this host's other address
    EXPECT_TRUE(server->Progress()[0].Configured());
    EXPECT_TRUE(server->Progress()[0].Declined());
    EXPECT_EQ(observer.kinds.back(), EventKind::kDeclined);
    EXPECT_EQ(transport.sent.size(), 1u);  // nothing answers a decline
    Advance(seconds(2));
    EXPECT_TRUE(transport.probes.empty());  // nor is the declined address probed
    EXPECT_TRUE(server->Finished());
    EXPECT_FALSE(server->Succeeded());
    Request(Dhcp(dhcp::kDiscover));
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 1u);  // the address is not offered again
    EXPECT_EQ(observer.kinds.back(), EventKind::kDeclined);
}

// RFC 2131 4.1: with giaddr 0 and ciaddr set, DHCPACK goes to ciaddr (out of the arrival
// interface); a DHCPNAK is still broadcast.
TEST_F(CommissionServerTest, RenewingAndInformingUnitsAreAnsweredAtTheirAddress) {
    Make({Unit()}, VerifyMode::kNone);
    TestRequest renewing = Dhcp(dhcp::kRequest);
    renewing.ciaddr = Ip(192, 0, 2, 20);
    TestRequest informing = Dhcp(dhcp::kInform);
    informing.ciaddr = Ip(192, 0, 2, 20);
    TestRequest elsewhere = Dhcp(dhcp::kRequest);
    elsewhere.ciaddr = Ip(192, 0, 2, 99);
    Request(renewing);
    Request(informing);
    Request(elsewhere);
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.sent[0].to, Ip(192, 0, 2, 20));
    EXPECT_EQ(transport.sent[0].interfaceIndex, 3);
    EXPECT_EQ(transport.sent[0].packet[242], dhcp::kAck);
    EXPECT_EQ(transport.sent[1].to, Ip(192, 0, 2, 20));
    EXPECT_EQ(transport.sent[1].packet[242], dhcp::kAck);
    EXPECT_EQ(transport.sent[2].to, 0u);
    EXPECT_EQ(transport.sent[2].packet[242], dhcp::kNak);
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kAcknowledged, EventKind::kConfigured,
                                                      EventKind::kInformed, EventKind::kRefused}));
}

// A link with two addresses: the unit is told the one in its subnet.
TEST_F(CommissionServerTest, ServerIdentifierIsThisHostsAddressInTheUnitsSubnet) {
    Make({Unit(0xBC, Ip(198, 51, 100, 20))}, VerifyMode::kNone);
    const InterfaceAddress twoSubnets[] = {kEth1[0], kEth2[0]};
    Request(Dhcp(dhcp::kDiscover), ArrivalInterface{3, "eth1", twoSubnets, twoSubnets, false, false});
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(transport.sent[0].packet.begin() + 245, transport.sent[0].packet.begin() + 249),
              (std::vector<std::uint8_t>{198, 51, 100, 1}));
}

// Not on the link: one line until it is served, and the summary's reason; a bad giaddr: a line
// per fault in a row, nothing sent.
TEST_F(CommissionServerTest, UnitOffItsLinkAndBadRelaysAreNotAnswered) {
    Make({Unit()}, VerifyMode::kNone);
    Request(Dhcp(dhcp::kDiscover), kBehindRelay);
    Request(Dhcp(dhcp::kDiscover), kBehindRelay);
    TestRequest fromAnotherRelay = Dhcp(dhcp::kDiscover);
    fromAnotherRelay.giaddr = Ip(203, 0, 113, 1);
    Request(fromAnotherRelay, kBehindRelay);
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kNotOnLink});
    EXPECT_TRUE(server->Progress()[0].NotOnLink());
    TestRequest loopback = Dhcp(dhcp::kDiscover);
    loopback.giaddr = Ip(127, 0, 0, 1);
    TestRequest onOwnLink = Dhcp(dhcp::kDiscover);
    onOwnLink.giaddr = Ip(198, 51, 100, 7);
    Request(loopback, kBehindRelay);
    Request(loopback, kBehindRelay);
    Request(onOwnLink, kBehindRelay);
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kNotOnLink, EventKind::kBadRelay,
                                                      EventKind::kBadRelay}));
    EXPECT_TRUE(transport.sent.empty());
    Request(TestRequest{});
    EXPECT_FALSE(server->Progress()[0].NotOnLink());
    EXPECT_TRUE(server->Succeeded());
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
    Request(TestRequest{}, ArrivalInterface{1, "lo", kLoopback, kLoopback, true, true});
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());
}

TEST_F(CommissionServerTest, InterfaceWithoutAnAddressGetsBootpOnlyAndOneWarning) {
    Make({Unit()}, VerifyMode::kNone);
    const ArrivalInterface bare{4, "eth2", {}, kEth1, false, false};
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
    EXPECT_FALSE(server->Progress()[0].Configured());
}

TEST_F(CommissionServerTest, DatagramFromThisHostIsNeverAUnits) {
    Make({Unit()});
    ArrivalInterface ownSender = kArrival;
    ownSender.fromThisHost = true;
    Request(TestRequest{}, ownSender);
    Request(Dhcp(dhcp::kDiscover), ownSender);
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    Request(stranger, ownSender);
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());
    EXPECT_FALSE(server->Progress()[0].Configured());
}

// Each unit's probes carry a request-id of its own, and only a GetResponse from the unit's
// address and port 161 that carries it makes the unit active.
TEST_F(CommissionServerTest, OnlyTheAnswerWithTheUnitsRequestIdCounts) {
    Make({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))});
    const std::uint32_t id = server->Progress()[0].probeId;
    EXPECT_NE(id, server->Progress()[1].probeId);
    EXPECT_GE(id, kFirstFullRequestId);
    EXPECT_LE(id, kLastFullRequestId);
    TestRequest request;
    request.hardware[5] = 0x01;
    Request(request);
    Advance(seconds(2));
    ASSERT_EQ(transport.probeIds, std::vector<std::uint32_t>{id});

    std::vector<std::uint8_t> getRequest = SnmpGetResponse(id);
    getRequest[13] = 0xA0;  // the same message as a GetRequest
    struct Forged {
        const char* what;
        in_addr_t from;
        int port;
        std::vector<std::uint8_t> bytes;
    };
    const Forged forged[] = {
        {"one byte", Ip(192, 0, 2, 21), kSnmpPort, {0x4A}},
        {"verify's request-id", Ip(192, 0, 2, 21), kSnmpPort, SnmpGetResponse(kStatusProbeRequestId)},
        {"the next request-id", Ip(192, 0, 2, 21), kSnmpPort, SnmpGetResponse(id + 1)},
        {"the other unit's request-id", Ip(192, 0, 2, 21), kSnmpPort,
         SnmpGetResponse(server->Progress()[1].probeId)},
        {"a GetRequest with the request-id", Ip(192, 0, 2, 21), kSnmpPort, getRequest},
        {"the request-id from port 162", Ip(192, 0, 2, 21), 162, SnmpGetResponse(id)},
        {"the request-id from another address", Ip(192, 0, 2, 22), kSnmpPort, SnmpGetResponse(id)},
    };
    for (const Forged& f : forged) {
        AnswerWith(f.from, f.port, f.bytes);
        EXPECT_EQ(server->Progress()[0].verification, VerifyState::kPending) << f.what;
    }
    Answer(Ip(192, 0, 2, 21));
    EXPECT_EQ(server->Progress()[0].verification, VerifyState::kActive);
}

TEST_F(CommissionServerTest, RequestIdsDifferFromRunToRun) {
    ServerSettings settings;
    std::vector<std::uint32_t> ids;
    for (const std::uint64_t seed : {1ULL, 2ULL, 0x123456789ABCDEFULL}) {
        settings.probeIdSeed = seed;
        const CommissionServer run({Unit()}, settings, transport, observer);
        ids.push_back(run.Progress()[0].probeId);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

// A request replayed as fast as the link takes it: the unit's answers go out at a bounded rate,
// and "configured" is said once, "asked again" once a minute after that.
TEST_F(CommissionServerTest, RepeatedRequestsAreAnsweredAtABoundedRate) {
    Make({Unit()}, VerifyMode::kNone);
    for (int i = 0; i < 100; ++i) {
        Request(TestRequest{});
    }
    EXPECT_EQ(transport.sent.size(), 5u);  // one burst
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kReplied, EventKind::kConfigured}));
    now += std::chrono::milliseconds(999);
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 5u);
    now += std::chrono::milliseconds(1);
    for (int i = 0; i < 100; ++i) {
        Request(TestRequest{});
    }
    EXPECT_EQ(transport.sent.size(), 10u);  // a second burst a second after the first
    EXPECT_EQ(observer.kinds.size(), 2u);   // told of as asking again only a minute on
    now += seconds(59);
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 15u);
    EXPECT_EQ(observer.kinds.back(), EventKind::kAskedAgain);
    now += seconds(1);
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 20u);
    EXPECT_EQ(observer.kinds.size(), 3u);

    // DHCP: four replies a second, whatever the mix.
    transport.sent.clear();
    now += seconds(1);
    for (int i = 0; i < 50; ++i) {
        Request(Dhcp(i % 2 == 0 ? dhcp::kDiscover : dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    }
    EXPECT_EQ(transport.sent.size(), static_cast<std::size_t>(kDhcpRepliesPerSecond));
    now += seconds(1);
    Request(Dhcp(dhcp::kDiscover));
    EXPECT_EQ(transport.sent.size(), static_cast<std::size_t>(kDhcpRepliesPerSecond) + 1);
    EXPECT_EQ(std::count(observer.kinds.begin(), observer.kinds.end(), EventKind::kConfigured), 1);
}

// What the loop lets go before it asks anything of the system about a datagram: junk, an
// unlisted unit already shown, a listed unit's request that its rate would let go.
TEST_F(CommissionServerTest, WhatMayMatterIsJudgedFromTheDatagramAlone) {
    Make({Unit()}, VerifyMode::kNone);
    const auto mayMatter = [this](const TestRequest& request, std::size_t cut = 0) {
        std::vector<std::uint8_t> bytes = RequestBytes(request);
        if (cut > 0) {
            bytes.resize(cut);
        }
        return server->MayMatter(bytes.data(), static_cast<int>(bytes.size()), false, now);
    };
    std::vector<std::uint8_t> reply = RequestBytes(TestRequest{});
    reply[0] = 2;  // BOOTREPLY
    TestRequest longHardware;
    longHardware.hlen = 8;
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    EXPECT_FALSE(mayMatter(TestRequest{}, 1)) << "one byte";
    EXPECT_FALSE(mayMatter(TestRequest{}, 235)) << "short of the fixed fields";
    EXPECT_FALSE(server->MayMatter(reply.data(), static_cast<int>(reply.size()), false, now)) << "a BOOTREPLY";
    EXPECT_FALSE(mayMatter(longHardware)) << "hlen 8";
    EXPECT_TRUE(mayMatter(stranger)) << "an unlisted unit not shown yet";
    EXPECT_TRUE(mayMatter(TestRequest{})) << "the unit's BOOTP request";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER";

    Request(stranger);
    Request(TestRequest{});
    EXPECT_FALSE(mayMatter(stranger)) << "the unlisted unit, shown a moment ago";
    EXPECT_FALSE(mayMatter(TestRequest{})) << "its BOOTP request within the second of its burst";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER, DHCP's rate untouched";
    for (int i = 0; i < kDhcpRepliesPerSecond; ++i) {
        Request(Dhcp(dhcp::kDiscover));
    }
    EXPECT_FALSE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER, DHCP's rate spent";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20), kServer))) << "a DECLINE, which is never rate-bound";
    now += seconds(1);
    EXPECT_TRUE(mayMatter(TestRequest{})) << "its BOOTP request a second on";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER a second on";
}

// The rate is each unit's own: one unit's replayed requests do not hold up another's.
TEST_F(CommissionServerTest, OneUnitsRepeatsDoNotHoldUpAnother) {
    Make({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))}, VerifyMode::kNone);
    TestRequest noisy;
    noisy.hardware[5] = 0x01;
    for (int i = 0; i < 1000; ++i) {
        Request(noisy);
    }
    TestRequest quiet;
    quiet.hardware[5] = 0x02;
    Request(quiet);
    EXPECT_EQ(transport.sent.size(), 10u);
    EXPECT_TRUE(server->Finished());
}

// One step of a sequence: 'b' a BOOTP request from unit `value`, 'r' its DHCPREQUEST for its own
// address, 'x' a request from it with htype 6 and hlen 8 (its six bytes followed by two more),
// 'a' its answer to the probe, 'w' `value` seconds passing a second at a time, 'f' the next
// `value` sends of replies failing.
struct Step {
    char what;
    int value;
};

struct SequenceCase {
    const char* name;
    int units;  // 0x01 at 192.0.2.21, 0x02 at .22, ...
    std::vector<Step> steps;
    std::vector<bool> configured;
    std::vector<VerifyState> verification;
    std::size_t replies;  // sends of replies that went out
    bool finished;
    bool succeeded;
};

// Units are counted once each, configured only by a reply that went out, and each one is
// settled, answered or given up on, whatever else happens in between.
TEST_F(CommissionServerTest, CountsEachUnitOnceAndSettlesEveryOne) {
    using V = VerifyState;
    const SequenceCase cases[] = {
        // The probe queue is a ring: a unit configured while another waits for its next probe
        // goes behind it, and the silent one is still given up on.
        {"three one after another, the first silent", 3,
         {{'b', 0}, {'w', 1}, {'b', 1}, {'w', 2}, {'b', 2}, {'a', 1}, {'a', 2}, {'w', 12}},
         {true, true, true}, {V::kNotActive, V::kActive, V::kActive}, 15, true, false},
        {"four one after another, the third silent", 4,
         {{'b', 0}, {'w', 2}, {'b', 1}, {'w', 2}, {'b', 2}, {'w', 2}, {'b', 3},
          {'a', 0}, {'a', 1}, {'a', 3}, {'w', 12}},
         {true, true, true, true}, {V::kActive, V::kActive, V::kNotActive, V::kActive}, 20, true, false},
        {"three one after another, all silent", 3, {{'b', 0}, {'w', 2}, {'b', 1}, {'w', 1}, {'b', 2}, {'w', 12}},
         {true, true, true}, {V::kNotActive, V::kNotActive, V::kNotActive}, 15, true, false},
        // Asking again after its answer neither verifies it again nor counts it twice.
        {"a unit found active asks again, the other is not verified yet", 2,
         {{'b', 0}, {'w', 2}, {'a', 0}, {'b', 0}, {'w', 2}, {'a', 0}, {'b', 1}},
         {true, true}, {V::kActive, V::kPending}, 15, false, false},
        {"both active, one after asking again", 2,
         {{'b', 0}, {'w', 2}, {'a', 0}, {'b', 0}, {'a', 0}, {'b', 1}, {'a', 1}},
         {true, true}, {V::kActive, V::kActive}, 15, true, true},
        // A reply configures only if one of its sends went out.
        {"every send of the BOOTP reply failed", 1, {{'f', 5}, {'b', 0}}, {false}, {V::kNotStarted}, 0, false, false},
        {"one send of five went out", 1, {{'f', 4}, {'b', 0}}, {true}, {V::kPending}, 1, false, false},
        {"the ACK's send failed", 1, {{'f', 1}, {'r', 0}}, {false}, {V::kNotStarted}, 0, false, false},
        {"the ACK went out", 1, {{'r', 0}}, {true}, {V::kPending}, 1, false, false},
        // A unit is an Ethernet address: other hardware is not looked up, even when its address
        // begins with a unit's.
        {"htype 6, hlen 8", 1, {{'x', 0}}, {false}, {V::kNotStarted}, 0, false, false},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UnitSettings> units;
        for (int k = 0; k < c.units; ++k) {
            const auto last = static_cast<std::uint8_t>(0x01 + k);
            units.push_back(Unit(last, Ip(192, 0, 2, static_cast<std::uint8_t>(20 + last))));
        }
        transport = CapturingTransport{};
        observer.kinds.clear();
        Make(units);
        for (const Step& step : c.steps) {
            if (step.what == 'w') {
                for (int second = 0; second < step.value; ++second) {
                    Advance(seconds(1));
                }
                continue;
            }
            if (step.what == 'f') {
                transport.failNext = step.value;
                continue;
            }
            const UnitSettings& unit = units.at(static_cast<std::size_t>(step.value));
            if (step.what == 'a') {
                Answer(unit.ipAddress);
                continue;
            }
            TestRequest request = step.what == 'r' ? Dhcp(dhcp::kRequest, unit.ipAddress, kServer) : TestRequest{};
            request.hardware[5] = unit.hardwareAddress[5];
            if (step.what == 'x') {
                request.htype = 6;
                request.hlen = 8;
            }
            Request(request);
        }
        for (std::size_t k = 0; k < units.size(); ++k) {
            EXPECT_EQ(server->Progress()[k].Configured(), c.configured[k]) << "unit " << k;
            EXPECT_EQ(server->Progress()[k].verification, c.verification[k]) << "unit " << k;
        }
        EXPECT_EQ(transport.sent.size(), c.replies);
        EXPECT_EQ(server->Finished(), c.finished);
        EXPECT_EQ(server->Succeeded(), c.succeeded);
    }
}

}  // namespace

namespace {

// Records each check asked for; the next one is made to say "this host" or to fail on demand.
class FakeChecker : public AddressChecker {
public:
    Started CheckAddress(in_addr_t address, int interfaceIndex, AddressHolder& holder) override {
        checks.push_back({address, interfaceIndex});
        const Start start = next;
        next = Start::kProbing;
        if (start == Start::kThisHost) {
            holder.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
            holder.thisHost = true;
        }
        if (start == Start::kFailed) {
            return {start, WSAENOBUFS};
        }
        return {start == Start::kProbing && unread ? Start::kProbingUnread : start};
    }
    std::vector<std::pair<in_addr_t, int>> checks;
    Start next = Start::kProbing;
    bool unread = false;  // the table cannot be asked
};

// One step: 'b' a BOOTP request from unit `value` on eth1 (192.0.2.1/24, index 3), 'R' the same
// through a relay, 'd' its DHCPDISCOVER, 'r' its DHCPREQUEST; 'S' the look at every listed
// address (192.0.2.0/24 on index 3); 'n' the neighbour table showing another device at unit
// `value`'s address, 'o' showing the unit itself there, both confirmed just now; 'N' another
// device's entry only remembered, 'P' the unit's confirmed two seconds ago, 'X' the unit's
// confirmed now but on another interface, 'F' the kernel's resolution failing; 'z' news of the
// table lost; 'u' the table not to be asked from now on; 'D' a DHCPDECLINE of the unit's
// address from the unit's address; 'h' the next check finding this host's own address, 'f' the
// next check's probe failing; 'a' the unit's answer to a probe; 'm' `value` milliseconds
// passing; 'L' the loop waking `value` ms after the next deadline.
struct CheckStep {
    char what;
    int value;
};

struct CheckCase {
    const char* name;
    int units;  // 0x01 at 192.0.2.21, 0x02 at .22, ...
    bool checkAddresses;
    std::vector<CheckStep> steps;
    std::size_t replies;  // sends of replies that went out
    std::size_t checks;   // checks asked of the checker
    std::vector<EventKind> events;
    bool configured;  // unit 0's
    VerifyState verification;
    bool inUse;
    bool finished;
    bool succeeded;
};

class CheckObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent& event) override {
        kinds.push_back(event.kind);
        events.push_back(event);
    }
    std::vector<EventKind> kinds;
    std::vector<CommissionEvent> events;
};

const std::array<std::uint8_t, 6> kOtherDevice = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};

// The look at a unit's address before its first reply, at start, and behind a verification
// answer: what waits, what is answered, what counts, and what is said.
TEST(CommissionAddressCheck, HoldsRepliesAndCountsOnlyTheUnit) {
    using E = EventKind;
    using V = VerifyState;
    const CheckCase cases[] = {
        {"a free address: the reply goes out when the wait ends", 1, true, {{'b', 0}, {'m', 399}}, 0, 1, {},
         false, V::kNotStarted, false, false, false},
        {"a free address: then five sends", 1, true, {{'b', 0}, {'m', 400}}, 5, 1, {E::kReplied, E::kConfigured},
         true, V::kPending, false, false, false},
        {"the unit itself answers: served at once", 1, true, {{'b', 0}, {'o', 0}}, 5, 1,
         {E::kReplied, E::kConfigured}, true, V::kPending, false, false, false},
        {"another device: no reply; the next request looks again and is served once it is gone", 1, true,
         {{'b', 0}, {'n', 0}, {'m', 400}, {'b', 0}, {'m', 400}}, 5, 2,
         {E::kAddressInUse, E::kReplied, E::kConfigured}, true, V::kPending, false, false, false},
        {"another device stays: said once, never served", 1, true,
         {{'b', 0}, {'n', 0}, {'m', 3000}, {'b', 0}, {'n', 0}, {'m', 3000}}, 0, 2, {E::kAddressInUse}, false,
         V::kNotStarted, true, false, false},
        {"requests while it looks wait in one place: one reply", 1, true, {{'b', 0}, {'m', 100}, {'b', 0}, {'m', 300}},
         5, 1, {E::kReplied, E::kConfigured}, true, V::kPending, false, false, false},
        {"DHCP: the offer waits, the request after it does not", 1, true, {{'d', 0}, {'m', 400}, {'r', 0}}, 2, 1,
         {E::kOffered, E::kAcknowledged, E::kConfigured}, true, V::kPending, false, false, false},
        {"a relayed request is not looked at", 1, true, {{'R', 0}}, 1, 0, {E::kReplied, E::kConfigured}, true,
         V::kPending, false, false, false},
        {"this host's own address", 1, true, {{'h', 0}, {'b', 0}}, 0, 1, {E::kAddressInUse}, false,
         V::kNotStarted, true, false, false},
        {"the probe cannot be sent: no reply", 1, true, {{'f', 0}, {'b', 0}}, 0, 1, {E::kSendFailed}, false,
         V::kNotStarted, false, false, false},
        {"--no-address-check: replied at once", 1, false, {{'S', 0}, {'b', 0}}, 5, 0, {E::kReplied, E::kConfigured},
         true, V::kPending, false, false, false},
        {"at start, the unit answers: already configured, verified as usual", 1, true,
         {{'S', 0}, {'m', 0}, {'o', 0}, {'m', 2000}, {'a', 0}, {'o', 0}}, 0, 2,
         {E::kAlreadyConfigured, E::kActive}, true, V::kActive, false, true, true},
        {"at start, nobody: a request soon after needs no new look", 1, true,
         {{'S', 0}, {'m', 0}, {'m', 400}, {'b', 0}}, 5, 1, {E::kReplied, E::kConfigured}, true, V::kPending, false,
         false, false},
        {"at start, nobody: a request much later looks again", 1, true,
         {{'S', 0}, {'m', 0}, {'m', 400}, {'m', 6000}, {'b', 0}}, 0, 2, {}, false, V::kNotStarted, false, false,
         false},
        {"at start, another device: said, and the unit's request looks again", 1, true,
         {{'S', 0}, {'m', 0}, {'n', 0}, {'b', 0}, {'m', 400}}, 5, 2,
         {E::kAddressInUse, E::kReplied, E::kConfigured}, true, V::kPending, false, false, false},
        {"at start, another device that stays: said again, once, when the unit asks", 1, true,
         {{'S', 0}, {'m', 0}, {'n', 0}, {'b', 0}, {'n', 0}, {'m', 3000}, {'b', 0}, {'n', 0}}, 0, 3,
         {E::kAddressInUse, E::kAddressInUse}, false, V::kNotStarted, true, false, false},
        {"at start, a bounded number at a time", 40, true, {{'S', 0}, {'m', 0}}, 0, 32, {}, false, V::kNotStarted,
         false, false, false},
        {"at start, the rest after the first end", 40, true, {{'S', 0}, {'m', 0}, {'m', 400}}, 0, 40, {}, false,
         V::kNotStarted, false, false, false},
        {"an answer from another device never makes the unit active", 1, true,
         {{'b', 0}, {'m', 400}, {'m', 2000}, {'a', 0}, {'n', 0}, {'m', 2000}, {'a', 0}, {'n', 0}, {'m', 10000}}, 5,
         3, {E::kReplied, E::kConfigured, E::kAddressInUse, E::kNotActive}, true, V::kNotActive, true, true, false},
        {"an answer the table says nothing of is not counted; the next one is", 1, true,
         {{'b', 0}, {'m', 400}, {'m', 2000}, {'a', 0}, {'m', 400}, {'a', 0}, {'o', 0}}, 5, 3,
         {E::kReplied, E::kConfigured, E::kActive}, true, V::kActive, false, true, true},
        {"with --no-address-check, an answer is still checked", 1, false,
         {{'b', 0}, {'m', 2000}, {'a', 0}, {'n', 0}}, 5, 1, {E::kReplied, E::kConfigured, E::kAddressInUse}, true,
         V::kPending, true, false, false},
        {"behind a router the answer counts unchecked", 1, true, {{'R', 0}, {'m', 2000}, {'a', 0}}, 1, 0,
         {E::kReplied, E::kConfigured, E::kActive}, true, V::kActive, false, true, true},
        // Only an answer confirmed after the look's probe counts; what the table remembers tells
        // nothing either way.
        {"a remembered entry is not free: the reply waits past the usual window", 1, true,
         {{'b', 0}, {'N', 0}, {'m', 400}, {'m', 4000}}, 0, 1, {}, false, V::kNotStarted, false, false, false},
        {"a remembered entry is not in use either", 1, true, {{'S', 0}, {'m', 0}, {'N', 0}, {'m', 400}}, 0, 1, {},
         false, V::kNotStarted, false, false, false},
        {"a remembered entry the kernel then finds answering: in use", 1, true,
         {{'b', 0}, {'N', 0}, {'m', 5000}, {'n', 0}}, 0, 1, {E::kAddressInUse}, false, V::kNotStarted, true, false,
         false},
        {"a remembered entry whose resolution fails: free, and served", 1, true,
         {{'b', 0}, {'N', 0}, {'m', 5000}, {'F', 0}}, 5, 1, {E::kReplied, E::kConfigured}, true, V::kPending, false,
         false, false},
        {"a remembered entry never resolved: unknown, looked at again, still no reply", 1, true,
         {{'b', 0}, {'N', 0}, {'m', 9000}}, 0, 2, {}, false, V::kNotStarted, false, false, false},
        {"a failure met before any remembered entry is an older look's: the window still runs", 1, true,
         {{'b', 0}, {'F', 0}, {'m', 399}}, 0, 1, {}, false, V::kNotStarted, false, false, false},
        {"at start, the unit's entry confirmed before the look: not already configured", 1, true,
         {{'S', 0}, {'m', 0}, {'P', 0}, {'m', 400}, {'m', 4000}}, 0, 1, {}, false, V::kNotStarted, false, false,
         false},
        {"at start, the unit's old entry that the kernel cannot confirm: not configured", 1, true,
         {{'S', 0}, {'m', 0}, {'P', 0}, {'m', 5000}, {'F', 0}}, 0, 1, {}, false, V::kNotStarted, false, false, false},
        {"at start, the unit confirmed after its old entry: already configured", 1, true,
         {{'S', 0}, {'m', 0}, {'P', 0}, {'m', 5000}, {'o', 0}}, 0, 1, {E::kAlreadyConfigured}, true, V::kPending,
         false, false, false},
        {"news from another interface does not end the look", 1, true, {{'b', 0}, {'X', 0}, {'m', 399}}, 0, 1, {},
         false, V::kNotStarted, false, false, false},
        {"news from another interface does not make the unit configured", 1, true,
         {{'S', 0}, {'m', 0}, {'X', 0}, {'m', 400}}, 0, 1, {}, false, V::kNotStarted, false, false, false},
        {"the loop woke late: unknown, looked at again, then served", 1, true, {{'b', 0}, {'L', 1500}, {'m', 400}}, 5,
         2, {E::kReplied, E::kConfigured}, true, V::kPending, false, false, false},
        {"at start, a look that never tells gives up after six more", 1, true,
         {{'u', 0}, {'S', 0}, {'m', 0}, {'m', 60000}, {'m', 60000}}, 0, 7, {}, false, V::kNotStarted, false, false,
         false},
        {"news of the table lost: unknown, looked at again", 1, true, {{'b', 0}, {'z', 0}, {'m', 400}}, 0, 2, {},
         false, V::kNotStarted, false, false, false},
        {"a table that cannot be asked never frees; the held request waits on", 1, true,
         {{'u', 0}, {'b', 0}, {'m', 4000}}, 0, 11, {}, false, V::kNotStarted, false, false, false},
        // A DHCPDECLINE's options are in the broadcast offer: anyone on the link can send one.
        {"a DECLINE with nobody else answering: not believed, the unit keeps its state", 1, true,
         {{'r', 0}, {'m', 400}, {'D', 0}, {'m', 400}}, 1, 2,
         {E::kAcknowledged, E::kConfigured, E::kDeclineUnconfirmed}, true, V::kPending, false, false, false},
        {"a DECLINE with only the unit answering: not believed", 1, true, {{'r', 0}, {'m', 400}, {'D', 0}, {'o', 0}},
         1, 2, {E::kAcknowledged, E::kConfigured, E::kDeclineUnconfirmed}, true, V::kPending, false, false, false},
        {"a DECLINE with another device answering: declined", 1, true, {{'r', 0}, {'m', 400}, {'D', 0}, {'n', 0}}, 1,
         2, {E::kAcknowledged, E::kConfigured, E::kDeclined}, true, V::kNotActive, false, true, false},
        {"a DECLINE whose look cannot tell: asked again, then judged", 1, true,
         {{'r', 0}, {'m', 400}, {'D', 0}, {'N', 0}, {'m', 9000}, {'n', 0}}, 1, 3,
         {E::kAcknowledged, E::kConfigured, E::kDeclined}, true, V::kNotActive, false, true, false},
        {"a DECLINE while the offer's look runs is judged by it", 1, true, {{'r', 0}, {'D', 0}, {'n', 0}}, 0, 1,
         {E::kDeclined, E::kAddressInUse}, false, V::kNotActive, true, true, false},
    };
    const ArrivalInterface arrival{3, "eth1", kEth1, kEth1, false, false};
    const ArrivalInterface behindRelay{4, "eth2", kEth2, kBothLinks, false, false};
    const LinkSubnet subnet{3, kServer, Ip(255, 255, 255, 0)};
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UnitSettings> units;
        for (int k = 0; k < c.units; ++k) {
            const auto last = static_cast<std::uint8_t>(0x01 + k);
            units.push_back(Unit(last, Ip(192, 0, 2, static_cast<std::uint8_t>(20 + last))));
        }
        CapturingTransport transport;
        CheckObserver observer;
        FakeChecker checker;
        ServerSettings settings;
        settings.verifyWithin = seconds(10);
        settings.checkAddresses = c.checkAddresses;
        CommissionServer server(units, settings, transport, observer, &checker);
        SteadyTime now{seconds(1000)};
        const WallTime wall{};
        for (const CheckStep& step : c.steps) {
            const UnitSettings& unit =
                units.at(step.what == 'm' || step.what == 'L' ? 0 : static_cast<std::size_t>(step.value));
            const auto news = [&](const std::array<std::uint8_t, 6>& hardware, NeighbourState state,
                                  SteadyTime confirmedAt, int index) {
                NeighbourNews told{unit.ipAddress, index, {}, state, confirmedAt};
                told.holder.hardwareAddress = hardware;
                server.HandleNeighbour(told, now, wall);
            };
            std::array<std::uint8_t, 6> itself{};
            std::memcpy(itself.data(), unit.hardwareAddress, 6);
            TestRequest request;
            request.hardware[5] = unit.hardwareAddress[5];
            AddressHolder holder;
            switch (step.what) {
                case 'm': {
                    const SteadyTime end = now + std::chrono::milliseconds(step.value);
                    // The loop wakes at each deadline, as the timer would.
                    for (std::optional<SteadyTime> due = server.NextDeadline(); due && *due <= end;
                         due = server.NextDeadline()) {
                        now = std::max(now, *due);
                        server.HandleTimer(now, wall);
                    }
                    now = end;
                    break;
                }
                case 'L':
                    if (const std::optional<SteadyTime> due = server.NextDeadline()) {
                        now = *due + std::chrono::milliseconds(step.value);
                        server.HandleTimer(now, wall);
                    }
                    break;
                case 'N': news(kOtherDevice, NeighbourState::kRemembered, {}, 3); break;
                case 'P': news(itself, NeighbourState::kConfirmed, now - seconds(2), 3); break;
                case 'X': news(itself, NeighbourState::kConfirmed, now, 4); break;
                case 'F': news({}, NeighbourState::kFailed, {}, 3); break;
                case 'z': server.NeighbourNewsLost(); break;
                case 'u': checker.unread = true; break;
                case 'S': server.CheckListedAddresses(std::span(&subnet, 1), now); break;
                case 'h': checker.next = AddressChecker::Start::kThisHost; break;
                case 'f': checker.next = AddressChecker::Start::kFailed; break;
                case 'n':
                    holder.hardwareAddress = kOtherDevice;
                    server.HandleNeighbour({unit.ipAddress, 3, holder, NeighbourState::kConfirmed, now}, now, wall);
                    break;
                case 'o':
                    std::memcpy(holder.hardwareAddress.data(), unit.hardwareAddress, 6);
                    server.HandleNeighbour({unit.ipAddress, 3, holder, NeighbourState::kConfirmed, now}, now, wall);
                    break;
                case 'a':
                    server.HandleProbeAnswer(MakeSocketAddress(unit.ipAddress, htons(kSnmpPort)),
                                             SnmpGetResponse(server.Progress()[static_cast<std::size_t>(&unit - units.data())].probeId),
                                             now, wall);
                    break;
                default: {
                    // A relayed request comes in on the other link, from a relay in the unit's subnet.
                    if (step.what == 'R') {
                        request.giaddr = kRelayInUnitsSubnet;
                    } else if (step.what == 'd') {
                        request.messageType = dhcp::kDiscover;
                    } else if (step.what == 'r' || step.what == 'D') {
                        request.messageType = step.what == 'r' ? dhcp::kRequest : dhcp::kDecline;
                        request.requested = unit.ipAddress;
                        request.server = kServer;
                    }
                    ArrivalInterface from = step.what == 'R' ? behindRelay : arrival;
                    from.sender = step.what == 'D' ? unit.ipAddress : 0;
                    const std::vector<std::uint8_t> bytes = RequestBytes(request);
                    server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, from, now, wall);
                }
            }
        }
        EXPECT_EQ(transport.sent.size(), c.replies);
        EXPECT_EQ(checker.checks.size(), c.checks);
        for (const auto& [address, index] : checker.checks) {
            EXPECT_EQ(index, 3);
        }
        EXPECT_EQ(observer.kinds, c.events);
        EXPECT_EQ(server.Progress()[0].Configured(), c.configured);
        EXPECT_EQ(server.Progress()[0].verification, c.verification);
        EXPECT_EQ(server.Progress()[0].InUse(), c.inUse);
        EXPECT_EQ(server.Finished(), c.finished);
        EXPECT_EQ(server.Succeeded(), c.succeeded);
        for (const CommissionEvent& event : observer.events) {
            if (event.kind == EventKind::kDeclined || event.kind == EventKind::kDeclineUnconfirmed) {
                EXPECT_EQ(event.sender, units[0].ipAddress);
                EXPECT_STREQ(event.request->interfaceName.data(), "eth1");
                EXPECT_EQ(event.checked, event.kind == EventKind::kDeclined);
                const std::array<std::uint8_t, 6> nobody{};
                EXPECT_EQ(event.holder.hardwareAddress, event.checked ? kOtherDevice : nobody);
            }
            if (event.kind == EventKind::kAddressInUse) {
                EXPECT_EQ(event.address, units[0].ipAddress);
                EXPECT_EQ(event.holder.hardwareAddress, event.holder.thisHost
                                                            ? (std::array<std::uint8_t, 6>{2, 0, 0, 0, 0, 1})
                                                            : kOtherDevice);
                EXPECT_EQ(event.request.has_value(), event.seen == InUseSeen::kBeforeReply);
            }
        }
    }
}

// A held request keeps its own bytes: the reply to it carries its xid after other requests came
// and went meanwhile.
TEST(CommissionAddressCheck, HeldRequestIsAnsweredWithItsOwnXid) {
    CapturingTransport transport;
    RecordingObserver observer;
    FakeChecker checker;
    ServerSettings settings;
    settings.verify = VerifyMode::kNone;
    CommissionServer server({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))}, settings, transport,
                            observer, &checker);
    const ArrivalInterface arrival{3, "eth1", kEth1, kEth1, false, false};
    SteadyTime now{seconds(1000)};
    TestRequest first;
    first.hardware[5] = 0x01;
    std::memset(first.xid, 0x11, 4);
    TestRequest second;
    second.hardware[5] = 0x02;
    std::memset(second.xid, 0x22, 4);
    for (const TestRequest& request : {first, second}) {
        const std::vector<std::uint8_t> bytes = RequestBytes(request);
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, WallTime{});
    }
    EXPECT_EQ(server.NextDeadline(), now + kAddressCheckWait);
    server.HandleTimer(now + kAddressCheckWait, WallTime{});
    ASSERT_EQ(transport.sent.size(), 10u);
    EXPECT_EQ(transport.sent[0].packet[4], 0x11);
    EXPECT_EQ(transport.sent[5].packet[4], 0x22);
    EXPECT_TRUE(server.Finished());
}

}  // namespace

namespace {

// Units 0x01 at 192.0.2.21, 0x02 at .22, ... by their last hardware byte.
UnitSettings Numbered(int k) {
    const auto last = static_cast<std::uint8_t>(k);
    return Unit(last, Ip(192, 0, 2, static_cast<std::uint8_t>(20 + last)));
}

// A unit of the new list and what it is expected to be after the file is read again.
struct Listed {
    UnitSettings unit;
    bool configured;
    VerifyState verification;
};

struct ReloadCase {
    const char* name;
    std::vector<Listed> after;
    UnitsChange change;
    RunCounts counts;
    std::vector<in_addr_t> probed;  // the probes of the next 2 s
    bool finished;
};

TEST_F(CommissionServerTest, ReadingTheUnitsAgainKeepsTheStateOfEveryUnchangedUnit) {
    using V = VerifyState;
    UnitSettings named = Numbered(2);
    named.name = "pump 2";
    UnitSettings ownCommunity = Numbered(2);
    ownCommunity.community = "private1";
    UnitSettings moved = Numbered(2);
    moved.ipAddress = Ip(192, 0, 2, 32);
    UnitSettings otherMask = Numbered(2);
    otherMask.subnetMask = Ip(255, 255, 255, 128);
    UnitSettings otherGateway = Numbered(2);
    otherGateway.gateway = Ip(192, 0, 2, 2);
    // Before: 0x01 active, 0x02 configured and being probed, 0x03 never heard from.
    const Listed active{Numbered(1), true, V::kActive};
    const Listed probed{Numbered(2), true, V::kPending};
    const Listed silent{Numbered(3), false, V::kNotStarted};
    const auto fresh = [](const UnitSettings& unit) { return Listed{unit, false, V::kNotStarted}; };
    const ReloadCase cases[] = {
        {"the same list", {active, probed, silent}, {0, 0, 0}, {3, 2, 2, 1, true}, {Ip(192, 0, 2, 22)}, false},
        {"in another order", {silent, probed, active}, {0, 0, 0}, {3, 2, 2, 1, true}, {Ip(192, 0, 2, 22)}, false},
        {"a unit added", {active, probed, silent, fresh(Numbered(4))}, {1, 0, 0}, {4, 3, 2, 1, true},
         {Ip(192, 0, 2, 22)}, false},
        {"the unit being probed removed", {active, silent}, {0, 1, 0}, {2, 1, 1, 1, true}, {}, false},
        {"the silent one removed", {active, probed}, {0, 1, 0}, {2, 1, 2, 1, true}, {Ip(192, 0, 2, 22)}, false},
        {"every unit but the active one removed", {active}, {0, 2, 0}, {1, 0, 1, 1, true}, {}, true},
        {"all new", {fresh(Numbered(5))}, {1, 3, 0}, {1, 1, 0, 0, true}, {}, false},
        {"its address changed", {active, fresh(moved), silent}, {0, 0, 1}, {3, 2, 1, 1, true}, {}, false},
        {"its mask changed", {active, fresh(otherMask), silent}, {0, 0, 1}, {3, 2, 1, 1, true}, {}, false},
        {"its gateway changed", {active, fresh(otherGateway), silent}, {0, 0, 1}, {3, 2, 1, 1, true}, {}, false},
        {"its name changed", {active, fresh(named), silent}, {0, 0, 1}, {3, 2, 1, 1, true}, {}, false},
        {"its community changed", {active, fresh(ownCommunity), silent}, {0, 0, 1}, {3, 2, 1, 1, true}, {}, false},
        {"one added, one removed, one changed", {fresh(moved), silent, fresh(Numbered(4))}, {1, 1, 1},
         {3, 3, 0, 0, true}, {}, false},
    };
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        transport = CapturingTransport{};
        Make({Numbered(1), Numbered(2), Numbered(3)});
        TestRequest first;
        first.hardware[5] = 0x01;
        Request(first);
        Advance(seconds(2));
        Answer(Ip(192, 0, 2, 21));
        TestRequest second;
        second.hardware[5] = 0x02;
        Request(second);
        Advance(seconds(1));
        const std::uint32_t keptId = server->Progress()[1].probeId;
        transport.probes.clear();

        std::vector<UnitSettings> after;
        for (const Listed& listed : c.after) {
            after.push_back(listed.unit);
        }
        const UnitsChange change = server->ReplaceUnits(after, {}, now);
        EXPECT_EQ(change.added, c.change.added);
        EXPECT_EQ(change.removed, c.change.removed);
        EXPECT_EQ(change.changed, c.change.changed);
        ASSERT_EQ(server->Units().size(), c.after.size());
        for (std::size_t k = 0; k < c.after.size(); ++k) {
            EXPECT_EQ(server->Units()[k].ipAddress, c.after[k].unit.ipAddress) << "unit " << k;
            EXPECT_EQ(server->Progress()[k].Configured(), c.after[k].configured) << "unit " << k;
            EXPECT_EQ(server->Progress()[k].verification, c.after[k].verification) << "unit " << k;
            // A unit kept keeps its probes' request-id; every other draws one of its own.
            const std::uint32_t id = server->Progress()[k].probeId;
            if (c.after[k].verification == V::kPending) {
                EXPECT_EQ(id, keptId) << "unit " << k;
            }
            for (std::size_t j = 0; j < k; ++j) {
                EXPECT_NE(id, server->Progress()[j].probeId) << "units " << j << " and " << k;
            }
        }
        const RunCounts counts = server->Counts();
        EXPECT_EQ(counts.units, c.counts.units);
        EXPECT_EQ(counts.waiting, c.counts.waiting);
        EXPECT_EQ(counts.configured, c.counts.configured);
        EXPECT_EQ(counts.active, c.counts.active);
        EXPECT_EQ(server->Finished(), c.finished);
        // The probe that was due 1 s later still comes, and only for a unit still listed as it was.
        Advance(seconds(1));
        Advance(seconds(1));
        EXPECT_EQ(transport.probes, c.probed);

        // Every unit of the new list is served: the first one's request configures it.
        if (!c.after[0].configured) {
            TestRequest request;
            request.hardware[5] = c.after[0].unit.hardwareAddress[5];
            Request(request);
            EXPECT_TRUE(server->Progress()[0].Configured());
            EXPECT_EQ(server->Counts().configured, c.counts.configured + 1);
        }
    }
}

TEST_F(CommissionServerTest, AnUnlistedUnitHeardIsServedOnceTheFileListsIt) {
    Make({Numbered(1)}, VerifyMode::kNone);
    TestRequest stranger;
    stranger.hardware[5] = 0x04;
    Request(stranger);
    ASSERT_EQ(server->Unlisted().size(), 1u);
    EXPECT_TRUE(transport.sent.empty());

    server->ReplaceUnits({Numbered(1), Numbered(4)}, {}, now);
    EXPECT_TRUE(server->Unlisted().empty());
    Request(stranger);
    EXPECT_EQ(transport.sent.size(), 5u);
    EXPECT_TRUE(server->Progress()[1].Configured());
    EXPECT_EQ(server->Units()[1].ipAddress, Ip(192, 0, 2, 24));
}

TEST_F(CommissionServerTest, CountsSayHowManyUnitsAreWaitedFor) {
    // Without verification a unit is done once configured or declined; with it, once its
    // verification ended either way.
    Make({Numbered(1), Numbered(2), Numbered(3)}, VerifyMode::kNone);
    TestRequest first;
    first.hardware[5] = 0x01;
    Request(first);
    RunCounts counts = server->Counts();
    EXPECT_EQ(counts.units, 3);
    EXPECT_EQ(counts.waiting, 2);
    EXPECT_EQ(counts.configured, 1);
    EXPECT_FALSE(counts.verifying);

    Make({Numbered(1), Numbered(2)});
    Request(first);
    EXPECT_EQ(server->Counts().waiting, 2);  // configured, not yet verified
    for (int i = 0; i < 5; ++i) {
        Advance(seconds(2));
    }
    counts = server->Counts();
    EXPECT_EQ(counts.waiting, 1);  // not active: given up on
    EXPECT_EQ(counts.configured, 1);
    EXPECT_EQ(counts.active, 0);
    EXPECT_TRUE(counts.verifying);
}

// A unit whose address is being looked at when the file drops it leaves no look behind.
TEST(CommissionAddressCheck, ALookInFlightEndsWithItsUnitsRemoval) {
    CapturingTransport transport;
    CheckObserver observer;
    FakeChecker checker;
    ServerSettings settings;
    settings.verify = VerifyMode::kNone;
    CommissionServer server({Numbered(1), Numbered(2)}, settings, transport, observer, &checker);
    const SteadyTime now{seconds(1000)};
    const ArrivalInterface arrival{3, "eth1", kEth1, kBothLinks, false, false};
    TestRequest request;
    request.hardware[5] = 0x01;
    const std::vector<std::uint8_t> bytes = RequestBytes(request);
    server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, {});
    ASSERT_EQ(checker.checks.size(), 1u);
    ASSERT_TRUE(server.NextDeadline());

    const UnitsChange change = server.ReplaceUnits({Numbered(2)}, {}, now);
    EXPECT_EQ(change.removed, 1);
    EXPECT_FALSE(server.NextDeadline());
    server.HandleNeighbour({Ip(192, 0, 2, 21), 3, {}, NeighbourState::kConfirmed, now}, now, {});
    server.HandleTimer(now + seconds(1), {});
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());

    // Listed again, it is looked at afresh, as a unit new to the list is at start.
    const LinkSubnet link[] = {{3, kServer, Ip(255, 255, 255, 0)}};
    server.ReplaceUnits({Numbered(1), Numbered(2)}, link, now);
    server.HandleTimer(now, {});
    EXPECT_EQ(checker.checks.size(), 2u);
}

// A flood of made-up hardware addresses: at most kHeardShownPerWindow of them are shown in each
// window, and what a window left out is told once it ends, as one count. A listed unit is still
// answered while it lasts.
TEST(UnlistedFlood, NewAddressesAreShownAtABoundedRateAndTheRestCounted) {
    struct Recorder : CommissionObserver {
        void Event(const CommissionEvent& event) override { events.push_back(event); }
        std::vector<CommissionEvent> events;
    };
    struct Case {
        const char* name;
        std::vector<int> perWindow;  // new addresses in each window, one after another
        std::vector<std::uint64_t> leftOut;  // the summaries' counts, in order
        bool endsInTheLastWindow = false;    // the run ends before its last window does
    };
    const std::uint64_t shown = kHeardShownPerWindow;
    const int all = static_cast<int>(shown);
    const Case cases[] = {
        {"a few", {10}, {}},
        {"as many as are shown", {all}, {}},
        {"one more", {all + 1}, {1}},
        {"a flood", {all + 14200}, {14200}},
        {"two windows, each its own count", {all + 150, all + 50}, {150, 50}},
        {"a flood, then a quiet window", {all + 7, 3}, {7}},
        {"a flood that the run's end cuts short", {all + 14200}, {14200}, true},
        {"two windows, the run ending in the second", {all + 150, all + 50}, {150, 50}, true},
        {"a few, the run ending", {10}, {}, true},
    };
    const std::uint8_t kListedHw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturingTransport transport;
        Recorder observer;
        ServerSettings settings;
        settings.verify = VerifyMode::kNone;
        UnitSettings unit;
        std::memcpy(unit.hardwareAddress, kListedHw, 6);
        unit.ipAddress = Ip(192, 0, 2, 20);
        unit.subnetMask = Ip(255, 255, 255, 0);
        CommissionServer server({unit}, settings, transport, observer);
        const ArrivalInterface arrival{3, "eth1", kEth1, kEth1, false, false};
        SteadyTime now{seconds(1000)};
        std::uint32_t next = 0;
        for (const int count : c.perWindow) {
            const SteadyTime windowStart = now;
            for (int i = 0; i < count; ++i) {
                TestRequest stranger;
                stranger.messageType = dhcp::kDiscover;
                const std::uint8_t hw[] = {0x02, 0x00, static_cast<std::uint8_t>(next >> 16),
                                           static_cast<std::uint8_t>(next >> 8), static_cast<std::uint8_t>(next), 0x01};
                ++next;
                std::memcpy(stranger.hardware, hw, 6);
                // Spread over the first nine seconds of the window.
                now = windowStart + std::chrono::milliseconds(9000LL * i / std::max(count, 1));
                const std::vector<std::uint8_t> bytes = RequestBytes(stranger);
                server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, {});
            }
            const std::vector<std::uint8_t> listed = RequestBytes(TestRequest{});
            const std::size_t sent = transport.sent.size();
            server.HandleRequest(listed.data(), static_cast<int>(listed.size()), false, arrival, now, {});
            EXPECT_GT(transport.sent.size(), sent) << "the listed unit is answered amid the flood";
            if (c.endsInTheLastWindow && &count == &c.perWindow.back()) {
                server.TellLeftOut({});
                break;
            }
            // The window's summary is due at its end, whether or not another address comes.
            now = windowStart + kHeardWindow;
            if (count > all) {
                ASSERT_EQ(server.NextDeadline(), std::optional<SteadyTime>(now));
            }
            server.HandleTimer(now, {});
            now += seconds(1);
        }
        std::vector<std::uint64_t> leftOut;
        std::size_t heard = 0;
        for (const CommissionEvent& event : observer.events) {
            heard += event.kind == EventKind::kHeard ? 1 : 0;
            if (event.kind == EventKind::kHeardLeftOut) {
                leftOut.push_back(event.notShown);
                EXPECT_EQ(event.notShownWithin, kHeardWindow);
            }
        }
        std::size_t expectedHeard = 0;
        for (const int count : c.perWindow) {
            expectedHeard += std::min<std::size_t>(static_cast<std::size_t>(count), shown);
        }
        EXPECT_EQ(heard, expectedHeard);
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_LE(server.Unlisted().size(), kUnlistedKept);
        EXPECT_FALSE(server.NextDeadline().has_value()) << "nothing more is due";
    }
}

}  // namespace
