// This host's network interfaces as the program needs them: each one's index, name, whether it is
// up or loopback, and its IPv4 addresses with their masks. Read once, then kept current from the
// system's notices of change (on Linux a netlink socket on the link and IPv4 address groups), so
// that what every datagram needs (was it sent by this host, what is the interface it came in on)
// is looked up here and not asked of the system each time. commission, listen and configure
// share this one table and its one rule for "sent by this host".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/interface_address.h"
#include "net/ipv4_address.h"

struct HostInterface {
    int index = 0;
    std::string name;  // the system's bytes, as it gives them (Linux allows any but '/' and NUL)
    bool up = false;
    bool loopback = false;
    std::vector<InterfaceAddress> addresses;

    bool operator==(const HostInterface&) const = default;
};

class HostInterfaces {
public:
    HostInterfaces() = default;
    ~HostInterfaces();
    HostInterfaces(const HostInterfaces&) = delete;
    HostInterfaces& operator=(const HostInterfaces&) = delete;

    // Subscribes to the notices, then reads every interface and address: 0, or -1 with errno
    // set, the table then empty (as if this host had no interface) until an Update succeeds.
    int Open();
    // The descriptor to wait on, readable when notices are queued; -1 before Open, and on
    // Windows, whose event loop takes the system's notices itself.
    int Descriptor() const;
    // Applies every queued notice, never waiting; reads everything afresh where notices were
    // lost (a full queue) or the system gives none, and tries Open again after it failed.
    // Whether the table changed.
    bool Update();

    // The interface with that index, or nullptr.
    const HostInterface* Find(int index) const;
    // The index of the interface of that name (as the system compares names), or 0.
    int IndexOf(std::string_view name) const;
    bool IsLoopback(int index) const;
    // Whether the address is one of this host's own (0.0.0.0, a client's before it has one, is not).
    bool IsOwnAddress(Ipv4Net address) const;
    // The rule for a datagram: this host sent it when it came in on a loopback interface, or
    // from one of this host's addresses (a local sender may make it arrive on another interface
    // by IP_PKTINFO or SO_BINDTODEVICE, but its source address is still one of ours).
    bool SentByThisHost(int arrivalIndex, Ipv4Net sender) const;
    // Every IPv4 address of this host.
    std::span<const InterfaceAddress> Addresses() const { return m_addresses; }
    std::span<const HostInterface> Interfaces() const { return m_interfaces; }

    // How the platform's reader (and a test) changes the table.
    void Clear();
    // Adds the interface, or renames it and sets its flags, keeping its addresses.
    void SetInterface(int index, std::string_view name, bool up, bool loopback);
    void RemoveInterface(int index);
    // Adds the address to the interface (known or not yet), or sets its mask if it is there.
    void AddAddress(int index, InterfaceAddress address);
    void RemoveAddress(int index, Ipv4Net address);
    // Of the interfaces that share one name (byte for byte: Wine shows Linux's names, which may
    // differ in case only), keeps only the one with the highest index, with its
    // own addresses or, when it has none, those of the others. Windows never gives two adapters
    // one name, but Wine keeps an adapter that was deleted for as long as its server runs, with
    // the addresses of its name, beside the one made again under a new index and without them.
    void KeepNewestOfEachName();

private:
    HostInterface& Slot(int index);
    void Collect();

    std::vector<HostInterface> m_interfaces;    // in order of index
    std::vector<InterfaceAddress> m_addresses;  // every interface's, collected after each change
    int m_handle = -1;                          // the notices' socket (Linux)
};
