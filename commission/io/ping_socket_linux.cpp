/*
 * Sends ICMP echo requests and reads the replies through a non-blocking ICMP datagram socket that
 * Platform owns and closes, with a counter that numbers each request. Open has to succeed before
 * SendEcho or Receive is used, since both act on the socket it stores.
 */
#include "commission/io/ping_socket.h"

#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "net/winsock.h"

namespace {

constexpr std::size_t kEchoLength = 8;  // the ICMP header alone: nothing more is needed back

}  // namespace

struct PingSocket::Platform {
    Platform() = default;
    ~Platform() {
        if (socket >= 0) {
            ::close(socket);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    int socket = -1;
    // Counts the echoes sent: a 16-bit value that wraps from 65535 back to 0.
    std::uint16_t sequence = 0;
};

PingSocket::PingSocket() : m_platform(std::make_unique<Platform>()) {}

PingSocket::~PingSocket() = default;

int PingSocket::Open() {
    m_platform->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    return m_platform->socket >= 0 ? 0 : -1;
}

int PingSocket::SendEcho(Ipv4Net address) {
    // Only the type and sequence are set here, because the socket fills in the rest of the header.
    icmphdr echo{};
    echo.type = ICMP_ECHO;
    echo.un.echo.sequence = htons(++m_platform->sequence);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    if (::sendto(m_platform->socket, &echo, kEchoLength, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        // Turns errno into the thread's socket error, which is what the header promises callers.
        SetLastSocketError(WsaErrorFromErrno(errno));
        return SOCKET_ERROR;
    }
    return 0;
}

int PingSocket::Receive(sockaddr_in* from) {
    icmphdr reply{};
    // The recvfrom buffer holds only the header, so a longer reply is cut and comes back as 8
    // bytes.
    socklen_t length = sizeof *from;
    const ssize_t received =
        ::recvfrom(m_platform->socket, &reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(from), &length);
    if (received < 0) {
        return -1;
    }
    // A short datagram or any non-reply ICMP type gives 0, so the caller skips it and reads on.
    return received >= static_cast<ssize_t>(kEchoLength) && reply.type == ICMP_ECHOREPLY ? static_cast<int>(received) : 0;
}

LoopWaitable PingSocket::Handle() const { return m_platform->socket; }
