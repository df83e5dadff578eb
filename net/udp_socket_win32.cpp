// The socket layer on Windows Sockets. The program's calls are the same as on POSIX; what differs
// is kept here: the library's start and release, the error codes (the system's own, copied into
// the program's record at once), and how a datagram's interface is learnt and a reply sent by it.
#include "net/udp_socket.h"

#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/interface_names.h"
#include "net/host_interfaces.h"
#include "net/socket_faults.h"

namespace {

SocketFaults* g_faults = nullptr;

// Every datagram is received whole into a buffer of the largest size UDP allows, and cut to the
// caller's buffer afterwards: for a datagram cut short by the system, Wine's WSARecvMsg returns
// no control data, so its interface would be lost.
constexpr int kLargestDatagram = 65535;

constexpr WORD kLibraryVersion = MAKEWORD(1, 1);

int Failed(int error) {
    SetLastSocketError(error);
    return SOCKET_ERROR;
}

int FailedWithSystemError() { return Failed(::WSAGetLastError()); }

int Checked(int result) { return result == SOCKET_ERROR ? FailedWithSystemError() : result; }

// The Windows Sockets code a test has chosen for this call, or 0 to let it run.
int InjectedError(SocketCall call) {
    if (g_faults == nullptr) {
        return 0;
    }
    const int error = g_faults->FailureFor(call);
    return error == 0 ? 0 : WsaErrorFromErrno(error);
}

int SetIntegerOption(SOCKET handle, int level, int name, DWORD value) {
    return Checked(::setsockopt(handle, level, name, reinterpret_cast<const char*>(&value), sizeof value));
}

// Whether a datagram is queued now, without waiting.
int ReadableNow(SOCKET handle) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval none{0, 0};
    return Checked(::select(0, &readable, nullptr, nullptr, &none));
}

LPFN_WSARECVMSG ReceiveMessageFunction(SOCKET handle) {
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD bytes = 0;
    if (::WSAIoctl(handle, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function, &bytes,
                   nullptr, nullptr) == SOCKET_ERROR) {
        return nullptr;
    }
    return function;
}

}  // namespace

void InstallSocketFaults(SocketFaults* faults) { g_faults = faults; }

UdpSocket::~UdpSocket() { Close(); }

int UdpSocket::StartLibrary() {
    if (const int error = InjectedError(SocketCall::Startup)) {
        return Failed(error);
    }
    if (m_libraryStarted) {
        return 0;
    }
    WSADATA data;
    // WSAStartup returns its error rather than setting the thread's.
    if (const int error = ::WSAStartup(kLibraryVersion, &data); error != 0) {
        return Failed(error);
    }
    m_libraryStarted = true;
    return 0;
}

int UdpSocket::Open() {
    CloseSocketOnly();
    if (const int error = InjectedError(SocketCall::Open)) {
        return Failed(error);
    }
    m_handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_handle == INVALID_SOCKET) {
        return FailedWithSystemError();
    }
    // Handles are inherited by programs started later unless told otherwise.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(m_handle), HANDLE_FLAG_INHERIT, 0);
    m_datagram.resize(kLargestDatagram);
    return 0;
}

void UdpSocket::Adopt(SOCKET handle) {
    CloseSocketOnly();
    m_handle = handle;
    m_datagram.resize(kLargestDatagram);
}

int UdpSocket::SetBroadcast() {
    if (const int error = InjectedError(SocketCall::SetBroadcast)) {
        return Failed(error);
    }
    return SetIntegerOption(m_handle, SOL_SOCKET, SO_BROADCAST, 1);
}

int UdpSocket::EnablePacketInfo() {
    if (const int error = InjectedError(SocketCall::EnablePacketInfo)) {
        return Failed(error);
    }
    return SetIntegerOption(m_handle, IPPROTO_IP, IP_PKTINFO, 1);
}

// Windows cannot tie a socket to an interface for receiving: datagrams of other interfaces are
// passed over by the wait and the receive instead. Sends leave by it (IP_UNICAST_IF takes the
// index in network byte order for IPv4).
int UdpSocket::BindToDevice(const std::string& interfaceName) {
    if (const int error = InjectedError(SocketCall::BindToDevice)) {
        return Failed(error);
    }
    const int index = InterfaceIndexByName(interfaceName);
    if (index == 0) {
        return Failed(WSAEINVAL);
    }
    if (SetIntegerOption(m_handle, IPPROTO_IP, IP_UNICAST_IF, htonl(static_cast<u_long>(index))) == SOCKET_ERROR) {
        return SOCKET_ERROR;
    }
    m_boundInterface = index;
    return 0;
}

int UdpSocket::SetNonBlocking() {
    if (const int error = InjectedError(SocketCall::SetNonBlocking)) {
        return Failed(error);
    }
    u_long on = 1;
    return Checked(::ioctlsocket(m_handle, FIONBIO, &on));
}

int UdpSocket::Bind(const sockaddr_in& local) {
    if (const int error = InjectedError(SocketCall::Bind)) {
        return Failed(error);
    }
    return Checked(::bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

int UdpSocket::Connect(const sockaddr_in& remote) {
    if (const int error = InjectedError(SocketCall::Connect)) {
        return Failed(error);
    }
    if (!IsUnicastDestination(remote)) {
        return Failed(WSAEADDRNOTAVAIL);
    }
    return Checked(::connect(m_handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote));
}

// Windows has no other kind of descriptor to wait on beside a socket (the link watch is Linux's).
int UdpSocket::WaitReadable(std::chrono::microseconds timeout, int alsoWatched) {
    if (const int error = InjectedError(SocketCall::Wait)) {
        return Failed(error);
    }
    if (alsoWatched >= 0) {
        return Failed(WSAEINVAL);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (m_datagramLength >= 0) {
            return 1;
        }
        const auto left = std::max(std::chrono::microseconds(0),
                                   std::chrono::duration_cast<std::chrono::microseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        // Every wait gets a record of its own.
        timeval wait{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_handle, &readable);
        const int ready = Checked(::select(0, &readable, nullptr, nullptr, &wait));
        if (ready != 1 || m_boundInterface == 0) {
            return ready;
        }
        // Tied to an interface: only a datagram that came in by it makes the socket readable.
        if (TakeDatagram() == SOCKET_ERROR && LastSocketError() != WSAEWOULDBLOCK) {
            return 1;
        }
    }
}

// Receives the queued datagrams until one came in by the bound interface (any one if none is
// bound) and holds it. Fails with WSAEWOULDBLOCK when none is queued.
int UdpSocket::TakeDatagram() {
    const LPFN_WSARECVMSG receiveMessage = ReceiveMessageFunction(m_handle);
    if (receiveMessage == nullptr) {
        return FailedWithSystemError();
    }
    for (;;) {
        const int readable = ReadableNow(m_handle);
        if (readable == SOCKET_ERROR) {
            return SOCKET_ERROR;
        }
        if (readable == 0) {
            return Failed(WSAEWOULDBLOCK);
        }
        WSABUF data{static_cast<ULONG>(m_datagram.size()), reinterpret_cast<char*>(m_datagram.data())};
        char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        WSAMSG message{};
        sockaddr_in from{};
        message.name = reinterpret_cast<sockaddr*>(&from);
        message.namelen = sizeof from;
        message.lpBuffers = &data;
        message.dwBufferCount = 1;
        message.Control = WSABUF{sizeof control, control};
        DWORD received = 0;
        if (receiveMessage(m_handle, &message, &received, nullptr, nullptr) == SOCKET_ERROR) {
            // WSAECONNRESET: an earlier send met ICMP port unreachable, from this address.
            m_datagramFrom = from;
            return FailedWithSystemError();
        }
        int arrival = 0;
        for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
             header = WSA_CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                IN_PKTINFO info;
                std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
                arrival = static_cast<int>(info.ipi_ifindex);
            }
        }
        if (m_boundInterface == 0 || arrival == m_boundInterface) {
            m_datagramLength = static_cast<int>(received);
            m_datagramFrom = from;
            m_datagramInterface = arrival;
            return 0;
        }
    }
}

int UdpSocket::ReceiveFrom(std::uint8_t* buffer, int capacity, sockaddr_in* from) {
    m_lastReceiveInterface = 0;
    m_lastReceiveBytes = 0;
    m_lastReceiveTruncated = false;
    m_lastReceived = false;
    if (const int error = InjectedError(SocketCall::Receive)) {
        return Failed(error);
    }
    if (InjectedDatagram injected; g_faults != nullptr && g_faults->DatagramFor(injected)) {
        m_datagram.resize(std::max<std::size_t>(kLargestDatagram, injected.bytes.size()));
        std::copy(injected.bytes.begin(), injected.bytes.end(), m_datagram.begin());
        m_datagramLength = static_cast<int>(injected.bytes.size());
        m_datagramFrom = injected.from;
        m_datagramInterface = injected.interfaceIndex;
    }
    // Never waits: a wait that ended without a datagram must not become an unbounded block.
    if (m_datagramLength < 0 && TakeDatagram() == SOCKET_ERROR) {
        if (LastSocketError() == WSAECONNRESET) {
            *from = m_datagramFrom;
        }
        return SOCKET_ERROR;
    }
    const int length = std::exchange(m_datagramLength, -1);
    m_lastReceiveBytes = std::min(length, capacity);
    m_lastReceiveInterface = m_datagramInterface;
    std::memcpy(buffer, m_datagram.data(), static_cast<std::size_t>(m_lastReceiveBytes));
    *from = m_datagramFrom;
    m_lastReceived = true;
    m_lastSender = from->sin_addr.s_addr;
    // As Windows Sockets reports a datagram too long for the caller's buffer.
    if (length > capacity) {
        m_lastReceiveTruncated = true;
        return Failed(WSAEMSGSIZE);
    }
    return length;
}

bool UdpSocket::LastReceiveFromThisHost(const HostInterfaces& interfaces) const {
    return m_lastReceived && interfaces.SentByThisHost(m_lastReceiveInterface, m_lastSender);
}

int UdpSocket::EnlargeReceiveBuffer(int bytes) {
    if (SetIntegerOption(m_handle, SOL_SOCKET, SO_RCVBUF, static_cast<DWORD>(bytes)) == SOCKET_ERROR) {
        return SOCKET_ERROR;
    }
    DWORD granted = 0;
    int length = sizeof granted;
    return Checked(::getsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length)) ==
                   SOCKET_ERROR
               ? SOCKET_ERROR
               : static_cast<int>(granted);
}

int UdpSocket::SendTo(const std::uint8_t* buffer, int length, const sockaddr_in& to) {
    if (const int error = InjectedError(SocketCall::Send)) {
        return Failed(error);
    }
    // Windows Sockets refuses 0.0.0.0 itself; the all-ones address is refused as on POSIX, where
    // the probe would otherwise reach every host on the link.
    if (!IsUnicastDestination(to)) {
        return Failed(WSAEADDRNOTAVAIL);
    }
    return Checked(::sendto(m_handle, reinterpret_cast<const char*>(buffer), length, 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

// Windows Sockets has no call that sends several datagrams: the caller sends each copy alone.
int UdpSocket::SendBroadcastCopies(const std::uint8_t*, int, in_port_t, int, int) { return 0; }

// A limited broadcast follows the default route, which need not lead to the unit; IP_UNICAST_IF
// sends it by the interface given (the interface of IN_PKTINFO on send is not heeded by Wine).
int UdpSocket::SendBroadcast(const std::uint8_t* buffer, int length, in_port_t port, int interfaceIndex) {
    if (const int error = InjectedError(SocketCall::Send)) {
        return Failed(error);
    }
    if (interfaceIndex > 0 &&
        SetIntegerOption(m_handle, IPPROTO_IP, IP_UNICAST_IF, htonl(static_cast<u_long>(interfaceIndex))) ==
            SOCKET_ERROR) {
        return SOCKET_ERROR;
    }
    const sockaddr_in to = MakeSocketAddress(htonl(INADDR_BROADCAST), port);
    return Checked(::sendto(m_handle, reinterpret_cast<const char*>(buffer), length, 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int UdpSocket::SendOutOf(const std::uint8_t* buffer, int length, const sockaddr_in& to, int interfaceIndex) {
    if (const int error = InjectedError(SocketCall::Send)) {
        return Failed(error);
    }
    if (!IsUnicastDestination(to)) {
        return Failed(WSAEADDRNOTAVAIL);
    }
    if (interfaceIndex > 0 &&
        SetIntegerOption(m_handle, IPPROTO_IP, IP_UNICAST_IF, htonl(static_cast<u_long>(interfaceIndex))) ==
            SOCKET_ERROR) {
        return SOCKET_ERROR;
    }
    return Checked(::sendto(m_handle, reinterpret_cast<const char*>(buffer), length, 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int UdpSocket::CloseSocketOnly() {
    m_datagramLength = -1;
    m_boundInterface = 0;
    if (m_handle == INVALID_SOCKET) {
        return 0;
    }
    const int result = ::closesocket(m_handle);
    m_handle = INVALID_SOCKET;
    return result;
}

int UdpSocket::Close() {
    const int result = CloseSocketOnly();
    if (m_libraryStarted) {
        m_libraryStarted = false;
        ::WSACleanup();
    }
    return result;
}
