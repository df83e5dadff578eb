// The DHCP replies byte for byte, offsets annotated, for the unit 12:34:56:78:9A:BC that gets
// 192.0.2.20 / 255.255.255.0 via 192.0.2.1 from the server 192.0.2.1.
#include <gtest/gtest.h>

#include <vector>

#include "commission/dhcp_reply.h"
#include "commission_request.h"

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

}  // namespace
