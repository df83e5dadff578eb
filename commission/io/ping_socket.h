// ICMP echoes for --verify ping: echo requests out, echo replies in. On Linux an unprivileged
// ICMP datagram socket, the kernel filling in the identifier and the checksum; on Windows the
// ICMP helper's asynchronous echoes (IcmpSendEcho2), which need no administrator either
// (ping_socket_linux.cpp, ping_socket_win32.cpp).
#pragma once

#include <netinet/in.h>

#include <memory>

#include "commission/io/event_loop.h"
#include "net/ipv4_address.h"

class PingSocket {
public:
    PingSocket();
    ~PingSocket();
    PingSocket(const PingSocket&) = delete;
    PingSocket& operator=(const PingSocket&) = delete;

    // 0, or -1 with errno set: EACCES when net.ipv4.ping_group_range leaves out this process's groups.
    int Open();
    // One echo request to the address; 0, or SOCKET_ERROR with the thread's last socket error set.
    int SendEcho(Ipv4Net address);
    // Takes one answer without waiting: its length when it is an echo reply, 0 when it is not,
    // -1 when none is in.
    int Receive(sockaddr_in* from);
    // What the event loop waits on: the socket on Linux, an event set while answers are in on
    // Windows.
    LoopWaitable Handle() const;

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
