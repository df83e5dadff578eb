// The address check, with no privilege: a UDP datagram to the discard port of an address out of
// a given interface makes the system resolve it (an ARP request on the link), and its neighbour
// table tells which hardware address answered and when it last confirmed it. On Linux the
// table's news comes over rtnetlink as it changes, so that an answer is seen when it arrives
// (neighbour_watch_linux.cpp, its messages read by neighbour_messages_linux.cpp). Windows sends
// no news of the table: a thread of the watch's own looks in it (GetIpNetTable2) every little
// while for the addresses being checked, and wakes the loop by an event when it has something to
// tell (neighbour_watch_win32.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "commission/io/event_loop.h"
#include "net/host_interfaces.h"
#include "net/udp_socket.h"

class NeighbourWatch : public AddressChecker {
public:
    NeighbourWatch();
    ~NeighbourWatch() override;
    NeighbourWatch(const NeighbourWatch&) = delete;
    NeighbourWatch& operator=(const NeighbourWatch&) = delete;

    // 0, or -1 with errno set.
    int Open();
    Started CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) override;
    // Receive's count when news of the table was lost (the queue was full): what came meanwhile
    // is not known.
    static constexpr int kNewsLost = -2;
    // Takes one queued message of the kernel without waiting and puts what it says of IPv4
    // addresses into `news` (at most `room`): how many, -1 when none is queued, or kNewsLost.
    int Receive(NeighbourNews* news, int room);
    bool NewsCurrent(SteadyTime until) const override;
    // What the event loop waits on: the netlink socket on Linux, an event set while reports are
    // in on Windows.
    LoopWaitable Handle() const;

private:
    UdpSocket m_probe;  // the probes go out of it
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};

// This host's IPv4 addresses with their subnets on the interface named, or on every interface
// that is up and not loopback when the name is empty.
std::vector<LinkSubnet> AttachedSubnets(const HostInterfaces& interfaces, const std::string& interfaceName);
