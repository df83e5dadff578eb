// wrenset-bench-dhcp-load: plays many units against servers that each sit on a link of their own
// (one DEVICE per server), and times every request to its first reply from the kernel's
// timestamps (SO_TIMESTAMPNS on a packet socket per device: the request as it leaves, the reply
// as it arrives), as reply_latency.cpp does for one request.
//     wrenset-bench-dhcp-load --units FILE --kind dhcp|bootp --window N --chunk N --out PREFIX DEVICE...
// Every unit of FILE (CSV, "hw,ip" a line; '#' and blank lines skipped) is played once against
// every server: with --kind dhcp a DHCPDISCOVER, then a DHCPREQUEST for the offered address to the
// server that offered it; with --kind bootp one BOOTP request. The units go in chunks of N, each
// chunk to every server in turn, the order of the servers swapped from chunk to chunk, so that
// the servers share whatever else the machine does. Up to WINDOW units are in flight at once.
// Writes the latencies (ns, a line each) to PREFIX.<server>.<request> (request: discover, request,
// bootp; server: 0, 1, ... as the devices are given) and prints a line per server:
//     server N replies R unanswered U busy-ns B
// where B sums, over the chunks, the time from the chunk's first request to its last reply.
// Each request waits at most 1 s; 50 unanswered in a row end the run (exit status 1).
#include <arpa/inet.h>
#include <getopt.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "namespace_guard.h"

namespace {

constexpr int kServerPort = 67;
constexpr int kClientPort = 68;
constexpr std::size_t kRequestLength = 300;
constexpr auto kReplyWait = std::chrono::milliseconds(1000);
constexpr int kGiveUpAfter = 50;

// BOOTP fixed fields and the DHCP options this player writes and reads.
constexpr std::size_t kOp = 0, kHtype = 1, kHlen = 2, kXid = 4, kFlags = 10, kYiaddr = 16, kChaddr = 28,
                      kCookie = 236, kOptions = 240;
constexpr std::uint8_t kOptionPad = 0, kOptionEnd = 255, kOptionRequestedAddress = 50, kOptionMessageType = 53,
                       kOptionServerId = 54, kOptionParameters = 55;
constexpr std::uint8_t kDiscover = 1, kOffer = 2, kRequest = 3, kAck = 5, kNak = 6;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) {
                ::close(m_fd);
            }
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

struct Unit {
    std::array<std::uint8_t, 6> hw{};
    std::uint32_t ip = 0;  // network order
};

// One server's link: the packet socket that sees both directions and the client socket that sends.
struct Link {
    std::string device;
    Descriptor capture;
    Descriptor client;
    std::vector<long long> latencies[3];  // discover, request, bootp
    long replies = 0;
    long unanswered = 0;
    long long busyNs = 0;
};

enum Step { kStepDiscover = 0, kStepRequest = 1, kStepBootp = 2 };
constexpr const char* kStepNames[] = {"discover", "request", "bootp"};

struct Flight {
    bool active = false;
    std::size_t unit = 0;
    Step step = kStepDiscover;
    std::uint32_t xid = 0;
    bool sent = false;  // its outgoing frame has been seen
    long long sentNs = 0;
    std::chrono::steady_clock::time_point deadline;
};

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

bool ParseUnit(const std::string& line, Unit& unit) {
    unsigned h[6];
    char ip[32] = {};
    if (std::sscanf(line.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x,%31[0-9.]", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], ip) != 7) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        unit.hw[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i]);
    }
    in_addr address{};
    if (::inet_pton(AF_INET, ip, &address) != 1) {
        return false;
    }
    unit.ip = address.s_addr;
    return true;
}

bool OpenLink(Link& link) {
    const unsigned index = ::if_nametoindex(link.device.c_str());
    if (index == 0) {
        std::fprintf(stderr, "wrenset-bench-dhcp-load: no such interface %s\n", link.device.c_str());
        return false;
    }
    // Only a socket for every protocol sees the interface's outgoing frames as well.
    link.capture = Descriptor(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL)));
    const int on = 1;
    const int buffer = 16 << 20;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = static_cast<int>(index);
    if (link.capture.Get() < 0 || ::setsockopt(link.capture.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        ::setsockopt(link.capture.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0 ||
        ::bind(link.capture.Get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        std::fprintf(stderr, "wrenset-bench-dhcp-load: packet socket on %s: %s\n", link.device.c_str(), std::strerror(errno));
        return false;
    }
    // One client socket on port 68 per link: bound to its device, they do not clash.
    link.client = Descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kClientPort);
    if (link.client.Get() < 0 || ::setsockopt(link.client.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(link.client.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(link.client.Get(), SOL_SOCKET, SO_BINDTODEVICE, link.device.c_str(),
                     static_cast<socklen_t>(link.device.size())) != 0 ||
        ::bind(link.client.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "wrenset-bench-dhcp-load: client socket on %s: %s\n", link.device.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// A request asking for a broadcast reply, so that every server answers alike. A DHCPREQUEST
// names the offered address and the server that offered it.
bool Send(const Link& link, const Unit& unit, Step step, std::uint32_t xid, std::uint32_t offered, std::uint32_t server) {
    std::uint8_t p[kRequestLength] = {};
    p[kOp] = 1;
    p[kHtype] = 1;
    p[kHlen] = 6;
    const std::uint32_t wire = htonl(xid);
    std::memcpy(p + kXid, &wire, 4);
    p[kFlags] = 0x80;
    std::memcpy(p + kChaddr, unit.hw.data(), unit.hw.size());
    const std::uint8_t cookie[] = {99, 130, 83, 99};
    std::memcpy(p + kCookie, cookie, sizeof cookie);
    std::size_t at = kOptions;
    if (step != kStepBootp) {
        p[at++] = kOptionMessageType;
        p[at++] = 1;
        p[at++] = step == kStepDiscover ? kDiscover : kRequest;
        if (step == kStepRequest) {
            p[at++] = kOptionRequestedAddress;
            p[at++] = 4;
            std::memcpy(p + at, &offered, 4);
            at += 4;
            p[at++] = kOptionServerId;
            p[at++] = 4;
            std::memcpy(p + at, &server, 4);
            at += 4;
        }
        p[at++] = kOptionParameters;
        p[at++] = 2;
        p[at++] = 1;  // subnet mask
        p[at++] = 3;  // router
    }
    p[at] = kOptionEnd;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kServerPort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return ::sendto(link.client.Get(), p, sizeof p, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(sizeof p);
}

// What a frame on the link says, as far as the player needs it.
struct Frame {
    bool outgoing = false;
    int port = 0;  // UDP destination port, 0 for anything else
    std::uint32_t xid = 0;
    const std::uint8_t* chaddr = nullptr;
    std::uint32_t yiaddr = 0;
    int type = 0;  // DHCP message type, 0 for BOOTP
    std::uint32_t server = 0;
    long long ns = 0;
};

bool ReadFrame(const std::uint8_t* frame, ssize_t length, Frame& out) {
    const std::size_t ipAt = sizeof(ether_header);
    if (length < static_cast<ssize_t>(ipAt + sizeof(iphdr))) {
        return false;
    }
    ether_header ethernet;
    std::memcpy(&ethernet, frame, sizeof ethernet);
    iphdr ip;
    std::memcpy(&ip, frame + ipAt, sizeof ip);
    const std::size_t udpAt = ipAt + ip.ihl * 4u;
    const std::size_t bootpAt = udpAt + sizeof(udphdr);
    if (ntohs(ethernet.ether_type) != ETHERTYPE_IP || ip.protocol != IPPROTO_UDP ||
        length < static_cast<ssize_t>(bootpAt + kOptions)) {
        return false;
    }
    udphdr udp;
    std::memcpy(&udp, frame + udpAt, sizeof udp);
    out.port = ntohs(udp.dest);
    const std::uint8_t* bootp = frame + bootpAt;
    const std::size_t bootpLength = static_cast<std::size_t>(length) - bootpAt;
    std::uint32_t xid;
    std::memcpy(&xid, bootp + kXid, 4);
    out.xid = ntohl(xid);
    out.chaddr = bootp + kChaddr;
    std::memcpy(&out.yiaddr, bootp + kYiaddr, 4);
    out.type = 0;
    out.server = 0;
    for (std::size_t at = kOptions; at < bootpLength;) {
        const std::uint8_t code = bootp[at];
        if (code == kOptionEnd) {
            break;
        }
        if (code == kOptionPad) {
            ++at;
            continue;
        }
        if (at + 2 > bootpLength || at + 2 + bootp[at + 1] > bootpLength) {
            break;
        }
        const std::uint8_t size = bootp[at + 1];
        if (code == kOptionMessageType && size == 1) {
            out.type = bootp[at + 2];
        } else if (code == kOptionServerId && size == 4) {
            std::memcpy(&out.server, bootp + at + 2, 4);
        }
        at += 2u + size;
    }
    return true;
}

class Player {
public:
    Player(std::vector<Link>& links, const std::vector<Unit>& units, bool dhcp, std::size_t window)
        : m_links(links), m_units(units), m_dhcp(dhcp), m_flights(window) {}

    // Plays units [begin, end) against one server; false when it stopped answering.
    bool Chunk(std::size_t server, std::size_t begin, std::size_t end) {
        Link& link = m_links[server];
        std::size_t next = begin;
        std::size_t inFlight = 0;
        long long firstNs = 0;
        long long lastNs = 0;
        while (next < end || inFlight > 0) {
            for (Flight& flight : m_flights) {
                if (!flight.active && next < end) {
                    flight = Flight{true, next++, m_dhcp ? kStepDiscover : kStepBootp, ++m_xid, false, 0,
                                    std::chrono::steady_clock::now() + kReplyWait};
                    ++inFlight;
                    if (!Send(link, m_units[flight.unit], flight.step, flight.xid, 0, 0)) {
                        std::fprintf(stderr, "wrenset-bench-dhcp-load: sendto on %s: %s\n", link.device.c_str(),
                                     std::strerror(errno));
                        return false;
                    }
                }
            }
            auto soonest = std::chrono::steady_clock::time_point::max();
            for (const Flight& flight : m_flights) {
                if (flight.active) {
                    soonest = std::min(soonest, flight.deadline);
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - std::chrono::steady_clock::now());
            pollfd watched{link.capture.Get(), POLLIN, 0};
            ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)) + 1);
            DrainClient(link);
            if (!Read(link, inFlight, firstNs, lastNs)) {
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            for (Flight& flight : m_flights) {
                if (flight.active && now >= flight.deadline) {
                    flight.active = false;
                    --inFlight;
                    ++link.unanswered;
                    if (++m_silentInARow >= kGiveUpAfter) {
                        std::fprintf(stderr, "wrenset-bench-dhcp-load: %d requests in a row unanswered on %s\n",
                                     kGiveUpAfter, link.device.c_str());
                        return false;
                    }
                }
            }
        }
        if (lastNs > firstNs) {
            link.busyNs += lastNs - firstNs;
        }
        return true;
    }

private:
    // The replies also reach the client socket; nobody reads them there.
    static void DrainClient(const Link& link) {
        std::uint8_t discard[1500];
        while (::recv(link.client.Get(), discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
    }

    Flight* Find(std::uint32_t xid) {
        for (Flight& flight : m_flights) {
            if (flight.active && flight.xid == xid) {
                return &flight;
            }
        }
        return nullptr;
    }

    bool Read(Link& link, std::size_t& inFlight, long long& firstNs, long long& lastNs) {
        for (;;) {
            std::uint8_t bytes[2048];
            iovec data{bytes, sizeof bytes};
            alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec))];
            sockaddr_ll from{};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t length = ::recvmsg(link.capture.Get(), &message, MSG_DONTWAIT);
            if (length < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return true;
                }
                std::fprintf(stderr, "wrenset-bench-dhcp-load: recvmsg on %s: %s\n", link.device.c_str(), std::strerror(errno));
                return false;
            }
            Frame frame;
            if (!ReadFrame(bytes, length, frame)) {
                continue;
            }
            frame.outgoing = from.sll_pkttype == PACKET_OUTGOING;
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp;
                    std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                    frame.ns = Nanoseconds(stamp);
                }
            }
            Flight* flight = Find(frame.xid);
            if (flight == nullptr) {
                continue;  // a late duplicate, or a frame of another run
            }
            const Unit& unit = m_units[flight->unit];
            if (frame.outgoing && frame.port == kServerPort) {
                if (!flight->sent) {
                    flight->sent = true;
                    flight->sentNs = frame.ns;
                    if (firstNs == 0) {
                        firstNs = frame.ns;
                    }
                }
                continue;
            }
            const int wanted = flight->step == kStepDiscover ? kOffer : flight->step == kStepRequest ? kAck : 0;
            if (frame.outgoing || frame.port != kClientPort || !flight->sent ||
                std::memcmp(frame.chaddr, unit.hw.data(), unit.hw.size()) != 0 ||
                !(frame.type == wanted || (flight->step == kStepRequest && frame.type == kNak))) {
                continue;
            }
            link.latencies[flight->step].push_back(frame.ns - flight->sentNs);
            ++link.replies;
            lastNs = std::max(lastNs, frame.ns);
            m_silentInARow = 0;
            if (flight->step == kStepDiscover) {
                // The same transaction goes on with the DHCPREQUEST for what was offered.
                flight->step = kStepRequest;
                flight->sent = false;
                flight->deadline = std::chrono::steady_clock::now() + kReplyWait;
                if (!Send(link, unit, kStepRequest, flight->xid, frame.yiaddr, frame.server)) {
                    std::fprintf(stderr, "wrenset-bench-dhcp-load: sendto on %s: %s\n", link.device.c_str(),
                                 std::strerror(errno));
                    return false;
                }
            } else {
                if (frame.yiaddr != unit.ip) {
                    ++m_wrongAddress;
                }
                flight->active = false;
                --inFlight;
            }
        }
    }

public:
    long WrongAddresses() const { return m_wrongAddress; }

private:
    std::vector<Link>& m_links;
    const std::vector<Unit>& m_units;
    bool m_dhcp;
    std::vector<Flight> m_flights;
    std::uint32_t m_xid = 0x57000000;
    int m_silentInARow = 0;
    long m_wrongAddress = 0;
};

int Usage() {
    std::fputs("Usage: wrenset-bench-dhcp-load --units FILE --kind dhcp|bootp --window N --chunk N --out PREFIX DEVICE...\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    peer::RequireTestNamespace("wrenset-bench-dhcp-load");
    std::string unitsFile, kind, out;
    long window = 1, chunk = 1;
    const option options[] = {{"units", required_argument, nullptr, 'u'}, {"kind", required_argument, nullptr, 'k'},
                              {"window", required_argument, nullptr, 'w'}, {"chunk", required_argument, nullptr, 'c'},
                              {"out", required_argument, nullptr, 'o'},    {nullptr, 0, nullptr, 0}};
    for (int code; (code = ::getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (code) {
            case 'u': unitsFile = optarg; break;
            case 'k': kind = optarg; break;
            case 'w': window = std::strtol(optarg, nullptr, 10); break;
            case 'c': chunk = std::strtol(optarg, nullptr, 10); break;
            case 'o': out = optarg; break;
            default: return Usage();
        }
    }
    if (unitsFile.empty() || out.empty() || (kind != "dhcp" && kind != "bootp") || window < 1 || window > 1024 ||
        chunk < 1 || optind >= argc) {
        return Usage();
    }

    std::vector<Unit> units;
    std::ifstream file(unitsFile);
    for (std::string line; std::getline(file, line);) {
        Unit unit;
        if (ParseUnit(line, unit)) {
            units.push_back(unit);
        }
    }
    if (units.empty()) {
        std::fprintf(stderr, "wrenset-bench-dhcp-load: no units in %s\n", unitsFile.c_str());
        return 2;
    }
    std::vector<Link> links(static_cast<std::size_t>(argc - optind));
    for (std::size_t i = 0; i < links.size(); ++i) {
        links[i].device = argv[optind + static_cast<int>(i)];
        if (!OpenLink(links[i])) {
            return 2;
        }
    }

    Player player(links, units, kind == "dhcp", static_cast<std::size_t>(window));
    bool complete = true;
    const auto size = static_cast<std::size_t>(chunk);
    for (std::size_t begin = 0, round = 0; complete && begin < units.size(); begin += size, ++round) {
        const std::size_t end = std::min(units.size(), begin + size);
        for (std::size_t turn = 0; complete && turn < links.size(); ++turn) {
            const std::size_t server = round % 2 == 0 ? turn : links.size() - 1 - turn;
            complete = player.Chunk(server, begin, end);
        }
    }

    for (std::size_t server = 0; server < links.size(); ++server) {
        const Link& link = links[server];
        for (int step = 0; step < 3; ++step) {
            if (link.latencies[step].empty()) {
                continue;
            }
            const std::string name = out + "." + std::to_string(server) + "." + kStepNames[step];
            FILE* latencies = std::fopen(name.c_str(), "w");
            if (latencies == nullptr) {
                std::fprintf(stderr, "wrenset-bench-dhcp-load: cannot write %s\n", name.c_str());
                return 2;
            }
            for (const long long ns : link.latencies[step]) {
                std::fprintf(latencies, "%lld\n", ns);
            }
            std::fclose(latencies);
        }
        std::printf("server %zu replies %ld unanswered %ld busy-ns %lld\n", server, link.replies, link.unanswered,
                    link.busyNs);
    }
    if (player.WrongAddresses() > 0) {
        std::fprintf(stderr, "wrenset-bench-dhcp-load: %ld replies gave another address than the unit's\n",
                     player.WrongAddresses());
    }
    return complete ? 0 : 1;
}
