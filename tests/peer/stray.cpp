// The peer as a stranger to the status probe: a host that is not the unit sends datagrams to the
// admin end's probe port, alone or as a flood around the unit's answer.
#include <arpa/inet.h>
#include <getopt.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "peer_common.h"
#include "peer_modes.h"

namespace {

constexpr char kUsage[] =
    "Usage: wrenset-test-peer stray --to A --port P --from A [options]\n"
    "  Sends COUNT datagrams to A:P from the local address FROM (port FROM-PORT), PAUSE ms apart,\n"
    "  in a cycle of three kinds: junk (1 to 300 bytes of 0x4A, the length going round), empty,\n"
    "  and long (301 bytes). Prints \"sent N datagram(s)\" on standard error at the end.\n"
    "Options:\n"
    "  --count N          datagrams to send, 1..1000 (1)\n"
    "  --pause-ms MS      pause between datagrams, 0..1000 (0)\n"
    "  --from-port P      the source port (0: any free one)\n"
    "  --bytes HEX        every datagram is these bytes instead (a forged answer, say)\n"
    "Exit status: 0 all sent, 2 usage, 3 socket failure.\n";

std::vector<std::uint8_t> Datagram(long i) {
    switch (i % 3) {
        case 0: return std::vector<std::uint8_t>(1 + static_cast<std::size_t>(i * 37) % 300, 0x4A);
        case 1: return {};
        default: return std::vector<std::uint8_t>(301, 0x4A);
    }
}

}  // namespace

int RunStray(int argc, char** argv) {
    constexpr const char* kMode = "stray";
    enum { kTo = 1, kPort, kFrom, kFromPort, kCount, kPause, kBytes };
    const option options[] = {
        {"to", required_argument, nullptr, kTo},         {"port", required_argument, nullptr, kPort},
        {"from", required_argument, nullptr, kFrom},     {"from-port", required_argument, nullptr, kFromPort},
        {"count", required_argument, nullptr, kCount},   {"pause-ms", required_argument, nullptr, kPause},
        {"bytes", required_argument, nullptr, kBytes},   {nullptr, 0, nullptr, 0}};
    in_addr_t to = 0;
    in_addr_t from = 0;
    long port = 0;
    long fromPort = 0;
    long count = 1;
    long pauseMs = 0;
    std::vector<std::uint8_t> given;
    bool bytesGiven = false;
    const int parsed = peer::ParseOptions(kMode, kUsage, argc, argv, options, [&](int code) {
        switch (code) {
            case kTo: return peer::ParseIpv4(optarg, to);
            case kPort: return peer::ParseNumber(optarg, 1, 65535, port);
            case kFrom: return peer::ParseIpv4(optarg, from);
            case kFromPort: return peer::ParseNumber(optarg, 0, 65535, fromPort);
            case kCount: return peer::ParseNumber(optarg, 1, peer::kMaxRequests, count);
            case kPause: return peer::ParseNumber(optarg, 0, 1000, pauseMs);
            case kBytes: return bytesGiven = peer::ParseHexBytes(optarg, given);
        }
        return true;
    });
    if (parsed != peer::kExitDone) {
        return parsed;
    }
    if (to == 0 || from == 0 || port == 0) {
        return peer::UsageError(kMode, "--to, --port and --from are required", kUsage);
    }

    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(fromPort));
    local.sin_addr.s_addr = from;
    if (handle < 0 || ::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return peer::SocketFailure(kMode, "bind");
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    remote.sin_addr.s_addr = to;
    for (long i = 0; i < count; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        const std::vector<std::uint8_t> bytes = bytesGiven ? given : Datagram(i);
        // A full queue on the way (ENOBUFS) is waited out for a while; a refusal (ECONNREFUSED)
        // is the kernel's report on an earlier datagram that no socket took, which is expected.
        for (int tried = 1;; ++tried) {
            if (::sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&remote),
                         sizeof remote) == static_cast<ssize_t>(bytes.size()) ||
                errno == ECONNREFUSED) {
                break;
            }
            if (errno != ENOBUFS || tried == 100) {
                ::close(handle);
                return peer::SocketFailure(kMode, "sendto");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ::close(handle);
    std::fprintf(stderr, "wrenset-test-peer stray: sent %ld datagram(s)\n", count);
    return peer::kExitDone;
}
