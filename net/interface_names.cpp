#include "net/interface_names.h"

#include <ifaddrs.h>
#include <net/if.h>

int InterfaceIndexByName(const std::string& name) {
    if (name.empty() || name.size() >= IF_NAMESIZE) {
        return 0;
    }
    return static_cast<int>(::if_nametoindex(name.c_str()));
}

std::string InterfaceNameByIndex(int index) {
    char name[IF_NAMESIZE] = {};
    if (index > 0 && ::if_indextoname(static_cast<unsigned>(index), name) != nullptr) {
        return name;
    }
    return {};
}

bool InterfaceIsLoopback(int index) {
    const std::string name = InterfaceNameByIndex(index);
    ifaddrs* list = nullptr;
    if (name.empty() || ::getifaddrs(&list) != 0) {
        return false;
    }
    bool loopback = false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name != nullptr && name == entry->ifa_name) {
            loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            break;
        }
    }
    ::freeifaddrs(list);
    return loopback;
}
