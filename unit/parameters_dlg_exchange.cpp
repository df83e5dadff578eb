#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "net/bootp_exchange.h"
#include "net/bootp_reply.h"
#include "net/bootp_server_socket.h"
#include "net/host_interfaces.h"
#include "net/interface_follow.h"
#include "unit/parameters_dlg.h"

int CParametersDlg::BuildBootpReply(std::uint32_t xid) {
    UnitAddressing unit;
    std::memcpy(unit.hardwareAddress, m_hardwareAddress, kHardwareAddressLength);
    unit.ipAddress = m_ipAddress;
    unit.subnetMask = m_subnetMask;
    unit.gateway = m_gateway;
    XidBytes wire;
    std::memcpy(wire.data(), &xid, wire.size());
    WriteBootpReply(m_packet, unit, wire);
    return 0;
}

int CParametersDlg::AwaitUnitRequest(UdpSocket& socket, HostInterfaces& interfaces, LinkWatch* watch,
                                     int& interfaceIndex) {
    const int notices = interfaces.Descriptor();
    if (notices < 0) {
        // No notices to wait on (Windows, or a table that did not open): the table is looked at
        // afresh for whatever ended the wait.
        socket.WaitReadable(kRequestWait);
        interfaces.Update();
        return 0;
    }
    // The table's notices end the wait early and are taken at once, so that a datagram finds the
    // table up to date without a call of its own; the attempt goes on waiting for what is left of
    // its time.
    const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
    for (std::chrono::microseconds left = kRequestWait; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now())) {
        const int ready = socket.WaitReadable(left, notices);
        if (ready != 2 && ready != 3) {
            return 0;
        }
        if (watch == nullptr) {
            interfaces.Update();
        } else {
            SocketStep failed = SocketStep::Ready;
            const LinkWatch::Change change = FollowInterface(*watch, interfaceIndex, socket, failed);
            if (change != LinkWatch::Change::None) {
                if (failed != SocketStep::Ready) {
                    ReportFailedStep(failed);
                    return -1;
                }
                if (m_pObserver != nullptr) {
                    m_pObserver->InterfaceChanged(m_strInterface, change == LinkWatch::Change::Back);
                }
                // A datagram still queued (the socket was not made anew) ends the next wait at once.
                continue;
            }
        }
        if (ready == 3) {
            return 0;
        }
    }
    return 0;
}

int CParametersDlg::ConfigureUnit() {
    UdpSocket socket;
    if (const SocketStep failed = OpenBootpServerSocket(socket, m_strInterface);
        failed != SocketStep::Ready) {
        ReportFailedStep(failed);
        return -1;
    }
    // The sender's address is received into the record the socket was bound with, and not used.
    sockaddr_in local = MakeSocketAddress(htonl(INADDR_ANY), htons(kBootpServerPort));

    // What this host's interfaces are, kept current from the system's notices, which are taken
    // before each datagram is looked at. Should the table not open, every look tries again.
    HostInterfaces interfaces;
    static_cast<void>(interfaces.Open());
    // A named interface may be unplugged and plugged back during the wait.
    std::optional<LinkWatch> watch;
    int interfaceIndex = 0;
    if (!m_strInterface.empty()) {
        watch.emplace(interfaces, m_strInterface);
        if (watch->Open() != 0) {
            if (m_pObserver != nullptr) {
                m_pObserver->InterfaceNotFollowed(m_strInterface, errno);
            }
            watch.reset();
        } else {
            interfaceIndex = interfaces.IndexOf(m_strInterface);
        }
    }

    std::uint8_t request[kPacketBufferSize];
    int replyInterface = 0;
    for (int attempt = 1;; ++attempt) {
        if (m_pObserver != nullptr) {
            m_pObserver->WaitingForRequest(attempt, kMaxReceiveAttempts);
        }
        if (AwaitUnitRequest(socket, interfaces, watch ? &*watch : nullptr, interfaceIndex) != 0) {
            return -1;
        }
        const bool matched = ReceiveUnitRequest(socket, interfaces, request, &local, attempt, m_hardwareAddress);
        if (m_pObserver != nullptr && socket.LastReceiveBytes() > 0 && !matched) {
            m_pObserver->DatagramReceived(request, socket.LastReceiveBytes(), socket.LastReceiveTruncated(),
                                          socket.LastReceiveInterface(), socket.LastReceiveFromThisHost(interfaces),
                                          false);
        }
        if (matched) {
            replyInterface = socket.LastReceiveInterface();
            break;
        }
        if (attempt >= kMaxReceiveAttempts) {
            return -1;
        }
        PauseBeforeNextAttempt();
    }

    std::uint32_t xid;
    std::memcpy(&xid, request + bootp::kXid, sizeof xid);
    BuildBootpReply(xid);
    int delivered = 0;
    for (int send = 0; send < kReplySends; ++send) {
        if (socket.SendBroadcast(m_packet, kBootpReplyLength, htons(kBootpClientPort), replyInterface) ==
            SOCKET_ERROR) {
            ReportFailedStep(SocketStep::Send);
        } else {
            ++delivered;
        }
    }
    // The unit's request is told only now, so that nothing stands between it and its reply.
    if (m_pObserver != nullptr) {
        m_pObserver->DatagramReceived(request, socket.LastReceiveBytes(), socket.LastReceiveTruncated(),
                                      replyInterface, false, true);
        m_pObserver->RepliesSent(replyInterface, delivered, kReplySends);
    }
    return 0;
}
