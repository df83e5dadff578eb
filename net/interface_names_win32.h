// What the Windows socket layer asks of the adapters beyond their names.
#pragma once

#include <netinet/in.h>

// Whether the address (network byte order) is one of this host's own.
bool IsOwnAddress(in_addr_t address);
