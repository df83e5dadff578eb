// The address check, with no privilege: a UDP datagram to the discard port of an address out of
// a given interface makes the system resolve it (an ARP request on the link), and its neighbour
// table tells which hardware address answered and when it last confirmed it. On Linux the
// table's news comes over rtnetlink as it changes, so that an answer is seen when it arrives.
// Windows sends no news of the table: a thread of the watch's own looks in it (GetIpNetTable2)
// every little while for the addresses being checked, and wakes the loop by an event when it has
// something to tell.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

#include "commission/commission_server.h"
#include "net/host_interfaces.h"
#include "net/udp_socket.h"

class NeighbourWatch : public AddressChecker {
public:
    NeighbourWatch() = default;
    ~NeighbourWatch() override;
    NeighbourWatch(const NeighbourWatch&) = delete;
    NeighbourWatch& operator=(const NeighbourWatch&) = delete;

#ifdef _WIN32
    using Waitable = HANDLE;  // an event, set while reports are in
#else
    using Waitable = int;  // the netlink socket
#endif

    // 0, or -1 with errno set.
    int Open();
    Started CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) override;
    // Receive's count when news of the table was lost (the queue was full): what came meanwhile
    // is not known.
    static constexpr int kNewsLost = -2;
    // Takes one queued message of the kernel without waiting and puts what it says of IPv4
    // addresses into `news` (at most `room`): how many, -1 when none is queued, or kNewsLost.
    int Receive(NeighbourNews* news, int room);
#ifdef _WIN32
    bool NewsCurrent(SteadyTime until) const override;
#endif
    // What the event loop waits on.
    Waitable Handle() const;

private:
#ifdef _WIN32
    struct Looked {
        Ipv4Net address;
        int interfaceIndex;
        SteadyTime sentAt;
        SteadyTime until;
        bool remembered;  // an old entry was told of: what the kernel learns next is waited for
    };
    void LookInTable();

    HANDLE m_reported = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Looked> m_looked;          // the addresses being checked
    std::deque<NeighbourNews> m_reports;  // what the table showed, not yet taken
    SteadyTime m_lastLook{};              // when the last whole look at the table began
    bool m_lost = false;                  // a look at the table failed since the last Receive
    bool m_ending = false;
    std::thread m_looker;
#else
    int m_netlink = -1;
    unsigned m_sequence = 0;
#endif
    UdpSocket m_probe;  // the probes go out of it
};

#ifndef _WIN32
// The neighbour records among `length` bytes of rtnetlink messages received at `receivedAt`, put
// into `news` (at most `room`): how many. `ticksPerSecond` is the unit of the records' ages
// (USER_HZ). Nothing is read that the messages' own lengths do not cover.
int ReadNeighbourMessages(const std::uint8_t* data, std::size_t length, SteadyTime receivedAt,
                          long ticksPerSecond, NeighbourNews* news, int room);
#endif

// This host's IPv4 addresses with their subnets on the interface named, or on every interface
// that is up and not loopback when the name is empty.
std::vector<LinkSubnet> AttachedSubnets(const HostInterfaces& interfaces, const std::string& interfaceName);
