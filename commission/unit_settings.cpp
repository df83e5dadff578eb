#include "commission/unit_settings.h"

std::uint64_t HardwareKey(const std::uint8_t* hardwareAddress) {
    std::uint64_t key = 0;
    for (int i = 0; i < kHardwareAddressLength; ++i) {
        key = key << 8 | hardwareAddress[i];
    }
    return key;
}
