/*
 * Finds a listed unit that never asked and whose hardware address differs from the one heard by a
 * single hex digit, or by one adjacent pair of digits swapped. It builds each such address and
 * looks it up in the index. Digits count from the high nibble of the first byte, and all one-digit
 * changes are tried before any swap, so the first hit in that order wins.
 */
#include "commission/near_listed.h"

#include <array>
#include <cstring>

#include "commission/unit_key.h"

namespace {

using Hardware = std::array<std::uint8_t, kHardwareAddressLength>;
constexpr std::size_t kDigits = kHardwareAddressLength * 2;

unsigned DigitOf(const Hardware& address, std::size_t i) {
    // Even digit i is the high nibble of byte i/2, odd the low: digit 3 of 0xAB 0xCD is 0xD.
    return (address[i / 2] >> (i % 2 == 0 ? 4U : 0U)) & 0x0FU;
}

void SetDigit(Hardware& address, std::size_t i, unsigned digit) {
    const unsigned shift = i % 2 == 0 ? 4U : 0U;
    address[i / 2] = static_cast<std::uint8_t>((address[i / 2] & ~(0x0FU << shift)) | (digit << shift));
}

}  // namespace

int FindNearListed(const UnitIndex& byKey, std::span<const UnitProgress> progress, const std::uint8_t* heard) {
    Hardware original{};
    std::memcpy(original.data(), heard, kHardwareAddressLength);
    const auto neverAsked = [&](const Hardware& candidate) {
        const int position = byKey.Find(HardwareAddressKey(candidate.data()));
        return position >= 0 && !progress[static_cast<std::size_t>(position)].Asked() ? position : -1;
    };
    for (std::size_t i = 0; i < kDigits; ++i) {
        for (unsigned digit = 0; digit < 16; ++digit) {
            if (digit == DigitOf(original, i)) {
                continue;
            }
            Hardware candidate = original;
            SetDigit(candidate, i, digit);
            if (const int position = neverAsked(candidate); position >= 0) {
                return position;
            }
        }
    }
    for (std::size_t i = 0; i + 1 < kDigits; ++i) {
        // Swapping two equal digits gives back the heard address itself.
        if (DigitOf(original, i) == DigitOf(original, i + 1)) {
            continue;
        }
        Hardware candidate = original;
        SetDigit(candidate, i, DigitOf(original, i + 1));
        SetDigit(candidate, i + 1, DigitOf(original, i));
        if (const int position = neverAsked(candidate); position >= 0) {
            return position;
        }
    }
    return -1;
}
