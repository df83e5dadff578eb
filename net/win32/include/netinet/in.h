// On Windows, the IPv4 names that the program's shared code takes from <netinet/in.h> on POSIX
// come from Windows Sockets. This folder is on the include path of the Windows build only.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

using in_addr_t = std::uint32_t;
using in_port_t = std::uint16_t;
