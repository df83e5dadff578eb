// What the Windows socket layer asks of the adapters beyond their names.
#pragma once

#include <netinet/in.h>

#include "net/ipv4_address.h"

// Whether the address (network byte order) is one of this host's own.
bool IsOwnAddress(Ipv4Net address);
