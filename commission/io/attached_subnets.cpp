/*
 * Lists every address of each interface that is up and not loopback as a subnet, optionally only
 * for one interface name.
 */
#include "commission/io/neighbour_watch.h"
#include "net/interface_names.h"

std::vector<LinkSubnet> AttachedSubnets(const HostInterfaces& interfaces, const std::string& interfaceName) {
    std::vector<LinkSubnet> subnets;
    for (const HostInterface& entry : interfaces.Interfaces()) {
        // An empty name takes all interfaces; names are matched by SameInterfaceName, not by ==.
        if (!entry.up || entry.loopback || (!interfaceName.empty() && !SameInterfaceName(interfaceName, entry.name))) {
            continue;
        }
        for (const InterfaceAddress& local : entry.addresses) {
            subnets.push_back({entry.index, local.address, local.mask});
        }
    }
    return subnets;
}
