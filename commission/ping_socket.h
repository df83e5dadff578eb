// An unprivileged ICMP datagram socket for --verify ping: echo requests out, echo replies in,
// the kernel filling in the identifier and the checksum.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "net/ipv4_address.h"

class PingSocket {
public:
    PingSocket() = default;
    ~PingSocket();
    PingSocket(const PingSocket&) = delete;
    PingSocket& operator=(const PingSocket&) = delete;

    // 0, or -1 with errno set: EACCES when net.ipv4.ping_group_range leaves out this process's groups.
    int Open();
    // One echo request to the address; 0, or SOCKET_ERROR with the thread's last socket error set.
    int SendEcho(Ipv4Net address);
    // Takes one queued datagram without waiting: its length when it is an echo reply, 0 when it
    // is not, -1 when none is queued.
    int Receive(sockaddr_in* from);
    int Handle() const { return m_handle; }

private:
    int m_handle = -1;
    std::uint16_t m_sequence = 0;
};
