// The transport of a real run: replies on the port-67 socket, probes on the port-10001 socket
// (SNMP) or the ICMP datagram socket (ping).
#pragma once

#include <string>

#include "commission/commission_server.h"
#include "commission/io/ping_socket.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"

class SocketTransport : public CommissionTransport {
public:
    // `snmp` or `ping` is the probe socket, or neither when nothing is verified; `community` is
    // the GetRequest's for a unit without one of its own.
    SocketTransport(UdpSocket& server, UdpSocket* snmp, PingSocket* ping, const std::string& community);

    int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) override;
    int SendBroadcastCopies(const std::uint8_t* packet, int length, int interfaceIndex, int copies) override;
    int SendUnicast(const std::uint8_t* packet, int length, Ipv4Net to, int interfaceIndex) override;
    int SendToRelay(const std::uint8_t* packet, int length, Ipv4Net relay) override;
    int SendProbe(const UnitSettings& unit, std::uint32_t requestId) override;
    int TakeProbeError(Ipv4Net& address) override;
    InboundRule InboundRuleOfThisProgram() override;

private:
    UdpSocket& m_server;
    UdpSocket* m_snmp;
    PingSocket* m_ping;
    std::string m_community;
    std::uint8_t m_probe[kLongestProbeLength] = {};
};
