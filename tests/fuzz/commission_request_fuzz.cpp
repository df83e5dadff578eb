// The commissioning server's handling of any datagram on port 67. Under AddressSanitizer a read
// past the datagram crashes; in every build the datagram is handled twice, followed once by 0x00
// and once by 0xFF bytes, and both must send the same, so a byte the datagram did not bring
// cannot change what goes out. What goes out must hold together: 300 bytes or as many more as
// its echoed options 61 and 82 need (reply_check.h), a BOOTREPLY with the request's xid for a
// listed unit's hardware address, five broadcasts or one to the relay for BOOTP and one for DHCP,
// nothing from loopback, DHCP only where the interface has an address.
//
// Input: byte 0 picks the arrival interface (bit 0: it has an address, bit 1: it is loopback)
// and whether the datagram counts as truncated (bit 2); the rest is the datagram.
#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "commission/commission_server.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "reply_check.h"

namespace {

constexpr std::size_t kTail = 64;
constexpr std::uint8_t kListed[][6] = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};

struct Sent {
    std::vector<std::uint8_t> packet;
    int interfaceIndex;
    in_addr_t relay;
    bool operator==(const Sent&) const = default;
};

class CapturingTransport : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) override {
        sent.push_back({{packet, packet + length}, interfaceIndex, 0});
        return 0;
    }
    // A reply to ciaddr leaves by the arrival interface, as a broadcast does.
    int SendUnicast(const std::uint8_t* packet, int length, in_addr_t, int interfaceIndex) override {
        sent.push_back({{packet, packet + length}, interfaceIndex, 0});
        return 0;
    }
    int SendToRelay(const std::uint8_t* packet, int length, in_addr_t relay) override {
        sent.push_back({{packet, packet + length}, -1, relay});
        return 0;
    }
    int SendProbe(const UnitSettings&, std::uint32_t) override { return 0; }
    std::vector<Sent> sent;
};

class QuietObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent&) override {}
};

std::vector<Sent> Handle(const std::uint8_t* datagram, std::size_t length, bool truncated,
                         const ArrivalInterface& arrival) {
    std::vector<UnitSettings> units(2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::memcpy(units[i].hardwareAddress, kListed[i], 6);
        units[i].ipAddress = htonl(0xC0000214 + static_cast<in_addr_t>(i));  // 192.0.2.20 and up
        units[i].subnetMask = htonl(0xFFFFFF00);
        units[i].gateway = htonl(0xC0000201);
    }
    CapturingTransport transport;
    QuietObserver observer;
    CommissionServer server(std::move(units), ServerSettings{}, transport, observer);
    server.HandleRequest(datagram, static_cast<int>(length), truncated, arrival, SteadyTime{}, WallTime{});
    return transport.sent;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    ArrivalInterface arrival;
    arrival.index = 3;
    arrival.name = "eth1";
    static const InterfaceAddress kEth1[] = {{htonl(0xC0000201), htonl(0xFFFFFF00)}};
    if ((data[0] & 1) != 0) {
        arrival.addresses = kEth1;
    }
    arrival.hostAddresses = kEth1;
    arrival.loopback = (data[0] & 2) != 0;
    const bool truncated = (data[0] & 4) != 0;
    const std::size_t length = size - 1;

    std::vector<std::uint8_t> zeros(data + 1, data + size);
    zeros.resize(length + kTail, 0x00);
    std::vector<std::uint8_t> ones(data + 1, data + size);
    ones.resize(length + kTail, 0xFF);
    const std::vector<Sent> sent = Handle(zeros.data(), length, truncated, arrival);
    FUZZ_CHECK(sent == Handle(ones.data(), length, truncated, arrival));
    if (sent.empty()) {
        return 0;
    }

    FUZZ_CHECK(!arrival.loopback);
    FUZZ_CHECK(length >= 236);
    const std::uint8_t* request = data + 1;
    const bool listed = std::memcmp(request + 28, kListed[0], 6) == 0 || std::memcmp(request + 28, kListed[1], 6) == 0;
    FUZZ_CHECK(listed);
    in_addr_t giaddr;
    std::memcpy(&giaddr, request + 24, 4);
    const bool bootp = sent[0].packet[236] != 99 || sent[0].packet[240] != 53;
    FUZZ_CHECK(sent.size() == (bootp && giaddr == 0 ? 5u : 1u));
    FUZZ_CHECK(bootp || !arrival.addresses.empty());
    for (const Sent& s : sent) {
        FUZZ_CHECK(s == sent[0]);

        FUZZ_CHECK(s.packet[0] == 2);
        FUZZ_CHECK(std::memcmp(s.packet.data() + 4, request + 4, 4) == 0);
        FUZZ_CHECK(std::memcmp(s.packet.data() + 24, request + 24, 4) == 0);
        FUZZ_CHECK(std::memcmp(s.packet.data() + 28, request + 28, 6) == 0);
        FUZZ_CHECK(giaddr == 0 ? s.interfaceIndex == 3 && s.relay == 0 : s.relay == giaddr);
    }
    const BootpRequest read = ReadBootpRequest(zeros.data(), length, truncated);
    FUZZ_CHECK(read.Valid());
    CheckReplyOptions(sent[0].packet.data(), sent[0].packet.size(), read, !bootp);
    if (!bootp) {
        const std::uint8_t type = sent[0].packet[242];
        FUZZ_CHECK(type == 2 || type == 5 || type == 6);
        in_addr_t yiaddr;
        std::memcpy(&yiaddr, sent[0].packet.data() + 16, 4);
        FUZZ_CHECK((type == 6) == (yiaddr == 0));
    }
    return 0;
}
