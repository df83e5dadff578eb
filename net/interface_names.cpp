#include "net/interface_names.h"

#include <net/if.h>

#include "net/host_interfaces.h"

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
    HostInterfaces interfaces;
    return interfaces.Open() == 0 && interfaces.IsLoopback(index);
}

bool SameInterfaceName(std::string_view a, std::string_view b) { return a == b; }
