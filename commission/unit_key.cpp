#include "commission/unit_key.h"

#include <cstring>

#include "commission/unit_settings.h"
#include "net/bootp_layout.h"
#include "net/bootp_request.h"

namespace {

// The kind and the length lead, so that keys of two kinds with the same bytes differ; the bytes
// follow eight at a time. SplitMix64's finaliser then spreads keys that differ only in their
// last bytes, as one maker's hardware addresses do, over the whole hash.
std::uint64_t HashOf(UnitKeyKind kind, const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t hash = static_cast<std::uint64_t>(kind) << 8 | length;
    for (std::size_t at = 0; at < length; at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = at; i < length && i < at + 8; ++i) {
            word = word << 8 | bytes[i];
        }
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 32;
    }
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ULL;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBULL;
    return hash ^ (hash >> 31);
}

}  // namespace

UnitKey::UnitKey(UnitKeyKind kind, const std::uint8_t* bytes, std::size_t length)
    : m_hash(HashOf(kind, bytes, length)), m_kind(kind), m_length(static_cast<std::uint8_t>(length)) {
    std::memcpy(m_bytes.data(), bytes, length);
}

bool operator==(const UnitKey& a, const UnitKey& b) {
    return a.m_hash == b.m_hash && a.m_kind == b.m_kind && a.m_length == b.m_length &&
           std::memcmp(a.m_bytes.data(), b.m_bytes.data(), a.m_length) == 0;
}

UnitKey HardwareAddressKey(const std::uint8_t* hardwareAddress) {
    return {UnitKeyKind::kHardwareAddress, hardwareAddress, bootp::kEthernetLength};
}

UnitKey KeyOf(const UnitSettings& unit) { return HardwareAddressKey(unit.hardwareAddress); }

RequestKeyList RequestKeys(const std::uint8_t* datagram) {
    RequestKeyList list;
    list.m_keys[list.m_count++] = HardwareAddressKey(datagram + bootp::kChaddr);
    return list;
}

RequestKeyList RequestKeys(const BootpRequest& request) {
    RequestKeyList list;
    list.m_keys[list.m_count++] = HardwareAddressKey(request.chaddr.data());
    return list;
}
