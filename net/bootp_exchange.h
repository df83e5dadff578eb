// The BOOTP configuration exchange: a one-shot server for the one unit whose hardware address
// was typed. Its constants; the wire's layout is bootp_layout.h.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "net/bootp_layout.h"

class HostInterfaces;
class UdpSocket;

inline constexpr int kBootpServerPort = 67;
inline constexpr int kBootpClientPort = 68;
inline constexpr int kMaxReceiveAttempts = 101;
inline constexpr std::chrono::seconds kRequestWait{100};
inline constexpr std::chrono::milliseconds kAttemptPause{100};
inline constexpr int kReplySends = 5;
inline constexpr int kBootpReplyLength = bootp::kReplyLength;
// The one buffer of an exchange holds the request, then the reply or the probe and its answer.
inline constexpr int kPacketBufferSize = bootp::kReplyLength;
inline constexpr int kHardwareAddressLength = bootp::kEthernetLength;


// The receive of one attempt of the exchange, after its wait: takes a queued datagram (never
// waiting for one) into the request buffer of kPacketBufferSize bytes, writes the diagnostic line
// if the receive fails, and tells whether the datagram brought the unit's hardware address at
// bytes 28 to 33. A datagram this host sent itself (over loopback, say) is never the unit's, as
// the table of this host's interfaces tells.
bool ReceiveUnitRequest(UdpSocket& socket, const HostInterfaces& interfaces, std::uint8_t* request, sockaddr_in* from,
                        int attempt, const std::uint8_t* hardwareAddress);

// The pause between two attempts. Tests that run many exchanges replace it (with one that only
// counts, say); nullptr restores the real one. Nothing a user can reach sets it.
using AttemptPause = void (*)(std::chrono::milliseconds pause);
void InstallAttemptPause(AttemptPause pause);
// The pause between two attempts, as installed.
void PauseBeforeNextAttempt();
