#include <arpa/inet.h>

#include "net/socket_errors.h"
#include "unit/parameters_dlg.h"

void CParametersDlg::BuildStatusProbe() { WriteStatusProbe(m_packet, m_strCommunity); }

int CParametersDlg::SendStatusProbe() {
    // Every failure below closes the socket, which releases the library as well.
    if (m_socket.StartLibrary() == SOCKET_ERROR) {
        ReportFailedStep(SocketStep::Startup);
        return -1;
    }
    if (m_socket.Open() == SOCKET_ERROR) {
        ReportFailedStep(SocketStep::Open);
        m_socket.Close();
        return -1;
    }
    if (m_socket.SetBroadcast() == SOCKET_ERROR || m_socket.SetNonBlocking() == SOCKET_ERROR) {
        ReportFailedStep(SocketStep::Options);
        m_socket.Close();
        return -1;
    }
    m_localAddr = MakeSocketAddress(htonl(INADDR_ANY), htons(kProbeLocalPort));
    if (m_socket.Bind(m_localAddr) == SOCKET_ERROR) {
        ReportFailedStep(SocketStep::Bind);
        m_socket.Close();
        return -1;
    }
    m_unitAddr = MakeSocketAddress(m_ipAddress, htons(kSnmpPort));
    BuildStatusProbe();
    // Connected, the socket takes datagrams from the unit's port 161 only: no other host can
    // answer in its place, nor crowd its answer out of the polls. The connect fails where the
    // send would (no route, an address no unit can have), so it reports as the send.
    if (m_socket.Connect(m_unitAddr) == SOCKET_ERROR ||
        m_socket.SendTo(m_packet, kStatusProbeLength, m_unitAddr) == SOCKET_ERROR) {
        ReportFailedStep(SocketStep::Send);
        m_socket.Close();
        return -1;
    }
    return 0;
}

void CParametersDlg::AwaitStatusReply() {
    bool answered = false;
    for (int poll = 0; poll < kReplyPolls && !answered; ++poll) {
        // An empty datagram does not count, nor one too long for the buffer (its receive fails).
        // Only the unit's answer counts; the sender is checked too, for a datagram that came in
        // between the bind and the connect.
        answered = m_socket.ReceiveFrom(m_packet, kPacketBufferSize, &m_replyFrom) > 0 &&
                   m_replyFrom.sin_addr.s_addr == m_unitAddr.sin_addr.s_addr &&
                   m_replyFrom.sin_port == m_unitAddr.sin_port;
    }
    if (m_pObserver != nullptr) {
        m_pObserver->ProbeAnswered(answered);
    }
    MessageBox(answered ? kUnitActiveText : kUnitNotActiveText, kProbeTitle);
    m_socket.Close();
}
