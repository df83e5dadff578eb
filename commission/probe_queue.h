// The units waiting for a verification probe, in the order their probes fall due: every probe is
// followed by the next one kProbeInterval later, so appending keeps the order. A ring of one place
// a unit, sized once, so that a probe's turn never allocates.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kProbeInterval{2};

class ProbeQueue {
public:
    struct Turn {
        SteadyTime due{};
        int position = -1;
    };

    // Room for `units` units, each in the queue once at most.
    explicit ProbeQueue(std::size_t units);

    std::size_t Size() const { return m_size; }
    // The `i`th turn from the front.
    const Turn& At(std::size_t i) const { return m_turns[(m_head + i) % m_turns.size()]; }
    void Push(int position, SteadyTime due);
    Turn Pop();
    // The units renumbered as `movedTo` says (a unit's old position to its new one, -1 for one
    // gone), into room for `units`: those gone leave, the others keep their turns and order.
    void Renumber(std::span<const int> movedTo, std::size_t units);

private:
    std::vector<Turn> m_turns;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};
