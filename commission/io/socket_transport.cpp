/*
 * Carries a real run's sends for CommissionTransport. Replies and relay sends leave on the server
 * socket for the BOOTP client or server port. Probes use the ping socket if there is one,
 * otherwise the SNMP socket, otherwise none. Single sends turn a socket failure into the socket
 * layer's last error through ErrorOf.
 */
#include "commission/io/socket_transport.h"

#include <arpa/inet.h>

#include "commission/io/inbound_rule_read.h"
#include "commission/io/probe_errors.h"
#include "net/bootp_exchange.h"

namespace {

// The socket layer's failure as the code the server is given.
int ErrorOf(int result) { return result == SOCKET_ERROR ? LastSocketError() : 0; }

}  // namespace

SocketTransport::SocketTransport(UdpSocket& server, UdpSocket* snmp, PingSocket* ping, const std::string& community)
    : m_server(server), m_snmp(snmp), m_ping(ping), m_community(community) {}

int SocketTransport::SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) {
    return ErrorOf(m_server.SendBroadcast(packet, length, htons(kBootpClientPort), interfaceIndex));
}

// Returned as the socket gives it, without ErrorOf.
int SocketTransport::SendBroadcastCopies(const std::uint8_t* packet, int length, int interfaceIndex, int copies) {
    return m_server.SendBroadcastCopies(packet, length, htons(kBootpClientPort), interfaceIndex, copies);
}

int SocketTransport::SendUnicast(const std::uint8_t* packet, int length, Ipv4Net to, int interfaceIndex) {
    return ErrorOf(m_server.SendOutOf(packet, length, MakeSocketAddress(to, htons(kBootpClientPort)), interfaceIndex));
}

int SocketTransport::SendToRelay(const std::uint8_t* packet, int length, Ipv4Net relay) {
    return ErrorOf(m_server.SendTo(packet, length, MakeSocketAddress(relay, htons(kBootpServerPort))));
}

int SocketTransport::SendProbe(const UnitSettings& unit, std::uint32_t requestId) {
    // Ping goes first when both probe sockets are given.
    if (m_ping != nullptr) {
        return ErrorOf(m_ping->SendEcho(unit.ipAddress));
    }
    if (m_snmp != nullptr) {
        // The GetRequest that verify sends, with the unit's own request-id and community.
        const std::string& community = unit.options.community.empty() ? m_community : unit.options.community;
        // m_probe is one member buffer reused by every probe, and length is the bytes written into
        // it.
        const std::size_t length = WriteCommunityProbe(m_probe, community, requestId);
        return ErrorOf(
            m_snmp->SendTo(m_probe, static_cast<int>(length), MakeSocketAddress(unit.ipAddress, htons(kSnmpPort))));
    }
    return 0;
}

// The ping socket asks for no ICMP errors: only the SNMP probes' come back.
InboundRule SocketTransport::InboundRuleOfThisProgram() { return ReadInboundRuleOfThisProgram(); }

int SocketTransport::TakeProbeError(Ipv4Net& address) {
    // Only SNMP probes bring errors back here, so with a ping socket or no probe socket -1 says
    // there is none to take.
    if (m_ping != nullptr || m_snmp == nullptr) {
        return -1;
    }
    return ::TakeProbeError(m_snmp->Handle(), address);
}
