#include "net/hardware_address_text.h"

#include <cstddef>

#include "net/bootp_exchange.h"

// Written by hand rather than with snprintf: every event line names a unit, and a busy run says
// tens of thousands of them a second.
std::string HardwareAddressText(const std::uint8_t* address) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(17, ':');
    for (int i = 0; i < 6; ++i) {
        text[3 * i] = kDigits[address[i] >> 4];
        text[3 * i + 1] = kDigits[address[i] & 0x0F];
    }
    return text;
}

int HexDigit(char digit, std::uint8_t* value) {
    if (digit >= '0' && digit <= '9') {
        *value = static_cast<std::uint8_t>(digit - '0');
    } else if (digit >= 'A' && digit <= 'F') {
        *value = static_cast<std::uint8_t>(digit - 'A' + 10);
    } else if (digit >= 'a' && digit <= 'f') {
        *value = static_cast<std::uint8_t>(digit - 'a' + 10);
    } else {
        return -1;
    }
    return 0;
}

int ColonHardwareAddressValue(std::string_view text, std::uint8_t* address) {
    constexpr std::size_t kTextLength = 17;  // six pairs and five colons
    if (text.size() != kTextLength) {
        return -1;
    }
    for (std::size_t separator = 2; separator < kTextLength; separator += 3) {
        if (text[separator] != ':') {
            return -1;
        }
    }
    for (int k = 0; k < kHardwareAddressLength; ++k) {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (HexDigit(text[3 * k], &high) != 0 || HexDigit(text[3 * k + 1], &low) != 0) {
            return -1;
        }
        address[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return 0;
}
