#include "unit/hardware_address_text.h"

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
