// Finds a unit by its key, or by its IPv4 address, in constant time: open addressing hash tables
// over unit positions, sized once, so that a lookup never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commission/unit_key.h"
#include "net/ipv4_address.h"

// How many keys ahead a pass over the units prefetches their slots.
inline constexpr std::size_t kLookAhead = 8;

class UnitIndex {
public:
    // Room for `units` keys at most.
    explicit UnitIndex(std::size_t units);

    // The position stored under the key, or -1.
    int Find(const UnitKey& key) const;
    // The position stored under the first of `keys` that has one, or -1: a request's keys are
    // tried in their order.
    int FindFirst(std::span<const UnitKey> keys) const;
    // Stores the position under the key unless the key is there already; returns the position
    // stored under it either way.
    int Insert(const UnitKey& key, int position);
    // Asks the processor for the key's slot ahead of a Find or Insert of it: a pass over many
    // units otherwise waits on memory at nearly every key, the table being larger than the caches.
    void Prefetch(const UnitKey& key) const;

private:
    // Twelve bytes: a run of 100,000 units keeps 200,000 of them. A slot holds half the key's
    // hash, which tells nearly every other key apart without reading the key itself.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t keyAt = 0;  // where the key's kind, length and bytes begin in m_keys
        int position = -1;
    };
    std::size_t SlotOf(const UnitKey& key) const;
    bool Holds(const Slot& slot, const UnitKey& key) const;

    std::vector<Slot> m_slots;
    // The keys stored, one after another, so that a table of hardware addresses costs eight
    // bytes a key rather than a whole UnitKey.
    std::vector<std::uint8_t> m_keys;
};

class AddressIndex {
public:
    // Room for `units` addresses at most.
    explicit AddressIndex(std::size_t units);

    // The position stored under the address, or -1.
    int Find(Ipv4Net address) const;
    // As UnitIndex's.
    int Insert(Ipv4Net address, int position);
    void Prefetch(Ipv4Net address) const;

private:
    struct Slot {
        Ipv4Net address = 0;
        int position = -1;
    };
    std::size_t SlotOf(Ipv4Net address) const;

    std::vector<Slot> m_slots;
};
