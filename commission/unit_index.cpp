#include "commission/unit_index.h"

UnitIndex::UnitIndex(std::size_t units) : m_slots(units * 2 + 2) {}

std::size_t UnitIndex::SlotOf(std::uint64_t key) const {
    // Fibonacci hashing spreads keys that differ only in their low bytes, as the hardware
    // addresses of one maker's units do; its top 32 bits, scaled to the table, pick the slot, so
    // that the table is at most half full without being rounded up to a power of two.
    const std::uint64_t hash = (key * 0x9E3779B97F4A7C15ULL) >> 32;
    return static_cast<std::size_t>((hash * m_slots.size()) >> 32);
}

bool UnitIndex::Holds(const Slot& slot, std::uint64_t key) {
    return slot.keyLow == static_cast<std::uint32_t>(key) && slot.keyHigh == static_cast<std::uint32_t>(key >> 32);
}

void UnitIndex::Prefetch(std::uint64_t key) const { __builtin_prefetch(&m_slots[SlotOf(key)]); }

int UnitIndex::Find(std::uint64_t key) const {
    for (std::size_t slot = SlotOf(key);; slot = slot + 1 == m_slots.size() ? 0 : slot + 1) {
        const Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            return -1;
        }
        if (Holds(entry, key)) {
            return entry.position;
        }
    }
}

int UnitIndex::Insert(std::uint64_t key, int position) {
    for (std::size_t slot = SlotOf(key);; slot = slot + 1 == m_slots.size() ? 0 : slot + 1) {
        Slot& entry = m_slots[slot];
        if (entry.position < 0) {
            entry = {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), position};
            return position;
        }
        if (Holds(entry, key)) {
            return entry.position;
        }
    }
}
