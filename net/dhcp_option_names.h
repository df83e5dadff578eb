// The names of the DHCP options that clients commonly ask for (RFC 2132 and later), for listen to
// show what a request's option 55 asks for before an administrator fills a unit's columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// "subnet mask", "router", "NTP servers", ...; empty for an option without a name here.
const char* DhcpOptionName(std::uint8_t tag);
// An option 55 as a person reads it: "1 (subnet mask), 3 (router), 249".
std::string RequestedOptionsText(std::span<const std::uint8_t> tags);
