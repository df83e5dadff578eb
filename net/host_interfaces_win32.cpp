// Windows' notices of change come to a routine on a thread of the system's, not to a handle of
// the table's: the Windows event loop (event_loop_win32.cpp) takes them and calls Update, which
// reads the table afresh from the adapters.
#include <winsock2.h>
#include <iphlpapi.h>

#include <cerrno>
#include <vector>

#include "net/host_interfaces.h"
#include "net/interface_names_win32.h"

namespace {

Ipv4Net MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0 : htonl(prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength));
}

// Every adapter with its IPv4 addresses: 0, or -1 with errno set.
int ReadAdapters(HostInterfaces& table) {
    table.Clear();
    const bool read = ForEachAdapterRecord([&](const IP_ADAPTER_ADDRESSES& adapter) {
        const int index = static_cast<int>(adapter.IfIndex);
        table.SetInterface(index, AdapterName(adapter), adapter.OperStatus == IfOperStatusUp,
                           adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK);
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* record = unicast->Address.lpSockaddr;
            if (record != nullptr && record->sa_family == AF_INET) {
                table.AddAddress(index, {reinterpret_cast<const sockaddr_in*>(record)->sin_addr.s_addr,
                                         MaskOf(unicast->OnLinkPrefixLength)});
            }
        }
        return false;
    });
    if (!read) {
        errno = EIO;
        return -1;
    }
    table.KeepNewestOfEachName();
    return 0;
}

}  // namespace

HostInterfaces::~HostInterfaces() = default;

int HostInterfaces::Descriptor() const { return -1; }

int HostInterfaces::Open() { return ReadAdapters(*this); }

bool HostInterfaces::Update() {
    const std::vector<HostInterface> before = m_interfaces;
    ReadAdapters(*this);
    return before != m_interfaces;
}
