// The units' hash index: every key stored is found at its position, keys that share their low or
// their high 32 bits stay apart, a key stored twice keeps its first position, and a key never
// stored is not found, at every size from one unit up.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "commission/unit_index.h"

namespace {

TEST(UnitIndex, FindsWhatWasStoredAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> keys;
        std::vector<std::uint64_t> absent;
    };
    std::mt19937_64 random(17);
    std::vector<std::uint64_t> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(random() & 0xFFFFFFFFFFFFULL);
    }
    // One maker's units: hardware addresses that differ in their last bytes only.
    std::vector<std::uint64_t> sequential;
    for (std::uint64_t i = 1; i <= 3000; ++i) {
        sequential.push_back(0x020000000000ULL + i);
    }
    const std::vector<Case> cases = {
        {"one key", {0x123456789ABCULL}, {0x123456789ABDULL, 0}},
        {"key 0", {0}, {1}},
        {"same low half", {0x0000000500000007ULL, 0x0000000600000007ULL, 0x00000007ULL}, {0x0000000800000007ULL}},
        {"same high half", {0xABCD00000001ULL, 0xABCD00000002ULL}, {0xABCD00000003ULL, 0x00000001ULL}},
        {"IPv4 addresses", {0xC0000214ULL, 0xC0000215ULL, 0xFFFFFFFFULL}, {0xC0000216ULL}},
        {"sequential hardware addresses", sequential, {0x020000000000ULL, 0x020000000000ULL + 3001}},
        {"random hardware addresses", many, {0x1000000000000ULL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitIndex index(c.keys.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            ASSERT_EQ(index.Insert(c.keys[i], static_cast<int>(i)), static_cast<int>(i));
        }
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            ASSERT_EQ(index.Find(c.keys[i]), static_cast<int>(i)) << std::hex << c.keys[i];
            // Stored again: the first position stays.
            ASSERT_EQ(index.Insert(c.keys[i], 99999), static_cast<int>(i));
        }
        for (const std::uint64_t key : c.absent) {
            EXPECT_EQ(index.Find(key), -1) << std::hex << key;
        }
    }
}

}  // namespace
