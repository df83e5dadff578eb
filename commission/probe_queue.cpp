/*
 * Turns in a fixed ring: Push writes at the back, Pop takes the front, and Renumber rebuilds the
 * ring for a new unit count and drops the turns of units gone.
 */
#include "commission/probe_queue.h"

ProbeQueue::ProbeQueue(std::size_t units) : m_turns(units) {}

void ProbeQueue::Push(int position, SteadyTime due) {
    m_turns[(m_head + m_size) % m_turns.size()] = {due, position};
    ++m_size;
}

ProbeQueue::Turn ProbeQueue::Pop() {
    const Turn turn = m_turns[m_head];
    m_head = (m_head + 1) % m_turns.size();
    --m_size;
    return turn;
}

// Copies front to back into a fresh ring starting at slot 0, so the kept turns keep their order.
void ProbeQueue::Renumber(std::span<const int> movedTo, std::size_t units) {
    std::vector<Turn> turns(units);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_size; ++i) {
        const Turn& turn = At(i);
        if (const int moved = movedTo[static_cast<std::size_t>(turn.position)]; moved >= 0) {
            turns[kept++] = {turn.due, moved};
        }
    }
    m_turns = std::move(turns);
    m_head = 0;
    m_size = kept;
}
