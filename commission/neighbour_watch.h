// The address check, with no privilege: a UDP datagram to the discard port of an address out of
// a given interface makes the system resolve it (an ARP request on the link), and its neighbour
// table tells which hardware address answered. On Linux the table's news comes over rtnetlink as
// it changes, so that an answer is seen when it arrives. Windows sends no news of the table: a
// thread of the watch's own looks in it (GetIpNetTable2) every little while for the addresses
// being checked, and wakes the loop by an event when one is there.
#pragma once

#include <netinet/in.h>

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

#ifdef _WIN32
    using Waitable = HANDLE;  // an event, set while reports are in
#else
    using Waitable = int;  // the netlink socket
#endif

    // 0, or -1 with errno set.
    int Open();
    Start CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) override;
    // Takes one queued message of the kernel without waiting and puts the hardware addresses it
    // holds for IPv4 addresses into `reports` (at most `room`): how many, or -1 when none is queued.
    int Receive(NeighbourReport* reports, int room);
    // What the event loop waits on.
    Waitable Handle() const;

private:
#ifdef _WIN32
    struct Looked {
        Ipv4Net address;
        int interfaceIndex;
        std::chrono::steady_clock::time_point until;
    };
    void LookInTable();

    HANDLE m_reported = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Looked> m_looked;            // the addresses being checked
    std::deque<NeighbourReport> m_reports;  // what the table showed, not yet taken
    bool m_ending = false;
    std::thread m_looker;
#else
    int m_netlink = -1;
    unsigned m_sequence = 0;
#endif
    UdpSocket m_probe;  // the probes go out of it
};

// This host's IPv4 addresses with their subnets on the interface named, or on every interface
// that is up and not loopback when the name is empty.
std::vector<LinkSubnet> AttachedSubnets(const HostInterfaces& interfaces, const std::string& interfaceName);
