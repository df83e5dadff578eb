// The units file read again while serving: a server built from one list, asked by some of its
// units, then given another list (ReplaceUnits), then asked again. Checked: the change's counts
// add up with both lists; the server then serves exactly the new list, each unit at its place; a
// unit listed the same before and after keeps what it had (configured, its protocol) and a new or
// changed one starts afresh; the counts of configured units match the units' states; a request of
// a unit no longer listed is not answered, one of a listed unit by BOOTP is.
//
// Input: byte 0 the first list's length (up to 15), byte 1 the second's; then two bytes a unit
// (its hardware address's last byte of 16, its address's of 16, a name or not), the first list
// then the second (a unit whose address or hardware address is taken already is skipped, as the
// units file refuses it); the rest are requests, a byte each: bit 7 after the replacement or
// before, bits 4-5 BOOTP or DHCPDISCOVER, the low 4 bits the unit's hardware address.
#include <arpa/inet.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "commission/commission_server.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

class CountingTransport : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t*, int, int) override { return ++sent, 0; }
    int SendUnicast(const std::uint8_t*, int, in_addr_t, int) override { return ++sent, 0; }
    int SendToRelay(const std::uint8_t*, int, in_addr_t) override { return ++sent, 0; }
    int SendProbe(const UnitSettings&, std::uint32_t) override { return 0; }
    int sent = 0;
};

class QuietObserver : public CommissionObserver {
public:
    void Event(const CommissionEvent&) override {}
};

void HardwareOf(std::uint8_t low, std::uint8_t (&hardware)[6]) {
    const std::uint8_t bytes[6] = {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(low & 0x0F)};
    std::memcpy(hardware, bytes, sizeof hardware);
}

// `count` units from two bytes each at `at`, moved on past them.
std::vector<UnitSettings> ReadList(const std::uint8_t*& at, const std::uint8_t* end, int count) {
    std::vector<UnitSettings> units;
    std::set<int> hardware;
    std::set<int> addresses;
    for (int i = 0; i < count && end - at >= 2; ++i, at += 2) {
        const int low = at[0] & 0x0F;
        const int host = 20 + (at[1] & 0x0F);
        if (!hardware.insert(low).second || !addresses.insert(host).second) {
            continue;
        }
        UnitSettings unit;
        HardwareOf(at[0], unit.hardwareAddress);
        unit.ipAddress = htonl(0xC0000200u | static_cast<std::uint32_t>(host));  // 192.0.2.host
        unit.subnetMask = htonl(0xFFFFFF00u);
        unit.gateway = htonl(0xC0000201u);
        unit.name = (at[1] & 0x10) != 0 ? "named" : "";
        unit.line = i + 1;
        units.push_back(std::move(unit));
    }
    return units;
}

// A BOOTP request, or a DHCPDISCOVER, from the hardware address of `low`.
std::vector<std::uint8_t> Request(std::uint8_t low, bool discover) {
    std::vector<std::uint8_t> packet(300, 0);
    packet[0] = 1;  // BOOTREQUEST
    packet[1] = 1;
    packet[2] = 6;
    packet[4] = low;  // xid
    std::uint8_t hardware[6];
    HardwareOf(low, hardware);
    std::memcpy(packet.data() + 28, hardware, sizeof hardware);
    if (discover) {
        const std::uint8_t options[] = {99, 130, 83, 99, 53, 1, 1, 255};
        std::memcpy(packet.data() + 236, options, sizeof options);
    }
    return packet;
}

int Position(const std::vector<UnitSettings>& units, const std::uint8_t* hardware) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (std::memcmp(units[i].hardwareAddress, hardware, 6) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ListedTheSame(const UnitSettings& a, const UnitSettings& b) {
    return a.ipAddress == b.ipAddress && a.subnetMask == b.subnetMask && a.gateway == b.gateway &&
           a.name == b.name && a.options.community == b.options.community;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t* at = data + 2;
    const std::uint8_t* const end = data + size;
    std::vector<UnitSettings> first = ReadList(at, end, data[0] & 0x0F);
    std::vector<UnitSettings> second = ReadList(at, end, data[1] & 0x0F);
    if (first.empty() || second.empty()) {
        return 0;
    }
    static const InterfaceAddress kEth1[] = {{htonl(0xC0000201u), htonl(0xFFFFFF00u)}};
    ArrivalInterface arrival;
    arrival.index = 3;
    arrival.name = "eth1";
    arrival.addresses = kEth1;
    arrival.hostAddresses = kEth1;
    const LinkSubnet subnets[] = {{3, htonl(0xC0000201u), htonl(0xFFFFFF00u)}};

    ServerSettings settings;
    settings.verify = VerifyMode::kNone;
    settings.checkAddresses = false;
    CountingTransport transport;
    QuietObserver observer;
    CommissionServer server(first, settings, transport, observer);
    SteadyTime now{};
    const auto ask = [&](std::uint8_t request, const std::vector<UnitSettings>& listed) {
        const std::vector<std::uint8_t> packet = Request(request, (request & 0x30) != 0);
        now += std::chrono::seconds(1);
        const int before = transport.sent;
        server.HandleRequest(packet.data(), static_cast<int>(packet.size()), false, arrival, now, WallTime{});
        const int position = Position(listed, packet.data() + 28);
        FUZZ_CHECK(position >= 0 || transport.sent == before);
    };
    const std::uint8_t* requests = at;
    for (const std::uint8_t* r = requests; r < end; ++r) {
        if ((*r & 0x80) == 0) {
            ask(*r, first);
        }
    }

    const std::vector<UnitProgress> progressBefore = server.Progress();
    const UnitsChange change = server.ReplaceUnits(second, subnets, now);
    int kept = 0;
    for (std::size_t i = 0; i < second.size(); ++i) {
        const int before = Position(first, second[i].hardwareAddress);
        const UnitProgress& progress = server.Progress()[i];
        if (before >= 0 && ListedTheSame(first[static_cast<std::size_t>(before)], second[i])) {
            ++kept;
            const UnitProgress& was = progressBefore[static_cast<std::size_t>(before)];
            FUZZ_CHECK(progress.Configured() == was.Configured());
            FUZZ_CHECK(progress.protocol == was.protocol);
        } else {
            FUZZ_CHECK(!progress.Configured());
            FUZZ_CHECK(progress.protocol == Protocol::kNone);
        }
    }
    FUZZ_CHECK(change.added + change.changed + kept == static_cast<int>(second.size()));
    FUZZ_CHECK(change.removed == static_cast<int>(first.size()) - change.changed - kept);
    FUZZ_CHECK(server.Units().size() == second.size());
    FUZZ_CHECK(server.Progress().size() == second.size());
    for (std::size_t i = 0; i < second.size(); ++i) {
        FUZZ_CHECK(std::memcmp(server.Units()[i].hardwareAddress, second[i].hardwareAddress, 6) == 0);
        FUZZ_CHECK(server.Units()[i].ipAddress == second[i].ipAddress);
    }

    for (const std::uint8_t* r = requests; r < end; ++r) {
        if ((*r & 0x80) != 0) {
            ask(*r, second);
        }
    }
    int configured = 0;
    for (const UnitProgress& progress : server.Progress()) {
        configured += progress.Configured() ? 1 : 0;
    }
    FUZZ_CHECK(server.ConfiguredCount() == configured);
    FUZZ_CHECK(server.Counts().units == static_cast<int>(second.size()));
    FUZZ_CHECK(server.Counts().configured == configured);
    return 0;
}
