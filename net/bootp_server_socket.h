// The socket on UDP port 67 that every server-side command listens on: the configuration
// exchange, listen and commission open it the same way, so they fail the same way too.
#pragma once

#include <string>

#include "net/socket_errors.h"

class UdpSocket;

// Starts the socket library for the socket (which releases it when it closes), opens an IPv4 UDP socket with broadcast permission and packet information, bound to the named
// interface when one is given, and binds it to 0.0.0.0:67. Returns the step that failed (the
// thread's last socket error then names the error), or Ready.
SocketStep OpenBootpServerSocket(UdpSocket& socket, const std::string& interfaceName);
