// The units' keys and hash indexes: every key stored is found at its position, keys that share
// their low or their high bytes stay apart, a key stored twice keeps its first position, and a
// key never stored is not found, at every size from one unit up. A request's keys are made from
// its hardware address alone, whatever else its datagram holds, and find the unit listed with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "commission/unit_settings.h"
#include "net/bootp_layout.h"
#include "net/bootp_request.h"
#include "commission_request.h"

namespace {

// A hardware address written as one number, first byte highest.
UnitKey KeyOfNumber(std::uint64_t number) {
    std::uint8_t address[bootp::kEthernetLength];
    for (std::size_t i = 0; i < bootp::kEthernetLength; ++i) {
        address[i] = static_cast<std::uint8_t>(number >> (8 * (bootp::kEthernetLength - 1 - i)));
    }
    return HardwareAddressKey(address);
}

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
        {"differ in the first byte only", {0x020000000001ULL, 0x030000000001ULL}, {0x040000000001ULL}},
        {"sequential hardware addresses", sequential, {0x020000000000ULL, 0x020000000000ULL + 3001}},
        {"random hardware addresses", many, {0xFFFFFFFFFFFFULL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitIndex index(c.keys.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            ASSERT_EQ(index.Insert(KeyOfNumber(c.keys[i]), static_cast<int>(i)), static_cast<int>(i));
        }
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            ASSERT_EQ(index.Find(KeyOfNumber(c.keys[i])), static_cast<int>(i)) << std::hex << c.keys[i];
            // Stored again: the first position stays.
            ASSERT_EQ(index.Insert(KeyOfNumber(c.keys[i]), 99999), static_cast<int>(i));
        }
        for (const std::uint64_t key : c.absent) {
            EXPECT_EQ(index.Find(KeyOfNumber(key)), -1) << std::hex << key;
        }
        // No key finds no unit, not even one whose hardware address is all zeros.
        EXPECT_EQ(index.Find(UnitKey{}), -1);
    }
}

TEST(UnitIndex, FindFirstTriesTheKeysInTheirOrder) {
    UnitIndex index(2);
    index.Insert(KeyOfNumber(0x0A), 0);
    index.Insert(KeyOfNumber(0x0B), 1);
    const struct {
        const char* name;
        std::vector<UnitKey> keys;
        int position;
    } cases[] = {
        {"the first is stored", {KeyOfNumber(0x0B), KeyOfNumber(0x0A)}, 1},
        {"only a later one is", {KeyOfNumber(0x0C), KeyOfNumber(0x0A)}, 0},
        {"none is", {KeyOfNumber(0x0C), KeyOfNumber(0x0D)}, -1},
        {"no keys", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(index.FindFirst(c.keys), c.position);
    }
}

TEST(AddressIndex, FindsWhatWasStoredAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<Ipv4Net> addresses;
        std::vector<Ipv4Net> absent;
    };
    std::vector<Ipv4Net> subnet;
    for (std::uint8_t i = 1; i < 255; ++i) {
        subnet.push_back(Ip(198, 51, 100, i));
    }
    const std::vector<Case> cases = {
        {"IPv4 addresses", {0xC0000214U, 0xC0000215U, 0xFFFFFFFFU}, {0xC0000216U}},
        {"address 0", {0}, {1}},
        {"one subnet", subnet, {Ip(198, 51, 100, 0), Ip(198, 51, 100, 255), Ip(192, 0, 2, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressIndex index(c.addresses.size());
        for (std::size_t i = 0; i < c.addresses.size(); ++i) {
            ASSERT_EQ(index.Insert(c.addresses[i], static_cast<int>(i)), static_cast<int>(i));
        }
        for (std::size_t i = 0; i < c.addresses.size(); ++i) {
            ASSERT_EQ(index.Find(c.addresses[i]), static_cast<int>(i)) << std::hex << c.addresses[i];
            ASSERT_EQ(index.Insert(c.addresses[i], 99999), static_cast<int>(i));
        }
        for (const Ipv4Net address : c.absent) {
            EXPECT_EQ(index.Find(address), -1) << std::hex << address;
        }
    }
}

TEST(UnitKey, EqualExactlyWhenKindAndBytesAre) {
    const std::uint8_t address[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    const UnitKey key = HardwareAddressKey(address);
    EXPECT_EQ(key.Kind(), UnitKeyKind::kHardwareAddress);
    ASSERT_EQ(key.Bytes().size(), sizeof address);
    EXPECT_TRUE(std::equal(key.Bytes().begin(), key.Bytes().end(), address));
    EXPECT_EQ(key, HardwareAddressKey(address));
    EXPECT_EQ(key.Hash(), HardwareAddressKey(address).Hash());
    for (std::size_t i = 0; i < sizeof address; ++i) {
        SCOPED_TRACE(i);
        std::uint8_t other[sizeof address];
        std::copy(std::begin(address), std::end(address), other);
        other[i] ^= 0x01;
        EXPECT_FALSE(key == HardwareAddressKey(other));
    }
    EXPECT_FALSE(key == UnitKey{});
}

// The request's key is the unit's whichever way the request comes (a datagram on the fast path,
// a request read), and is made from the hlen bytes of chaddr only: a client that fills the rest
// of chaddr with something else is the same unit.
TEST(RequestKeys, AreTheListedUnitsKeyFromTheHardwareAddressAlone) {
    UnitSettings unit;
    const std::uint8_t address[] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    std::copy(std::begin(address), std::end(address), unit.hardwareAddress);
    TestRequest request;
    std::copy(std::begin(address), std::end(address), request.hardware);
    request.messageType = 1;
    request.ciaddr = Ip(198, 51, 100, 7);
    std::vector<std::uint8_t> datagram = RequestBytes(request);
    for (std::size_t i = bootp::kChaddr + bootp::kEthernetLength; i < bootp::kChaddr + bootp::kChaddrLength; ++i) {
        datagram[i] = 0xEE;
    }
    const BootpRequest read = ReadBootpRequest(datagram.data(), datagram.size());
    ASSERT_TRUE(read.Valid());

    UnitIndex index(2);
    UnitSettings other;
    other.hardwareAddress[5] = 0x30;
    index.Insert(KeyOf(other), 0);
    index.Insert(KeyOf(unit), 1);
    for (const RequestKeyList& keys : {RequestKeys(datagram.data()), RequestKeys(read)}) {
        ASSERT_EQ(keys.Keys().size(), 1U);
        EXPECT_EQ(keys.Keys()[0], KeyOf(unit));
        EXPECT_EQ(keys.HardwareAddress(), HardwareAddressKey(address));
        EXPECT_EQ(index.FindFirst(keys.Keys()), 1);
    }
}

}  // namespace
