#include "net/udp_socket.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/host_interfaces.h"
#include "net/socket_faults.h"

namespace {

SocketFaults* g_faults = nullptr;

// Records errno as the thread's last socket error and reports the failure.
int Failed() {
    SetLastSocketError(WsaErrorFromErrno(errno));
    return SOCKET_ERROR;
}

// True when a test has made this call fail; errno then holds the chosen error.
bool Injected(SocketCall call) {
    if (g_faults == nullptr) {
        return false;
    }
    int error = g_faults->FailureFor(call);
    if (error == 0) {
        return false;
    }
    errno = error;
    return true;
}

int Checked(int result) { return result < 0 ? Failed() : result; }

}  // namespace

void InstallSocketFaults(SocketFaults* faults) { g_faults = faults; }

UdpSocket::~UdpSocket() { Close(); }

int UdpSocket::StartLibrary() { return 0; }

int UdpSocket::Open() {
    Close();
    if (Injected(SocketCall::Open)) {
        return Failed();
    }
    m_handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_handle == INVALID_SOCKET ? Failed() : 0;
}

void UdpSocket::Adopt(SOCKET handle) {
    Close();
    m_handle = handle;
}

int UdpSocket::SetBroadcast() {
    if (Injected(SocketCall::SetBroadcast)) {
        return Failed();
    }
    int on = 1;
    return Checked(::setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
}

int UdpSocket::EnablePacketInfo() {
    if (Injected(SocketCall::EnablePacketInfo)) {
        return Failed();
    }
    int on = 1;
    return Checked(::setsockopt(m_handle, IPPROTO_IP, IP_PKTINFO, &on, sizeof on));
}

int UdpSocket::BindToDevice(const std::string& interfaceName) {
    if (Injected(SocketCall::BindToDevice)) {
        return Failed();
    }
    return Checked(::setsockopt(m_handle, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(),
                                static_cast<socklen_t>(interfaceName.size())));
}

int UdpSocket::SetNonBlocking() {
    if (Injected(SocketCall::SetNonBlocking)) {
        return Failed();
    }
    int on = 1;
    return Checked(::ioctl(m_handle, FIONBIO, &on));
}

int UdpSocket::Bind(const sockaddr_in& local) {
    if (Injected(SocketCall::Bind)) {
        return Failed();
    }
    return Checked(::bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

int UdpSocket::Connect(const sockaddr_in& remote) {
    if (Injected(SocketCall::Connect)) {
        return Failed();
    }
    // Linux would connect 0.0.0.0 to this host itself.
    if (!IsUnicastDestination(remote)) {
        errno = EADDRNOTAVAIL;
        return Failed();
    }
    return Checked(::connect(m_handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote));
}

int UdpSocket::WaitReadable(std::chrono::microseconds timeout, int alsoWatched) {
    if (Injected(SocketCall::Wait)) {
        return Failed();
    }
    // poll takes its time-out by value, so no call can inherit what an earlier one left over.
    pollfd watched[2] = {{m_handle, POLLIN, 0}, {alsoWatched, POLLIN, 0}};
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const int ready = ::poll(watched, alsoWatched >= 0 ? 2 : 1, static_cast<int>(milliseconds));
    if (ready <= 0) {
        return Checked(ready);
    }
    return (watched[0].revents != 0 ? 1 : 0) | (alsoWatched >= 0 && watched[1].revents != 0 ? 2 : 0);
}

int UdpSocket::ReceiveFrom(std::uint8_t* buffer, int capacity, sockaddr_in* from) {
    m_lastReceiveInterface = 0;
    m_lastReceiveBytes = 0;
    m_lastReceiveTruncated = false;
    m_lastReceived = false;
    if (Injected(SocketCall::Receive)) {
        return Failed();
    }
    if (InjectedDatagram injected; g_faults != nullptr && g_faults->DatagramFor(injected)) {
        const int length = static_cast<int>(injected.bytes.size());
        m_lastReceiveBytes = std::min(length, capacity);
        std::copy_n(injected.bytes.begin(), m_lastReceiveBytes, buffer);
        *from = injected.from;
        m_lastReceiveInterface = injected.interfaceIndex;
        m_lastReceived = true;
        m_lastSender = from->sin_addr.s_addr;
        if (length > capacity) {
            m_lastReceiveTruncated = true;
            errno = EMSGSIZE;
            return Failed();
        }
        return length;
    }
    iovec data{buffer, static_cast<std::size_t>(capacity)};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = from;
    message.msg_namelen = sizeof *from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Never wait here: a wait that ended without a datagram must not become an unbounded block.
    const ssize_t received = ::recvmsg(m_handle, &message, MSG_DONTWAIT);
    if (received < 0) {
        return Failed();
    }
    m_lastReceiveBytes = std::min(static_cast<int>(received), capacity);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            m_lastReceiveInterface = info.ipi_ifindex;
        }
    }
    m_lastReceived = true;
    m_lastSender = from->sin_addr.s_addr;
    // POSIX reports an over-long datagram as a success with the buffer's length; Windows
    // Sockets reports it as a failure, and the program counts on that.
    if ((message.msg_flags & MSG_TRUNC) != 0) {
        m_lastReceiveTruncated = true;
        errno = EMSGSIZE;
        return Failed();
    }
    return static_cast<int>(received);
}

bool UdpSocket::LastReceiveFromThisHost(const HostInterfaces& interfaces) const {
    return m_lastReceived && interfaces.SentByThisHost(m_lastReceiveInterface, m_lastSender);
}

int UdpSocket::EnlargeReceiveBuffer(int bytes) {
    // rmem_max caps SO_RCVBUF; root (CAP_NET_ADMIN) may pass it with SO_RCVBUFFORCE. Without
    // either, the capped size is what there is.
    if (::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0 &&
        ::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        return Failed();
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    return Checked(::getsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &granted, &length)) == SOCKET_ERROR ? SOCKET_ERROR
                                                                                                      : granted;
}

int UdpSocket::SendTo(const std::uint8_t* buffer, int length, const sockaddr_in& to) {
    if (Injected(SocketCall::Send)) {
        return Failed();
    }
    if (!IsUnicastDestination(to)) {
        errno = EADDRNOTAVAIL;
        return Failed();
    }
    return Checked(static_cast<int>(::sendto(m_handle, buffer, static_cast<std::size_t>(length), 0,
                                             reinterpret_cast<const sockaddr*>(&to), sizeof to)));
}

int UdpSocket::SendBroadcast(const std::uint8_t* buffer, int length, in_port_t port, int interfaceIndex) {
    if (Injected(SocketCall::Send)) {
        return Failed();
    }
    // Linux sends a limited broadcast by the default route, which need not lead to the unit.
    return SendByInterface(buffer, length, MakeSocketAddress(htonl(INADDR_BROADCAST), port), interfaceIndex);
}

int UdpSocket::SendOutOf(const std::uint8_t* buffer, int length, const sockaddr_in& to, int interfaceIndex) {
    if (Injected(SocketCall::Send)) {
        return Failed();
    }
    if (!IsUnicastDestination(to)) {
        errno = EADDRNOTAVAIL;
        return Failed();
    }
    return SendByInterface(buffer, length, to, interfaceIndex);
}

namespace {

// A datagram's record for sendmsg: its bytes, where it goes and, with an index, the interface it
// leaves by (IP_PKTINFO). `control` holds the interface's record and must outlive the message.
struct OutgoingMessage {
    OutgoingMessage(const std::uint8_t* buffer, int length, const sockaddr_in& destination, int interfaceIndex)
        : to(destination), data{const_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)} {
        header.msg_name = &to;
        header.msg_namelen = sizeof to;
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        if (interfaceIndex > 0) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* record = CMSG_FIRSTHDR(&header);
            record->cmsg_level = IPPROTO_IP;
            record->cmsg_type = IP_PKTINFO;
            record->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_ifindex = interfaceIndex;
            std::memcpy(CMSG_DATA(record), &info, sizeof info);
        }
    }
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;

    sockaddr_in to;
    iovec data;
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr header{};
};

}  // namespace

int UdpSocket::SendByInterface(const std::uint8_t* buffer, int length, sockaddr_in to, int interfaceIndex) {
    OutgoingMessage message(buffer, length, to, interfaceIndex);
    return Checked(static_cast<int>(::sendmsg(m_handle, &message.header, 0)));
}

int UdpSocket::SendBroadcastCopies(const std::uint8_t* buffer, int length, in_port_t port, int interfaceIndex,
                                   int copies) {
    // Under the test seam each copy goes alone, so that each one meets the failure chosen for it.
    if (g_faults != nullptr || copies <= 0) {
        return 0;
    }
    copies = std::min(copies, kMostBroadcastCopies);
    const OutgoingMessage message(buffer, length, MakeSocketAddress(htonl(INADDR_BROADCAST), port), interfaceIndex);
    mmsghdr messages[kMostBroadcastCopies] = {};
    for (int copy = 0; copy < copies; ++copy) {
        messages[copy].msg_hdr = message.header;
    }
    // A failure here is met again, and told, by the copy sent alone.
    const int sent = ::sendmmsg(m_handle, messages, static_cast<unsigned>(copies), 0);
    return std::max(sent, 0);
}

int UdpSocket::Close() {
    if (m_handle == INVALID_SOCKET) {
        return 0;
    }
    const int result = ::close(m_handle);
    m_handle = INVALID_SOCKET;
    return result;
}
