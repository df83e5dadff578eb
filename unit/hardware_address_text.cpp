#include "unit/hardware_address_text.h"

#include <cstdio>

std::string HardwareAddressText(const std::uint8_t* address) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return text;
}
