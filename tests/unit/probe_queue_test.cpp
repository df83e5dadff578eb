// The probe queue: turns come out in the order they went in, the ring wraps, and a re-read of the
// units keeps every unit still listed in its turn, wherever it now stands.
#include "commission/probe_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::seconds;

const SteadyTime kStart{};

std::vector<int> Positions(const ProbeQueue& queue) {
    std::vector<int> positions;
    for (std::size_t i = 0; i < queue.Size(); ++i) {
        positions.push_back(queue.At(i).position);
    }
    return positions;
}

TEST(ProbeQueue, TurnsComeOutInOrderAcrossTheRingsEnd) {
    ProbeQueue queue(3);
    queue.Push(0, kStart + seconds(1));
    queue.Push(1, kStart + seconds(2));
    queue.Push(2, kStart + seconds(3));
    // Each turn taken goes to the back, as a probe's next one does: the ring wraps many times.
    for (int round = 0; round < 7; ++round) {
        const ProbeQueue::Turn turn = queue.Pop();
        EXPECT_EQ(turn.position, round % 3) << "round " << round;
        EXPECT_EQ(turn.due, kStart + seconds(round + 1)) << "round " << round;
        queue.Push(turn.position, turn.due + seconds(3));
    }
    EXPECT_EQ(queue.Size(), 3U);
    EXPECT_EQ(Positions(queue), (std::vector<int>{1, 2, 0}));
}

TEST(ProbeQueue, ARereadKeepsTheUnitsStillListedInTheirTurns) {
    struct Case {
        const char* name;
        std::vector<int> queued;   // positions before, front first
        std::vector<int> movedTo;  // each old position's new one, -1 for gone
        std::size_t units;
        std::vector<int> after;    // positions after, front first
    };
    const Case cases[] = {
        {"nothing moves", {0, 1, 2}, {0, 1, 2}, 3, {0, 1, 2}},
        {"the unit being verified is listed first now: it stays", {2}, {-1, -1, 0}, 1, {0}},
        {"a gone unit leaves, the others keep their order", {1, 0, 2}, {1, -1, 0}, 2, {1, 0}},
        {"every unit gone", {0, 1}, {-1, -1}, 0, {}},
        {"the list grows: the queue has room for the new units", {0}, {3}, 5, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeQueue queue(c.movedTo.size());
        // The front is popped and pushed once, so that the ring's head is not at its start.
        queue.Push(c.queued.front(), kStart);
        queue.Push(queue.Pop().position, kStart);
        for (std::size_t i = 1; i < c.queued.size(); ++i) {
            queue.Push(c.queued[i], kStart + seconds(static_cast<int>(i)));
        }
        queue.Renumber(c.movedTo, c.units);
        EXPECT_EQ(Positions(queue), c.after);
        for (std::size_t i = 0, kept = 0; i < c.queued.size(); ++i) {
            if (c.movedTo[static_cast<std::size_t>(c.queued[i])] >= 0) {
                EXPECT_EQ(queue.At(kept++).due, kStart + seconds(static_cast<int>(i))) << "turn " << i;
            }
        }
        // A unit added after the re-read gets a turn behind those kept.
        if (c.units > c.after.size()) {
            queue.Push(static_cast<int>(c.units) - 1, kStart + seconds(60));
            EXPECT_EQ(queue.At(queue.Size() - 1).position, static_cast<int>(c.units) - 1);
        }
    }
}

}  // namespace
