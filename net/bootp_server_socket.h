// The socket on UDP port 67 that every server-side command listens on: the configuration
// exchange, listen and commission open it the same way, so they fail the same way too.
#pragma once

#include <string>

class UdpSocket;

// The set-up step that failed; the thread's last socket error then names the error.
enum class ServerSocketStep { Ready, Startup, Open, Options, Bind };

// The message box text that names a failed step ("WSAStartup failed", "Invalid Socket returned",
// "Setting socket options failed", "Bind error"); empty for Ready.
const char* ServerSocketStepMessage(ServerSocketStep step);

// Starts the socket library for the socket (which releases it when it closes), opens an IPv4 UDP socket with broadcast permission and packet information, bound to the named
// interface when one is given, and binds it to 0.0.0.0:67.
ServerSocketStep OpenBootpServerSocket(UdpSocket& socket, const std::string& interfaceName);
