// The kernel's neighbour records as the address check reads them: their state and the time of
// their last confirmation, from bytes laid out as rtnetlink sends them.
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commission/io/neighbour_messages.h"
#include "tests/unit/commission_request.h"

namespace {

using std::chrono::milliseconds;

// The hardware address every record carries, compared with the one the reader reports.
constexpr std::uint8_t kDevice[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};

// rta_len covers the header and the unpadded data. RTA_SPACE rounds the reserved room up to the
// 4-byte alignment, so the next attribute starts aligned, and resize zero-fills the padding.
void Attribute(std::vector<std::uint8_t>& message, unsigned short type, const void* data, std::size_t length) {
    rtattr header{};
    header.rta_type = type;
    header.rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    const std::size_t at = message.size();
    message.resize(at + RTA_SPACE(length));
    std::memcpy(message.data() + at, &header, sizeof header);
    std::memcpy(message.data() + at + RTA_LENGTH(0), data, length);
}

// The defaults describe a complete reachable IPv4 record with both addresses; each case changes
// only what it tests.
struct Record {
    unsigned short type = RTM_NEWNEIGH;
    unsigned char family = AF_INET;
    std::uint16_t state = NUD_REACHABLE;
    bool address = true;
    bool hardware = true;
    int ageTicks = -1;  // NDA_CACHEINFO's ndm_confirmed; none when negative
};

// The netlink header is written last because nlmsg_len must be the final size after all
// attributes. The interface index is always 7.
std::vector<std::uint8_t> Message(const Record& record) {
    std::vector<std::uint8_t> message(NLMSG_LENGTH(sizeof(ndmsg)));
    ndmsg neighbour{};
    neighbour.ndm_family = record.family;
    neighbour.ndm_ifindex = 7;
    neighbour.ndm_state = record.state;
    std::memcpy(message.data() + NLMSG_HDRLEN, &neighbour, sizeof neighbour);
    if (record.address) {
        const Ipv4Net address = Ip(192, 0, 2, 77);
        Attribute(message, NDA_DST, &address, sizeof address);
    }
    if (record.hardware) {
        Attribute(message, NDA_LLADDR, kDevice, sizeof kDevice);
    }
    if (record.ageTicks >= 0) {
        nda_cacheinfo cache{};
        cache.ndm_confirmed = static_cast<std::uint32_t>(record.ageTicks);
        Attribute(message, NDA_CACHEINFO, &cache, sizeof cache);
    }
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(message.size());
    header.nlmsg_type = record.type;
    std::memcpy(message.data(), &header, sizeof header);
    return message;
}

struct Case {
    const char* name;
    Record record;
    int count;
    NeighbourState state;
    int confirmedMsAgo;  // kConfirmed
};

// With 100 passed as the tick rate, 25 ticks become 250 ms before the receive time. Records with
// no age, or in stale, delay or probe state, are only remembered. Incomplete records, stale ones
// without a hardware address, records without a destination, IPv6 records and deletions yield
// nothing. A failed record without a hardware address still yields one record.
TEST(NeighbourMessages, StateAndConfirmationOfEachRecord) {
    using S = NeighbourState;
    const Case cases[] = {
        {"reachable, confirmed 25 ticks ago", {RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, true, true, 25}, 1, S::kConfirmed,
         250},
        {"reachable, confirmed just now", {RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, true, true, 0}, 1, S::kConfirmed, 0},
        {"reachable without an age: only remembered", {RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, true, true, -1}, 1,
         S::kRemembered, 0},
        {"permanent", {RTM_NEWNEIGH, AF_INET, NUD_PERMANENT, true, true, 3}, 1, S::kConfirmed, 30},
        {"stale", {RTM_NEWNEIGH, AF_INET, NUD_STALE, true, true, 0}, 1, S::kRemembered, 0},
        {"delay", {RTM_NEWNEIGH, AF_INET, NUD_DELAY, true, true, 0}, 1, S::kRemembered, 0},
        {"probe", {RTM_NEWNEIGH, AF_INET, NUD_PROBE, true, true, 0}, 1, S::kRemembered, 0},
        {"failed, without a hardware address", {RTM_NEWNEIGH, AF_INET, NUD_FAILED, true, false, 0}, 1, S::kFailed, 0},
        {"being resolved: nothing said yet", {RTM_NEWNEIGH, AF_INET, NUD_INCOMPLETE, true, false, 0}, 0, S::kFailed,
         0},
        {"stale without a hardware address", {RTM_NEWNEIGH, AF_INET, NUD_STALE, true, false, 0}, 0, S::kFailed, 0},
        {"no address", {RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, false, true, 0}, 0, S::kFailed, 0},
        {"IPv6", {RTM_NEWNEIGH, AF_INET6, NUD_REACHABLE, true, true, 0}, 0, S::kFailed, 0},
        {"a deletion", {RTM_DELNEIGH, AF_INET, NUD_REACHABLE, true, true, 0}, 0, S::kFailed, 0},
    };
    // The receive time is far enough from zero that subtracting an age stays positive.
    const SteadyTime received{std::chrono::seconds(1000)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> message = Message(c.record);
        NeighbourNews news[2];
        // The return value is the number of records written into news, which has room for two.
        ASSERT_EQ(ReadNeighbourMessages(message.data(), message.size(), received, 100, news, 2), c.count);
        if (c.count == 0) {
            continue;
        }
        EXPECT_EQ(news[0].state, c.state);
        EXPECT_EQ(news[0].address, Ip(192, 0, 2, 77));
        EXPECT_EQ(news[0].interfaceIndex, 7);
        // Failed records may carry no hardware address, so it is compared only for the other
        // states.
        if (c.state != S::kFailed) {
            EXPECT_EQ(0, std::memcmp(news[0].holder.hardwareAddress.data(), kDevice, 6));
        }
        if (c.state == S::kConfirmed) {
            EXPECT_EQ(news[0].confirmedAt, received - milliseconds(c.confirmedMsAgo));
        }
    }
}

// A message cut anywhere, or one whose lengths claim more than came, yields no record read past
// its end.
TEST(NeighbourMessages, CutMessagesReadNothingBeyondThem) {
    const std::vector<std::uint8_t> whole = Message({RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, true, true, 4});
    NeighbourNews news[1];
    // Every prefix shorter than the whole message, from 0 bytes up, must yield no record.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(ReadNeighbourMessages(cut.data(), cut.size(), SteadyTime{}, 100, news, 1), 0) << length;
    }
    // Two records in one datagram, with room for one: one.
    std::vector<std::uint8_t> two = whole;
    two.insert(two.end(), whole.begin(), whole.end());
    // Two complete records with room for one: the reader stops at the capacity and reports 1.
    EXPECT_EQ(ReadNeighbourMessages(two.data(), two.size(), SteadyTime{}, 100, news, 1), 1);
}

}  // namespace
