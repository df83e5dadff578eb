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
// server waits, so that an answer at the end of its wait is still seen.
constexpr std::chrono::milliseconds kLookFor{500};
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

// Whether the table's row holds a hardware address that answered. A row still being resolved
// may show a state of one that answered with an address of zeros (Wine does so): not one.
bool Held(const MIB_IPNET_ROW2& row) {
    switch (row.State) {
        case NlnsProbe:
        case NlnsDelay:
        case NlnsStale:
        case NlnsReachable:
        case NlnsPermanent: break;
        default: return false;
    }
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

AddressChecker::Start NeighbourWatch::CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) {
    if (OwnAddress(address, holder)) {
        return Start::kThisHost;
    }
    // The probe, an empty datagram, leaves by the interface given, whatever the routes say.
    if (m_probe.SendOutOf(nullptr, 0, MakeSocketAddress(address, htons(kDiscardPort)), interfaceIndex) ==
        SOCKET_ERROR) {
        return Start::kFailed;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_looked.push_back({address, interfaceIndex, std::chrono::steady_clock::now() + kLookFor});
    }
    m_wake.notify_one();
    return Start::kProbing;
}

int NeighbourWatch::Receive(NeighbourReport* reports, int room) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    while (count < room && !m_reports.empty()) {
        reports[count++] = m_reports.front();
        m_reports.pop_front();
    }
    if (m_reports.empty()) {
        ::ResetEvent(m_reported);
    }
    return count > 0 ? count : -1;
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
        lock.unlock();
        MIB_IPNET_TABLE2* table = nullptr;
        const bool read = ::GetIpNetTable2(AF_INET, &table) == NO_ERROR;
        lock.lock();
        const auto now = std::chrono::steady_clock::now();
        const std::size_t before = m_reports.size();
        for (auto looked = m_looked.begin(); looked != m_looked.end();) {
            const MIB_IPNET_ROW2* answered = nullptr;
            for (ULONG i = 0; read && i < table->NumEntries && answered == nullptr; ++i) {
                const MIB_IPNET_ROW2& row = table->Table[i];
                if (row.Address.si_family == AF_INET && row.Address.Ipv4.sin_addr.s_addr == looked->address &&
                    Held(row)) {
                    answered = &row;
                }
            }
            if (answered != nullptr) {
                NeighbourReport report;
                report.address = looked->address;
                report.interfaceIndex = static_cast<int>(answered->InterfaceIndex);
                std::memcpy(report.holder.hardwareAddress.data(), answered->PhysicalAddress,
                            report.holder.hardwareAddress.size());
                m_reports.push_back(report);
            }
            looked = answered != nullptr || now >= looked->until ? m_looked.erase(looked) : looked + 1;
        }
        if (table != nullptr) {
            ::FreeMibTable(table);
        }
        if (m_reports.size() != before) {
            ::SetEvent(m_reported);
        }
        m_wake.wait_for(lock, kLookEvery, [this] { return m_ending; });
    }
}
