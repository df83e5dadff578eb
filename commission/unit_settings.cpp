#include "commission/unit_settings.h"

std::uint64_t HardwareKey(const std::uint8_t* hardwareAddress) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < bootp::kEthernetLength; ++i) {
        key = key << 8 | hardwareAddress[i];
    }
    return key;
}

bool SameSettings(const UnitSettings& a, const UnitSettings& b) {
    return a.ipAddress == b.ipAddress && a.subnetMask == b.subnetMask && a.gateway == b.gateway &&
           a.name == b.name && a.community == b.community;
}
