#include "net/link_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

LinkWatch::LinkWatch(std::string interfaceName) : m_interfaceName(std::move(interfaceName)) {}

LinkWatch::~LinkWatch() {
    if (m_handle >= 0) {
        ::close(m_handle);
    }
}

int LinkWatch::Open() {
    m_handle = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_handle < 0) {
        return -1;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    if (::bind(m_handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(m_handle);
        m_handle = -1;
        return -1;
    }
    return 0;
}

LinkWatch::Change LinkWatch::Take(int& knownIndex) {
    // The events only say that something changed; the name is looked up afresh, which also
    // covers a rename and events lost to a full queue (ENOBUFS).
    char events[8192];
    for (;;) {
        const ssize_t taken = ::recv(m_handle, events, sizeof events, MSG_DONTWAIT);
        if (taken <= 0 && !(taken < 0 && errno == ENOBUFS)) {
            break;
        }
    }
    const int before = knownIndex;
    knownIndex = static_cast<int>(::if_nametoindex(m_interfaceName.c_str()));
    if (knownIndex == before) {
        return Change::None;
    }
    return knownIndex == 0 ? Change::Gone : Change::Back;
}
