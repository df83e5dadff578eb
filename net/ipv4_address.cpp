#include "net/ipv4_address.h"

#include <charconv>

// Written by hand rather than with inet_ntop, which formats through sprintf: every event line
// names an address.
std::string AddressText(Ipv4Net address) {
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&address);
    char text[16];
    char* end = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            *end++ = '.';
        }
        end = std::to_chars(end, text + sizeof text, octets[i]).ptr;
    }
    return std::string(text, end);
}
