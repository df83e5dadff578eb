#include "commission/io/neighbour_watch.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "commission/io/neighbour_messages.h"
#include "net/winsock.h"

namespace {

// RFC 863's discard port: nothing is expected back, the datagram only has to leave.
constexpr in_port_t kDiscardPort = 9;
// This host's addresses looked through for an address of its own.
constexpr int kInterfaceRecords = 64;
// Room asked of the kernel for news that comes faster than it is taken.
constexpr int kNetlinkReceiveBuffer = 1 << 20;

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

struct NeighbourWatch::Platform {
    Platform() = default;
    ~Platform() {
        if (netlink >= 0) {
            ::close(netlink);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    int netlink = -1;
    unsigned sequence = 0;
};

NeighbourWatch::NeighbourWatch() : m_platform(std::make_unique<Platform>()) {}

NeighbourWatch::~NeighbourWatch() = default;

LoopWaitable NeighbourWatch::Handle() const { return m_platform->netlink; }

int NeighbourWatch::Open() {
    const int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    m_platform->netlink = netlink;
    if (netlink < 0) {
        return -1;
    }
    // Capped by net.core.rmem_max without a privilege; a smaller one only loses news in a flood.
    ::setsockopt(netlink, SOL_SOCKET, SO_RCVBUF, &kNetlinkReceiveBuffer, sizeof kNetlinkReceiveBuffer);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_NEIGH;
    if (::bind(netlink, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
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
    lookup.header.nlmsg_seq = ++m_platform->sequence;
    lookup.neighbour.ndm_family = AF_INET;
    lookup.neighbour.ndm_ifindex = interfaceIndex;
    lookup.destination.rta_type = NDA_DST;
    lookup.destination.rta_len = RTA_LENGTH(sizeof(Ipv4Net));
    lookup.address = address;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // Without the lookup an entry the kernel does not ask again would go unseen, and the look
    // could not tell that the address is free.
    const ssize_t asked = ::sendto(m_platform->netlink, &lookup, sizeof lookup, MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    return {asked == static_cast<ssize_t>(sizeof lookup) ? Start::kProbing : Start::kProbingUnread};
}

int NeighbourWatch::Receive(NeighbourNews* news, int room) {
    alignas(nlmsghdr) static std::uint8_t buffer[kNeighbourMessagesSize];
    const ssize_t received = ::recv(m_platform->netlink, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received < 0) {
        return errno == ENOBUFS ? kNewsLost : -1;
    }
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return ReadNeighbourMessages(buffer, static_cast<std::size_t>(received), std::chrono::steady_clock::now(),
                                 ticksPerSecond, news, room);
}

// The kernel's news is read before the timer: nothing that came is still to be looked for.
bool NeighbourWatch::NewsCurrent(SteadyTime /*until*/) const { return true; }
