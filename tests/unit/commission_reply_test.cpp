// The DHCP replies byte for byte, offsets annotated, for the unit 12:34:56:78:9A:BC that gets
// 192.0.2.20 / 255.255.255.0 via 192.0.2.1 from the server 192.0.2.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commission/dhcp_reply.h"
#include "commission_request.h"
#include "net/bootp_reply.h"

namespace {

UnitSettings Unit() {
    UnitSettings unit;
    const std::uint8_t hw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::memcpy(unit.hardwareAddress, hw, 6);
    unit.ipAddress = Ip(192, 0, 2, 20);
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    return unit;
}

std::vector<std::uint8_t> Expected(std::initializer_list<std::uint8_t> head, std::initializer_list<std::uint8_t> options) {
    std::vector<std::uint8_t> reply(300, 0);
    std::copy(head.begin(), head.end(), reply.begin());
    std::copy(options.begin(), options.end(), reply.begin() + 236);
    return reply;
}

struct ReplyCase {
    const char* name;
    TestRequest request;
    std::uint8_t type;
    std::vector<std::uint8_t> expected;
};

// A request of `type` with the flags named, as the reply's flags follow them.
TestRequest Request(int type, in_addr_t ciaddr, in_addr_t giaddr, std::uint16_t flags) {
    TestRequest r;
    r.messageType = type;
    r.ciaddr = ciaddr;
    r.giaddr = giaddr;
    SetFlags(r, flags);
    return r;
}

TEST(WriteDhcpReply, WritesEachReplyAsTable3GivesIt) {
    const ReplyCase cases[] = {
        {"offer", Request(dhcp::kDiscover, 0, 0, 0x8000), dhcp::kOffer,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0 op BOOTREPLY, htype, hlen, hops 0
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4 xid, as the request had it
                   0x00, 0x00, 0x80, 0x00,             //   8 secs 0, flags 80 00 as the request had them
                   0, 0, 0, 0,                         //  12 ciaddr
                   192, 0, 2, 20,                      //  16 yiaddr: the unit's address
                   0, 0, 0, 0,                         //  20 siaddr
                   0, 0, 0, 0,                         //  24 giaddr, as the request had it
                   0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, // 28 chaddr; sname and file 0
                  {99, 130, 83, 99,                    // 236 magic cookie
                   53, 1, 2,                           // 240 DHCPOFFER
                   54, 4, 192, 0, 2, 1,                // 243 server identifier
                   51, 4, 0xFF, 0xFF, 0xFF, 0xFF,      // 249 lease: infinite
                   1, 4, 255, 255, 255, 0,             // 255 subnet mask
                   3, 4, 192, 0, 2, 1,                 // 261 router
                   255})},                             // 267 end; zero to 299
        // Table 3: an offer's ciaddr is 0, whatever the request's was.
        {"offer to a request with a ciaddr", Request(dhcp::kDiscover, Ip(192, 0, 2, 99), 0, 0x0000), dhcp::kOffer,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4
                   0x00, 0x00, 0x00, 0x00,             //   8 secs 0, flags 00 00 as the request had them
                   0, 0, 0, 0,                         //  12 ciaddr 0, not the request's 192.0.2.99
                   192, 0, 2, 20,                      //  16 yiaddr
                   0, 0, 0, 0,                         //  20
                   0, 0, 0, 0,                         //  24
                   0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, // 28
                  {99, 130, 83, 99,                    // 236
                   53, 1, 2,                           // 240 DHCPOFFER
                   54, 4, 192, 0, 2, 1,                // 243
                   51, 4, 0xFF, 0xFF, 0xFF, 0xFF,      // 249
                   1, 4, 255, 255, 255, 0,             // 255
                   3, 4, 192, 0, 2, 1,                 // 261
                   255})},                             // 267
        {"ack to a renewing unit through a relay",
         Request(dhcp::kRequest, Ip(192, 0, 2, 20), Ip(198, 51, 100, 1), 0x0000), dhcp::kAck,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4
                   0x00, 0x00, 0x00, 0x00,             //   8 secs 0, flags 00 00 as the request had them
                   192, 0, 2, 20,                      //  12 ciaddr, as the request had it
                   192, 0, 2, 20,                      //  16 yiaddr
                   0, 0, 0, 0,                         //  20
                   198, 51, 100, 1,                    //  24 giaddr: the relay
                   0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, // 28
                  {99, 130, 83, 99,                    // 236
                   53, 1, 5,                           // 240 DHCPACK
                   54, 4, 192, 0, 2, 1,                // 243
                   51, 4, 0xFF, 0xFF, 0xFF, 0xFF,      // 249
                   1, 4, 255, 255, 255, 0,             // 255
                   3, 4, 192, 0, 2, 1,                 // 261
                   255})},                             // 267
        {"nak", Request(dhcp::kRequest, Ip(192, 0, 2, 99), Ip(198, 51, 100, 1), 0x8000), dhcp::kNak,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4
                   0x00, 0x00, 0x80, 0x00,             //   8 secs 0, flags 80 00 as the request had them
                   0, 0, 0, 0,                         //  12 ciaddr 0
                   0, 0, 0, 0,                         //  16 yiaddr 0: nothing is assigned
                   0, 0, 0, 0,                         //  20
                   198, 51, 100, 1,                    //  24 giaddr
                   0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, // 28
                  {99, 130, 83, 99,                    // 236
                   53, 1, 6,                           // 240 DHCPNAK
                   54, 4, 192, 0, 2, 1,                // 243 server identifier
                   255})},                             // 249 end: no lease, mask or router
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BootpRequest request = ReadTestRequest(RequestBytes(c.request));
        ASSERT_TRUE(request.Valid());
        std::vector<std::uint8_t> reply(kDhcpReplyLength, 0xEE);  // nothing of an earlier reply may survive
        EXPECT_EQ(WriteDhcpReply(reply.data(), request, Unit(), c.type, Ip(192, 0, 2, 1)), 300);
        for (std::size_t offset = 0; offset < reply.size(); ++offset) {
            EXPECT_EQ(reply[offset], c.expected[offset]) << "offset " << offset;
        }
    }
}

TEST(WriteDhcpReply, EchoesTheWholeChaddrAndTheRequestsHardwareType) {
    std::vector<std::uint8_t> bytes = RequestBytes(Request(dhcp::kDiscover, 0, 0, 0x8000));
    bytes[1] = 6;  // IEEE 802
    for (std::size_t i = 34; i < 44; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);  // chaddr's padding, which clients may fill
    }
    const BootpRequest request = ReadTestRequest(bytes);
    ASSERT_TRUE(request.Valid());
    std::uint8_t reply[kDhcpReplyLength];
    WriteDhcpReply(reply, request, Unit(), dhcp::kOffer, Ip(192, 0, 2, 1));
    EXPECT_EQ(reply[1], 6);
    EXPECT_EQ(reply[2], 6);
    EXPECT_EQ(std::vector<std::uint8_t>(reply + 28, reply + 44), std::vector<std::uint8_t>(&bytes[28], &bytes[44]));
}

struct FlagsCase {
    const char* name;
    std::uint8_t type;
    in_addr_t giaddr;
    std::uint16_t sent;
    std::uint8_t expected[2];  // bytes 10 and 11 of the reply
};

// Table 3: each reply's flags are the request's.
TEST(WriteDhcpReply, CarriesTheRequestsFlags) {
    const in_addr_t relay = Ip(198, 51, 100, 1);
    const FlagsCase cases[] = {
        {"offer, broadcast asked for", dhcp::kOffer, 0, 0x8000, {0x80, 0x00}},
        {"offer, unicast asked for", dhcp::kOffer, 0, 0x0000, {0x00, 0x00}},
        {"relayed offer, broadcast", dhcp::kOffer, relay, 0x8000, {0x80, 0x00}},
        {"relayed offer, unicast", dhcp::kOffer, relay, 0x0000, {0x00, 0x00}},
        {"ack, broadcast asked for", dhcp::kAck, 0, 0x8000, {0x80, 0x00}},
        {"ack, unicast asked for", dhcp::kAck, 0, 0x0000, {0x00, 0x00}},
        {"nak, broadcast asked for", dhcp::kNak, 0, 0x8000, {0x80, 0x00}},
        {"nak, unicast asked for", dhcp::kNak, 0, 0x0000, {0x00, 0x00}},
        {"relayed nak, broadcast", dhcp::kNak, relay, 0x8000, {0x80, 0x00}},
        {"relayed nak, unicast asked for", dhcp::kNak, relay, 0x0000, {0x80, 0x00}},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BootpRequest request = ReadTestRequest(RequestBytes(Request(dhcp::kRequest, 0, c.giaddr, c.sent)));
        ASSERT_TRUE(request.Valid());
        std::uint8_t reply[kDhcpReplyLength];
        WriteDhcpReply(reply, request, Unit(), c.type, Ip(192, 0, 2, 1));
        EXPECT_EQ(reply[10], c.expected[0]);
        EXPECT_EQ(reply[11], c.expected[1]);
    }
}

const std::vector<std::uint8_t> kAgentInformation = {1, 4, 'p', 'o', 'r', 't', 2, 2, 0xAB, 0xCD};

struct EchoCase {
    const char* name;
    std::uint8_t type;  // 0: the BOOTP reply
    bool relayed;
    bool broadcast;  // the request's broadcast bit
    bool agentInformation;  // the request carried option 82
    std::uint8_t flags[2];  // bytes 10 and 11 of the reply
    std::size_t optionAt;   // where option 82 goes, or the end when there is none
};

// Flags and option 82 over every reply, through a relay or not, with and without the
// broadcast bit and option 82. RFC 2131 4.3.2: a relayed NAK has the broadcast bit; RFC 1542:
// a relayed BOOTP reply carries the request's flags, a direct one the specified 00 00; RFC 3046:
// option 82 comes back unchanged as the last option.
TEST(WriteReplies, CarryFlagsAndRelayAgentInformationAsTheRfcsAsk) {
    const EchoCase cases[] = {
        {"nak", dhcp::kNak, false, false, false, {0x00, 0x00}, 249},
        {"nak, 82", dhcp::kNak, false, false, true, {0x00, 0x00}, 249},
        {"nak, broadcast", dhcp::kNak, false, true, false, {0x80, 0x00}, 249},
        {"nak, broadcast, 82", dhcp::kNak, false, true, true, {0x80, 0x00}, 249},
        {"relayed nak", dhcp::kNak, true, false, false, {0x80, 0x00}, 249},
        {"relayed nak, 82", dhcp::kNak, true, false, true, {0x80, 0x00}, 249},
        {"relayed nak, broadcast", dhcp::kNak, true, true, false, {0x80, 0x00}, 249},
        {"relayed nak, broadcast, 82", dhcp::kNak, true, true, true, {0x80, 0x00}, 249},
        {"offer", dhcp::kOffer, false, false, false, {0x00, 0x00}, 267},
        {"offer, 82", dhcp::kOffer, false, false, true, {0x00, 0x00}, 267},
        {"offer, broadcast", dhcp::kOffer, false, true, false, {0x80, 0x00}, 267},
        {"offer, broadcast, 82", dhcp::kOffer, false, true, true, {0x80, 0x00}, 267},
        {"relayed offer", dhcp::kOffer, true, false, false, {0x00, 0x00}, 267},
        {"relayed offer, 82", dhcp::kOffer, true, false, true, {0x00, 0x00}, 267},
        {"relayed offer, broadcast", dhcp::kOffer, true, true, false, {0x80, 0x00}, 267},
        {"relayed offer, broadcast, 82", dhcp::kOffer, true, true, true, {0x80, 0x00}, 267},
        {"ack", dhcp::kAck, false, false, false, {0x00, 0x00}, 267},
        {"ack, 82", dhcp::kAck, false, false, true, {0x00, 0x00}, 267},
        {"ack, broadcast", dhcp::kAck, false, true, false, {0x80, 0x00}, 267},
        {"ack, broadcast, 82", dhcp::kAck, false, true, true, {0x80, 0x00}, 267},
        {"relayed ack", dhcp::kAck, true, false, false, {0x00, 0x00}, 267},
        {"relayed ack, 82", dhcp::kAck, true, false, true, {0x00, 0x00}, 267},
        {"relayed ack, broadcast", dhcp::kAck, true, true, false, {0x80, 0x00}, 267},
        {"relayed ack, broadcast, 82", dhcp::kAck, true, true, true, {0x80, 0x00}, 267},
        {"bootp", 0, false, false, false, {0x00, 0x00}, 252},
        {"bootp, 82", 0, false, false, true, {0x00, 0x00}, 252},
        {"bootp, broadcast", 0, false, true, false, {0x00, 0x00}, 252},
        {"bootp, broadcast, 82", 0, false, true, true, {0x00, 0x00}, 252},
        {"relayed bootp", 0, true, false, false, {0x00, 0x00}, 252},
        {"relayed bootp, 82", 0, true, false, true, {0x00, 0x00}, 252},
        {"relayed bootp, broadcast", 0, true, true, false, {0x80, 0x00}, 252},
        {"relayed bootp, broadcast, 82", 0, true, true, true, {0x80, 0x00}, 252},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestRequest r = Request(c.type == 0 ? 0 : c.type == dhcp::kOffer ? dhcp::kDiscover : dhcp::kRequest, 0,
                                c.relayed ? Ip(198, 51, 100, 1) : 0, c.broadcast ? 0x8000 : 0x0000);
        if (c.agentInformation) {
            r.relayAgentInformation = kAgentInformation;
        }
        const std::vector<std::uint8_t> bytes = RequestBytes(r);  // the options are views into it
        const BootpRequest request = ReadTestRequest(bytes);
        ASSERT_TRUE(request.Valid());
        std::vector<std::uint8_t> reply(300, 0xEE);
        const int length = c.type == 0 ? WriteServerBootpReply(reply.data(), request, Unit())
                                       : WriteDhcpReply(reply.data(), request, Unit(), c.type, Ip(192, 0, 2, 1));
        EXPECT_EQ(length, 300);
        EXPECT_EQ(reply[10], c.flags[0]);
        EXPECT_EQ(reply[11], c.flags[1]);
        std::size_t end = c.optionAt;
        if (c.agentInformation) {
            EXPECT_EQ(reply[c.optionAt], 82);
            EXPECT_EQ(reply[c.optionAt + 1], kAgentInformation.size());
            EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + static_cast<std::ptrdiff_t>(c.optionAt) + 2,
                                                reply.begin() + static_cast<std::ptrdiff_t>(c.optionAt) + 12),
                      kAgentInformation);
            end += 2 + kAgentInformation.size();
        }
        EXPECT_EQ(reply[end], 255);
        EXPECT_EQ(std::count(reply.begin() + static_cast<std::ptrdiff_t>(end) + 1, reply.end(), 0),
                  static_cast<std::ptrdiff_t>(299 - end));
        if (c.type == 0 && !c.relayed && !c.agentInformation) {
            std::vector<std::uint8_t> specified(300);
            WriteBootpReply(specified.data(), Unit(), request.xid);
            EXPECT_EQ(reply, specified);  // byte for byte configure's reply
        }
    }
}

// RFC 6842: option 61 comes back in every DHCP reply, before 82; when both do not fit the 300
// bytes, 82 keeps its place, and what does not fit is left out.
TEST(WriteDhcpReply, EchoesTheClientIdentifierAndLeavesOutWhatDoesNotFit) {
    struct Case {
        const char* name;
        std::size_t identifierLength;
        std::size_t informationLength;
        std::vector<std::uint8_t> tagsAfterRouter;  // the options from offset 267 on, by tag
    };
    const Case cases[] = {
        {"61 alone", 7, 0, {61, 255}},
        {"61 and 82", 7, 10, {61, 82, 255}},
        {"82 fills the rest exactly", 0, 30, {82, 255}},           // 267 + 32 = 299: the end at 299
        {"82 one byte too long", 0, 31, {255}},
        {"61 left out to keep 82", 20, 20, {82, 255}},
        {"61 takes the room 82 could not use", 20, 40, {61, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRequest r = Request(dhcp::kDiscover, 0, 0, 0x0000);
        r.clientIdentifier.assign(c.identifierLength, 0x61);
        r.relayAgentInformation.assign(c.informationLength, 0x82);
        const std::vector<std::uint8_t> bytes = RequestBytes(r);  // the options are views into it
        const BootpRequest request = ReadTestRequest(bytes);
        ASSERT_TRUE(request.Valid());
        std::uint8_t reply[kDhcpReplyLength];
        WriteDhcpReply(reply, request, Unit(), dhcp::kOffer, Ip(192, 0, 2, 1));
        std::vector<std::uint8_t> tags;
        for (std::size_t at = 267; at < 300;) {
            tags.push_back(reply[at]);
            if (reply[at] == 255) {
                break;
            }
            const std::uint8_t expected = reply[at] == 61 ? 0x61 : 0x82;
            const std::size_t length = reply[at] == 61 ? c.identifierLength : c.informationLength;
            EXPECT_EQ(reply[at + 1], length);
            EXPECT_EQ(std::count(reply + at + 2, reply + at + 2 + length, expected), static_cast<std::ptrdiff_t>(length));
            at += 2 + length;
        }
        EXPECT_EQ(tags, c.tagsAfterRouter);
    }
}

// RFC 2131 4.3.5 and table 3: the DHCPACK to a DHCPINFORM has ciaddr, no yiaddr and no lease.
TEST(WriteDhcpReply, AnswersAnInformWithoutAnAddressOrALease) {
    const BootpRequest request = ReadTestRequest(RequestBytes(Request(dhcp::kInform, Ip(192, 0, 2, 20), 0, 0)));
    ASSERT_TRUE(request.Valid());
    std::vector<std::uint8_t> reply(kDhcpReplyLength, 0xEE);
    WriteDhcpReply(reply.data(), request, Unit(), dhcp::kAck, Ip(192, 0, 2, 1));
    const std::vector<std::uint8_t> expected =
        Expected({0x02, 0x01, 0x06, 0x00,             //   0
                  0xDE, 0xAD, 0xBE, 0xEF,             //   4
                  0x00, 0x00, 0x00, 0x00,             //   8
                  192, 0, 2, 20,                      //  12 ciaddr, as the request had it
                  0, 0, 0, 0,                         //  16 yiaddr 0: nothing is assigned
                  0, 0, 0, 0,                         //  20
                  0, 0, 0, 0,                         //  24
                  0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, // 28
                 {99, 130, 83, 99,                    // 236
                  53, 1, 5,                           // 240 DHCPACK
                  54, 4, 192, 0, 2, 1,                // 243 server identifier
                  1, 4, 255, 255, 255, 0,             // 249 subnet mask: no lease time before it
                  3, 4, 192, 0, 2, 1,                 // 255 router
                  255});                              // 261 end
    EXPECT_EQ(reply, expected);
}

}  // namespace
