#include "commission/unit_index.h"

#include <bit>

UnitIndex::UnitIndex(std::size_t units) {
    // At most half full, so that a probe sequence stays short.
    const std::size_t size = std::bit_ceil(units * 2 + 2);
    m_slots.resize(size);
    m_mask = size - 1;
}

std::size_t UnitIndex::SlotOf(std::uint64_t key) const {
    // Fibonacci hashing spreads keys that differ only in their low bytes, as the hardware
    // addresses of one maker's units do.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & m_mask;
}

int UnitIndex::Find(std::uint64_t key) const {
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & m_mask) {
        const Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            return -1;
        }
        if (entry.key == key) {
            return entry.position;
        }
    }
}

int UnitIndex::Insert(std::uint64_t key, int position) {
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & m_mask) {
        Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            entry = {key, position};
            return position;
        }
        if (entry.key == key) {
            return entry.position;
        }
    }
}
