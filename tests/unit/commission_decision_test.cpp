// The answer to each kind of request from a listed unit, as RFC 951, 1542 and 2131 give it.
#include <gtest/gtest.h>

#include <arpa/inet.h>


#include "commission/dhcp_decision.h"
#include "commission_request.h"

namespace {

const in_addr_t kServer = Ip(192, 0, 2, 1);
const in_addr_t kOtherServer = Ip(192, 0, 2, 9);
const in_addr_t kUnitAddress = Ip(192, 0, 2, 20);
const in_addr_t kOtherAddress = Ip(192, 0, 2, 99);
// A relay in the unit's subnet, which lies behind it as seen from this host's other link.
const in_addr_t kRelay = Ip(192, 0, 2, 254);
const in_addr_t kOtherLinkAddress = Ip(198, 51, 100, 1);

// This host: 192.0.2.1/24 on the unit's link, 198.51.100.1/24 on another, 192.0.2.3/24 (a
// second address on the unit's link) on some links.
const InterfaceAddress kUnitsLink[] = {{kServer, Ip(255, 255, 255, 0)}};
const InterfaceAddress kOtherLink[] = {{kOtherLinkAddress, Ip(255, 255, 255, 0)}};
const InterfaceAddress kTwoSubnets[] = {{kOtherLinkAddress, Ip(255, 255, 255, 0)}, {kServer, Ip(255, 255, 255, 0)}};
const InterfaceAddress kHost[] = {{kServer, Ip(255, 255, 255, 0)}, {kOtherLinkAddress, Ip(255, 255, 255, 0)}};

// Where the request came in: on the unit's link, on the other link (behind a relay), on an
// interface without an IPv4 address, on a link with both subnets.
enum class Link { kUnits, kOther, kBare, kBoth };

LinkFacts FactsOf(Link link) {
    switch (link) {
        case Link::kUnits: return {kUnitsLink, kHost};
        case Link::kOther: return {kOtherLink, kHost};
        case Link::kBare: return {{}, kHost};
        case Link::kBoth: return {kTwoSubnets, kHost};
    }
    return {};
}

struct DecisionCase {
    const char* name;
    TestRequest request;
    Link link;
    Verdict verdict;
    int sends;
    in_addr_t relay;
};

UnitSettings Unit() {
    UnitSettings unit;
    const std::uint8_t hw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::memcpy(unit.hardwareAddress, hw, 6);
    unit.ipAddress = kUnitAddress;
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = kServer;
    return unit;
}

TestRequest Dhcp(int type, in_addr_t requested = 0, in_addr_t server = 0, in_addr_t ciaddr = 0, in_addr_t giaddr = 0) {
    TestRequest r;
    r.messageType = type;
    r.requested = requested;
    r.server = server;
    r.ciaddr = ciaddr;
    r.giaddr = giaddr;
    return r;
}

TestRequest Bootp(in_addr_t giaddr = 0) {
    TestRequest r;
    r.giaddr = giaddr;
    return r;
}

const DecisionCase kCases[] = {
    // BOOTP: the specified five broadcasts, or once to the relay.
    {"bootp", Bootp(), Link::kUnits, Verdict::kReplied, 5, 0},
    {"bootp on an interface without an address", Bootp(), Link::kBare, Verdict::kReplied, 5, 0},
    {"bootp through a relay", Bootp(kRelay), Link::kOther, Verdict::kReplied, 1, kRelay},
    // DHCPDISCOVER: an offer of the unit's own address, whatever it asks for.
    {"discover", Dhcp(dhcp::kDiscover), Link::kUnits, Verdict::kOffered, 1, 0},
    {"discover asking for another address", Dhcp(dhcp::kDiscover, kOtherAddress), Link::kUnits, Verdict::kOffered, 1, 0},
    {"discover through a relay", Dhcp(dhcp::kDiscover, 0, 0, 0, kRelay), Link::kOther, Verdict::kOffered, 1, kRelay},
    {"discover on an interface without an address", Dhcp(dhcp::kDiscover), Link::kBare, Verdict::kNoAddressHere, 0, 0},
    // DHCPREQUEST in SELECTING (option 54 and 50), INIT-REBOOT (50 alone), RENEWING (ciaddr).
    {"selecting this server", Dhcp(dhcp::kRequest, kUnitAddress, kServer), Link::kUnits, Verdict::kAcknowledged, 1, 0},
    {"selecting another server", Dhcp(dhcp::kRequest, kUnitAddress, kOtherServer), Link::kUnits, Verdict::kOtherServer, 0, 0},
    {"init-reboot with its address", Dhcp(dhcp::kRequest, kUnitAddress), Link::kUnits, Verdict::kAcknowledged, 1, 0},
    {"init-reboot with another address", Dhcp(dhcp::kRequest, kOtherAddress), Link::kUnits, Verdict::kRefused, 1, 0},
    {"selecting this server for another address", Dhcp(dhcp::kRequest, kOtherAddress, kServer), Link::kUnits,
     Verdict::kRefused, 1, 0},
    {"renewing with its address", Dhcp(dhcp::kRequest, 0, 0, kUnitAddress), Link::kUnits, Verdict::kAcknowledged, 1, 0},
    {"renewing with another address", Dhcp(dhcp::kRequest, 0, 0, kOtherAddress), Link::kUnits, Verdict::kRefused, 1, 0},
    {"option 50 counts over ciaddr", Dhcp(dhcp::kRequest, kUnitAddress, 0, kOtherAddress), Link::kUnits,
     Verdict::kAcknowledged, 1, 0},
    {"asking for no address at all", Dhcp(dhcp::kRequest), Link::kUnits, Verdict::kRefused, 1, 0},
    {"request through a relay", Dhcp(dhcp::kRequest, kUnitAddress, kServer, 0, kRelay), Link::kOther,
     Verdict::kAcknowledged, 1, kRelay},
    {"refusal through a relay", Dhcp(dhcp::kRequest, kOtherAddress, 0, 0, kRelay), Link::kOther, Verdict::kRefused, 1,
     kRelay},
    {"request on an interface without an address", Dhcp(dhcp::kRequest, kUnitAddress), Link::kBare, Verdict::kNoAddressHere,
     0, 0},
    // DHCPDECLINE: the address is taken; nothing is sent.
    {"decline", Dhcp(dhcp::kDecline, kUnitAddress, kServer), Link::kUnits, Verdict::kDeclined, 0, 0},
    // Only one that names this server and the unit's address counts (a forged one does not).
    {"decline without a server", Dhcp(dhcp::kDecline, kUnitAddress), Link::kUnits, Verdict::kNoAnswer, 0, 0},
    {"decline to another server", Dhcp(dhcp::kDecline, kUnitAddress, kOtherServer), Link::kUnits, Verdict::kOtherServer,
     0, 0},
    // RFC 2131 4.3.5: a DHCPINFORM is answered with a DHCPACK (to ciaddr: see below).
    {"inform", Dhcp(dhcp::kInform, 0, 0, kUnitAddress), Link::kUnits, Verdict::kInformed, 1, 0},
    // No answer: RELEASE needs none, and a server's own messages are not requests.
    {"release", Dhcp(dhcp::kRelease, 0, kServer, kUnitAddress), Link::kUnits, Verdict::kNoAnswer, 0, 0},
    {"offer", Dhcp(dhcp::kOffer), Link::kUnits, Verdict::kNoAnswer, 0, 0},
    {"ack", Dhcp(dhcp::kAck), Link::kUnits, Verdict::kNoAnswer, 0, 0},
    {"nak", Dhcp(dhcp::kNak), Link::kUnits, Verdict::kNoAnswer, 0, 0},
    {"unknown type", Dhcp(42), Link::kUnits, Verdict::kNoAnswer, 0, 0},
};

TEST(CommissionDecision, AnswersEachRequestAsTheRfcsGiveIt) {
    const UnitSettings unit = Unit();
    for (const DecisionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const BootpRequest request = ReadTestRequest(RequestBytes(c.request));
        ASSERT_TRUE(request.Valid());
        const Decision decision = Decide(request, unit, FactsOf(c.link), false);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.sends, c.sends);
        EXPECT_EQ(decision.relay, c.relay);
    }
}

// What the RFC mends add: where the reply goes, which address names this server, what a
// declined unit, a unit off its link and a vendor's own magic get.
struct RuleCase {
    const char* name;
    TestRequest request;
    Link link;
    bool declined;
    Verdict verdict;
    in_addr_t relay;
    in_addr_t unicast;
    in_addr_t serverAddress;
};

TestRequest WithCiaddr(TestRequest request, in_addr_t ciaddr) {
    request.ciaddr = ciaddr;
    return request;
}

TEST(CommissionDecision, FollowsTheRfcMends) {
    TestRequest vendorMagic = Bootp();
    const std::uint8_t cmu[] = {'C', 'M', 'U', 0};
    std::copy(cmu, cmu + 4, vendorMagic.cookie);
    const RuleCase cases[] = {
        // RFC 2131 4.1: OFFER and ACK to ciaddr when giaddr is 0; a NAK is broadcast.
        {"renewing: ack to ciaddr", Dhcp(dhcp::kRequest, 0, 0, kUnitAddress), Link::kUnits, false,
         Verdict::kAcknowledged, 0, kUnitAddress, kServer},
        {"renewing, wrong address: nak broadcast", Dhcp(dhcp::kRequest, 0, 0, kOtherAddress), Link::kUnits, false,
         Verdict::kRefused, 0, 0, kServer},
        {"rebinding through a relay: to the relay", Dhcp(dhcp::kRequest, 0, 0, kUnitAddress, kRelay), Link::kOther,
         false, Verdict::kAcknowledged, kRelay, 0, kOtherLinkAddress},
        {"selecting: broadcast", Dhcp(dhcp::kRequest, kUnitAddress, kServer), Link::kUnits, false,
         Verdict::kAcknowledged, 0, 0, kServer},
        {"bootp with a ciaddr: the specified broadcast", WithCiaddr(Bootp(), kUnitAddress), Link::kUnits, false,
         Verdict::kReplied, 0, 0, kServer},
        // RFC 2131 4.3.5: a DHCPINFORM gets its DHCPACK at ciaddr; only at the unit's own address.
        {"inform", Dhcp(dhcp::kInform, 0, 0, kUnitAddress), Link::kUnits, false, Verdict::kInformed, 0, kUnitAddress,
         kServer},
        {"inform from another address", Dhcp(dhcp::kInform, 0, 0, kOtherAddress), Link::kUnits, false,
         Verdict::kNoAnswer, 0, 0, 0},
        {"inform on an interface without an address", Dhcp(dhcp::kInform, 0, 0, kUnitAddress), Link::kBare, false,
         Verdict::kNoAddressHere, 0, 0, 0},
        // The server identifier: this host's address in the unit's subnet on the arrival link.
        {"two subnets on the link", Dhcp(dhcp::kDiscover), Link::kBoth, false, Verdict::kOffered, 0, 0, kServer},
        // Every address of this host names this server.
        {"selecting this host's other address", Dhcp(dhcp::kRequest, kUnitAddress, kOtherLinkAddress), Link::kUnits,
         false, Verdict::kAcknowledged, 0, 0, kServer},
        {"declining to this host's other address", Dhcp(dhcp::kDecline, kUnitAddress, kOtherLinkAddress),
         Link::kUnits, false, Verdict::kDeclined, 0, 0, 0},
        {"declining another address", Dhcp(dhcp::kDecline, kOtherAddress, kServer), Link::kUnits, false,
         Verdict::kNoAnswer, 0, 0, 0},
        {"declining without an address", Dhcp(dhcp::kDecline, 0, kServer), Link::kUnits, false, Verdict::kNoAnswer,
         0, 0, 0},
        // RFC 2131 4.3.3: a declined address is not offered again.
        {"discover after a decline", Dhcp(dhcp::kDiscover), Link::kUnits, true, Verdict::kNoAnswer, 0, 0, 0},
        {"request after a decline", Dhcp(dhcp::kRequest, kUnitAddress, kServer), Link::kUnits, true,
         Verdict::kNoAnswer, 0, 0, 0},
        {"bootp after a decline", Bootp(), Link::kUnits, true, Verdict::kNoAnswer, 0, 0, 0},
        {"a second decline", Dhcp(dhcp::kDecline, kUnitAddress, kServer), Link::kUnits, true, Verdict::kNoAnswer, 0, 0,
         0},
        // On the link: the unit's subnet where it asks from.
        {"discover on another link", Dhcp(dhcp::kDiscover), Link::kOther, false, Verdict::kNotOnLink, 0, 0, 0},
        {"bootp on another link", Bootp(), Link::kOther, false, Verdict::kNotOnLink, 0, 0, 0},
        {"discover through a relay off its subnet", Dhcp(dhcp::kDiscover, 0, 0, 0, Ip(203, 0, 113, 1)), Link::kOther,
         false, Verdict::kNotOnLink, 0, 0, 0},
        {"bootp through a relay off its subnet", Bootp(Ip(203, 0, 113, 1)), Link::kOther, false, Verdict::kNotOnLink,
         0, 0, 0},
        {"request on another link", Dhcp(dhcp::kRequest, kUnitAddress, kServer), Link::kOther, false,
         Verdict::kNotOnLink, 0, 0, 0},
        // A giaddr on the arrival link is no relay (the giaddr table below has the rest).
        {"bootp through a relay on its own link", Bootp(Ip(192, 0, 2, 7)), Link::kUnits, false, Verdict::kBadRelay, 0,
         0, 0},
        // RFC 951 leaves the vendor area to the vendor: another magic is a BOOTP request.
        {"bootp with another vendor magic", vendorMagic, Link::kUnits, false, Verdict::kReplied, 0, 0, kServer},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BootpRequest request = ReadTestRequest(RequestBytes(c.request));
        ASSERT_TRUE(request.Valid());
        const Decision decision = Decide(request, Unit(), FactsOf(c.link), c.declined);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.relay, c.relay);
        EXPECT_EQ(decision.unicast, c.unicast);
        if (c.serverAddress != 0) {
            EXPECT_EQ(decision.serverAddress, c.serverAddress);
        }
    }
}

struct GiaddrCase {
    const char* giaddr;
    RelayFault fault;
};

// Which giaddr is believed to be a relay's, seen from 192.0.2.1/24 with this host's other
// address 198.51.100.1/24 elsewhere.
TEST(CommissionDecision, BelievesOnlyAGiaddrThatCanBeARelays) {
    const GiaddrCase cases[] = {
        {"0.0.0.1", RelayFault::kThisNetwork},
        {"0.255.255.255", RelayFault::kThisNetwork},
        {"127.0.0.1", RelayFault::kLoopback},
        {"127.255.0.9", RelayFault::kLoopback},
        {"224.0.0.1", RelayFault::kMulticast},
        {"239.255.255.250", RelayFault::kMulticast},
        {"255.255.255.255", RelayFault::kBroadcast},
        {"192.0.2.255", RelayFault::kBroadcast},       // the arrival link's subnet broadcast
        {"198.51.100.255", RelayFault::kBroadcast},    // another link's
        {"198.51.100.0", RelayFault::kNetwork},
        {"192.0.2.1", RelayFault::kThisHost},
        {"198.51.100.1", RelayFault::kThisHost},
        {"192.0.2.0", RelayFault::kNetwork},
        {"192.0.2.7", RelayFault::kArrivalLink},
        {"198.51.100.7", RelayFault::kNone},           // a relay on this host's other link
        {"203.0.113.1", RelayFault::kNone},
        {"1.0.0.0", RelayFault::kNone},
        {"223.255.255.254", RelayFault::kNone},
    };
    const LinkFacts link = FactsOf(Link::kUnits);
    for (const GiaddrCase& c : cases) {
        SCOPED_TRACE(c.giaddr);
        EXPECT_EQ(CheckRelay(inet_addr(c.giaddr), link), c.fault);
    }
}

}  // namespace
