// How the parameters dialog reads what is typed into its fields, as free functions, so that the
// command-line front reads the same text the same way without a dialog object.
#pragma once

#include <string>

#include "net/ipv4_address.h"

// Fields are read with this limit, terminator included, so a typed text holds at most 255 characters.
inline constexpr int kFieldTextLimit = 256;

// The address as inet_addr reads it, from at most the field's 255 characters; INADDR_NONE for
// text it refuses (and for 255.255.255.255, which it cannot tell apart).
Ipv4Net DottedAddressValue(const std::string& text);
