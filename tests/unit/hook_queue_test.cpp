/*
 * Checks that HookEnvironment turns an event into WRENSET_-prefixed variables, and that HookQueue
 * is a first-in, first-out queue of bounded size that counts the pushes it drops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commission/hook_queue.h"

namespace {

TEST(HookEnvironment, NamesTheEventAndEachUsableField) {
    const HookEvent event{"configured",
                          {{"HW", "12:34:56:78:9A:BC"},
                           {"IP", "192.0.2.20"},
                           {"NAME", "Pump 3; north"},
                           {"CIRCUIT_ID", ""},
                           {"", "no name"},
                           {"A=B", "breaks the entry"},
                           {"NUL", std::string("a\0b", 3)}}};
    // The entries with an empty name, a name holding '=', or a value holding a NUL are left out.
    // An empty value is kept, as CIRCUIT_ID= shows.
    const std::vector<std::string> expected = {
        "WRENSET_EVENT=configured", "WRENSET_HW=12:34:56:78:9A:BC", "WRENSET_IP=192.0.2.20",
        "WRENSET_NAME=Pump 3; north", "WRENSET_CIRCUIT_ID=",
    };
    EXPECT_EQ(HookEnvironment(event), expected);
}

TEST(HookQueue, KeepsOrderAndCountsWhatDoesNotFit) {
    HookQueue queue(3);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        queue.Push({name, {}});
    }
    EXPECT_EQ(queue.Waiting(), 3U);
    // The two dropped pushes, d and e, are reported once; taking the count resets it to zero.
    EXPECT_EQ(queue.TakeOverflow(), 2U);
    EXPECT_EQ(queue.TakeOverflow(), 0U);
    HookEvent event;
    std::string order;
    while (queue.Pop(event)) {
        order += event.event;
    }
    EXPECT_EQ(order, "abc");
    // Once the queue is drained, there is room again, so Push reports success.
    EXPECT_TRUE(queue.Push({"f", {}}));
}

}  // namespace
