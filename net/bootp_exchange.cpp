#include "net/bootp_exchange.h"

#include <arpa/inet.h>

#include <cerrno>
#include <optional>
#include <cstring>
#include <string>
#include <thread>

#include "net/bootp_server_socket.h"
#include "net/interface_follow.h"
#include "net/interface_names.h"
#include "net/socket_errors.h"
#include "output/line_output.h"
#include "unit/parameters_dlg.h"

namespace {

constexpr std::uint8_t kBootReply = 2;
constexpr std::uint8_t kEthernet = 1;
constexpr std::uint8_t kMagicCookie[] = {99, 130, 83, 99};
constexpr std::uint8_t kSubnetMaskTag = 1;
constexpr std::uint8_t kRouterTag = 3;
constexpr std::uint8_t kEndTag = 255;
constexpr std::uint8_t kAddressOptionLength = 4;

void SleepFor(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

AttemptPause g_attemptPause = SleepFor;

}  // namespace

void InstallAttemptPause(AttemptPause pause) { g_attemptPause = pause != nullptr ? pause : SleepFor; }

bool ReceiveUnitRequest(UdpSocket& socket, std::uint8_t* request, sockaddr_in* from, int attempt,
                        const std::uint8_t* hardwareAddress) {
    const int received = socket.ReceiveFrom(request, kPacketBufferSize, from);
    if (received == SOCKET_ERROR) {
        PrintLine(OutputStream::Standard, "recvfrom[" + std::to_string(attempt) + "]: " + std::strerror(errno));
    }
    // Only bytes that this attempt's datagram wrote are compared; an over-long one fails
    // the receive yet leaves a full buffer, and is compared like any other.
    const bool broughtHardwareAddress =
        socket.LastReceiveBytes() >= static_cast<int>(bootp::kChaddr) + kHardwareAddressLength;
    // Any local user can send to port 67; only a datagram from elsewhere can be the unit's.
    return broughtHardwareAddress && !socket.LastReceiveFromThisHost() &&
           std::memcmp(request + bootp::kChaddr, hardwareAddress, kHardwareAddressLength) == 0;
}

int CParametersDlg::BuildBootpReply(std::uint32_t xid) {
    using namespace bootp;
    std::uint8_t* p = m_packet;
    std::memset(p, 0, kBootpReplyLength);
    p[kOp] = kBootReply;
    p[kHtype] = kEthernet;
    p[kHlen] = kHardwareAddressLength;
    p[kHops] = 0;
    std::memcpy(p + kXid, &xid, sizeof xid);
    // The secs field has always gone out as 0x64 0x00; units in the field accept it as it is.
    p[kSecs] = 0x64;
    p[kSecs + 1] = 0x00;
    // flags, ciaddr stay 0
    std::memcpy(p + kYiaddr, &m_ipAddress, sizeof m_ipAddress);
    // siaddr, giaddr stay 0
    std::memcpy(p + kChaddr, m_hardwareAddress, kHardwareAddressLength);
    // the rest of chaddr, sname and file stay 0
    std::memcpy(p + kVendor, kMagicCookie, sizeof kMagicCookie);
    // The reply always carries exactly the mask and router options.
    p[kMaskOption] = kSubnetMaskTag;
    p[kMaskOption + 1] = kAddressOptionLength;
    std::memcpy(p + kMaskOption + 2, &m_subnetMask, sizeof m_subnetMask);
    p[kRouterOption] = kRouterTag;
    p[kRouterOption + 1] = kAddressOptionLength;
    std::memcpy(p + kRouterOption + 2, &m_gateway, sizeof m_gateway);
    p[kEndOption] = kEndTag;
    // the vendor area's rest stays 0
    return 0;
}

int CParametersDlg::AwaitUnitRequest(UdpSocket& socket, LinkWatch* watch, int& interfaceIndex) {
    if (watch == nullptr) {
        socket.WaitReadable(kRequestWait);
        return 0;
    }
    // Link events end the wait early; the attempt goes on waiting for what is left of its time.
    const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
    for (std::chrono::microseconds left = kRequestWait; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now())) {
        if (socket.WaitReadable(left, watch->Descriptor()) != 2) {
            return 0;
        }
        ServerSocketStep failed = ServerSocketStep::Ready;
        const LinkWatch::Change change = FollowInterface(*watch, interfaceIndex, socket, failed);
        if (change == LinkWatch::Change::None) {
            continue;
        }
        if (failed != ServerSocketStep::Ready) {
            MessageBox(ServerSocketStepMessage(failed));
            ReportSocketError(*this);
            return -1;
        }
        if (m_pObserver != nullptr) {
            m_pObserver->InterfaceChanged(m_strInterface, change == LinkWatch::Change::Back);
        }
    }
    return 0;
}

int CParametersDlg::ConfigureUnit() {
    UdpSocket socket;
    if (const ServerSocketStep failed = OpenBootpServerSocket(socket, m_strInterface);
        failed != ServerSocketStep::Ready) {
        MessageBox(ServerSocketStepMessage(failed));
        ReportSocketError(*this);
        return -1;
    }
    // The sender's address is received into the record the socket was bound with, and not used.
    sockaddr_in local = MakeSocketAddress(htonl(INADDR_ANY), htons(kBootpServerPort));

    // A named interface may be unplugged and plugged back during the wait.
    std::optional<LinkWatch> watch;
    int interfaceIndex = 0;
    if (!m_strInterface.empty()) {
        watch.emplace(m_strInterface);
        if (watch->Open() != 0) {
            if (m_pObserver != nullptr) {
                m_pObserver->InterfaceNotFollowed(m_strInterface, errno);
            }
            watch.reset();
        } else {
            interfaceIndex = InterfaceIndexByName(m_strInterface);
        }
    }

    std::uint8_t request[kPacketBufferSize];
    int replyInterface = 0;
    for (int attempt = 1;; ++attempt) {
        if (m_pObserver != nullptr) {
            m_pObserver->WaitingForRequest(attempt, kMaxReceiveAttempts);
        }
        if (AwaitUnitRequest(socket, watch ? &*watch : nullptr, interfaceIndex) != 0) {
            return -1;
        }
        const bool matched = ReceiveUnitRequest(socket, request, &local, attempt, m_hardwareAddress);
        if (m_pObserver != nullptr && socket.LastReceiveBytes() > 0) {
            m_pObserver->DatagramReceived(request, socket.LastReceiveBytes(), socket.LastReceiveTruncated(),
                                          socket.LastReceiveInterface(), socket.LastReceiveFromThisHost(), matched);
        }
        if (matched) {
            replyInterface = socket.LastReceiveInterface();
            break;
        }
        if (attempt >= kMaxReceiveAttempts) {
            return -1;
        }
        g_attemptPause(kAttemptPause);
    }

    std::uint32_t xid;
    std::memcpy(&xid, request + bootp::kXid, sizeof xid);
    BuildBootpReply(xid);
    int delivered = 0;
    for (int send = 0; send < kReplySends; ++send) {
        if (socket.SendBroadcast(m_packet, kBootpReplyLength, htons(kBootpClientPort), replyInterface) ==
            SOCKET_ERROR) {
            MessageBox("sendto failure");
            ReportSocketError(*this);
        } else {
            ++delivered;
        }
    }
    if (m_pObserver != nullptr) {
        m_pObserver->RepliesSent(replyInterface, delivered, kReplySends);
    }
    return 0;
}
