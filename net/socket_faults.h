// A seam for tests: any call of the socket layer can be made to fail with a chosen errno, and a
// receive can be handed a datagram instead of asking the kernel for one.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

enum class SocketCall { Startup, Open, SetBroadcast, EnablePacketInfo, BindToDevice, SetNonBlocking, Bind, Connect, Wait, Receive, Send };

// What the kernel would have told of one datagram: its bytes, its sender and the interface it
// arrived on.
struct InjectedDatagram {
    std::vector<std::uint8_t> bytes;
    sockaddr_in from{};
    int interfaceIndex = 0;
};

class SocketFaults {
public:
    virtual ~SocketFaults() = default;
    // The errno this call is to fail with, or 0 to let it run.
    virtual int FailureFor(SocketCall call) = 0;
    // Asked by a receive that no failure stopped: true with the datagram filled in to take it
    // in place of the kernel's, false to let the real receive run.
    virtual bool DatagramFor(InjectedDatagram& /*datagram*/) { return false; }
};

// nullptr restores the real calls. Not thread-safe: tests install it before the exchange runs.
void InstallSocketFaults(SocketFaults* faults);
