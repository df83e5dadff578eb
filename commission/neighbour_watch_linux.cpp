#include "commission/neighbour_watch.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/winsock.h"

namespace {

// RFC 863's discard port: nothing is expected back, the datagram only has to leave.
constexpr in_port_t kDiscardPort = 9;
// This host's addresses looked through for an address of its own.
constexpr int kInterfaceRecords = 64;
// Enough for a message of the kernel with many neighbour records.
constexpr std::size_t kReceiveBuffer = 16384;
// Room asked of the kernel for news that comes faster than it is taken.
constexpr int kNetlinkReceiveBuffer = 1 << 20;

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

// The interface of this host that holds `address`, with its hardware address; false for none.
bool OwnAddress(int socketHandle, Ipv4Net address, AddressHolder& holder) {
    ifreq records[kInterfaceRecords];
    ifconf list{};
    list.ifc_len = sizeof records;
    list.ifc_req = records;
    if (::ioctl(socketHandle, SIOCGIFCONF, &list) != 0) {
        return false;
    }
    const int count = list.ifc_len / static_cast<int>(sizeof(ifreq));
    for (int i = 0; i < count; ++i) {
        sockaddr_in held;
        std::memcpy(&held, &records[i].ifr_addr, sizeof held);
        if (held.sin_family != AF_INET || held.sin_addr.s_addr != address) {
            continue;
        }
        holder.thisHost = true;
        ifreq query = records[i];
        if (::ioctl(socketHandle, SIOCGIFHWADDR, &query) == 0) {
            std::memcpy(holder.hardwareAddress.data(), query.ifr_hwaddr.sa_data, holder.hardwareAddress.size());
        }
        return true;
    }
    return false;
}

}  // namespace

NeighbourWatch::~NeighbourWatch() {
    if (m_netlink >= 0) {
        ::close(m_netlink);
    }
}

NeighbourWatch::Waitable NeighbourWatch::Handle() const { return m_netlink; }

int NeighbourWatch::Open() {
    m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_netlink < 0) {
        return -1;
    }
    // Capped by net.core.rmem_max without a privilege; a smaller one only loses news in a flood.
    ::setsockopt(m_netlink, SOL_SOCKET, SO_RCVBUF, &kNetlinkReceiveBuffer, sizeof kNetlinkReceiveBuffer);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_NEIGH;
    if (::bind(m_netlink, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return -1;
    }
    return m_probe.Open() == SOCKET_ERROR || m_probe.SetNonBlocking() == SOCKET_ERROR ? -1 : 0;
}

AddressChecker::Started NeighbourWatch::CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) {
    if (OwnAddress(m_probe.Handle(), address, holder)) {
        return {Start::kThisHost};
    }
    // The probe, an empty datagram, leaves by the interface given, whatever the routes say.
    if (m_probe.SendOutOf(nullptr, 0, MakeSocketAddress(address, htons(kDiscardPort)), interfaceIndex) ==
        SOCKET_ERROR) {
        return {Start::kFailed, LastSocketError()};
    }

    // What the table holds already, with the age of its last confirmation: a device that answered
    // a while ago is asked again only once its entry has gone stale and the kernel's delay has
    // passed, so the look must know that an old answer is there to wait for the new one.
    struct {
        nlmsghdr header;
        ndmsg neighbour;
        rtattr destination;
        Ipv4Net address;
    } lookup{};
    lookup.header.nlmsg_len = sizeof lookup;
    lookup.header.nlmsg_type = RTM_GETNEIGH;
    lookup.header.nlmsg_flags = NLM_F_REQUEST;
    lookup.header.nlmsg_seq = ++m_sequence;
    lookup.neighbour.ndm_family = AF_INET;
    lookup.neighbour.ndm_ifindex = interfaceIndex;
    lookup.destination.rta_type = NDA_DST;
    lookup.destination.rta_len = RTA_LENGTH(sizeof(Ipv4Net));
    lookup.address = address;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // Without the lookup an entry the kernel does not ask again would go unseen, and the look
    // could not tell that the address is free.
    const ssize_t asked = ::sendto(m_netlink, &lookup, sizeof lookup, MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    return {asked == static_cast<ssize_t>(sizeof lookup) ? Start::kProbing : Start::kProbingUnread};
}

int ReadNeighbourMessages(const std::uint8_t* data, std::size_t length, SteadyTime receivedAt,
                          long ticksPerSecond, NeighbourNews* news, int room) {
    if (ticksPerSecond <= 0) {
        ticksPerSecond = kDefaultTicksPerSecond;
    }
    int count = 0;
    int left = static_cast<int>(std::min<std::size_t>(length, kReceiveBuffer));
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

int NeighbourWatch::Receive(NeighbourNews* news, int room) {
    alignas(nlmsghdr) static std::uint8_t buffer[kReceiveBuffer];
    const ssize_t received = ::recv(m_netlink, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received < 0) {
        return errno == ENOBUFS ? kNewsLost : -1;
    }
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return ReadNeighbourMessages(buffer, static_cast<std::size_t>(received), std::chrono::steady_clock::now(),
                                 ticksPerSecond, news, room);
}
