// Windows gives no notice that a wait could share with the sockets here: the table is read
// afresh from the adapters at every Update, as each look asked the system before.
#include <winsock2.h>
#include <iphlpapi.h>

#include <cerrno>
#include <vector>

#include "net/host_interfaces.h"
#include "output/utf16_text.h"

namespace {

std::string Narrow(const wchar_t* text) { return text != nullptr ? Utf8FromUtf16(text) : std::string(); }

Ipv4Net MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0 : htonl(prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength));
}

// Every adapter with its IPv4 addresses: 0, or -1 with errno set.
int ReadAdapters(HostInterfaces& table) {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the call that sizes it and the one that fills it.
    for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    table.Clear();
    if (result != NO_ERROR) {
        errno = EIO;
        return -1;
    }
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        const int index = static_cast<int>(adapter->IfIndex);
        table.SetInterface(index, Narrow(adapter->FriendlyName), adapter->OperStatus == IfOperStatusUp,
                           adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK);
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* record = unicast->Address.lpSockaddr;
            if (record != nullptr && record->sa_family == AF_INET) {
                table.AddAddress(index, {reinterpret_cast<const sockaddr_in*>(record)->sin_addr.s_addr,
                                         MaskOf(unicast->OnLinkPrefixLength)});
            }
        }
    }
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
