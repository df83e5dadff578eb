// Windows has no link events that a wait on the socket could share (Linux's netlink): an exchange
// confined to an interface there is not told of the interface going away and coming back.
#include "net/link_watch.h"

#include <cerrno>
#include <utility>

LinkWatch::LinkWatch(HostInterfaces& interfaces, std::string interfaceName)
    : m_interfaces(interfaces), m_interfaceName(std::move(interfaceName)) {}

int LinkWatch::Open() {
    errno = ENOSYS;
    return -1;
}

int LinkWatch::Descriptor() const { return -1; }

LinkWatch::Change LinkWatch::Take(int&) { return Change::None; }
