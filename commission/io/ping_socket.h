// ICMP echoes for --verify ping: echo requests out, echo replies in. On Linux an unprivileged
// ICMP datagram socket, the kernel filling in the identifier and the checksum; on Windows the
// ICMP helper's asynchronous echoes (IcmpSendEcho2), which need no administrator either.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "net/ipv4_address.h"
#include "net/winsock.h"

#ifdef _WIN32
#include <deque>
#include <memory>

// An echo under way (ping_socket_win32.cpp).
struct PingEcho;
#endif

class PingSocket {
public:
#ifdef _WIN32
    using Waitable = HANDLE;  // an event, set while answers are in
#else
    using Waitable = int;  // the socket
#endif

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
    // What the event loop waits on.
    Waitable Handle() const { return m_handle; }

private:
#ifdef _WIN32
    HANDLE m_icmp = INVALID_HANDLE_VALUE;
    Waitable m_handle = nullptr;
    std::deque<std::unique_ptr<PingEcho>> m_echoes;  // oldest first
#else
    Waitable m_handle = -1;
    std::uint16_t m_sequence = 0;
#endif
};
