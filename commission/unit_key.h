// A unit's identity: what a request must carry to be the unit's. Today a unit is known by its
// hardware address alone; a switch port (a relay's circuit id, with or without its remote id) and
// a client identifier are kinds of their own, so that a unit found one way is never taken for a
// unit found another. KeyOf and RequestKeys are the only places that know how a key is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct BootpRequest;
struct UnitSettings;

enum class UnitKeyKind : std::uint8_t { kHardwareAddress };
inline constexpr std::size_t kUnitKeyKinds = 1;

// The longest key's bytes. A key holds them itself, so that the keys of a request are made
// without allocating.
inline constexpr std::size_t kLongestUnitKey = 64;

class UnitKey {
public:
    // No key: equal only to itself, and never stored for a unit.
    UnitKey() = default;

    UnitKeyKind Kind() const { return m_kind; }
    std::span<const std::uint8_t> Bytes() const { return {m_bytes.data(), m_length}; }
    // Over the kind and the bytes, made once with the key: a lookup, its prefetch and a table of
    // those shown each use it without hashing again.
    std::uint64_t Hash() const { return m_hash; }

    friend bool operator==(const UnitKey& a, const UnitKey& b);

private:
    UnitKey(UnitKeyKind kind, const std::uint8_t* bytes, std::size_t length);
    friend UnitKey HardwareAddressKey(const std::uint8_t* hardwareAddress);

    std::uint64_t m_hash = 0;
    UnitKeyKind m_kind = UnitKeyKind::kHardwareAddress;
    std::uint8_t m_length = 0;
    std::array<std::uint8_t, kLongestUnitKey> m_bytes{};
};

// For the standard library's hash tables.
struct UnitKeyHash {
    std::size_t operator()(const UnitKey& key) const { return static_cast<std::size_t>(key.Hash()); }
};

// The key of the six bytes of an Ethernet hardware address: how a device heard is told apart
// from another whether it is listed or not.
UnitKey HardwareAddressKey(const std::uint8_t* hardwareAddress);

// The key a listed unit is found by.
UnitKey KeyOf(const UnitSettings& unit);

// A request's keys in the order a lookup tries them, the most specific first. The last is
// always its hardware address's, by which an unlisted device is kept.
class RequestKeyList {
public:
    std::span<const UnitKey> Keys() const { return {m_keys.data(), m_count}; }
    const UnitKey& HardwareAddress() const { return m_keys[m_count - 1]; }

private:
    RequestKeyList() = default;
    friend RequestKeyList RequestKeys(const std::uint8_t* datagram);
    friend RequestKeyList RequestKeys(const BootpRequest& request);

    std::array<UnitKey, kUnitKeyKinds> m_keys{};
    std::size_t m_count = 0;
};

// The keys of the request in `datagram`, whose fixed fields the caller has seen to be there with
// an hlen of 6: read from those fields alone, so that a datagram that matters to no unit is let
// go before its options are read.
RequestKeyList RequestKeys(const std::uint8_t* datagram);
// The same for a request already read, with its fixed fields and an hlen of 6.
RequestKeyList RequestKeys(const BootpRequest& request);
