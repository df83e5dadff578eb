// The peer as a crowd of BOOTP clients: it broadcasts a bounded flood of datagrams that must not
// match the unit (a mix of requests for other units, requests cut short, over-long ones and
// random bytes), with the unit's own request placed anywhere in it, then prints every datagram
// that reaches it on port 68 until a deadline.
#include <getopt.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "peer_common.h"
#include "peer_modes.h"

namespace {

using peer::kChaddr;
using peer::kHardwareLength;
using peer::kRequestLength;

constexpr char kUsage[] =
    "Usage: wrenset-test-peer flood --device IFACE --hw HH:HH:HH:HH:HH:HH [options]\n"
    "  Broadcasts COUNT datagrams to 255.255.255.255:67 from port 68 out of IFACE, PAUSE ms apart,\n"
    "  none of which can match HW, in a cycle of four kinds:\n"
    "    other   a 300-byte request for another unit (HW with its last byte inverted)\n"
    "    short   HW's request cut to 33 bytes: its hardware address lacks the last byte\n"
    "    long    a request for another unit of 301 to 1500 bytes\n"
    "    random  0 to 1500 random bytes whose byte 28, if any, differs from HW's first\n"
    "  With --match-after N, HW's 300-byte request with xid XID goes out after the Nth of them.\n"
    "  With --kind, only one kind, the same datagram each time:\n"
    "    junk    one byte (0x00)\n"
    "    other   as above: another unit's request replayed, one xid\n"
    "    fresh   a 300-byte request from a new hardware address each time: HW with its second\n"
    "            byte inverted and its last four counting up from 0\n"
    "  Prints one line per datagram sent, \"sent I KIND LENGTH\" (I from 1, the match included),\n"
    "  then each datagram arriving on port 68 of IFACE, \"reply N from A:P to A:68 on IFACE\n"
    "  length L HEX\", until REPLIES have come (0: no limit) or WAIT ms after the last send.\n"
    "  With --rate, the datagrams go out RATE a second in batches (sendmmsg), each batch at its\n"
    "  moment on the monotonic clock, for SECONDS at most; one line then says \"sent N KIND\n"
    "  datagrams in S s\" instead of a line each.\n"
    "Options:\n"
    "  --count N          datagrams that do not match, 0..1000, with --rate 0..10000000 (1000)\n"
    "  --pause-ms MS      pause between datagrams, 0..100 (0)\n"
    "  --kind KIND        cycle (the four kinds in turn), junk, other or fresh (cycle)\n"
    "  --rate N           datagrams a second, 1..1000000 (none: one after another)\n"
    "  --seconds S        with --rate, the longest time sending, 1..60 (10)\n"
    "  --match-after N    send HW's request after the Nth datagram, 0..COUNT (none)\n"
    "  --xid XXXXXXXX     the matching request's bytes 4..7 in wire order (12345678)\n"
    "  --seed N           seed of the random kind (1)\n"
    "  --replies N        stop after N replies (0)\n"
    "  --wait-ms MS       listening time after the last datagram (2000)\n"
    "Exit status: 0 done (REPLIES came, or REPLIES is 0), 1 fewer replies came, 2 usage, 3 socket failure.\n";

struct FloodDatagram {
    const char* kind;
    std::vector<std::uint8_t> bytes;
};

enum class Kind { kCycle, kJunk, kOther, kFresh };

// Paced sends go out in batches of up to this many datagrams, one call each.
constexpr int kBatch = 64;
constexpr long kMaxPacedCount = 10000000;

std::vector<std::uint8_t> Request(const std::uint8_t* hardware, std::size_t length, const std::uint8_t* xid) {
    peer::BootpRequest request;
    std::memcpy(request.hardware, hardware, kHardwareLength);
    std::memcpy(request.xid, xid, sizeof request.xid);
    request.length = length;
    return peer::BuildRequest(request);
}

// The ith datagram (from 0) of the flood.
FloodDatagram NonMatching(long i, const std::uint8_t* hardware, std::mt19937& random) {
    const std::uint8_t xid[4] = {0xF1, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    std::uint8_t other[kHardwareLength];
    std::memcpy(other, hardware, kHardwareLength);
    other[kHardwareLength - 1] = static_cast<std::uint8_t>(~other[kHardwareLength - 1]);
    switch (i % 4) {
        case 0: return {"other", Request(other, kRequestLength, xid)};
        case 1: return {"short", Request(hardware, kChaddr + kHardwareLength - 1, xid)};
        case 2: return {"long", Request(other, kRequestLength + 1 + static_cast<std::size_t>(i * 37) % 1200, xid)};
        default: {
            std::vector<std::uint8_t> bytes(random() % (peer::kMaxRequestLength + 1));
            for (std::uint8_t& byte : bytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            if (bytes.size() > kChaddr && bytes[kChaddr] == hardware[0]) {
                bytes[kChaddr] = static_cast<std::uint8_t>(~hardware[0]);
            }
            return {"random", bytes};
        }
    }
}

bool ParseKind(const char* text, Kind& kind) {
    constexpr struct {
        const char* name;
        Kind kind;
    } kKinds[] = {{"cycle", Kind::kCycle}, {"junk", Kind::kJunk}, {"other", Kind::kOther}, {"fresh", Kind::kFresh}};
    for (const auto& known : kKinds) {
        if (std::strcmp(text, known.name) == 0) {
            kind = known.kind;
            return true;
        }
    }
    return false;
}

// The ith datagram (from 0) of the chosen kind.
FloodDatagram OfKind(Kind kind, long i, const std::uint8_t* hardware, std::mt19937& random) {
    if (kind == Kind::kJunk) {
        return {"junk", {0x00}};
    }
    if (kind == Kind::kOther) {
        return NonMatching(0, hardware, random);
    }
    if (kind == Kind::kFresh) {
        // Every listed unit of a test differs from these in the second byte.
        std::uint8_t fresh[kHardwareLength];
        std::memcpy(fresh, hardware, kHardwareLength);
        fresh[1] = static_cast<std::uint8_t>(~hardware[1]);
        for (std::size_t b = 0; b < 4; ++b) {
            fresh[kHardwareLength - 1 - b] = static_cast<std::uint8_t>(static_cast<unsigned long>(i) >> (8 * b));
        }
        const std::uint8_t xid[4] = {0xF2, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        return {"fresh", Request(fresh, kRequestLength, xid)};
    }
    return NonMatching(i, hardware, random);
}

// Sends `count` datagrams of the kind at `rate` a second for `seconds` at most: each batch leaves
// at its own moment (start + sent / rate), slept to on the monotonic clock, so that a late batch
// is made up by the next ones and the rate holds on average. How many left, or -1.
long SendPaced(int handle, Kind kind, long count, long rate, long seconds, const std::uint8_t* hardware,
               std::mt19937& random, const sockaddr_in& to) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const auto at = [&start](long long nanoseconds) {
        timespec moment = start;
        const long long total = moment.tv_nsec + nanoseconds;
        moment.tv_sec += static_cast<time_t>(total / 1000000000);
        moment.tv_nsec = static_cast<long>(total % 1000000000);
        return moment;
    };
    const timespec end = at(static_cast<long long>(seconds) * 1000000000);
    const int perBatch = static_cast<int>(std::clamp(rate / 1000, 1L, static_cast<long>(kBatch)));
    const bool same = kind == Kind::kJunk || kind == Kind::kOther;
    std::vector<FloodDatagram> batch(static_cast<std::size_t>(perBatch));
    if (same) {
        std::fill(batch.begin(), batch.end(), OfKind(kind, 0, hardware, random));
    }
    iovec data[kBatch];
    mmsghdr messages[kBatch];
    long sent = 0;
    while (sent < count) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) {
            break;
        }
        const int wanted = static_cast<int>(std::min<long>(perBatch, count - sent));
        for (int i = 0; i < wanted; ++i) {
            if (!same) {
                batch[static_cast<std::size_t>(i)] = OfKind(kind, sent + i, hardware, random);
            }
            std::vector<std::uint8_t>& bytes = batch[static_cast<std::size_t>(i)].bytes;
            data[i] = {bytes.data(), bytes.size()};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
            messages[i].msg_hdr.msg_namelen = sizeof to;
            messages[i].msg_hdr.msg_iov = &data[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int left = ::sendmmsg(handle, messages, static_cast<unsigned>(wanted), 0);
        if (left < 0 && errno != ENOBUFS && errno != EAGAIN) {
            return -1;
        }
        sent += std::max(left, 0);
        const timespec next = at(static_cast<long long>(sent) * 1000000000 / rate);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    return sent;
}

// Sends one datagram. A full queue on the way (ENOBUFS) is waited out for a while rather than
// taken as a lost datagram, so that every line "sent" stands for a datagram that left.
bool Send(int handle, const std::vector<std::uint8_t>& bytes, const sockaddr_in& to) {
    constexpr int kTries = 100;
    for (int tried = 1;; ++tried) {
        if (::sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(bytes.size())) {
            return true;
        }
        if (errno != ENOBUFS || tried == kTries) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int RunFlood(int argc, char** argv) {
    constexpr const char* kMode = "flood";
    enum { kDevice = 1, kHardware, kCount, kPause, kMatchAfter, kXidOption, kSeed, kReplies, kWait, kKind, kRate, kSeconds };
    const option options[] = {
        {"device", required_argument, nullptr, kDevice},    {"hw", required_argument, nullptr, kHardware},
        {"count", required_argument, nullptr, kCount},      {"pause-ms", required_argument, nullptr, kPause},
        {"match-after", required_argument, nullptr, kMatchAfter}, {"xid", required_argument, nullptr, kXidOption},
        {"seed", required_argument, nullptr, kSeed},        {"replies", required_argument, nullptr, kReplies},
        {"wait-ms", required_argument, nullptr, kWait},     {"kind", required_argument, nullptr, kKind},
        {"rate", required_argument, nullptr, kRate},        {"seconds", required_argument, nullptr, kSeconds},
        {nullptr, 0, nullptr, 0}};

    std::string device;
    std::uint8_t hardware[kHardwareLength];
    bool haveHardware = false;
    std::uint8_t xid[4] = {0x12, 0x34, 0x56, 0x78};
    long count = peer::kMaxRequests;
    long pauseMs = 0;
    long matchAfter = -1;
    long seed = 1;
    long replies = 0;
    long waitMs = 2000;
    Kind kind = Kind::kCycle;
    long rate = 0;
    long seconds = 10;
    const int parsed = peer::ParseOptions(kMode, kUsage, argc, argv, options, [&](int code) {
        bool ok = true;
        switch (code) {
            case kDevice: device = optarg; break;
            case kHardware: ok = haveHardware = peer::ParseHardwareAddress(optarg, hardware); break;
            case kCount: ok = peer::ParseNumber(optarg, 0, kMaxPacedCount, count); break;
            case kPause: ok = peer::ParseNumber(optarg, 0, 100, pauseMs); break;
            case kMatchAfter: ok = peer::ParseNumber(optarg, 0, peer::kMaxRequests, matchAfter); break;
            case kXidOption: ok = peer::ParseXid(optarg, xid); break;
            case kSeed: ok = peer::ParseNumber(optarg, 0, 0x7FFFFFFF, seed); break;
            case kReplies: ok = peer::ParseNumber(optarg, 0, 1000, replies); break;
            case kWait: ok = peer::ParseNumber(optarg, 0, peer::kMaxWaitMilliseconds, waitMs); break;
            case kKind: ok = ParseKind(optarg, kind); break;
            case kRate: ok = peer::ParseNumber(optarg, 1, 1000000, rate); break;
            case kSeconds: ok = peer::ParseNumber(optarg, 1, 60, seconds); break;
        }
        return ok;
    });
    if (parsed != peer::kExitDone) {
        return parsed;
    }
    if (device.empty() || !haveHardware) {
        // Broadcasts leave by one named interface only, so that none strays off the test's link.
        return peer::UsageError(kMode, "--device and --hw are required", kUsage);
    }
    if (matchAfter > count) {
        return peer::UsageError(kMode, "--match-after exceeds --count", kUsage);
    }
    if (rate == 0 && count > peer::kMaxRequests) {
        return peer::UsageError(kMode, "--count above 1000 needs --rate", kUsage);
    }
    if (rate != 0 && matchAfter >= 0) {
        return peer::UsageError(kMode, "--match-after does not go with --rate", kUsage);
    }

    peer::Socket socket;
    if (!socket.OpenUdp(device, peer::kClientPort, true)) {
        return peer::SocketFailure(kMode, "socket on port 68");
    }
    const sockaddr_in server = peer::ServerBroadcast();
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    long number = 0;
    if (rate != 0) {
        timespec started{};
        timespec ended{};
        ::clock_gettime(CLOCK_MONOTONIC, &started);
        number = SendPaced(socket.Handle(), kind, count, rate, seconds, hardware, random, server);
        ::clock_gettime(CLOCK_MONOTONIC, &ended);
        if (number < 0) {
            return peer::SocketFailure(kMode, "sendmmsg 255.255.255.255:67");
        }
        const double taken = static_cast<double>(ended.tv_sec - started.tv_sec) +
                             static_cast<double>(ended.tv_nsec - started.tv_nsec) / 1e9;
        std::printf("sent %ld %s datagrams in %.3f s\n", number, OfKind(kind, 0, hardware, random).kind, taken);
    }
    for (long i = 0; rate == 0 && i <= count; ++i) {
        std::vector<FloodDatagram> now;
        if (i == matchAfter) {
            now.push_back({"match", Request(hardware, kRequestLength, xid)});
        }
        if (i < count) {
            now.push_back(OfKind(kind, i, hardware, random));
        }
        for (const FloodDatagram& datagram : now) {
            if (number > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            if (!Send(socket.Handle(), datagram.bytes, server)) {
                return peer::SocketFailure(kMode, "sendto 255.255.255.255:67");
            }
            std::printf("sent %ld %s %zu\n", ++number, datagram.kind, datagram.bytes.size());
        }
    }
    std::fflush(stdout);

    int captured = 0;
    const int status = peer::CaptureReplies(kMode, socket.Handle(), waitMs, replies, captured);
    if (status == peer::kExitSocket) {
        return status;
    }
    std::fprintf(stderr, "wrenset-test-peer flood: %ld datagram(s) sent, %d reply(ies) on %s\n", number, captured,
                 device.c_str());
    return status;
}
