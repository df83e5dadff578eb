// The address check on Linux, with no privilege: a UDP datagram to the discard port of an address
// out of a given interface makes the kernel resolve it (an ARP request on the link), and the
// kernel's neighbour table, read over rtnetlink, tells which hardware address answered; its
// news comes as it changes, so that an answer is seen when it arrives.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "net/host_interfaces.h"
#include "net/udp_socket.h"

// What the neighbour table holds for an address on an interface.
struct NeighbourReport {
    Ipv4Net address = 0;
    int interfaceIndex = 0;
    AddressHolder holder;
};

class NeighbourWatch : public AddressChecker {
public:
    NeighbourWatch() = default;
    ~NeighbourWatch() override;
    NeighbourWatch(const NeighbourWatch&) = delete;
    NeighbourWatch& operator=(const NeighbourWatch&) = delete;

    // 0, or -1 with errno set.
    int Open();
    Start CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) override;
    // Takes one queued message of the kernel without waiting and puts the hardware addresses it
    // holds for IPv4 addresses into `reports` (at most `room`): how many, or -1 when none is queued.
    int Receive(NeighbourReport* reports, int room);
    // The descriptor to wait on.
    int Handle() const { return m_netlink; }

private:
    int m_netlink = -1;
    UdpSocket m_probe;  // the probes go out of it
    unsigned m_sequence = 0;
};

// This host's IPv4 addresses with their subnets on the interface named, or on every interface
// that is up and not loopback when the name is empty.
std::vector<LinkSubnet> AttachedSubnets(const HostInterfaces& interfaces, const std::string& interfaceName);
