/*
 * Turns on IP_RECVERR for a UDP socket and drains its error queue, one entry per call, looking for
 * an ICMP port unreachable. The address is read from the message's name, which is the destination
 * of the datagram that failed.
 */
#include "commission/io/probe_errors.h"

#include <linux/errqueue.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>

int WatchProbeErrors(SOCKET socket) {
    const int on = 1;
    return ::setsockopt(socket, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

int TakeProbeError(SOCKET socket, Ipv4Net& address) {
    // The probe that met the error comes back with it; its bytes are not needed.
    std::uint8_t payload[64];
    iovec part{payload, sizeof payload};
    sockaddr_in to{};
    alignas(cmsghdr) char control[256];
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // With MSG_DONTWAIT, an empty queue fails at once rather than blocking, and that gives -1.
    if (::recvmsg(socket, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
        return -1;
    }
    // An entry is taken even when no control message matches, so other errors are consumed and
    // give 0.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_RECVERR) {
            continue;
        }
        sock_extended_err error;
        std::memcpy(&error, CMSG_DATA(header), sizeof error);
        if (error.ee_origin == SO_EE_ORIGIN_ICMP && error.ee_type == ICMP_DEST_UNREACH &&
            error.ee_code == ICMP_PORT_UNREACH) {
            address = to.sin_addr.s_addr;
            return 1;
        }
    }
    return 0;
}
