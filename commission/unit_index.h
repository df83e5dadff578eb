// Finds a unit by a key (its hardware address or its IPv4 address) in constant time: an open
// addressing hash table over unit positions, sized once, so that a lookup never allocates.
#pragma once

#include <cstdint>
#include <vector>

class UnitIndex {
public:
    // Room for `units` keys at most.
    explicit UnitIndex(std::size_t units);

    // The position stored under the key, or -1.
    int Find(std::uint64_t key) const;
    // Stores the position under the key unless the key is there already; returns the position
    // stored under it either way.
    int Insert(std::uint64_t key, int position);

private:
    struct Slot {
        std::uint64_t key = 0;
        int position = -1;
    };
    std::size_t SlotOf(std::uint64_t key) const;

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};
