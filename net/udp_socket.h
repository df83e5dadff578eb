// The thin socket layer: one IPv4 UDP socket and exactly the calls the program makes on it.
// Each call returns SOCKET_ERROR on failure and records the Windows Sockets code of the failure
// as the thread's last socket error. The destructor closes the socket, so early returns are safe.
// The comment on each call says what every implementation of it must guarantee.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/ipv4_address.h"
#include "net/winsock.h"

class HostInterfaces;

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Starts the socket library (Windows Sockets, version 1.1) for this socket's use; Close
    // releases it again. POSIX has nothing to start.
    int StartLibrary();
    int Open();  // AF_INET, SOCK_DGRAM, protocol 0
    // Takes ownership of a socket opened elsewhere (the bind helper's), closing any held before.
    void Adopt(SOCKET handle);
    int SetBroadcast();
    // Each received datagram then names the interface it arrived on (enable before binding).
    int EnablePacketInfo();
    int BindToDevice(const std::string& interfaceName);
    int SetNonBlocking();
    int Bind(const sockaddr_in& local);
    // After Bind: from then on only datagrams from this address and port are queued; those of
    // any other sender are dropped before they take room. 0.0.0.0 and 255.255.255.255 are
    // refused with WSAEADDRNOTAVAIL, as SendTo refuses them.
    int Connect(const sockaddr_in& remote);

    // Waits until a datagram is queued or the time-out has passed: 1, 0 on time-out, or
    // SOCKET_ERROR. Every call waits the full time-out afresh. With alsoWatched (a descriptor
    // of another kind, >= 0) it also ends when that one is readable, and then returns 2 if no
    // datagram is queued, 3 if one is.
    int WaitReadable(std::chrono::microseconds timeout, int alsoWatched = -1);

    // Takes one queued datagram, never waiting for one: its length, or SOCKET_ERROR, with
    // WSAEWOULDBLOCK when none is queued. A datagram longer than the buffer fails with
    // WSAEMSGSIZE (errno EMSGSIZE) and leaves its first `capacity` bytes in the buffer. On
    // Windows, WSAECONNRESET tells of an ICMP port unreachable that an earlier send met, the
    // address it was sent to in `from`.
    int ReceiveFrom(std::uint8_t* buffer, int capacity, sockaddr_in* from);

    // The interface of the last datagram received, 0 if the kernel named none.
    int LastReceiveInterface() const { return m_lastReceiveInterface; }
    // How many leading bytes of the buffer the last receive wrote: the datagram's length, the
    // buffer's capacity for an over-long one, 0 when it brought none.
    int LastReceiveBytes() const { return m_lastReceiveBytes; }
    // Whether the last datagram received was longer than the buffer and only its start was kept.
    bool LastReceiveTruncated() const { return m_lastReceiveTruncated; }
    // Whether the last datagram received was sent by this host itself, by the table's rule
    // (it arrived on a loopback interface, or its sender's address is one of this host's own).
    bool LastReceiveFromThisHost(const HostInterfaces& interfaces) const;
    // Asks the system for a receive queue of `bytes`, for a server that must ride out a burst:
    // the size granted (as the system counts it), or SOCKET_ERROR.
    int EnlargeReceiveBuffer(int bytes);

    // A datagram to one host. 0.0.0.0 and 255.255.255.255 are refused with WSAEADDRNOTAVAIL,
    // as Windows Sockets refuses 0.0.0.0: Linux would deliver the first to this host itself and
    // the second to every host on the link.
    int SendTo(const std::uint8_t* buffer, int length, const sockaddr_in& to);

    // A datagram to 255.255.255.255 at the port (network byte order), out of the interface given
    // by index; with index 0 the routing table chooses.
    int SendBroadcast(const std::uint8_t* buffer, int length, in_port_t port, int interfaceIndex);
    // Up to kMostBroadcastCopies copies of that broadcast in one call to the system, for a reply
    // that goes out several times: how many went out (0 to `copies`), never an error. The caller
    // sends the rest one at a time with SendBroadcast, which tells of a failure. Windows has no
    // such call, and there none go out here.
    static constexpr int kMostBroadcastCopies = 8;
    int SendBroadcastCopies(const std::uint8_t* buffer, int length, in_port_t port, int interfaceIndex, int copies);

    // A datagram to one host (refused as SendTo refuses), out of the interface given by index:
    // a reply to a client on the link it asked from, whatever the routing table says.
    int SendOutOf(const std::uint8_t* buffer, int length, const sockaddr_in& to, int interfaceIndex);

    // Closes the socket and releases the socket library if StartLibrary started it.
    int Close();
    bool IsOpen() const { return m_handle != INVALID_SOCKET; }
    // For a caller that waits on this socket among other descriptors (listen's poll).
    SOCKET Handle() const { return m_handle; }

private:
    SOCKET m_handle = INVALID_SOCKET;
    int m_lastReceiveInterface = 0;
    int m_lastReceiveBytes = 0;
    bool m_lastReceiveTruncated = false;
    bool m_lastReceived = false;  // the last receive took a datagram, from m_lastSender
    Ipv4Net m_lastSender = 0;

#ifdef _WIN32
    // Windows Sockets only: whether this socket started the library, the interface that
    // BindToDevice named, and one datagram received whole, with where it came from.
    int CloseSocketOnly();
    int TakeDatagram();
    bool m_libraryStarted = false;
    int m_boundInterface = 0;
    std::vector<std::uint8_t> m_datagram;
    int m_datagramLength = -1;  // -1: none held
    sockaddr_in m_datagramFrom{};
    int m_datagramInterface = 0;
#else
    // sendmsg with the interface in IP_PKTINFO, or the routing table's choice for index 0.
    int SendByInterface(const std::uint8_t* buffer, int length, sockaddr_in to, int interfaceIndex);
#endif
};

// A socket address record: family AF_INET, the port and address as given (network byte order).
sockaddr_in MakeSocketAddress(Ipv4Net address, in_port_t port);

// False for 0.0.0.0 and 255.255.255.255, which a datagram to one host must not be sent to.
bool IsUnicastDestination(const sockaddr_in& to);
