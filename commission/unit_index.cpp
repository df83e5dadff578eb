#include "commission/unit_index.h"

#include <cstring>

#include "net/bootp_layout.h"

namespace {

// The slot for a hash's top 32 bits, scaled to the table, so that the table is at most half full
// without being rounded up to a power of two.
std::size_t Scaled(std::uint64_t hash, std::size_t slots) {
    return static_cast<std::size_t>(((hash >> 32) * slots) >> 32);
}

template <typename Slot>
std::size_t Next(std::size_t slot, const std::vector<Slot>& slots) {
    return slot + 1 == slots.size() ? 0 : slot + 1;
}

// A stored key's kind and length come before its bytes.
constexpr std::size_t kKeyHeader = 2;

}  // namespace

UnitIndex::UnitIndex(std::size_t units) : m_slots(units * 2 + 2) {
    // Room for as many hardware-address keys; a longer key makes more as it is stored.
    m_keys.reserve(units * (kKeyHeader + bootp::kEthernetLength));
}

std::size_t UnitIndex::SlotOf(const UnitKey& key) const { return Scaled(key.Hash(), m_slots.size()); }

bool UnitIndex::Holds(const Slot& slot, const UnitKey& key) const {
    if (slot.hash != static_cast<std::uint32_t>(key.Hash())) {
        return false;
    }
    const std::uint8_t* stored = m_keys.data() + slot.keyAt;
    const std::span<const std::uint8_t> bytes = key.Bytes();
    return stored[0] == static_cast<std::uint8_t>(key.Kind()) && static_cast<std::size_t>(stored[1]) == bytes.size() &&
           std::memcmp(stored + kKeyHeader, bytes.data(), bytes.size()) == 0;
}

void UnitIndex::Prefetch(const UnitKey& key) const { __builtin_prefetch(&m_slots[SlotOf(key)]); }

int UnitIndex::Find(const UnitKey& key) const {
    for (std::size_t slot = SlotOf(key);; slot = Next(slot, m_slots)) {
        const Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            return -1;
        }
        if (Holds(entry, key)) {
            return entry.position;
        }
    }
}

int UnitIndex::FindFirst(std::span<const UnitKey> keys) const {
    for (const UnitKey& key : keys) {
        if (const int position = Find(key); position >= 0) {
            return position;
        }
    }
    return -1;
}

int UnitIndex::Insert(const UnitKey& key, int position) {
    for (std::size_t slot = SlotOf(key);; slot = Next(slot, m_slots)) {
        Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            const std::span<const std::uint8_t> bytes = key.Bytes();
            entry = {static_cast<std::uint32_t>(key.Hash()), static_cast<std::uint32_t>(m_keys.size()), position};
            m_keys.push_back(static_cast<std::uint8_t>(key.Kind()));
            m_keys.push_back(static_cast<std::uint8_t>(bytes.size()));
            m_keys.insert(m_keys.end(), bytes.begin(), bytes.end());
            return position;
        }
        if (Holds(entry, key)) {
            return entry.position;
        }
    }
}

AddressIndex::AddressIndex(std::size_t units) : m_slots(units * 2 + 2) {}

std::size_t AddressIndex::SlotOf(Ipv4Net address) const {
    // Fibonacci hashing spreads the addresses of one subnet, which differ only in their low bits.
    return Scaled(address * 0x9E3779B97F4A7C15ULL, m_slots.size());
}

void AddressIndex::Prefetch(Ipv4Net address) const { __builtin_prefetch(&m_slots[SlotOf(address)]); }

int AddressIndex::Find(Ipv4Net address) const {
    for (std::size_t slot = SlotOf(address);; slot = Next(slot, m_slots)) {
        const Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            return -1;
        }
        if (entry.address == address) {
            return entry.position;
        }
    }
}

int AddressIndex::Insert(Ipv4Net address, int position) {
    for (std::size_t slot = SlotOf(address);; slot = Next(slot, m_slots)) {
        Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            entry = {address, position};
            return position;
        }
        if (entry.address == address) {
            return entry.position;
        }
    }
}
