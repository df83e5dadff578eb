// The neighbour records of Linux's rtnetlink messages, as the address check reads them: their
// state and the time of their last confirmation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commission/commission_server.h"

// The most bytes of messages one read takes: enough for a message of the kernel with many
// neighbour records.
inline constexpr std::size_t kNeighbourMessagesSize = 16384;

// The neighbour records among `length` bytes of rtnetlink messages received at `receivedAt`, put
// into `news` (at most `room`): how many. `ticksPerSecond` is the unit of the records' ages
// (USER_HZ). Nothing is read that the messages' own lengths do not cover.
int ReadNeighbourMessages(const std::uint8_t* data, std::size_t length, SteadyTime receivedAt,
                          long ticksPerSecond, NeighbourNews* news, int room);
