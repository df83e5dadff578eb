#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cstring>

#include "commission/arrival_interface.h"

static_assert(kInterfaceNameSize >= IFNAMSIZ);

namespace {

// getifaddrs names an address by its label, which for an alias is "eth0:1".
bool LabelOf(const char* label, const char* name) {
    const std::size_t length = std::strlen(name);
    return length > 0 && std::strncmp(label, name, length) == 0 && (label[length] == '\0' || label[length] == ':');
}

void ReadHostAddresses(const char* arrivalName, ArrivalRecords& records) {
    records.onArrivalCount = 0;
    records.hostCount = 0;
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
        if (records.hostCount < kMaxHostAddresses) {
            records.host[records.hostCount++] = local;
        }
        if (LabelOf(entry->ifa_name, arrivalName) && records.onArrivalCount < kMaxHostAddresses) {
            records.onArrival[records.onArrivalCount++] = local;
        }
    }
    ::freeifaddrs(list);
}

}  // namespace

ArrivalInterface DescribeInterface(SOCKET socket, int index, Ipv4Net sender, ArrivalRecords& records) {
    ArrivalInterface arrival;
    arrival.index = index;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    request.ifr_ifindex = index;
    if (index > 0 && ::ioctl(socket, SIOCGIFNAME, &request) == 0) {
        std::memcpy(records.name.data(), request.ifr_name, IFNAMSIZ);
        arrival.name = records.name.data();
        ifreq query = request;
        if (::ioctl(socket, SIOCGIFFLAGS, &query) == 0) {
            arrival.loopback = (query.ifr_flags & IFF_LOOPBACK) != 0;
        }
    }
    ReadHostAddresses(arrival.name, records);
    arrival.addresses = {records.onArrival.data(), records.onArrivalCount};
    arrival.hostAddresses = {records.host.data(), records.hostCount};
    for (const InterfaceAddress& local : arrival.hostAddresses) {
        arrival.fromThisHost = arrival.fromThisHost || local.address == sender;
    }
    return arrival;
}
