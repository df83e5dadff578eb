// wrenset-bench-bare-responder: the floor for `configure`'s reply latency. Started fresh like
// `wrenset-cli configure`, it waits on UDP port 67 for one datagram, then answers it with five
// broadcast copies of a 300-byte BOOTP reply out of the arrival interface, and exits: the same
// system calls in the same order (poll, recvmsg, sendmsg), with nothing between them but copying
// the transaction id and the hardware address. Says "(attempt 1 of 1)" on standard error once it
// waits, as configure says its attempt.
//     wrenset-bench-bare-responder TIMEOUT-MS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "namespace_guard.h"

namespace {

constexpr int kServerPort = 67;
constexpr int kClientPort = 68;
constexpr std::size_t kPacketLength = 300;
constexpr int kCopies = 5;

int Fail(const char* what) {
    std::fprintf(stderr, "wrenset-bench-bare-responder: %s: %s\n", what, std::strerror(errno));
    return 2;
}

// Answers the one datagram on `socket`; 0 when the copies went out.
int Respond(int socket, int timeoutMs) {
    pollfd watched{socket, POLLIN, 0};
    if (::poll(&watched, 1, timeoutMs) <= 0) {
        std::fputs("wrenset-bench-bare-responder: no request in time\n", stderr);
        return 1;
    }
    std::uint8_t request[kPacketLength]{};
    iovec data{request, sizeof request};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(socket, &message, MSG_DONTWAIT);
    if (received < 0) {
        return Fail("recvmsg");
    }
    in_pktinfo arrival{};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            std::memcpy(&arrival, CMSG_DATA(header), sizeof arrival);
        }
    }

    std::uint8_t reply[kPacketLength]{};
    reply[0] = 2;  // BOOTREPLY
    reply[1] = 1;  // Ethernet
    reply[2] = 6;
    std::memcpy(reply + 4, request + 4, 4);    // xid
    std::memcpy(reply + 28, request + 28, 6);  // chaddr
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kClientPort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    iovec out{reply, sizeof reply};
    alignas(cmsghdr) unsigned char outControl[CMSG_SPACE(sizeof(in_pktinfo))]{};
    msghdr outgoing{};
    outgoing.msg_name = &to;
    outgoing.msg_namelen = sizeof to;
    outgoing.msg_iov = &out;
    outgoing.msg_iovlen = 1;
    outgoing.msg_control = outControl;
    outgoing.msg_controllen = sizeof outControl;
    cmsghdr* record = CMSG_FIRSTHDR(&outgoing);
    record->cmsg_level = IPPROTO_IP;
    record->cmsg_type = IP_PKTINFO;
    record->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo leave{};
    leave.ipi_ifindex = arrival.ipi_ifindex;
    std::memcpy(CMSG_DATA(record), &leave, sizeof leave);
    for (int copy = 0; copy < kCopies; ++copy) {
        if (::sendmsg(socket, &outgoing, 0) < 0) {
            return Fail("sendmsg");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    peer::RequireTestNamespace("wrenset-bench-bare-responder");
    if (argc != 2) {
        std::fputs("Usage: wrenset-bench-bare-responder TIMEOUT-MS\n", stderr);
        return 2;
    }
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return Fail("socket");
    }
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kServerPort);
    if (::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int status = Fail("socket");
        ::close(socket);
        return status;
    }
    std::fputs("wrenset-bench-bare-responder: waiting (attempt 1 of 1)\n", stderr);
    const int status = Respond(socket, std::atoi(argv[1]));
    ::close(socket);
    return status;
}
