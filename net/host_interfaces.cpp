/*
 * Keeps the interface table sorted by index, and beside it a flat list of every interface's
 * addresses that Collect rebuilds after each change that can touch addresses. Addresses and
 * IsOwnAddress read that list. Lookups by index use binary search, while lookups by name and by
 * address scan. Slot finds an entry or inserts one at its sorted place, so an address can arrive
 * before any link notice has named its interface.
 */
#include "net/host_interfaces.h"

#include <algorithm>

#include "net/interface_names.h"

const HostInterface* HostInterfaces::Find(int index) const {
    // The binary search relies on m_interfaces staying in index order, which insertion through
    // Slot keeps.
    const auto found = std::lower_bound(m_interfaces.begin(), m_interfaces.end(), index,
                                        [](const HostInterface& entry, int wanted) { return entry.index < wanted; });
    return found != m_interfaces.end() && found->index == index ? &*found : nullptr;
}

int HostInterfaces::IndexOf(std::string_view name) const {
    for (const HostInterface& entry : m_interfaces) {
        // An empty name never matches, so IndexOf("") returns 0, just as for an unknown name.
        if (!name.empty() && SameInterfaceName(entry.name, name)) {
            return entry.index;
        }
    }
    return 0;
}

bool HostInterfaces::IsLoopback(int index) const {
    const HostInterface* entry = Find(index);
    return entry != nullptr && entry->loopback;
}

bool HostInterfaces::IsOwnAddress(Ipv4Net address) const {
    return address != htonl(INADDR_ANY) &&
           std::any_of(m_addresses.begin(), m_addresses.end(),
                       [address](const InterfaceAddress& own) { return own.address == address; });
}

bool HostInterfaces::SentByThisHost(int arrivalIndex, Ipv4Net sender) const {
    return IsLoopback(arrivalIndex) || IsOwnAddress(sender);
}

void HostInterfaces::Clear() {
    m_interfaces.clear();
    m_addresses.clear();
}

HostInterface& HostInterfaces::Slot(int index) {
    const auto found = std::lower_bound(m_interfaces.begin(), m_interfaces.end(), index,
                                        [](const HostInterface& entry, int wanted) { return entry.index < wanted; });
    if (found != m_interfaces.end() && found->index == index) {
        return *found;
    }
    HostInterface added;
    added.index = index;
    // Inserting at the lower_bound position keeps the order: with indexes 1 and 3 held, a new 2
    // goes between them. The new entry is unnamed, down and not loopback until SetInterface sets
    // it.
    return *m_interfaces.insert(found, std::move(added));
}

void HostInterfaces::SetInterface(int index, std::string_view name, bool up, bool loopback) {
    HostInterface& entry = Slot(index);
    entry.name = name;
    entry.up = up;
    entry.loopback = loopback;
}

void HostInterfaces::RemoveInterface(int index) {
    std::erase_if(m_interfaces, [index](const HostInterface& entry) { return entry.index == index; });
    // Collect then drops the removed interface's addresses from the flat list.
    Collect();
}

void HostInterfaces::AddAddress(int index, InterfaceAddress address) {
    std::vector<InterfaceAddress>& addresses = Slot(index).addresses;
    const auto found = std::find_if(addresses.begin(), addresses.end(),
                                    [&](const InterfaceAddress& held) { return held.address == address.address; });
    if (found != addresses.end()) {
        // A known address only takes the new mask, so a repeated notice adds no duplicate.
        found->mask = address.mask;
    } else {
        addresses.push_back(address);
    }
    Collect();
}

void HostInterfaces::RemoveAddress(int index, Ipv4Net address) {
    const auto entry = std::find_if(m_interfaces.begin(), m_interfaces.end(),
                                    [index](const HostInterface& held) { return held.index == index; });
    // An unknown index is ignored here; unlike AddAddress, removing creates no entry.
    if (entry != m_interfaces.end()) {
        std::erase_if(entry->addresses, [address](const InterfaceAddress& held) { return held.address == address; });
        Collect();
    }
}

void HostInterfaces::KeepNewestOfEachName() {
    std::vector<bool> superseded(m_interfaces.size(), false);
    for (std::size_t older = 0; older < m_interfaces.size(); ++older) {
        for (std::size_t newer = older + 1; newer < m_interfaces.size(); ++newer) {
            // In index order the later entry has the higher index, and each older one is marked
            // superseded by the first newer entry that shares its name. With indexes 4 and 9 both
            // named "eth0" and 9 without addresses, 9 takes 4's addresses and 4 is dropped.
            if (!m_interfaces[older].name.empty() && m_interfaces[older].name == m_interfaces[newer].name) {
                if (m_interfaces[newer].addresses.empty()) {
                    m_interfaces[newer].addresses = std::move(m_interfaces[older].addresses);
                }
                superseded[older] = true;
                break;
            }
        }
    }
    std::vector<HostInterface> kept;
    for (std::size_t i = 0; i < m_interfaces.size(); ++i) {
        if (!superseded[i]) {
            kept.push_back(std::move(m_interfaces[i]));
        }
    }
    m_interfaces = std::move(kept);
    Collect();
}

void HostInterfaces::Collect() {
    // Rebuilt from scratch, so the flat list always follows m_interfaces' order and holds no
    // address of a removed interface.
    m_addresses.clear();
    for (const HostInterface& entry : m_interfaces) {
        m_addresses.insert(m_addresses.end(), entry.addresses.begin(), entry.addresses.end());
    }
}
