// The DHCP replies byte for byte, offsets annotated, for the unit 12:34:56:78:9A:BC that gets
// 192.0.2.20 / 255.255.255.0 via 192.0.2.1 from the server 192.0.2.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "commission/dhcp_options.h"
#include "commission/dhcp_reply.h"
#include "commission_request.h"
#include "net/bootp_reply.h"

namespace {

UnitSettings Unit() { return TestUnit(); }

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
        std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);  // nothing of an earlier reply may survive
        EXPECT_EQ(WriteDhcpReply(reply.data(), request, Unit(), c.type, Ip(192, 0, 2, 1)).length, 300);
        for (std::size_t offset = 0; offset < c.expected.size(); ++offset) {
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
    std::uint8_t reply[kReplyBufferSize];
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
        std::uint8_t reply[kReplyBufferSize];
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
        std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
        const int length = c.type == 0 ? WriteServerBootpReply(reply.data(), request, Unit()).length
                                       : WriteDhcpReply(reply.data(), request, Unit(), c.type, Ip(192, 0, 2, 1)).length;
        EXPECT_EQ(length, 300);
        reply.resize(300);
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

// The tags from `from` to the end, each echoed option checked byte for byte against the request.
std::vector<std::uint8_t> EchoedTags(const std::vector<std::uint8_t>& reply, std::size_t from, int length,
                                     const BootpRequest& request) {
    std::vector<std::uint8_t> tags;
    std::size_t at = from;
    while (at < static_cast<std::size_t>(length)) {
        const std::uint8_t tag = reply[at];
        tags.push_back(tag);
        if (tag == 255) {
            break;
        }
        const auto& sent = tag == 61 ? request.clientIdentifier : request.relayAgentInformation;
        EXPECT_TRUE(sent.has_value()) << "option " << int{tag} << " that the request did not carry";
        if (!sent) {
            break;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                                            reply.begin() + static_cast<std::ptrdiff_t>(at + 2 + reply[at + 1])),
                  std::vector<std::uint8_t>(sent->begin(), sent->end()));
        at += 2 + std::size_t{reply[at + 1]};
    }
    // Past the end only the padding to 300 bytes.
    EXPECT_EQ(std::count(reply.begin() + static_cast<std::ptrdiff_t>(at) + 1, reply.begin() + length, 0),
              length - static_cast<std::ptrdiff_t>(at) - 1);
    return tags;
}

// A value of `length` bytes unlike any other option's, so that a byte copied from the wrong place shows.
std::vector<std::uint8_t> Pattern(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> value(length);
    for (std::size_t i = 0; i < length; ++i) {
        value[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return value;
}

// RFC 6842 and RFC 3046: options 61 and 82 come back whole, 82 the last before the end; the
// reply grows past 300 bytes as far as 576, or the client's option 57 when it says more. What
// cannot fit even there is left out and named: 61, since a relay drops a reply without its 82.
TEST(WriteReplies, EchoOptionsWholeGrowingUpToTheLimit) {
    struct Case {
        const char* name;
        std::uint8_t type;              // 0: the BOOTP reply
        std::size_t identifierLength;   // 0: no option 61
        std::size_t informationLength;  // 0: no option 82
        int maxMessageSize;             // 0: no option 57
        int length;
        std::vector<std::uint8_t> tags;  // from the first echoed option's place to the end
        std::vector<std::uint8_t> leftOut;
    };
    const Case cases[] = {
        {"offer, nothing echoed", dhcp::kOffer, 0, 0, 0, 300, {255}, {}},
        {"offer, 82 of 30 ends at 299", dhcp::kOffer, 0, 30, 0, 300, {82, 255}, {}},
        {"offer, 82 of 40 grows the reply", dhcp::kOffer, 0, 40, 0, 310, {82, 255}, {}},
        {"offer, 82 of 255", dhcp::kOffer, 0, 255, 0, 525, {82, 255}, {}},
        {"offer, 61 alone", dhcp::kOffer, 7, 0, 0, 300, {61, 255}, {}},
        {"offer, 61 and 82 of 30", dhcp::kOffer, 7, 30, 0, 309, {61, 82, 255}, {}},
        {"offer, 61 and 82 of 40", dhcp::kOffer, 7, 40, 0, 319, {61, 82, 255}, {}},
        {"offer, 61 and 82 of 255", dhcp::kOffer, 7, 255, 0, 534, {61, 82, 255}, {}},
        {"offer, 61 of 255 and 82 of 40 within 576", dhcp::kOffer, 255, 40, 0, 567, {61, 82, 255}, {}},
        {"offer, both of 255 past 576: 61 left out", dhcp::kOffer, 255, 255, 0, 525, {82, 255}, {61}},
        {"offer, option 57 of 576 says the same", dhcp::kOffer, 255, 255, 576, 525, {82, 255}, {61}},
        {"offer, option 57 below 576 is not heeded", dhcp::kOffer, 255, 255, 300, 525, {82, 255}, {61}},
        {"offer, option 57 of 1000 holds both", dhcp::kOffer, 255, 255, 1000, 782, {61, 82, 255}, {}},
        {"offer, option 57 of 1000 pads nothing", dhcp::kOffer, 0, 40, 1000, 310, {82, 255}, {}},
        {"offer, option 57 of 1000 and nothing echoed", dhcp::kOffer, 0, 0, 1000, 300, {255}, {}},
        {"ack, 61 and 82 of 40", dhcp::kAck, 7, 40, 0, 319, {61, 82, 255}, {}},
        {"ack, option 57 of 1000 holds both", dhcp::kAck, 255, 255, 1000, 782, {61, 82, 255}, {}},
        {"nak, 82 of 255", dhcp::kNak, 0, 255, 0, 507, {82, 255}, {}},
        {"nak, both of 255 past 576: 61 left out", dhcp::kNak, 255, 255, 0, 507, {82, 255}, {61}},
        {"bootp, 61 is not echoed", 0, 7, 0, 0, 300, {255}, {}},
        {"bootp, 82 of 40", 0, 0, 40, 0, 300, {82, 255}, {}},
        {"bootp, 82 of 255 grows the reply", 0, 7, 255, 0, 510, {82, 255}, {}},
        {"bootp, option 57 below 576 is not heeded", 0, 0, 255, 300, 510, {82, 255}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRequest r = Request(c.type == 0 ? 0 : c.type == dhcp::kOffer ? dhcp::kDiscover : dhcp::kRequest, 0,
                                Ip(198, 51, 100, 1), 0x0000);
        r.clientIdentifier = Pattern(c.identifierLength, 0x61);
        r.relayAgentInformation = Pattern(c.informationLength, 0x82);
        r.maxMessageSize = c.maxMessageSize;
        const std::vector<std::uint8_t> bytes = RequestBytes(r);  // the options are views into it
        const BootpRequest request = ReadTestRequest(bytes);
        ASSERT_TRUE(request.Valid());
        std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
        const WrittenReply written = c.type == 0
                                         ? WriteServerBootpReply(reply.data(), request, Unit())
                                         : WriteDhcpReply(reply.data(), request, Unit(), c.type, Ip(192, 0, 2, 1));
        EXPECT_EQ(written.length, c.length);
        const std::size_t from = c.type == 0 ? 252 : c.type == dhcp::kNak ? 249 : 267;
        EXPECT_EQ(EchoedTags(reply, from, written.length, request), c.tags);
        std::vector<std::uint8_t> leftOut;
        for (const LeftOutOption& option : written.LeftOut()) {
            leftOut.push_back(option.tag);
            EXPECT_EQ(option.bytes, 257);
            EXPECT_EQ(option.limit, 576);
            EXPECT_EQ(option.replyType, c.type);
        }
        EXPECT_EQ(leftOut, c.leftOut);
    }
}

// A direct BOOTP request without option 82 gets configure's own reply, whatever else it says.
TEST(WriteServerBootpReply, DirectWithoutOption82IsTheSpecifiedReply) {
    TestRequest r;
    r.clientIdentifier = Pattern(255, 0x61);
    r.maxMessageSize = 1400;
    const std::vector<std::uint8_t> bytes = RequestBytes(r);
    const BootpRequest request = ReadTestRequest(bytes);
    ASSERT_TRUE(request.Valid());
    std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
    const WrittenReply written = WriteServerBootpReply(reply.data(), request, Unit());
    ASSERT_EQ(written.length, 300);
    EXPECT_TRUE(written.LeftOut().empty());
    std::vector<std::uint8_t> specified(300);
    WriteBootpReply(specified.data(), Unit(), request.xid);
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 300), specified);
}

TEST(ReplyLimit, IsAtLeast576AndAtMostOneBuffer) {
    const std::pair<int, int> cases[] = {{0, 576}, {300, 576}, {575, 576}, {576, 576}, {577, 577},
                                         {1000, 1000}, {1472, 1472}, {1473, 1472}, {65535, 1472}};
    for (const auto& [asked, limit] : cases) {
        SCOPED_TRACE(asked);
        TestRequest r = Request(dhcp::kDiscover, 0, 0, 0);
        r.maxMessageSize = asked;
        const std::vector<std::uint8_t> bytes = RequestBytes(r);
        EXPECT_EQ(ReplyLimit(ReadTestRequest(bytes)), limit);
    }
}

// The appender writes an option whole or not at all, and always leaves the end its byte.
TEST(DhcpOptionAppender, RefusesWhatWouldNotFitWithTheEnd) {
    struct Step {
        std::size_t valueLength;
        std::size_t keep;
        bool appended;
    };
    struct Case {
        const char* name;
        std::size_t limit;  // the options start at 10
        std::vector<Step> steps;
        std::size_t end;  // End()'s length
    };
    const Case cases[] = {
        {"nothing", 20, {}, 11},
        {"fills to the end's byte", 20, {{7, 0, true}}, 20},
        {"one byte over", 20, {{8, 0, false}}, 11},
        {"a refusal leaves room for a shorter one", 20, {{8, 0, false}, {3, 0, true}}, 16},
        {"keep holds room for a later option", 30, {{7, 11, false}, {7, 10, true}, {7, 0, true}}, 29},
        {"an empty value", 20, {{0, 0, true}}, 13},
        {"the longest value", 300, {{255, 0, true}}, 268},
        {"longer than an option holds", 400, {{256, 0, false}}, 11},
        {"the limit at the start: no end", 10, {{0, 0, false}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(c.limit + 8, 0xEE);
        const std::vector<std::uint8_t> value = Pattern(300, 1);
        DhcpOptionAppender options(buffer.data(), 10, c.limit);
        std::size_t at = 10;
        for (const Step& step : c.steps) {
            EXPECT_EQ(options.Append(42, {value.data(), step.valueLength}, step.keep), step.appended);
            if (step.appended) {
                EXPECT_EQ(buffer[at], 42);
                EXPECT_EQ(buffer[at + 1], step.valueLength);
                EXPECT_TRUE(std::equal(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(step.valueLength),
                                       buffer.begin() + static_cast<std::ptrdiff_t>(at) + 2));
                at += 2 + step.valueLength;
            }
        }
        EXPECT_EQ(options.End(), c.end);
        if (c.end > 10) {
            EXPECT_EQ(buffer[c.end - 1], 255);
        }
        // Nothing at the limit or past it.
        EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(c.limit), buffer.end(), 0xEE), 8);
    }
}

// RFC 2131 4.3.5 and table 3: the DHCPACK to a DHCPINFORM has ciaddr, no yiaddr and no lease.
TEST(WriteDhcpReply, AnswersAnInformWithoutAnAddressOrALease) {
    const BootpRequest request = ReadTestRequest(RequestBytes(Request(dhcp::kInform, Ip(192, 0, 2, 20), 0, 0)));
    ASSERT_TRUE(request.Valid());
    std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
    EXPECT_EQ(WriteDhcpReply(reply.data(), request, Unit(), dhcp::kAck, Ip(192, 0, 2, 1)).length, 300);
    reply.resize(300);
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
