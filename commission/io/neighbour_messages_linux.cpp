#include "commission/io/neighbour_messages.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// An entry in these states was confirmed at the time its age says; in these, it is only an
// old answer the kernel has not asked again yet; in this, the kernel asked and nobody answered.
constexpr unsigned kConfirmedStates = NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP;
constexpr unsigned kRememberedStates = NUD_STALE | NUD_DELAY | NUD_PROBE;
constexpr unsigned kFailedStates = NUD_FAILED;
// USER_HZ where the system does not say.
constexpr long kDefaultTicksPerSecond = 100;

// One neighbour record's attributes: false when it lacks what its state needs.
bool ReadNeighbour(const nlmsghdr* header, SteadyTime receivedAt, long ticksPerSecond, NeighbourNews& news) {
    const auto* neighbour = static_cast<const ndmsg*>(NLMSG_DATA(header));
    if (neighbour->ndm_family != AF_INET) {
        return false;
    }
    const unsigned state = neighbour->ndm_state;
    if ((state & kConfirmedStates) != 0) {
        news.state = NeighbourState::kConfirmed;
    } else if ((state & kRememberedStates) != 0) {
        news.state = NeighbourState::kRemembered;
    } else if ((state & kFailedStates) != 0) {
        news.state = NeighbourState::kFailed;
    } else {
        return false;  // being resolved, or nothing: nothing said yet
    }
    news.interfaceIndex = neighbour->ndm_ifindex;
    bool hasAddress = false;
    bool hasHardware = false;
    bool hasAge = false;
    int attributesLeft = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (const rtattr* attribute = reinterpret_cast<const rtattr*>(
             reinterpret_cast<const std::uint8_t*>(neighbour) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(attribute, attributesLeft); attribute = RTA_NEXT(attribute, attributesLeft)) {
        const std::size_t length = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == NDA_DST && length == sizeof(Ipv4Net)) {
            std::memcpy(&news.address, RTA_DATA(attribute), length);
            hasAddress = true;
        } else if (attribute->rta_type == NDA_LLADDR && length == news.holder.hardwareAddress.size()) {
            std::memcpy(news.holder.hardwareAddress.data(), RTA_DATA(attribute), length);
            hasHardware = true;
        } else if (attribute->rta_type == NDA_CACHEINFO && length >= sizeof(nda_cacheinfo)) {
            nda_cacheinfo cache;
            std::memcpy(&cache, RTA_DATA(attribute), sizeof cache);
            // The age of the last confirmation, in ticks, counted back from when it was read.
            news.confirmedAt = receivedAt - std::chrono::duration_cast<SteadyTime::duration>(
                                                std::chrono::nanoseconds(static_cast<std::int64_t>(cache.ndm_confirmed) *
                                                                         1'000'000'000 / ticksPerSecond));
            hasAge = true;
        }
    }
    if (!hasAddress) {
        return false;
    }
    if (news.state == NeighbourState::kFailed) {
        return true;
    }
    // With no age, a confirmed entry cannot be placed in time: it is only remembered.
    if (news.state == NeighbourState::kConfirmed && !hasAge) {
        news.state = NeighbourState::kRemembered;
    }
    return hasHardware;
}

}  // namespace

int ReadNeighbourMessages(const std::uint8_t* data, std::size_t length, SteadyTime receivedAt,
                          long ticksPerSecond, NeighbourNews* news, int room) {
    if (ticksPerSecond <= 0) {
        ticksPerSecond = kDefaultTicksPerSecond;
    }
    int count = 0;
    int left = static_cast<int>(std::min<std::size_t>(length, kNeighbourMessagesSize));
    for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(header, left) && count < room;
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type != RTM_NEWNEIGH || header->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) {
            continue;
        }
        NeighbourNews read;
        if (ReadNeighbour(header, receivedAt, ticksPerSecond, read)) {
            news[count++] = read;
        }
    }
    return count;
}
