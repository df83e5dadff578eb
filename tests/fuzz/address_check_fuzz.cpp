// The server's looks at addresses, driven by any sequence of requests, DHCPDECLINEs, neighbour
// news (confirmed at any time, remembered, failed, on either interface, of the unit or another
// device), lost news, time passing on time or late, and verification answers. Whatever the
// order: a unit is said to be already configured, another device to answer at its address, or
// a DECLINE to be confirmed only while news confirmed after that unit's last probe is handled,
// naming the device that news names; and the counts agree with the units' progress.
//
// Input: pairs of bytes, an operation and its argument (the unit in the low two bits).
#include <arpa/inet.h>

#include <cstring>
#include <optional>
#include <vector>

#include "commission/commission_server.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "tests/unit/commission_request.h"

namespace {

constexpr int kUnits = 4;
constexpr int kLink = 3;
const std::array<std::uint8_t, 6> kOther = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};

class NullTransport : public CommissionTransport {
public:
    int SendBroadcast(const std::uint8_t*, int, int) override { return 0; }
    int SendUnicast(const std::uint8_t*, int, in_addr_t, int) override { return 0; }
    int SendToRelay(const std::uint8_t*, int, in_addr_t) override { return 0; }
    int SendProbe(const UnitSettings&, std::uint32_t) override { return 0; }
};

// Remembers when each address was last probed.
class Checker : public AddressChecker {
public:
    Started CheckAddress(in_addr_t address, int, AddressHolder&) override {
        probed[(ntohl(address) - 21) % kUnits] = now;
        return {Start::kProbing};
    }
    SteadyTime now{};
    SteadyTime probed[kUnits] = {};
};

// The news being handled, if any, against which every event is checked.
struct Handling {
    int unit = -1;
    NeighbourNews news;
};

class Observer : public CommissionObserver {
public:
    explicit Observer(const Checker& checker) : m_checker(checker) {}
    void Event(const CommissionEvent& event) override {
        const bool verdict = event.kind == EventKind::kAlreadyConfigured ||
                             (event.kind == EventKind::kAddressInUse && event.seen != InUseSeen::kAnswered) ||
                             (event.kind == EventKind::kDeclined && event.checked);
        if (!verdict) {
            return;
        }
        FUZZ_CHECK(handling.unit >= 0);
        const int unit = static_cast<int>((ntohl(event.address) - 21) % kUnits);
        FUZZ_CHECK(unit == handling.unit);
        FUZZ_CHECK(handling.news.state == NeighbourState::kConfirmed);
        FUZZ_CHECK(handling.news.confirmedAt >= m_checker.probed[unit]);
        const bool itself = std::memcmp(handling.news.holder.hardwareAddress.data(), event.hardwareAddress.data(),
                                        6) == 0;
        FUZZ_CHECK(itself == (event.kind == EventKind::kAlreadyConfigured));
        if (event.kind != EventKind::kAlreadyConfigured) {
            FUZZ_CHECK(event.holder.hardwareAddress == handling.news.holder.hardwareAddress);
        }
    }
    Handling handling;

private:
    const Checker& m_checker;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<UnitSettings> units(kUnits);
    for (int i = 0; i < kUnits; ++i) {
        UnitSettings& unit = units[static_cast<std::size_t>(i)];
        const std::uint8_t hardware[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, static_cast<std::uint8_t>(i)};
        std::memcpy(unit.hardwareAddress, hardware, 6);
        unit.ipAddress = Ip(192, 0, 2, static_cast<std::uint8_t>(21 + i));
        unit.subnetMask = Ip(255, 255, 255, 0);
    }
    NullTransport transport;
    Checker checker;
    Observer observer(checker);
    ServerSettings settings;
    settings.verify = VerifyMode::kPing;
    settings.verifyWithin = std::chrono::seconds(20);
    CommissionServer server(units, settings, transport, observer, &checker);
    const InterfaceAddress eth1[] = {{Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)}};
    const LinkSubnet subnet{kLink, Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)};
    SteadyTime now{std::chrono::hours(1000)};
    const WallTime wall{};
    for (std::size_t at = 0; at + 2 <= size; at += 2) {
        checker.now = now;
        const std::uint8_t operation = data[at] % 10;
        const std::uint8_t argument = data[at + 1];
        const int which = argument & 3;
        const UnitSettings& unit = units[static_cast<std::size_t>(which)];
        switch (operation) {
            case 0:
            case 1: {
                TestRequest request;
                std::memcpy(request.hardware, unit.hardwareAddress, 6);
                if (operation == 1) {
                    request.messageType = dhcp::kDecline;
                    request.requested = unit.ipAddress;
                    request.server = Ip(192, 0, 2, 1);
                }
                ArrivalInterface arrival{kLink, "eth1", eth1, eth1, false, false};
                arrival.sender = Ip(192, 0, 2, argument);
                const std::vector<std::uint8_t> bytes = RequestBytes(request);
                server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, wall);
                break;
            }
            case 2:
            case 3:
            case 4: {
                Handling& handling = observer.handling;
                handling.unit = which;
                handling.news = {unit.ipAddress, (argument & 4) != 0 ? kLink + 1 : kLink, {},
                                 operation == 2 ? NeighbourState::kConfirmed
                                 : operation == 3 ? NeighbourState::kRemembered
                                                  : NeighbourState::kFailed,
                                 now - std::chrono::milliseconds(100 * (argument >> 4))};
                if ((argument & 8) != 0) {
                    handling.news.holder.hardwareAddress = kOther;
                } else {
                    std::memcpy(handling.news.holder.hardwareAddress.data(), unit.hardwareAddress, 6);
                }
                server.HandleNeighbour(handling.news, now, wall);
                handling.unit = -1;
                break;
            }
            case 5:
            case 6: {
                const SteadyTime end = now + std::chrono::milliseconds(40 * argument);
                for (std::optional<SteadyTime> due = server.NextDeadline(); due && *due <= end;
                     due = server.NextDeadline()) {
                    // Late: woken well past the deadline, once.
                    now = std::max(now, operation == 6 ? *due + std::chrono::milliseconds(argument) : *due);
                    checker.now = now;
                    server.HandleTimer(now, wall);
                    if (operation == 6) {
                        break;
                    }
                }
                now = std::max(now, end);
                break;
            }
            case 7: server.NeighbourNewsLost(); break;
            case 8: server.CheckListedAddresses(std::span(&subnet, 1), now); break;
            default: {
                sockaddr_in from{};
                from.sin_family = AF_INET;
                from.sin_addr.s_addr = unit.ipAddress;
                server.HandleProbeAnswer(from, {}, now, wall);
                break;
            }
        }
        const RunCounts counts = server.Counts();
        int configured = 0;
        for (const UnitProgress& progress : server.Progress()) {
            configured += progress.Configured() ? 1 : 0;
        }
        FUZZ_CHECK(counts.configured == configured);
        FUZZ_CHECK(counts.units == kUnits);
    }
    return 0;
}
