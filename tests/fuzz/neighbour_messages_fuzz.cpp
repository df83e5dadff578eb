// The kernel's neighbour news as the address check reads it, from any bytes: no more records than
// room, each of a known state, none confirmed later than it was received, and nothing read that
// the bytes did not bring (AddressSanitizer watches the copy, which is exactly as long as the input).
#include <algorithm>
#include <cstring>
#include <vector>

#include "commission/io/neighbour_messages.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Netlink messages come aligned; the first byte chooses the room and the ticks a second.
    if (size == 0) {
        return 0;
    }
    const int room = 1 + data[0] % 8;
    const long ticksPerSecond = data[0] < 128 ? 100 : 1000;
    std::vector<std::uint64_t> aligned((size - 1) / 8 + 1);
    if (size > 1) {
        std::memcpy(aligned.data(), data + 1, size - 1);
    }
    const SteadyTime received{std::chrono::hours(1000)};
    std::vector<NeighbourNews> news(static_cast<std::size_t>(room));
    const int count = ReadNeighbourMessages(reinterpret_cast<const std::uint8_t*>(aligned.data()), size - 1,
                                            received, ticksPerSecond, news.data(), room);
    FUZZ_CHECK(count >= 0 && count <= room);
    for (int i = 0; i < count; ++i) {
        const NeighbourNews& one = news[static_cast<std::size_t>(i)];
        FUZZ_CHECK(one.state == NeighbourState::kConfirmed || one.state == NeighbourState::kRemembered ||
                   one.state == NeighbourState::kFailed);
        FUZZ_CHECK(one.state != NeighbourState::kConfirmed || one.confirmedAt <= received);
    }
    return 0;
}
