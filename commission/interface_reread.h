// When the table of this host's interfaces is read afresh for a request. The table follows the
// system's notices of change, but a system may give none (Wine gives none at all) or give them
// late, so that a request can come in on an interface the table shows without an IPv4 address
// although it has one now, as after a USB adapter was plugged in again: the server would then
// answer only BOOTP there. Such a request makes the table be read again first, at most once a
// second, so that a flood on a truly bare interface costs one read a second.
#pragma once

#include <chrono>
#include <optional>

#include "net/host_interfaces.h"

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kInterfaceRereadEvery{1};

class InterfaceReread {
public:
    // Whether the table is to be read afresh before a request that came in on the interface of
    // that index at `now` is described: the table shows it without an IPv4 address or not at
    // all (never for loopback, nor for an arrival the system did not name), and no read was made
    // in the last kInterfaceRereadEvery. A yes counts as the read.
    bool Due(const HostInterfaces& interfaces, int index, SteadyTime now);

private:
    std::optional<SteadyTime> m_lastRead;
};
