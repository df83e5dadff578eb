#include "net/link_watch.h"

#include <utility>

#include "net/host_interfaces.h"

LinkWatch::LinkWatch(HostInterfaces& interfaces, std::string interfaceName)
    : m_interfaces(interfaces), m_interfaceName(std::move(interfaceName)) {}

int LinkWatch::Open() { return m_interfaces.Descriptor() >= 0 ? 0 : m_interfaces.Open(); }

int LinkWatch::Descriptor() const { return m_interfaces.Descriptor(); }

LinkWatch::Change LinkWatch::Take(int& knownIndex) {
    // The table follows renames, and reads everything again after notices were lost.
    m_interfaces.Update();
    const int before = knownIndex;
    knownIndex = m_interfaces.IndexOf(m_interfaceName);
    if (knownIndex == before) {
        return Change::None;
    }
    return knownIndex == 0 ? Change::Gone : Change::Back;
}
