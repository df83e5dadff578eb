// The answer to each kind of request from a listed unit, as RFC 951, 1542 and 2131 give it.
#include <gtest/gtest.h>

#include "commission/dhcp_decision.h"
#include "commission_request.h"

namespace {

const in_addr_t kServer = Ip(192, 0, 2, 1);
const in_addr_t kOtherServer = Ip(192, 0, 2, 9);
const in_addr_t kUnitAddress = Ip(192, 0, 2, 20);
const in_addr_t kOtherAddress = Ip(192, 0, 2, 99);
const in_addr_t kRelay = Ip(198, 51, 100, 1);

struct DecisionCase {
    const char* name;
    TestRequest request;
    in_addr_t serverAddress;  // this host's address on the arrival interface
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
    {"bootp", Bootp(), kServer, Verdict::kReplied, 5, 0},
    {"bootp on an interface without an address", Bootp(), 0, Verdict::kReplied, 5, 0},
    {"bootp through a relay", Bootp(kRelay), kServer, Verdict::kReplied, 1, kRelay},
    // DHCPDISCOVER: an offer of the unit's own address, whatever it asks for.
    {"discover", Dhcp(dhcp::kDiscover), kServer, Verdict::kOffered, 1, 0},
    {"discover asking for another address", Dhcp(dhcp::kDiscover, kOtherAddress), kServer, Verdict::kOffered, 1, 0},
    {"discover through a relay", Dhcp(dhcp::kDiscover, 0, 0, 0, kRelay), kServer, Verdict::kOffered, 1, kRelay},
    {"discover on an interface without an address", Dhcp(dhcp::kDiscover), 0, Verdict::kNoAddressHere, 0, 0},
    // DHCPREQUEST in SELECTING (option 54 and 50), INIT-REBOOT (50 alone), RENEWING (ciaddr).
    {"selecting this server", Dhcp(dhcp::kRequest, kUnitAddress, kServer), kServer, Verdict::kAcknowledged, 1, 0},
    {"selecting another server", Dhcp(dhcp::kRequest, kUnitAddress, kOtherServer), kServer, Verdict::kOtherServer, 0, 0},
    {"init-reboot with its address", Dhcp(dhcp::kRequest, kUnitAddress), kServer, Verdict::kAcknowledged, 1, 0},
    {"init-reboot with another address", Dhcp(dhcp::kRequest, kOtherAddress), kServer, Verdict::kRefused, 1, 0},
    {"selecting this server for another address", Dhcp(dhcp::kRequest, kOtherAddress, kServer), kServer,
     Verdict::kRefused, 1, 0},
    {"renewing with its address", Dhcp(dhcp::kRequest, 0, 0, kUnitAddress), kServer, Verdict::kAcknowledged, 1, 0},
    {"renewing with another address", Dhcp(dhcp::kRequest, 0, 0, kOtherAddress), kServer, Verdict::kRefused, 1, 0},
    {"option 50 counts over ciaddr", Dhcp(dhcp::kRequest, kUnitAddress, 0, kOtherAddress), kServer,
     Verdict::kAcknowledged, 1, 0},
    {"asking for no address at all", Dhcp(dhcp::kRequest), kServer, Verdict::kRefused, 1, 0},
    {"request through a relay", Dhcp(dhcp::kRequest, kUnitAddress, kServer, 0, kRelay), kServer,
     Verdict::kAcknowledged, 1, kRelay},
    {"refusal through a relay", Dhcp(dhcp::kRequest, kOtherAddress, 0, 0, kRelay), kServer, Verdict::kRefused, 1,
     kRelay},
    {"request on an interface without an address", Dhcp(dhcp::kRequest, kUnitAddress), 0, Verdict::kNoAddressHere,
     0, 0},
    // DHCPDECLINE: the address is taken; nothing is sent.
    {"decline", Dhcp(dhcp::kDecline, kUnitAddress, kServer), kServer, Verdict::kDeclined, 0, 0},
    {"decline without a server", Dhcp(dhcp::kDecline, kUnitAddress), kServer, Verdict::kDeclined, 0, 0},
    {"decline to another server", Dhcp(dhcp::kDecline, kUnitAddress, kOtherServer), kServer, Verdict::kOtherServer,
     0, 0},
    // No answer: RELEASE and INFORM need none, and a server's own messages are not requests.
    {"release", Dhcp(dhcp::kRelease, 0, kServer, kUnitAddress), kServer, Verdict::kNoAnswer, 0, 0},
    {"inform", Dhcp(dhcp::kInform, 0, 0, kUnitAddress), kServer, Verdict::kNoAnswer, 0, 0},
    {"offer", Dhcp(dhcp::kOffer), kServer, Verdict::kNoAnswer, 0, 0},
    {"ack", Dhcp(dhcp::kAck), kServer, Verdict::kNoAnswer, 0, 0},
    {"nak", Dhcp(dhcp::kNak), kServer, Verdict::kNoAnswer, 0, 0},
    {"unknown type", Dhcp(42), kServer, Verdict::kNoAnswer, 0, 0},
};

TEST(CommissionDecision, AnswersEachRequestAsTheRfcsGiveIt) {
    const UnitSettings unit = Unit();
    for (const DecisionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const BootpRequest request = ReadTestRequest(RequestBytes(c.request));
        ASSERT_TRUE(request.Valid());
        const Decision decision = Decide(request, unit, c.serverAddress);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.sends, c.sends);
        EXPECT_EQ(decision.relay, c.relay);
    }
}

}  // namespace
