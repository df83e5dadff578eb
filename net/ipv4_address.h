// IPv4 addresses as the wire and the socket records hold them: in network byte order. The type's
// name says so wherever one is stored or passed, so that no conversion is left to a comment.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

using Ipv4Net = in_addr_t;

// "192.0.2.17".
std::string AddressText(Ipv4Net address);
