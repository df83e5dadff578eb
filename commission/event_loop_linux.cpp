#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "commission/event_loop.h"
#include "net/bootp_exchange.h"
#include "net/interface_follow.h"

namespace {

// The largest request taken whole: an Ethernet frame's payload.
constexpr int kRequestBufferSize = 1500;
// Datagrams taken from one socket before the others get their turn.
constexpr int kBatch = 64;

class Descriptor {
public:
    explicit Descriptor(int handle) : m_handle(handle) {}
    ~Descriptor() {
        if (m_handle >= 0) {
            ::close(m_handle);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_handle; }

private:
    int m_handle;
};

// Ctrl+C and SIGTERM arrive through a descriptor for as long as the loop runs, and as before
// afterwards.
class BlockedSignals {
public:
    BlockedSignals() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;
    const sigset_t& Set() const { return m_set; }

private:
    sigset_t m_set;
    sigset_t m_previous;
};

// This host's IPv4 addresses as they stood for one datagram; beyond this many, the rest are not seen.
constexpr std::size_t kMaxAddresses = 64;
struct HostAddresses {
    std::array<InterfaceAddress, kMaxAddresses> onArrival{};
    std::size_t onArrivalCount = 0;
    std::array<InterfaceAddress, kMaxAddresses> host{};
    std::size_t hostCount = 0;
};

// getifaddrs names an address by its label, which for an alias is "eth0:1".
bool LabelOf(const char* label, const char* name) {
    const std::size_t length = std::strlen(name);
    return length > 0 && std::strncmp(label, name, length) == 0 && (label[length] == '\0' || label[length] == ':');
}

void ReadHostAddresses(const char* arrivalName, HostAddresses& addresses) {
    addresses.onArrivalCount = 0;
    addresses.hostCount = 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr) {
            continue;
        }
        sockaddr_in address;
        sockaddr_in mask;
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        std::memcpy(&mask, entry->ifa_netmask, sizeof mask);
        const InterfaceAddress local{address.sin_addr.s_addr, mask.sin_addr.s_addr};
        if (addresses.hostCount < kMaxAddresses) {
            addresses.host[addresses.hostCount++] = local;
        }
        if (LabelOf(entry->ifa_name, arrivalName) && addresses.onArrivalCount < kMaxAddresses) {
            addresses.onArrival[addresses.onArrivalCount++] = local;
        }
    }
    ::freeifaddrs(list);
}

// The arrival interface's name, whether it is loopback, this host's addresses on it and
// elsewhere, and whether the sender is this host, asked of the kernel for every request so that
// they are never stale.
ArrivalInterface DescribeInterface(int socketHandle, int index, Ipv4Net sender, ifreq& request,
                                   HostAddresses& addresses) {
    ArrivalInterface arrival;
    arrival.index = index;
    std::memset(&request, 0, sizeof request);
    request.ifr_ifindex = index;
    if (index > 0 && ::ioctl(socketHandle, SIOCGIFNAME, &request) == 0) {
        arrival.name = request.ifr_name;
        ifreq query = request;
        if (::ioctl(socketHandle, SIOCGIFFLAGS, &query) == 0) {
            arrival.loopback = (query.ifr_flags & IFF_LOOPBACK) != 0;
        }
    }
    ReadHostAddresses(arrival.name, addresses);
    arrival.addresses = {addresses.onArrival.data(), addresses.onArrivalCount};
    arrival.hostAddresses = {addresses.host.data(), addresses.hostCount};
    for (const InterfaceAddress& local : arrival.hostAddresses) {
        arrival.fromThisHost = arrival.fromThisHost || local.address == sender;
    }
    return arrival;
}

void ArmTimer(int timer, std::optional<SteadyTime> deadline) {
    itimerspec spec{};
    if (deadline) {
        // steady_clock is CLOCK_MONOTONIC; a deadline already past is made the earliest moment.
        const auto since = std::max(deadline->time_since_epoch(), std::chrono::steady_clock::duration(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        spec.it_value.tv_sec = seconds.count();
        spec.it_value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
    }
    ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void TakeRequests(CommissionServer& server, UdpSocket& socket) {
    static std::uint8_t buffer[kRequestBufferSize];
    static HostAddresses addresses;
    ifreq interfaceRecord;
    for (int taken = 0; taken < kBatch; ++taken) {
        sockaddr_in from{};
        const int received = socket.ReceiveFrom(buffer, kRequestBufferSize, &from);
        const bool truncated = received == SOCKET_ERROR && LastSocketError() == WSAEMSGSIZE;
        if (received == SOCKET_ERROR && !truncated) {
            return;
        }
        const ArrivalInterface arrival =
            DescribeInterface(socket.Handle(), socket.LastReceiveInterface(), from.sin_addr.s_addr, interfaceRecord,
                              addresses);
        server.HandleRequest(buffer, socket.LastReceiveBytes(), truncated, arrival, std::chrono::steady_clock::now(),
                             std::chrono::system_clock::now());
    }
}

void TakeSnmpAnswers(CommissionServer& server, UdpSocket& socket) {
    std::uint8_t answer[kPacketBufferSize];
    for (int taken = 0; taken < kBatch; ++taken) {
        sockaddr_in from{};
        const int received = socket.ReceiveFrom(answer, kPacketBufferSize, &from);
        if (received == SOCKET_ERROR && LastSocketError() != WSAEMSGSIZE) {
            return;
        }
        // As the Verify command counts them: one to 300 bytes.
        if (received > 0) {
            server.HandleProbeAnswer(from, std::chrono::system_clock::now());
        }
    }
}

void TakePingAnswers(CommissionServer& server, PingSocket& socket) {
    for (int taken = 0; taken < kBatch; ++taken) {
        sockaddr_in from{};
        const int received = socket.Receive(&from);
        if (received < 0) {
            return;
        }
        if (received > 0) {
            server.HandleProbeAnswer(from, std::chrono::system_clock::now());
        }
    }
}

}  // namespace

LoopEnd RunEventLoop(CommissionServer& server, const LoopSockets& sockets, std::optional<std::chrono::seconds> timeout,
                     FollowedInterface* followed) {
    BlockedSignals blocked;
    const Descriptor signals(::signalfd(-1, &blocked.Set(), SFD_CLOEXEC | SFD_NONBLOCK));
    const Descriptor timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (signals.Get() < 0 || timer.Get() < 0) {
        return LoopEnd::kFailed;
    }
    std::optional<SteadyTime> timeoutAt;
    if (timeout) {
        timeoutAt = std::chrono::steady_clock::now() + *timeout;
    }

    enum { kSignals, kTimer, kServer, kProbe, kLink, kWatched };
    pollfd watched[kWatched] = {};
    watched[kSignals] = {signals.Get(), POLLIN, 0};
    watched[kTimer] = {timer.Get(), POLLIN, 0};
    watched[kServer] = {sockets.server.Handle(), POLLIN, 0};
    watched[kProbe] = {sockets.snmp != nullptr  ? sockets.snmp->Handle()
                       : sockets.ping != nullptr ? sockets.ping->Handle()
                                                 : -1,
                       POLLIN, 0};
    watched[kLink] = {followed != nullptr ? followed->watch.Descriptor() : -1, POLLIN, 0};

    while (!server.Finished()) {
        std::optional<SteadyTime> deadline = server.NextDeadline();
        if (timeoutAt && (!deadline || *timeoutAt < *deadline)) {
            deadline = timeoutAt;
        }
        ArmTimer(timer.Get(), deadline);
        if (::poll(watched, kWatched, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LoopEnd::kFailed;
        }
        if ((watched[kSignals].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                return info.ssi_signo == SIGINT ? LoopEnd::kInterrupted : LoopEnd::kTerminated;
            }
        }
        if ((watched[kLink].revents & POLLIN) != 0) {
            const LinkWatch::Change change =
                FollowInterface(followed->watch, followed->index, sockets.server, followed->failed);
            if (followed->failed != SocketStep::Ready) {
                return LoopEnd::kReopenFailed;
            }
            if (change != LinkWatch::Change::None) {
                followed->changed(change == LinkWatch::Change::Back);
            }
            if (change == LinkWatch::Change::Back) {
                // Readiness seen on the socket that was closed belongs to no socket now.
                watched[kServer] = {sockets.server.Handle(), POLLIN, 0};
            }
        }
        if ((watched[kServer].revents & POLLIN) != 0) {
            TakeRequests(server, sockets.server);
        }
        if ((watched[kProbe].revents & POLLIN) != 0) {
            if (sockets.snmp != nullptr) {
                TakeSnmpAnswers(server, *sockets.snmp);
            } else {
                TakePingAnswers(server, *sockets.ping);
            }
        }
        if ((watched[kTimer].revents & POLLIN) != 0) {
            std::uint64_t expirations = 0;
            static_cast<void>(::read(timer.Get(), &expirations, sizeof expirations));
            const SteadyTime now = std::chrono::steady_clock::now();
            if (timeoutAt && now >= *timeoutAt) {
                return LoopEnd::kTimedOut;
            }
            server.HandleTimer(now, std::chrono::system_clock::now());
        }
    }
    return LoopEnd::kFinished;
}
