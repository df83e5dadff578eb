/*
 * Collects every unit address and gateway inside the first unit's subnet. It then searches upward
 * from just above the highest unit address in that subnet, stopping below the broadcast address.
 * If that finds nothing, it searches from the network address up to that highest address.
 */
#include "commission_ui/next_address.h"

#include <algorithm>
#include <unordered_set>

#include "commission/strict_address.h"

std::optional<Ipv4Net> NextFreeAddress(const std::vector<UnitSettings>& units) {
    if (units.empty()) {
        return std::nullopt;
    }
    const std::uint32_t mask = HostOrder(units.front().subnetMask);
    const std::uint32_t network = HostOrder(units.front().ipAddress) & mask;
    const std::uint32_t broadcast = network | ~mask;
    std::unordered_set<std::uint32_t> taken;
    std::uint32_t highest = network;
    for (const UnitSettings& unit : units) {
        for (const Ipv4Net address : {unit.ipAddress, unit.gateway}) {
            const std::uint32_t host = HostOrder(address);
            if ((host & mask) == network) {
                taken.insert(host);
            }
        }
        const std::uint32_t own = HostOrder(unit.ipAddress);
        if ((own & mask) == network) {
            highest = std::max(highest, own);
        }
    }
    for (const auto& [from, to] : {std::pair{highest + 1, broadcast}, std::pair{network + 1, highest}}) {
        for (std::uint32_t candidate = from; candidate < to; ++candidate) {
            if (taken.count(candidate) == 0) {
                return NetOrder(candidate);
            }
        }
    }
    return std::nullopt;
}
