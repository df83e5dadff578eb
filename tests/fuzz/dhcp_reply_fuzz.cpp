// The reply writers over any request: each reply (DHCPOFFER, DHCPACK, DHCPNAK and the BOOTP
// reply) is written into a buffer that holds the largest reply and a guard after it. Under
// AddressSanitizer a read past the request crashes; in every build nothing may be written past
// the reply's length, and the reply must hold together (reply_check.h): the echoed options
// whole, 82 last, the length between 300 bytes and the request's limit.
//
// Input: byte 0's low bit says whether the datagram counts as truncated; the rest is the datagram.
#include <algorithm>
#include <cstring>
#include <vector>

#include "commission/dhcp_reply.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/bootp_reply.h"
#include "net/bootp_request.h"
#include "reply_check.h"

namespace {

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kUnwritten = 0xEE;

UnitSettings Unit() {
    UnitSettings unit;
    const std::uint8_t hw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::memcpy(unit.hardwareAddress, hw, sizeof hw);
    unit.ipAddress = 0x140200C0;  // 192.0.2.20 in network order
    unit.subnetMask = 0x00FFFFFF;
    unit.gateway = 0x010200C0;
    return unit;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool truncated = (data[0] & 1) != 0;
    // The datagram alone in a buffer of its own, so that a read past it is one past an allocation.
    const std::vector<std::uint8_t> datagram(data + 1, data + size);
    const BootpRequest request = ReadBootpRequest(datagram.data(), datagram.size(), truncated);
    if (!request.Valid()) {
        return 0;
    }
    const UnitSettings unit = Unit();
    const std::uint8_t types[] = {0, dhcp::kOffer, dhcp::kAck, dhcp::kNak};
    for (const std::uint8_t type : types) {
        std::vector<std::uint8_t> reply(kReplyBufferSize + kGuard, kUnwritten);
        const WrittenReply written = type == 0 ? WriteServerBootpReply(reply.data(), request, unit)
                                               : WriteDhcpReply(reply.data(), request, unit, type, unit.gateway);
        const std::size_t length = static_cast<std::size_t>(written.length);
        FUZZ_CHECK(std::all_of(reply.begin() + static_cast<std::ptrdiff_t>(std::min(length, reply.size())),
                               reply.end(), [](std::uint8_t byte) { return byte == kUnwritten; }));
        const int echoed = CheckReplyOptions(reply.data(), length, request, type != 0);
        // What the request asked to be echoed is carried or told as left out, never both.
        const int asked = (request.relayAgentInformation ? 1 : 0) + (type != 0 && request.clientIdentifier ? 1 : 0);
        FUZZ_CHECK(echoed + written.leftOutCount == asked);
        for (const LeftOutOption& option : written.LeftOut()) {
            FUZZ_CHECK(option.replyType == type && option.limit == ReplyLimit(request));
        }
        if (type == 0 && request.giaddr == 0 && !request.relayAgentInformation) {
            std::uint8_t specified[bootp::kReplyLength];
            WriteBootpReply(specified, unit, request.xid);
            FUZZ_CHECK(length == sizeof specified && std::memcmp(reply.data(), specified, sizeof specified) == 0);
        }
    }
    return 0;
}
