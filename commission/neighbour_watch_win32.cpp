#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cerrno>
#include <cstring>

#include "commission/neighbour_watch.h"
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

NeighbourWatch::~NeighbourWatch() {
    if (m_looker.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_looker.join();
    }
    if (m_reported != nullptr) {
        ::CloseHandle(m_reported);
    }
}

NeighbourWatch::Waitable NeighbourWatch::Handle() const { return m_reported; }

int NeighbourWatch::Open() {
    m_reported = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_reported == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    if (m_probe.StartLibrary() == SOCKET_ERROR || m_probe.Open() == SOCKET_ERROR ||
        m_probe.SetNonBlocking() == SOCKET_ERROR) {
        errno = EIO;
        return -1;
    }
    m_looker = std::thread([this] { LookInTable(); });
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
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const SteadyTime now = std::chrono::steady_clock::now();
        m_looked.push_back({address, interfaceIndex, now, now + kLookFor, false});
    }
    m_wake.notify_one();
    return {Start::kProbing};
}

int NeighbourWatch::Receive(NeighbourNews* news, int room) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lost) {
        m_lost = false;
        return kNewsLost;
    }
    int count = 0;
    while (count < room && !m_reports.empty()) {
        news[count++] = m_reports.front();
        m_reports.pop_front();
    }
    if (m_reports.empty()) {
        ::ResetEvent(m_reported);
    }
    return count > 0 ? count : -1;
}

// The looker has looked since `until`, so that an answer it would find late, past the check's
// window, is not taken for silence.
bool NeighbourWatch::NewsCurrent(SteadyTime until) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastLook >= until;
}

// The table is read whole (GetIpNetTable2), on this thread, since a look may take a while and
// the loop must not wait for it.
void NeighbourWatch::LookInTable() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_ending) {
        if (m_looked.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const SteadyTime lookedAt = std::chrono::steady_clock::now();
        lock.unlock();
        MIB_IPNET_TABLE2* table = nullptr;
        const DWORD result = ::GetIpNetTable2(AF_INET, &table);
        const bool read = result == NO_ERROR && table != nullptr;
        lock.lock();
        const std::size_t before = m_reports.size();
        // An empty table is ERROR_NOT_FOUND: a look all the same.
        m_lost = m_lost || (!read && result != ERROR_NOT_FOUND);
        for (auto looked = m_looked.begin(); looked != m_looked.end();) {
            bool done = false;
            for (ULONG i = 0; read && i < table->NumEntries && !done; ++i) {
                const MIB_IPNET_ROW2& row = table->Table[i];
                NeighbourNews news;
                if (row.Address.si_family != AF_INET || row.Address.Ipv4.sin_addr.s_addr != looked->address ||
                    static_cast<int>(row.InterfaceIndex) != looked->interfaceIndex ||
                    !ReadRow(row, lookedAt, news)) {
                    continue;
                }
                if (Tell(looked->sentAt, looked->remembered, looked->until, news, done)) {
                    m_reports.push_back(news);
                }
            }
            looked = done || lookedAt >= looked->until ? m_looked.erase(looked) : looked + 1;
        }
        if (table != nullptr) {
            ::FreeMibTable(table);
        }
        m_lastLook = lookedAt;
        if (m_reports.size() != before || m_lost) {
            ::SetEvent(m_reported);
        }
        m_wake.wait_for(lock, kLookEvery, [this] { return m_ending; });
    }
}
