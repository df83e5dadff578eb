#include "net/ipv4_address.h"

#include <arpa/inet.h>

std::string AddressText(Ipv4Net address) {
    in_addr record{};
    record.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &record, text, sizeof text);
    return text;
}
