#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "commission/io/neighbour_watch.h"
#include "net/interface_names_win32.h"

namespace {

// RFC 863's discard port: nothing is expected back, the datagram only has to leave.
constexpr in_port_t kDiscardPort = 9;
// How long an address is looked for in the table after its probe: a little longer than the
// server waits, so that an answer at the end of its wait is still seen; once an old answer is
// there, as long as the server waits for the kernel to ask again. Each look reads the whole
// table, which is not cheap: nothing is looked for longer than that.
constexpr std::chrono::milliseconds kLookFor = kAddressCheckWait + kCheckGrace + std::chrono::milliseconds(100);
constexpr std::chrono::milliseconds kLookForRemembered = kRememberedCheckWait + std::chrono::milliseconds(100);
// Between two looks in the table while addresses are being checked.
constexpr std::chrono::milliseconds kLookEvery{20};

// The interface of this host that holds `address`, with its hardware address; false for none.
bool OwnAddress(Ipv4Net address, AddressHolder& holder) {
    bool found = false;
    ForEachAdapterRecord([&](const IP_ADAPTER_ADDRESSES& adapter) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* record = unicast->Address.lpSockaddr;
            if (record == nullptr || record->sa_family != AF_INET ||
                reinterpret_cast<const sockaddr_in*>(record)->sin_addr.s_addr != address) {
                continue;
            }
            found = true;
            holder.thisHost = true;
            if (adapter.PhysicalAddressLength == holder.hardwareAddress.size()) {
                std::memcpy(holder.hardwareAddress.data(), adapter.PhysicalAddress, holder.hardwareAddress.size());
            }
            return true;
        }
        return false;
    });
    return found;
}

// Whether the row holds a hardware address. A row still being resolved may show a state of one
// that answered with an address of zeros (Wine does so): not one.
bool HasHardware(const MIB_IPNET_ROW2& row) {
    if (row.PhysicalAddressLength != kHardwareAddressLength) {
        return false;
    }
    for (ULONG i = 0; i < row.PhysicalAddressLength; ++i) {
        if (row.PhysicalAddress[i] != 0) {
            return true;
        }
    }
    return false;
}

// What the row says of its address, seen at `lookedAt`: false when it says nothing yet.
bool ReadRow(const MIB_IPNET_ROW2& row, SteadyTime lookedAt, NeighbourNews& news) {
    news.address = row.Address.Ipv4.sin_addr.s_addr;
    news.interfaceIndex = static_cast<int>(row.InterfaceIndex);
    switch (row.State) {
        case NlnsReachable:
        case NlnsPermanent:
            news.state = NeighbourState::kConfirmed;
            // Milliseconds since the neighbour was last found reachable.
            news.confirmedAt = lookedAt - std::chrono::milliseconds(row.ReachabilityTime.LastReachable);
            break;
        case NlnsStale:
        case NlnsDelay:
        case NlnsProbe: news.state = NeighbourState::kRemembered; break;
        case NlnsUnreachable: news.state = NeighbourState::kFailed; return true;
        default: return false;
    }
    if (!HasHardware(row)) {
        return false;
    }
    std::memcpy(news.holder.hardwareAddress.data(), row.PhysicalAddress, news.holder.hardwareAddress.size());
    return true;
}

// Whether a look at the table tells a check whose probe went out at `sentAt` anything, and
// whether it needs no further look: an answer since the probe or, after an old answer, the
// resolution's failure. An old answer is told once.
bool Tell(SteadyTime sentAt, bool& remembered, SteadyTime& until, const NeighbourNews& news, bool& done) {
    const bool answered = news.state == NeighbourState::kConfirmed && news.confirmedAt >= sentAt;
    const bool failed = news.state == NeighbourState::kFailed && remembered;
    done = answered || failed;
    if (done) {
        return true;
    }
    if (news.state == NeighbourState::kFailed || remembered) {
        return false;
    }
    remembered = true;
    until = sentAt + kLookForRemembered;
    return true;
}

}  // namespace

struct NeighbourWatch::Platform {
    struct Looked {
        Ipv4Net address;
        int interfaceIndex;
        SteadyTime sentAt;
        SteadyTime until;
        bool remembered;  // an old entry was told of: what the kernel learns next is waited for
    };

    Platform() = default;
    ~Platform() {
        if (looker.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ending = true;
            }
            wake.notify_one();
            looker.join();
        }
        if (reported != nullptr) {
            ::CloseHandle(reported);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    void LookInTable();

    HANDLE reported = nullptr;  // set while reports are in
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Looked> looked;          // the addresses being checked
    std::deque<NeighbourNews> reports;  // what the table showed, not yet taken
    SteadyTime lastLook{};              // when the last whole look at the table began
    bool lost = false;                  // a look at the table failed since the last Receive
    bool ending = false;
    std::thread looker;
};

NeighbourWatch::NeighbourWatch() : m_platform(std::make_unique<Platform>()) {}

NeighbourWatch::~NeighbourWatch() = default;

LoopWaitable NeighbourWatch::Handle() const { return m_platform->reported; }

int NeighbourWatch::Open() {
    Platform& platform = *m_platform;
    platform.reported = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (platform.reported == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    if (m_probe.StartLibrary() == SOCKET_ERROR || m_probe.Open() == SOCKET_ERROR ||
        m_probe.SetNonBlocking() == SOCKET_ERROR) {
        errno = EIO;
        return -1;
    }
    platform.looker = std::thread([&platform] { platform.LookInTable(); });
    return 0;
}

AddressChecker::Started NeighbourWatch::CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) {
    if (OwnAddress(address, holder)) {
        return {Start::kThisHost};
    }
    // The probe, an empty datagram, leaves by the interface given, whatever the routes say.
    if (m_probe.SendOutOf(nullptr, 0, MakeSocketAddress(address, htons(kDiscardPort)), interfaceIndex) ==
        SOCKET_ERROR) {
        return {Start::kFailed, LastSocketError()};
    }
    Platform& platform = *m_platform;
    {
        const std::lock_guard<std::mutex> lock(platform.mutex);
        const SteadyTime now = std::chrono::steady_clock::now();
        platform.looked.push_back({address, interfaceIndex, now, now + kLookFor, false});
    }
    platform.wake.notify_one();
    return {Start::kProbing};
}

int NeighbourWatch::Receive(NeighbourNews* news, int room) {
    Platform& platform = *m_platform;
    const std::lock_guard<std::mutex> lock(platform.mutex);
    if (platform.lost) {
        platform.lost = false;
        return kNewsLost;
    }
    int count = 0;
    while (count < room && !platform.reports.empty()) {
        news[count++] = platform.reports.front();
        platform.reports.pop_front();
    }
    if (platform.reports.empty()) {
        ::ResetEvent(platform.reported);
    }
    return count > 0 ? count : -1;
}

// The looker has looked since `until`, so that an answer it would find late, past the check's
// window, is not taken for silence.
bool NeighbourWatch::NewsCurrent(SteadyTime until) const {
    const std::lock_guard<std::mutex> lock(m_platform->mutex);
    return m_platform->lastLook >= until;
}

// The table is read whole (GetIpNetTable2), on this thread, since a look may take a while and
// the loop must not wait for it.
void NeighbourWatch::Platform::LookInTable() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!ending) {
        if (looked.empty()) {
            wake.wait(lock);
            continue;
        }
        const SteadyTime lookedAt = std::chrono::steady_clock::now();
        lock.unlock();
        MIB_IPNET_TABLE2* table = nullptr;
        const DWORD result = ::GetIpNetTable2(AF_INET, &table);
        const bool read = result == NO_ERROR && table != nullptr;
        lock.lock();
        const std::size_t before = reports.size();
        // An empty table is ERROR_NOT_FOUND: a look all the same.
        lost = lost || (!read && result != ERROR_NOT_FOUND);
        for (auto check = looked.begin(); check != looked.end();) {
            bool done = false;
            for (ULONG i = 0; read && i < table->NumEntries && !done; ++i) {
                const MIB_IPNET_ROW2& row = table->Table[i];
                NeighbourNews news;
                if (row.Address.si_family != AF_INET || row.Address.Ipv4.sin_addr.s_addr != check->address ||
                    static_cast<int>(row.InterfaceIndex) != check->interfaceIndex || !ReadRow(row, lookedAt, news)) {
                    continue;
                }
                if (Tell(check->sentAt, check->remembered, check->until, news, done)) {
                    reports.push_back(news);
                }
            }
            check = done || lookedAt >= check->until ? looked.erase(check) : check + 1;
        }
        if (table != nullptr) {
            ::FreeMibTable(table);
        }
        lastLook = lookedAt;
        if (reports.size() != before || lost) {
            ::SetEvent(reported);
        }
        wake.wait_for(lock, kLookEvery, [this] { return ending; });
    }
}
