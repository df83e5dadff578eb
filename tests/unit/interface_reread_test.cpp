// A request on an interface the table shows without an IPv4 address (or not at all) has the
// table read afresh first, at most once a second; one on an interface with an address, on
// loopback, or with no arrival interface never does. And the table read afresh after an adapter
// was made again shows it with its address.
#include "commission/interface_reread.h"

#include <gtest/gtest.h>

#include <vector>

#include "commission_request.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const SteadyTime kStart{seconds(1000)};

enum : int { kAddressed = 2, kBare = 3, kLoopback = 1, kUnknown = 9 };

void FillTable(HostInterfaces& table) {
    table.SetInterface(kLoopback, "lo", true, true);
    table.SetInterface(kAddressed, "eth0", true, false);
    table.AddAddress(kAddressed, {Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)});
    table.SetInterface(kBare, "usb0", true, false);
}

TEST(InterfaceReread, IsDueForAnInterfaceShownWithoutAnAddressAtMostOnceASecond) {
    struct Arrival {
        int index;
        milliseconds at;
        bool due;
    };
    const struct {
        const char* name;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"an interface with an address", {{kAddressed, milliseconds(0), false}, {kAddressed, seconds(5), false}}},
        {"loopback, which has its address elsewhere", {{kLoopback, milliseconds(0), false}}},
        {"no arrival interface given", {{0, milliseconds(0), false}, {-1, seconds(2), false}}},
        {"a bare interface, then a flood on it",
         {{kBare, milliseconds(0), true},
          {kBare, milliseconds(1), false},
          {kBare, milliseconds(999), false},
          {kBare, milliseconds(1000), true},
          {kBare, milliseconds(1500), false},
          {kBare, milliseconds(2000), true}}},
        {"an interface the table does not know", {{kUnknown, milliseconds(0), true}, {kUnknown, seconds(1), true}}},
        // The bound is one read a second in all, not one per interface.
        {"two bare interfaces", {{kBare, milliseconds(0), true}, {kUnknown, milliseconds(500), false}}},
        {"a bare interface between addressed ones",
         {{kAddressed, milliseconds(0), false}, {kBare, milliseconds(10), true}, {kAddressed, milliseconds(20), false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInterfaces table;
        FillTable(table);
        InterfaceReread reread;
        for (const Arrival& arrival : c.arrivals) {
            EXPECT_EQ(reread.Due(table, arrival.index, kStart + arrival.at), arrival.due)
                << arrival.index << " at " << arrival.at.count() << " ms";
        }
    }
}

TEST(InterfaceReread, StopsOnceTheReadFoundTheAddress) {
    HostInterfaces table;
    FillTable(table);
    InterfaceReread reread;
    ASSERT_TRUE(reread.Due(table, kBare, kStart));
    // What the read found: the adapter has its address now.
    table.AddAddress(kBare, {Ip(198, 51, 100, 1), Ip(255, 255, 255, 0)});
    for (int second = 1; second <= 3; ++second) {
        EXPECT_FALSE(reread.Due(table, kBare, kStart + seconds(second))) << second;
    }
}

// Wine lists an adapter deleted and made again twice under one name: the old index with the
// name's addresses, the new one without. Only the newest of a name is kept, with its own
// addresses or else the name's, so that a request on it is answered with DHCP.
TEST(HostInterfaces, KeepsOnlyTheNewestInterfaceOfEachName) {
    const InterfaceAddress kUsb = {Ip(198, 51, 100, 129), Ip(255, 255, 255, 128)};
    const InterfaceAddress kOther = {Ip(198, 51, 100, 1), Ip(255, 255, 255, 128)};
    struct Listed {
        int index;
        const char* name;
        std::vector<InterfaceAddress> addresses;
    };
    struct Kept {
        int index;
        std::vector<Ipv4Net> addresses;
    };
    const struct {
        const char* name;
        std::vector<Listed> listed;
        std::vector<Kept> kept;
    } cases[] = {
        {"names all different", {{2, "eth0", {kOther}}, {3, "usb0", {kUsb}}}, {{2, {kOther.address}}, {3, {kUsb.address}}}},
        {"made again: the new one takes the name's address",
         {{2, "eth0", {kOther}}, {3, "usb0", {kUsb}}, {4, "usb0", {}}},
         {{2, {kOther.address}}, {4, {kUsb.address}}}},
        {"made again with an address of its own", {{3, "usb0", {kUsb}}, {4, "usb0", {kOther}}}, {{4, {kOther.address}}}},
        {"made again three times", {{3, "usb0", {kUsb}}, {5, "usb0", {}}, {9, "usb0", {}}}, {{9, {kUsb.address}}}},
        // Linux's names may differ in case only; those are two interfaces.
        {"names that differ in case", {{3, "usb0", {kUsb}}, {4, "USB0", {}}}, {{3, {kUsb.address}}, {4, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInterfaces table;
        for (const Listed& listed : c.listed) {
            table.SetInterface(listed.index, listed.name, true, false);
            for (const InterfaceAddress& address : listed.addresses) {
                table.AddAddress(listed.index, address);
            }
        }
        table.KeepNewestOfEachName();
        ASSERT_EQ(table.Interfaces().size(), c.kept.size());
        std::size_t addresses = 0;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            const HostInterface& entry = table.Interfaces()[i];
            EXPECT_EQ(entry.index, c.kept[i].index);
            std::vector<Ipv4Net> held;
            for (const InterfaceAddress& address : entry.addresses) {
                held.push_back(address.address);
            }
            EXPECT_EQ(held, c.kept[i].addresses) << entry.index;
            addresses += held.size();
        }
        // Every address of this host once, as the rule for "sent by this host" reads them.
        EXPECT_EQ(table.Addresses().size(), addresses);
    }
}

}  // namespace
