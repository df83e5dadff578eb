// The transport of a real run on real sockets, in a network of the test's own: a probe carries
// the community of the unit it is for (the run's where the unit has none), even for two units
// listed at one address, and a send that fails returns its error code.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>

#include "commission/io/socket_transport.h"
#include "net/socket_errors.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"
#include "net/winsock.h"
#include "private_network.h"

namespace {

bool Check(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
    }
    return condition;
}

UnitSettings UnitAt(const char* address, const char* community) {
    UnitSettings unit;
    unit.ipAddress = inet_addr(address);
    unit.options.community = community;
    return unit;
}

bool EachProbeCarriesItsUnitsCommunity() {
    if (!Check(AddPrivateLink("wkey0") != 0, "the link")) {
        return false;
    }
    UdpSocket server;
    UdpSocket snmp;
    UdpSocket agent;
    const bool open = server.Open() == 0 && snmp.Open() == 0 && agent.Open() == 0 &&
                      snmp.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kProbeLocalPort))) == 0 &&
                      agent.Bind(MakeSocketAddress(inet_addr("198.51.100.1"), htons(kSnmpPort))) == 0;
    if (!Check(open, "open and bind")) {
        return false;
    }
    SocketTransport transport(server, &snmp, nullptr, "run-wide");
    bool ok = true;
    const struct {
        const char* community;
        const char* expected;
    } rows[] = {{"private1", "private1"}, {"", "run-wide"}, {"other2", "other2"}};
    for (std::uint32_t id = 0; id < std::size(rows); ++id) {
        const UnitSettings unit = UnitAt("198.51.100.1", rows[id].community);
        ok = Check(transport.SendProbe(unit, 0x10000 + id) == 0, "the probe goes out") && ok;
        std::uint8_t expected[kLongestProbeLength];
        const std::size_t length = WriteCommunityProbe(expected, rows[id].expected, 0x10000 + id);
        agent.WaitReadable(std::chrono::seconds(2));
        std::uint8_t received[kLongestProbeLength + 1] = {};
        sockaddr_in from{};
        const int got = agent.ReceiveFrom(received, sizeof received, &from);
        ok = Check(got == static_cast<int>(length) && std::equal(expected, expected + length, received),
                   std::string("the probe carries ") + rows[id].expected) &&
             ok;
    }
    // Nothing routes to 192.0.2.0/24 here: the code comes back, not SOCKET_ERROR.
    const UnitSettings unreachable = UnitAt("192.0.2.9", "");
    const std::uint8_t packet[1] = {};
    ok = Check(transport.SendProbe(unreachable, 1) == WSAENETUNREACH, "a probe's failure is its code") && ok;
    ok = Check(transport.SendToRelay(packet, 1, inet_addr("192.0.2.9")) == WSAENETUNREACH,
               "a send's failure is its code") &&
         ok;
    return ok;
}

TEST(SocketTransport, EachProbeCarriesItsUnitsCommunityAndFailuresTheirCode) {
    EXPECT_IN_PRIVATE_NETWORK(EachProbeCarriesItsUnitsCommunity);
}

}  // namespace
