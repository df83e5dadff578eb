// One IPv4 address of this host with its subnet mask, both in network order, as an interface
// holds them: what decides which subnets are on a link and which address is this host's there.
#pragma once

#include "net/ipv4_address.h"

struct InterfaceAddress {
    Ipv4Net address = 0;
    Ipv4Net mask = 0;

    bool operator==(const InterfaceAddress&) const = default;
};

// `address` lies in the subnet of `local` (its network and broadcast addresses included).
inline bool InSubnetOf(const InterfaceAddress& local, Ipv4Net address) {
    return (local.address & local.mask) == (address & local.mask);
}
