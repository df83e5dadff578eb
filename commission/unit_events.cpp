/*
 * Builds the records that name a unit in events, copies a request's facts into fixed-size text
 * fields, and answers whether a request came on the unit's own link and whether an address holder
 * shares its hardware address. Each name or request text is copied with memcpy into a
 * zero-initialized array, at most one byte short of the array's size. This keeps every copy
 * NUL-terminated and cuts longer text short.
 */
#include "commission/unit_events.h"

#include <algorithm>
#include <cstring>

CommissionEvent UnitEvent(EventKind kind, const UnitSettings& unit, WallTime wallNow) {
    CommissionEvent event{};
    event.kind = kind;
    event.time = wallNow;
    std::memcpy(event.hardwareAddress.data(), unit.hardwareAddress, kHardwareAddressLength);
    event.address = unit.ipAddress;
    // The copy stops one byte short of the array, and the zeroed byte left by event{} ends the
    // name. An empty name leaves the field all zero.
    std::memcpy(event.unitName.data(), unit.name.data(), std::min(unit.name.size(), event.unitName.size() - 1));
    event.extras = unit.options.extras;
    return event;
}

CommissionEvent UnlistedEvent(const BootpRequest& request, const ArrivalInterface& arrival, WallTime wallNow) {
    CommissionEvent event{};
    event.kind = EventKind::kHeard;
    event.time = wallNow;
    std::memcpy(event.hardwareAddress.data(), request.chaddr.data(), kHardwareAddressLength);
    // An unlisted event sets no unit address and no name, only the request's hardware address, its
    // facts and the kNotListed reason.
    event.request = FactsOf(request, arrival);
    event.reason = HeardReason::kNotListed;
    return event;
}

NearListedUnit NearListedOf(const UnitSettings& unit) {
    NearListedUnit nearUnit;
    std::memcpy(nearUnit.hardwareAddress.data(), unit.hardwareAddress, kHardwareAddressLength);
    nearUnit.address = unit.ipAddress;
    std::memcpy(nearUnit.name.data(), unit.name.data(), std::min(unit.name.size(), nearUnit.name.size() - 1));
    return nearUnit;
}

namespace {

RequestText RequestTextOf(const std::optional<std::span<const std::uint8_t>>& option) {
    RequestText text{};
    if (option) {
        // An option the request did not carry leaves the text empty.
        std::memcpy(text.data(), option->data(), std::min(option->size(), text.size() - 1));
    }
    return text;
}

}  // namespace

RequestFacts FactsOf(const BootpRequest& request, const ArrivalInterface& arrival) {
    return {request.messageType, InterfaceNameOf(arrival.name), request.vendorMagic,
            RequestTextOf(request.vendorClass), RequestTextOf(request.hostName)};
}

bool OnLink(const BootpRequest& request, const ArrivalInterface& arrival, const UnitSettings& unit) {
    // A nonzero giaddr means a relay forwarded the request, so it did not arrive on a link of this
    // host.
    if (request.giaddr != 0) {
        return false;
    }
    for (const InterfaceAddress& local : arrival.addresses) {
        if (InSubnetOf(local, unit.ipAddress)) {
            return true;
        }
    }
    return false;
}

bool SameHardware(const AddressHolder& holder, const UnitSettings& unit) {
    // A holder flagged as this host never counts as the unit's hardware, even when the bytes
    // match.
    return !holder.thisHost &&
           std::memcmp(holder.hardwareAddress.data(), unit.hardwareAddress, kHardwareAddressLength) == 0;
}
