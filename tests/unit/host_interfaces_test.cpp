// The table of this host's interfaces: the kernel's notices as changes to it (a table of
// messages as the kernel writes them), the rule for "sent by this host", and the table kept
// current from a real netlink socket while links and addresses come and go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/host_interfaces.h"
#include "net/interface_notices.h"
#include "private_network.h"

namespace {

// Messages as one receive takes them from the kernel, written one after another.
class Notices {
public:
    // Appends one link message: the header, an ifinfomsg body, then IFLA_IFNAME. The name's length
    // counts its terminating NUL, so "eth0" is 5 bytes.
    Notices& Link(std::uint16_t type, int index, const std::string& name, unsigned flags) {
        ifinfomsg link{};
        link.ifi_family = AF_UNSPEC;
        link.ifi_index = index;
        link.ifi_flags = flags;
        const std::size_t start = Begin(type, &link, sizeof link);
        Attribute(IFLA_IFNAME, name.c_str(), name.size() + 1);
        return End(start);
    }
    // One address message with a single attribute. By default that is IFA_LOCAL under AF_INET. The
    // overrides let rows send IFA_ADDRESS alone, or an AF_INET6 family carrying a four-byte value.
    // inet_addr yields network byte order, as the kernel writes it.
    Notices& Address(std::uint16_t type, int index, const char* address, unsigned prefix,
                     std::uint16_t attribute = IFA_LOCAL, unsigned char family = AF_INET) {
        ifaddrmsg entry{};
        entry.ifa_family = family;
        entry.ifa_prefixlen = static_cast<unsigned char>(prefix);
        entry.ifa_index = static_cast<unsigned>(index);
        const std::size_t start = Begin(type, &entry, sizeof entry);
        const in_addr_t value = inet_addr(address);
        Attribute(attribute, &value, sizeof value);
        return End(start);
    }
    // A point-to-point address: IFA_ADDRESS names the far end, IFA_LOCAL this host's.
    Notices& PeerAddress(int index, const char* local, const char* peer) {
        ifaddrmsg entry{};
        entry.ifa_family = AF_INET;
        entry.ifa_prefixlen = 32;
        entry.ifa_index = static_cast<unsigned>(index);
        const std::size_t start = Begin(RTM_NEWADDR, &entry, sizeof entry);
        const in_addr_t far = inet_addr(peer);
        const in_addr_t near = inet_addr(local);
        Attribute(IFA_ADDRESS, &far, sizeof far);
        Attribute(IFA_LOCAL, &near, sizeof near);
        return End(start);
    }
    // The last message cut short by `bytes`, as a receive into too small a buffer leaves it.
    Notices& CutLast(std::size_t bytes) {
        // Only bytes are removed; the header's length is not touched. After an address message (16
        // header + 8 body + 4 attribute header + 4 value = 32 bytes) loses 4, its header still
        // claims 32 bytes while 28 remain.
        m_bytes.resize(m_bytes.size() - bytes);
        return *this;
    }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

private:
    // The header goes in with a zero length; End patches it once the attributes are appended.
    // Returns the message's start offset for End.
    std::size_t Begin(std::uint16_t type, const void* body, std::size_t length) {
        const std::size_t start = m_bytes.size();
        nlmsghdr header{};
        header.nlmsg_type = type;
        Append(&header, sizeof header);
        Append(body, length);
        return start;
    }
    void Attribute(std::uint16_t type, const void* data, std::size_t length) {
        rtattr attribute{};
        attribute.rta_type = type;
        // RTA_LENGTH adds the four-byte attribute header to the payload. "eth0" plus its NUL gives
        // rta_len 9, while Append pads the buffer out to 12.
        attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
        Append(&attribute, sizeof attribute);
        Append(data, length);
    }
    Notices& End(std::size_t start) {
        // Measured after padding, so the length includes the alignment bytes. nlmsg_len is the
        // header's first field, hence the copy to the message's start offset.
        const auto length = static_cast<std::uint32_t>(m_bytes.size() - start);
        std::memcpy(m_bytes.data() + start, &length, sizeof length);
        return *this;
    }
    void Append(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
        // Rounds the buffer up to the four-byte netlink alignment with zero bytes, so the next
        // header or attribute starts where a reader expects it.
        m_bytes.resize(NLMSG_ALIGN(m_bytes.size()), 0);
    }
    std::vector<std::uint8_t> m_bytes;
};

// Renders each interface as "index:name", then ",up" and ",loopback" when set, then each
// address/mask, ending with ';'. An empty table renders as "".
std::string Describe(const HostInterfaces& table) {
    std::string text;
    for (const HostInterface& entry : table.Interfaces()) {
        text += std::to_string(entry.index) + ":" + entry.name + (entry.up ? ",up" : "") +
                (entry.loopback ? ",loopback" : "");
        for (const InterfaceAddress& address : entry.addresses) {
            text += " " + AddressText(address.address) + "/" + AddressText(address.mask);
        }
        text += ";";
    }
    return text;
}

struct NoticeRow {
    const char* name;
    Notices notices;
    const char* table;
};

TEST(HostInterfaces, TakesTheKernelsNotices) {
    const NoticeRow rows[] = {
        {"a link and its address",
         Notices().Link(RTM_NEWLINK, 2, "eth0", IFF_UP).Address(RTM_NEWADDR, 2, "192.0.2.1", 24),
         "2:eth0,up 192.0.2.1/255.255.255.0;"},
        {"loopback, kept in order of index",
         Notices().Link(RTM_NEWLINK, 3, "eth1", 0).Link(RTM_NEWLINK, 1, "lo", IFF_UP | IFF_LOOPBACK),
         "1:lo,up,loopback;3:eth1;"},
        {"an address before its link, then the link",
         Notices().Address(RTM_NEWADDR, 4, "198.51.100.7", 25).Link(RTM_NEWLINK, 4, "wunit0", IFF_UP),
         "4:wunit0,up 198.51.100.7/255.255.255.128;"},
        {"a rename keeps the addresses",
         Notices().Link(RTM_NEWLINK, 2, "eth0", IFF_UP).Address(RTM_NEWADDR, 2, "192.0.2.1", 24)
             .Link(RTM_NEWLINK, 2, "lan", 0),
         "2:lan 192.0.2.1/255.255.255.0;"},
        {"a second address, then the first removed",
         Notices().Link(RTM_NEWLINK, 2, "eth0", IFF_UP).Address(RTM_NEWADDR, 2, "192.0.2.1", 24)
             .Address(RTM_NEWADDR, 2, "192.0.2.9", 32).Address(RTM_DELADDR, 2, "192.0.2.1", 24),
         "2:eth0,up 192.0.2.9/255.255.255.255;"},
        {"the same address again with another prefix",
         Notices().Address(RTM_NEWADDR, 2, "192.0.2.1", 24).Address(RTM_NEWADDR, 2, "192.0.2.1", 16),
         "2: 192.0.2.1/255.255.0.0;"},
        {"a link removed takes its addresses",
         Notices().Link(RTM_NEWLINK, 2, "eth0", IFF_UP).Address(RTM_NEWADDR, 2, "192.0.2.1", 24)
             .Link(RTM_NEWLINK, 5, "eth1", IFF_UP).Link(RTM_DELLINK, 2, "eth0", 0),
         "5:eth1,up;"},
        {"a point-to-point address is this host's end",
         Notices().PeerAddress(6, "203.0.113.1", "203.0.113.2"), "6: 203.0.113.1/255.255.255.255;"},
        {"IFA_ADDRESS alone, as on a broadcast link",
         Notices().Address(RTM_NEWADDR, 2, "192.0.2.3", 0, IFA_ADDRESS), "2: 192.0.2.3/0.0.0.0;"},
        {"an IPv6 address is passed over",
         Notices().Address(RTM_NEWADDR, 2, "192.0.2.1", 24, IFA_LOCAL, AF_INET6), ""},
        {"a message cut short is passed over",
         Notices().Link(RTM_NEWLINK, 2, "eth0", IFF_UP).Address(RTM_NEWADDR, 2, "192.0.2.1", 24).CutLast(4),
         "2:eth0,up;"},
    };
    for (const NoticeRow& row : rows) {
        SCOPED_TRACE(row.name);
        HostInterfaces table;
        // A fresh table for each row, so the expected text depends on that row's notices alone.
        ApplyInterfaceNotices(row.notices.Bytes(), table);
        EXPECT_EQ(Describe(table), row.table);
    }
}

struct SenderRow {
    const char* name;
    int arrival;
    const char* sender;
    bool thisHost;
};

TEST(HostInterfaces, SentByThisHostIsLoopbackOrAnOwnAddress) {
    HostInterfaces table;
    ApplyInterfaceNotices(Notices()
                              .Link(RTM_NEWLINK, 1, "lo", IFF_UP | IFF_LOOPBACK)
                              .Address(RTM_NEWADDR, 1, "127.0.0.1", 8)
                              .Link(RTM_NEWLINK, 2, "eth0", IFF_UP)
                              .Address(RTM_NEWADDR, 2, "192.0.2.1", 24)
                              .Link(RTM_NEWLINK, 3, "eth1", IFF_UP)
                              .Address(RTM_NEWADDR, 3, "198.51.100.1", 24)
                              .Bytes(),
                          table);
    const SenderRow rows[] = {
        {"on loopback from anywhere", 1, "203.0.113.5", true},
        {"on the link from this host's address there", 2, "192.0.2.1", true},
        {"on the link from this host's address on another link", 2, "198.51.100.1", true},
        {"on the link from 127.0.0.1", 2, "127.0.0.1", true},
        {"on the link from another host", 2, "192.0.2.9", false},
        {"on the link from 0.0.0.0, as a client asks", 2, "0.0.0.0", false},
        {"on an interface the table does not know", 9, "192.0.2.9", false},
        {"on no interface named, from this host", 0, "192.0.2.1", true},
    };
    for (const SenderRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(table.SentByThisHost(row.arrival, inet_addr(row.sender)), row.thisHost);
    }
    EXPECT_EQ(table.IndexOf("eth1"), 3);
    EXPECT_EQ(table.IndexOf("eth9"), 0);
    EXPECT_EQ(table.IndexOf(""), 0);
    // One address on each of the three links.
    EXPECT_EQ(table.Addresses().size(), 3u);
}

// True only when the shell command exits with status 0.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The table read at Open, then kept current by Update from the kernel's notices alone.
bool FollowsTheKernel() {
    HostInterfaces table;
    // Open reads the current table. A negative descriptor means there is no socket for Update to
    // read notices from.
    if (table.Open() != 0 || table.Descriptor() < 0) {
        std::fprintf(stderr, "failed: the table did not open\n");
        return false;
    }
    bool ok = true;
    // A failed step prints the table as it stands but the run goes on, so one run reports every
    // step that failed.
    const auto check = [&](bool condition, const char* what) {
        if (!condition) {
            std::fprintf(stderr, "failed: %s: %s\n", what, Describe(table).c_str());
        }
        ok = ok && condition;
    };
    check(table.IsLoopback(static_cast<int>(if_nametoindex("lo"))), "lo read at Open, loopback");
    check(table.IsOwnAddress(inet_addr("127.0.0.1")), "127.0.0.1 read at Open");
    // Update reports whether anything changed, so right after Open it must report false.
    check(!table.Update(), "nothing changed, nothing queued");

    check(Run("ip link add wtab0 type veth peer name wtab1"), "the link made");
    check(table.Update(), "the new link noticed");
    const int index = table.IndexOf("wtab0");
    check(index > 0 && index == static_cast<int>(if_nametoindex("wtab0")), "the new link's index");
    // A new veth link starts down, and the table shows it that way.
    check(!table.Find(index)->up, "the new link is down");

    check(Run("ip addr add 198.51.100.1/24 dev wtab0 && ip addr add 198.51.100.77/32 dev wtab0 label wtab0:1 "
              "&& ip link set wtab0 up"),
          "addresses given, link up");
    // The result of Update is not checked here; the table's state is checked directly below.
    table.Update();
    check(table.Find(index)->up, "the link up");
    // The labelled alias wtab0:1 is on the same index, so both addresses sit on one entry.
    check(table.Find(index)->addresses.size() == 2, "both addresses, the alias's too, on the link");
    // Arrival index 0 leaves only the own-address rule, so this tests the alias address itself.
    check(table.SentByThisHost(0, inet_addr("198.51.100.77")), "the alias is this host's");

    check(Run("ip addr del 198.51.100.77/32 dev wtab0 && ip link set wtab0 name wlan7"), "alias removed, renamed");
    table.Update();
    check(!table.IsOwnAddress(inet_addr("198.51.100.77")), "the removed alias is no longer this host's");
    // After the rename the old name looks up as 0, and the new name finds the unchanged index.
    check(table.IndexOf("wtab0") == 0 && table.IndexOf("wlan7") == index, "the rename");

    check(Run("ip link del wlan7"), "the link removed");
    check(table.Update(), "the removal noticed");
    // Removing the link takes its entry and its remaining address out together.
    check(table.Find(index) == nullptr && !table.IsOwnAddress(inet_addr("198.51.100.1")), "the link and its address gone");
    return ok;
}

// Runs FollowsTheKernel through EXPECT_IN_PRIVATE_NETWORK, since it creates and removes links with
// the ip command.
TEST(HostInterfaces, FollowsLinksAndAddressesAsTheyChange) { EXPECT_IN_PRIVATE_NETWORK(FollowsTheKernel); }

}  // namespace
