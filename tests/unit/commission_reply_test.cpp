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

TestRequest Request(in_addr_t ciaddr, in_addr_t giaddr) {
    TestRequest r;
    r.messageType = dhcp::kRequest;
    r.ciaddr = ciaddr;
    r.giaddr = giaddr;
    return r;
}

TEST(WriteDhcpReply, WritesEachReplyAsTable3GivesIt) {
    const ReplyCase cases[] = {
        {"offer", Request(0, 0), dhcp::kOffer,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0 op BOOTREPLY, htype, hlen, hops
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4 xid, as the request had it
                   0x00, 0x00, 0x80, 0x00,             //   8 secs 0, flags as the request had them
                   0, 0, 0, 0,                         //  12 ciaddr
                   192, 0, 2, 20,                      //  16 yiaddr: the unit's address
                   0, 0, 0, 0,                         //  20 siaddr
                   0, 0, 0, 0,                         //  24 giaddr, as the request had it
                   0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, // 28 chaddr
                  {99, 130, 83, 99,                    // 236 magic cookie
                   53, 1, 2,                           // 240 DHCPOFFER
                   54, 4, 192, 0, 2, 1,                // 243 server identifier
                   51, 4, 0xFF, 0xFF, 0xFF, 0xFF,      // 249 lease: infinite
                   1, 4, 255, 255, 255, 0,             // 255 subnet mask
                   3, 4, 192, 0, 2, 1,                 // 261 router
                   255})},                             // 267 end; zero to 299
        {"ack to a renewing unit through a relay", Request(Ip(192, 0, 2, 20), Ip(198, 51, 100, 1)), dhcp::kAck,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4
                   0x00, 0x00, 0x80, 0x00,             //   8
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
        {"nak", Request(Ip(192, 0, 2, 99), Ip(198, 51, 100, 1)), dhcp::kNak,
         Expected({0x02, 0x01, 0x06, 0x00,             //   0
                   0xDE, 0xAD, 0xBE, 0xEF,             //   4
                   0x00, 0x00, 0x80, 0x00,             //   8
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
    std::vector<std::uint8_t> bytes = RequestBytes(Request(0, 0));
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

}  // namespace
