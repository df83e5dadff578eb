#include "net/bootp_exchange.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "net/udp_socket.h"
#include "output/line_output.h"

namespace {

void SleepFor(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

AttemptPause g_attemptPause = SleepFor;

}  // namespace

void InstallAttemptPause(AttemptPause pause) { g_attemptPause = pause != nullptr ? pause : SleepFor; }

void PauseBeforeNextAttempt() { g_attemptPause(kAttemptPause); }

bool ReceiveUnitRequest(UdpSocket& socket, const HostInterfaces& interfaces, std::uint8_t* request, sockaddr_in* from,
                        int attempt, const std::uint8_t* hardwareAddress) {
    const int received = socket.ReceiveFrom(request, kPacketBufferSize, from);
    if (received == SOCKET_ERROR) {
        PrintLine(OutputStream::Standard, "recvfrom[" + std::to_string(attempt) + "]: " + std::strerror(errno));
    }
    // Only bytes that this attempt's datagram wrote are compared; an over-long one fails
    // the receive yet leaves a full buffer, and is compared like any other.
    const bool broughtHardwareAddress =
        socket.LastReceiveBytes() >= static_cast<int>(bootp::kChaddr) + kHardwareAddressLength;
    // Any local user can send to port 67; only a datagram from elsewhere can be the unit's.
    return broughtHardwareAddress && std::memcmp(request + bootp::kChaddr, hardwareAddress, kHardwareAddressLength) == 0 &&
           !socket.LastReceiveFromThisHost(interfaces);
}
