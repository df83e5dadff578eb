// What the commissioning run knows of the interface a request came in on.
#pragma once

#include <array>
#include <cstddef>

#include "commission/commission_server.h"
#include "net/interface_address.h"
#include "net/winsock.h"

// This host's IPv4 addresses as seen for one datagram; beyond this many, the rest are not seen.
inline constexpr std::size_t kMaxHostAddresses = 64;

// Where a description keeps the name and the addresses it points to; it must outlive the
// description.
struct ArrivalRecords {
    InterfaceNameText name{};
    std::array<InterfaceAddress, kMaxHostAddresses> onArrival{};
    std::size_t onArrivalCount = 0;
    std::array<InterfaceAddress, kMaxHostAddresses> host{};
    std::size_t hostCount = 0;
};

// The arrival interface's name, whether it is loopback, this host's addresses on it and
// elsewhere, and whether the sender is this host, asked of the kernel for every request so that
// they are never stale. `socket` is any socket to ask through.
ArrivalInterface DescribeInterface(SOCKET socket, int index, Ipv4Net sender, ArrivalRecords& records);
