#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/host_interfaces.h"
#include "net/interface_notices.h"

namespace {

// Notices come in bursts (an interface made with its addresses, a namespace torn down); a queue
// this large rarely overflows, and an overflow only costs reading everything again.
constexpr int kNoticeQueueBytes = 256 * 1024;
// The kernel's messages are at most a page each; a dump packs several into one receive.
constexpr std::size_t kReceiveBytes = 32 * 1024;
// A dump the kernel does not answer within this time is given up.
constexpr int kDumpWaitMilliseconds = 2000;

Ipv4Net MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0 : htonl(prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength));
}

void ApplyLink(const nlmsghdr& header, HostInterfaces& table) {
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return;
    }
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
    if (header.nlmsg_type == RTM_DELLINK) {
        table.RemoveInterface(link->ifi_index);
        return;
    }
    int left = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == IFLA_IFNAME) {
            const char* name = static_cast<const char*>(RTA_DATA(attribute));
            table.SetInterface(link->ifi_index, {name, ::strnlen(name, RTA_PAYLOAD(attribute))},
                               (link->ifi_flags & IFF_UP) != 0, (link->ifi_flags & IFF_LOOPBACK) != 0);
        }
    }
}

void ApplyAddress(const nlmsghdr& header, HostInterfaces& table) {
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) {
        return;
    }
    const auto* entry = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
    if (entry->ifa_family != AF_INET) {
        return;
    }
    // IFA_LOCAL is this host's end; IFA_ADDRESS is the same but on a point-to-point link, where
    // it is the far end's.
    bool found = false;
    Ipv4Net address = 0;
    int left = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof(ifaddrmsg)));
    for (const rtattr* attribute = IFA_RTA(entry); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        const bool local = attribute->rta_type == IFA_LOCAL;
        if ((local || (attribute->rta_type == IFA_ADDRESS && !found)) && RTA_PAYLOAD(attribute) == sizeof address) {
            std::memcpy(&address, RTA_DATA(attribute), sizeof address);
            found = true;
            if (local) {
                break;
            }
        }
    }
    if (!found) {
        return;
    }
    const int index = static_cast<int>(entry->ifa_index);
    if (header.nlmsg_type == RTM_DELADDR) {
        table.RemoveAddress(index, address);
    } else {
        table.AddAddress(index, {address, MaskOf(entry->ifa_prefixlen)});
    }
}

// Asks for every link (RTM_GETLINK) or every IPv4 address (RTM_GETADDR) and applies the answer,
// and whatever notices come between. 0, or -1 with errno set.
int Dump(int handle, unsigned short type, unsigned sequence, HostInterfaces& table) {
    struct {
        nlmsghdr header;
        rtgenmsg family;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.family.rtgen_family = type == RTM_GETADDR ? AF_INET : AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(handle, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        return -1;
    }
    alignas(nlmsghdr) std::uint8_t buffer[kReceiveBytes];
    for (;;) {
        pollfd ready{handle, POLLIN, 0};
        const int waited = ::poll(&ready, 1, kDumpWaitMilliseconds);
        if (waited <= 0) {
            errno = waited == 0 ? ETIMEDOUT : errno;
            return -1;
        }
        const ssize_t taken = ::recv(handle, buffer, sizeof buffer, MSG_DONTWAIT);
        if (taken < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return -1;
        }
        ApplyInterfaceNotices({buffer, static_cast<std::size_t>(taken)}, table);
        int left = static_cast<int>(taken);
        for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_seq != sequence) {
                continue;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                errno = header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && failure->error < 0 ? -failure->error
                                                                                                 : EPROTO;
                return -1;
            }
            if (header->nlmsg_type == NLMSG_DONE) {
                // A dump that the kernel's own changes interrupted may have missed some.
                if ((header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
                    errno = EAGAIN;
                    return -1;
                }
                return 0;
            }
        }
    }
}

}  // namespace

void ApplyInterfaceNotices(std::span<const std::uint8_t> messages, HostInterfaces& table) {
    int left = static_cast<int>(messages.size());
    for (const auto* header = reinterpret_cast<const nlmsghdr*>(messages.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        switch (header->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK: ApplyLink(*header, table); break;
            case RTM_NEWADDR:
            case RTM_DELADDR: ApplyAddress(*header, table); break;
            default: break;
        }
    }
}

HostInterfaces::~HostInterfaces() {
    if (m_handle >= 0) {
        ::close(m_handle);
    }
}

int HostInterfaces::Descriptor() const { return m_handle; }

int HostInterfaces::Open() {
    Clear();
    if (m_handle < 0) {
        m_handle = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (m_handle < 0) {
            return -1;
        }
        // Capped by net.core.rmem_max without a privilege; a smaller queue only overflows sooner.
        ::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &kNoticeQueueBytes, sizeof kNoticeQueueBytes);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
        if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            const int error = errno;
            ::close(m_handle);
            m_handle = -1;
            errno = error;
            return -1;
        }
    }
    // Subscribed first, so that a change while the dumps run comes as a notice after them.
    static unsigned sequence = 0;
    for (int tries = 0; tries < 3; ++tries) {
        Clear();
        if (Dump(m_handle, RTM_GETLINK, ++sequence, *this) == 0 && Dump(m_handle, RTM_GETADDR, ++sequence, *this) == 0) {
            return 0;
        }
        if (errno != EAGAIN) {
            break;
        }
    }
    const int error = errno;
    Clear();
    errno = error;
    return -1;
}

bool HostInterfaces::Update() {
    if (m_handle < 0) {
        const std::vector<HostInterface> before = m_interfaces;
        return Open() == 0 && before != m_interfaces;
    }
    alignas(nlmsghdr) std::uint8_t buffer[kReceiveBytes];
    std::vector<HostInterface> before;
    bool taken = false;
    bool lost = false;
    for (;;) {
        const ssize_t received = ::recv(m_handle, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0 && errno == ENOBUFS) {
            lost = true;
            continue;
        }
        if (received <= 0) {
            break;
        }
        if (!taken) {
            before = m_interfaces;
            taken = true;
        }
        ApplyInterfaceNotices({buffer, static_cast<std::size_t>(received)}, *this);
    }
    if (lost) {
        if (!taken) {
            before = m_interfaces;
        }
        taken = true;
        // Read again in full, on the same socket, which goes on taking notices.
        static_cast<void>(Open());
    }
    return taken && before != m_interfaces;
}
