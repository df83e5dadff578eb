// Requests for the commissioning server's tests, in the BOOTP layout, with the DHCP options a
// case needs.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/bootp_request.h"

struct TestRequest {
    std::uint8_t hardware[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::uint8_t xid[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    std::uint8_t flags[2] = {0x80, 0x00};
    in_addr_t ciaddr = 0;
    in_addr_t giaddr = 0;
    int messageType = 0;  // 0: a BOOTP request without option 53
    in_addr_t requested = 0;  // option 50 when not 0
    in_addr_t server = 0;     // option 54 when not 0
};

inline in_addr_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    in_addr_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

inline std::vector<std::uint8_t> RequestBytes(const TestRequest& r) {
    std::vector<std::uint8_t> d(300, 0);
    d[0] = 1;  // BOOTREQUEST
    d[1] = 1;
    d[2] = 6;
    std::memcpy(&d[4], r.xid, 4);
    std::memcpy(&d[10], r.flags, 2);
    std::memcpy(&d[12], &r.ciaddr, 4);
    std::memcpy(&d[24], &r.giaddr, 4);
    std::memcpy(&d[28], r.hardware, 6);
    const std::uint8_t cookie[] = {99, 130, 83, 99};
    std::memcpy(&d[236], cookie, 4);
    std::size_t at = 240;
    if (r.messageType != 0) {
        d[at++] = 53;
        d[at++] = 1;
        d[at++] = static_cast<std::uint8_t>(r.messageType);
    }
    if (r.requested != 0) {
        d[at++] = 50;
        d[at++] = 4;
        std::memcpy(&d[at], &r.requested, 4);
        at += 4;
    }
    if (r.server != 0) {
        d[at++] = 54;
        d[at++] = 4;
        std::memcpy(&d[at], &r.server, 4);
        at += 4;
    }
    d[at] = 255;
    return d;
}

inline BootpRequest ReadTestRequest(const std::vector<std::uint8_t>& bytes) {
    return ReadBootpRequest(bytes.data(), bytes.size());
}
