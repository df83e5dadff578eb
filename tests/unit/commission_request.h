// Requests for the commissioning server's tests, in the BOOTP layout, with the DHCP options a
// case needs.
#pragma once

#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "commission/unit_settings.h"
#include "net/bootp_request.h"

inline in_addr_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    in_addr_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

// Each fixed field holds a value of its own, one that no reply holds unless it carries the field
// over: a reply that copies a field where it should write its own, or writes its own where it
// should copy, shows in its bytes. The flags are the broadcast bit with
// a reserved bit beside it, which no reply writes of its own accord; a case that looks at the
// reply's flags names the flags it sends. ciaddr and giaddr stay 0 (no address yet, no relay)
// unless a case names them, as they steer the answer.
struct TestRequest {
    std::uint8_t htype = 1;  // Ethernet
    std::uint8_t hlen = 6;
    std::uint8_t hops = 3;
    std::uint8_t hardware[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::uint8_t xid[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    std::uint8_t secs[2] = {0x01, 0x2C};
    std::uint8_t flags[2] = {0x80, 0x01};
    in_addr_t ciaddr = 0;
    in_addr_t yiaddr = Ip(198, 51, 100, 77);  // a client sends 0 in these two: none may come back
    in_addr_t siaddr = Ip(198, 51, 100, 88);
    in_addr_t giaddr = 0;
    char sname[16] = "request-sname";  // the server's own fields in a reply
    char file[16] = "request-file";
    std::uint8_t cookie[4] = {99, 130, 83, 99};  // another vendor's magic in a case that names one
    int messageType = 0;  // 0: a BOOTP request without option 53
    in_addr_t requested = 0;  // option 50 when not 0
    in_addr_t server = 0;     // option 54 when not 0
    int maxMessageSize = 0;   // option 57 when not 0
    std::vector<std::uint8_t> hostName;               // option 12 when not empty
    std::vector<std::uint8_t> vendorClass;            // option 60 when not empty
    std::vector<std::uint8_t> clientIdentifier;       // option 61 when not empty
    std::vector<std::uint8_t> relayAgentInformation;  // option 82 when not empty, last
};

// The request's flags as the two bytes on the wire.
// The unit that a TestRequest's hardware address names, at `address` on 192.0.2.0/24 behind
// 192.0.2.1.
inline UnitSettings TestUnit(in_addr_t address = Ip(192, 0, 2, 20)) {
    UnitSettings unit;
    std::memcpy(unit.hardwareAddress, TestRequest{}.hardware, sizeof unit.hardwareAddress);
    unit.ipAddress = address;
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    return unit;
}

inline void SetFlags(TestRequest& request, std::uint16_t flags) {
    request.flags[0] = static_cast<std::uint8_t>(flags >> 8);
    request.flags[1] = static_cast<std::uint8_t>(flags);
}

inline std::vector<std::uint8_t> RequestBytes(const TestRequest& r) {
    std::vector<std::uint8_t> d(300, 0);
    d[0] = 1;  // BOOTREQUEST
    d[1] = r.htype;
    d[2] = r.hlen;
    d[3] = r.hops;
    std::memcpy(&d[4], r.xid, 4);
    std::memcpy(&d[8], r.secs, 2);
    std::memcpy(&d[10], r.flags, 2);
    std::memcpy(&d[12], &r.ciaddr, 4);
    std::memcpy(&d[16], &r.yiaddr, 4);
    std::memcpy(&d[20], &r.siaddr, 4);
    std::memcpy(&d[24], &r.giaddr, 4);
    std::memcpy(&d[28], r.hardware, 6);
    std::memcpy(&d[44], r.sname, sizeof r.sname);
    std::memcpy(&d[108], r.file, sizeof r.file);
    std::memcpy(&d[236], r.cookie, 4);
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
    if (r.maxMessageSize != 0) {
        d[at++] = 57;
        d[at++] = 2;
        d[at++] = static_cast<std::uint8_t>(r.maxMessageSize >> 8);
        d[at++] = static_cast<std::uint8_t>(r.maxMessageSize);
    }
    d.resize(std::max<std::size_t>(d.size(), at + 9 + r.hostName.size() + r.vendorClass.size() +
                                                 r.clientIdentifier.size() + r.relayAgentInformation.size()));
    for (const auto& [tag, value] : {std::pair{12, &r.hostName}, std::pair{60, &r.vendorClass},
                                     std::pair{61, &r.clientIdentifier}, std::pair{82, &r.relayAgentInformation}}) {
        if (!value->empty()) {
            d[at++] = static_cast<std::uint8_t>(tag);
            d[at++] = static_cast<std::uint8_t>(value->size());
            std::copy(value->begin(), value->end(), d.begin() + static_cast<std::ptrdiff_t>(at));
            at += value->size();
        }
    }
    d[at] = 255;
    return d;
}

inline BootpRequest ReadTestRequest(const std::vector<std::uint8_t>& bytes) {
    return ReadBootpRequest(bytes.data(), bytes.size());
}

// An SNMPv1 GetResponse as snmpd answers the probe (community "public", ifNumber.0 = 2), its
// request-id `id` written in the fewest bytes, as an agent writes an INTEGER.
inline std::vector<std::uint8_t> SnmpGetResponse(std::int64_t id) {
    std::vector<std::uint8_t> idBytes;
    do {
        idBytes.insert(idBytes.begin(), static_cast<std::uint8_t>(id & 0xFF));
        id >>= 8;
    } while (!((id == 0 && (idBytes.front() & 0x80) == 0) || (id == -1 && (idBytes.front() & 0x80) != 0)));
    std::vector<std::uint8_t> pdu = {0x02, static_cast<std::uint8_t>(idBytes.size())};
    pdu.insert(pdu.end(), idBytes.begin(), idBytes.end());
    const std::uint8_t rest[] = {0x02, 0x01, 0x00, 0x02, 0x01, 0x00,  // error-status, error-index
                                 0x30, 0x0F, 0x30, 0x0D, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x01, 0x00,
                                 0x02, 0x01, 0x02};
    pdu.insert(pdu.end(), std::begin(rest), std::end(rest));
    std::vector<std::uint8_t> body = {0x02, 0x01, 0x00, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c', 0xA2,
                                      static_cast<std::uint8_t>(pdu.size())};
    body.insert(body.end(), pdu.begin(), pdu.end());
    std::vector<std::uint8_t> message = {0x30, static_cast<std::uint8_t>(body.size())};
    message.insert(message.end(), body.begin(), body.end());
    return message;
}
