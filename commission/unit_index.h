// Finds a unit by a key (its hardware address or its IPv4 address) in constant time: an open
// addressing hash table over unit positions, sized once, so that a lookup never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many keys ahead a pass over the units prefetches their slots.
inline constexpr std::size_t kLookAhead = 8;

class UnitIndex {
public:
    // Room for `units` keys at most.
    explicit UnitIndex(std::size_t units);

    // The position stored under the key, or -1.
    int Find(std::uint64_t key) const;
    // Stores the position under the key unless the key is there already; returns the position
    // stored under it either way.
    int Insert(std::uint64_t key, int position);
    // Asks the processor for the key's slot ahead of a Find or Insert of it: a pass over many
    // units otherwise waits on memory at nearly every key, the table being larger than the caches.
    void Prefetch(std::uint64_t key) const;

private:
    // Twelve bytes rather than sixteen: a run of 100,000 units keeps two tables of 200,000 slots.
    struct Slot {
        std::uint32_t keyLow = 0;
        std::uint32_t keyHigh = 0;
        int position = -1;
    };
    std::size_t SlotOf(std::uint64_t key) const;
    static bool Holds(const Slot& slot, std::uint64_t key);

    std::vector<Slot> m_slots;
};
