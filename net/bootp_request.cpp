/*
 * Parses a received BOOTP or DHCP datagram into a BootpRequest and turns the outcome into text.
 * ReadBootpRequest reads the fixed header and checks op and hlen. It then walks the vendor area
 * through ReadOptions, which hands each option to TakeOption. Every failure goes through Fail and
 * stops the reading, so later fields keep their defaults. The options field comes first, and its
 * option 52 decides whether file and then sname are read for more options.
 */
#include "net/bootp_request.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace bootp;

// Network byte order: the bytes 0x01 0x2c give 300.
std::uint16_t ReadUint16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// The four bytes are copied as the wire carries them, with no byte-order conversion.
Ipv4Net ReadAddress(const std::uint8_t* p) {
    Ipv4Net address;
    std::memcpy(&address, p, sizeof address);
    return address;
}

// Each caller returns right after, so the value and area describe the option or check that stopped
// the reading.
void Fail(BootpRequest& request, RequestFault fault, std::uint8_t value, OptionArea area = OptionArea::Options) {
    request.fault = fault;
    request.faultValue = value;
    request.faultArea = area;
}

// Takes one option's value into the request; false (with the fault set) if its length is wrong.
bool TakeOption(BootpRequest& request, std::uint8_t tag, const std::uint8_t* value, std::uint8_t length,
                OptionArea area) {
    // Every occurrence's length is checked, even for an option already taken, so a later malformed
    // duplicate still fails the request.
    const auto fixed = [&](std::size_t expected) {
        if (length != expected) {
            Fail(request, RequestFault::OptionLength, tag, area);
        }
        return length == expected;
    };
    // The span points into the datagram itself, so it is valid only while that buffer lives; the
    // first occurrence wins.
    const auto bytes = [&](std::optional<std::span<const std::uint8_t>>& field) {
        if (!field) {
            field.emplace(value, length);
        }
    };
    switch (tag) {
        case dhcp_option::kMessageType:
            if (!fixed(1)) return false;
            if (!request.messageType) request.messageType = value[0];
            break;
        case dhcp_option::kRequestedAddress:
            if (!fixed(4)) return false;
            if (!request.requestedAddress) request.requestedAddress = ReadAddress(value);
            break;
        case dhcp_option::kServerIdentifier:
            if (!fixed(4)) return false;
            if (!request.serverIdentifier) request.serverIdentifier = ReadAddress(value);
            break;
        case dhcp_option::kMaxMessageSize:
            // A length other than 2 is ignored rather than failed, which leaves maxMessageSize
            // unset.
            if (length == 2 && !request.maxMessageSize) request.maxMessageSize = ReadUint16(value);
            break;
        case dhcp_option::kOverload:
            // Only the options field may say that file and sname hold options.
            if (area != OptionArea::Options) break;
            if (!fixed(1)) return false;
            // Only 1 (file), 2 (sname) and 3 (both) are accepted; 0 or 4 fails.
            if (value[0] < dhcp_option::kOverloadFile || value[0] > (dhcp_option::kOverloadFile | dhcp_option::kOverloadSname)) {
                Fail(request, RequestFault::BadOverload, value[0], area);
                return false;
            }
            if (request.overload == 0) request.overload = value[0];
            break;
        case dhcp_option::kHostName: bytes(request.hostName); break;
        case dhcp_option::kVendorClass: bytes(request.vendorClass); break;
        case dhcp_option::kParameterRequestList: bytes(request.parameterRequestList); break;
        case dhcp_option::kClientIdentifier: bytes(request.clientIdentifier); break;
        case dhcp_option::kRelayAgentInformation: bytes(request.relayAgentInformation); break;
        default: break;
    }
    return true;
}

// Reads the options in [begin, end) of the datagram; false (with the fault set) on a fault. With
// `truncated`, end is where the kept bytes stop, not where the area does.
bool ReadOptions(BootpRequest& request, const std::uint8_t* datagram, std::size_t begin, std::size_t end,
                 OptionArea area, bool truncated) {
    std::size_t at = begin;
    while (at < end) {
        const std::uint8_t tag = datagram[at];
        // Option 255 ends the area, and nothing after it is read.
        if (tag == dhcp_option::kEnd) {
            return true;
        }
        if (tag == dhcp_option::kPad) {
            ++at;
            continue;
        }
        // The first test makes sure the length byte exists before it is read. A tag on the area's
        // last byte overruns, and so does one at 250 with length 10 when end is 255 (250 + 2 + 10
        // = 262). With truncated set, this is where the kept bytes stop, not a fault.
        if (at + 2 > end || at + 2 + datagram[at + 1] > end) {
            if (truncated) {
                return true;
            }
            Fail(request, RequestFault::OptionOverrun, tag, area);
            return false;
        }
        const std::uint8_t length = datagram[at + 1];
        if (!TakeOption(request, tag, datagram + at + 2, length, area)) {
            return false;
        }
        at += 2 + std::size_t{length};
    }
    return true;
}

}  // namespace

BootpRequest ReadBootpRequest(const std::uint8_t* datagram, std::size_t length, bool truncated) {
    BootpRequest request;
    request.length = length;
    // Below 236 bytes not even the fixed fields are whole, so hasFixedFields stays false.
    if (length < kVendor) {
        Fail(request, RequestFault::ShortHeader, 0);
        return request;
    }
    const std::uint8_t* p = datagram;
    request.hasFixedFields = true;
    request.op = p[kOp];
    request.htype = p[kHtype];
    request.hlen = p[kHlen];
    request.hops = p[kHops];
    std::memcpy(request.xid.data(), p + kXid, kXidLength);
    request.secs = ReadUint16(p + kSecs);
    request.flags = ReadUint16(p + kFlags);
    request.ciaddr = ReadAddress(p + kCiaddr);
    request.giaddr = ReadAddress(p + kGiaddr);
    std::memcpy(request.chaddr.data(), p + kChaddr, kChaddrLength);

    if (request.op != kBootRequest) {
        Fail(request, RequestFault::NotRequest, request.op);
        return request;
    }
    // Ethernet must give 6, and no type may exceed chaddr's 16 bytes, so htype 6 with hlen 17 also
    // fails.
    if ((request.htype == kEthernet && request.hlen != kEthernetLength) || request.hlen > kChaddrLength) {
        Fail(request, RequestFault::HardwareLength, request.hlen);
        return request;
    }
    // Exactly 236 bytes is a BOOTP request with no vendor area, accepted as it is.
    if (length == kVendor) {
        return request;
    }
    if (length < kOptions) {
        Fail(request, RequestFault::ShortVendorArea, 0);
        return request;
    }
    // A cookie equal to kNoCookieBytes leaves the vendor area unparsed and records no magic.
    if (std::memcmp(p + kMagicCookie, kNoCookieBytes, sizeof kNoCookieBytes) == 0) {
        return request;
    }
    // Any other cookie is kept as vendorMagic for RequestKind to show, and the area is not read as
    // options.
    if (std::memcmp(p + kMagicCookie, kMagicCookieBytes, sizeof kMagicCookieBytes) != 0) {
        request.vendorMagic.emplace();
        std::memcpy(request.vendorMagic->data(), p + kMagicCookie, request.vendorMagic->size());
        return request;
    }
    // Only this read may be cut short by the receive buffer, because file and sname lie inside the
    // 240 bytes already present.
    if (!ReadOptions(request, p, kOptions, length, OptionArea::Options, truncated)) {
        return request;
    }
    // RFC 2131: the options field first, then file, then sname.
    if ((request.overload & dhcp_option::kOverloadFile) != 0 &&
        !ReadOptions(request, p, kFile, kFile + kFileLength, OptionArea::File, false)) {
        return request;
    }
    // The result needs no check: any fault is already set, and the request is returned either way.
    if ((request.overload & dhcp_option::kOverloadSname) != 0) {
        ReadOptions(request, p, kSname, kSname + kSnameLength, OptionArea::Sname, false);
    }
    return request;
}

std::string DescribeRequestFault(const BootpRequest& request) {
    const std::string value = std::to_string(request.faultValue);
    switch (request.fault) {
        case RequestFault::None: return {};
        case RequestFault::ShortHeader: return "shorter than 236 bytes";
        case RequestFault::ShortVendorArea: return "shorter than 240 bytes with options";
        case RequestFault::NotRequest: return "op " + value + ", not a BOOTREQUEST";
        case RequestFault::HardwareLength:
            // One fault covers both hlen checks, and htype tells them apart.
            return request.htype == kEthernet ? "hlen " + value + " for Ethernet"
                                              : "hlen " + value + ", longer than chaddr";
        case RequestFault::OptionOverrun:
            return "option " + value + " overruns the " +
                   (request.faultArea == OptionArea::File    ? "file field"
                    : request.faultArea == OptionArea::Sname ? "sname field"
                                                             : "datagram");
        case RequestFault::OptionLength: return "option " + value + " of a wrong length";
        case RequestFault::BadOverload: return "option 52 of value " + value;
    }
    return {};
}

std::string RequestKind(const BootpRequest& request) {
    if (!request.Valid()) {
        return "invalid";
    }
    // Vendor magic is tested before the message type, because such a request's options were never
    // read.
    if (request.vendorMagic) {
        return "BOOTP (vendor magic " + VendorMagicText(*request.vendorMagic) + ")";
    }
    return MessageTypeName(request.messageType);
}

std::string VendorMagicText(const std::array<std::uint8_t, 4>& magic) {
    // Sixteen bytes hold the eleven characters of four two-digit hex bytes and their dots, plus
    // the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02x.%02x.%02x.%02x", magic[0], magic[1], magic[2], magic[3]);
    return text;
}

std::string MessageTypeName(std::optional<std::uint8_t> messageType) {
    // A request without option 53 is plain BOOTP.
    if (!messageType) {
        return "BOOTP";
    }
    switch (*messageType) {
        case dhcp::kDiscover: return "DHCPDISCOVER";
        case dhcp::kOffer: return "DHCPOFFER";
        case dhcp::kRequest: return "DHCPREQUEST";
        case dhcp::kDecline: return "DHCPDECLINE";
        case dhcp::kAck: return "DHCPACK";
        case dhcp::kNak: return "DHCPNAK";
        case dhcp::kRelease: return "DHCPRELEASE";
        case dhcp::kInform: return "DHCPINFORM";
        // An unknown type is shown by its number, for example "DHCP type 13".
        default: return "DHCP type " + std::to_string(*messageType);
    }
}
