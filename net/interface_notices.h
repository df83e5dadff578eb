// The kernel's rtnetlink messages about links and IPv4 addresses, as changes to the table of this
// host's interfaces (Linux).
#pragma once

#include <cstdint>
#include <span>

class HostInterfaces;

// Applies every RTM_NEWLINK, RTM_DELLINK, RTM_NEWADDR and RTM_DELADDR (IPv4) in `messages`, as
// one receive took them; other messages, and any part that the bytes do not hold whole, are
// passed over.
void ApplyInterfaceNotices(std::span<const std::uint8_t> messages, HostInterfaces& table);
