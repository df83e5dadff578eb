// The bind helper's client side. Port 67 needs a privilege that no program with a toolkit, and
// not wrenset-cli either, should hold; the helper (installed with cap_net_bind_service and run
// only by root and the group wrenset) makes and binds the socket and passes it back.
#pragma once

#include <string>

#include "net/bootp_server_socket.h"

class UdpSocket;

// Runs the helper for the interface (none if empty) and gives `socket` the bound socket it passes
// back. On failure, the step the helper reached and its error become the step returned and the
// thread's last socket error, so the user reads what a direct attempt would have shown. A helper
// that cannot be run (not installed, or the user is not in its group) or that answers nothing
// leaves the direct bind's refusal: Bind, WSAEACCES.
SocketStep OpenBootpSocketThroughHelper(UdpSocket& socket, const std::string& interfaceName);

// For test programs only: runs the helper at `path` instead of the installed one.
void UseBindHelperForTests(const char* path);
