// The reader of a datagram that came to the BOOTP server port: whether it is a BOOTREQUEST, its
// fixed fields, and the options that a server or a listener looks at. The fixed fields' offsets
// are the ones the reply is built with (bootp_layout.h).
//
// Nothing is read that the datagram did not bring: every field and every option length is
// checked against the length given. Reading allocates nothing: the fixed fields are copied into
// the result, and the variable-length options are views into the caller's buffer, valid while
// the buffer holds the datagram.
//
//     const BootpRequest request = ReadBootpRequest(buffer, received);
//     if (!request.Valid()) { ... DescribeRequestFault(request) ... }
//     else if (!request.messageType) { ... a BOOTP request ... }
//     else if (*request.messageType == dhcp::kDiscover) { ... }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/bootp_layout.h"
#include "net/ipv4_address.h"


// Why a datagram is not a request that can be read. RequestFault::None for one that is.
enum class RequestFault : std::uint8_t {
    None,
    ShortHeader,       // fewer than the 236 bytes of the fixed fields
    ShortVendorArea,   // 237 to 239 bytes: options begun, but no room for the magic cookie
    NotRequest,        // op is not 1 (BOOTREQUEST); faultValue is the op
    HardwareLength,    // hlen not 6 for Ethernet (htype 1), or more than chaddr's 16; faultValue is hlen
    OptionOverrun,     // an option's length runs past its area; faultValue is its tag, faultArea the area
    OptionLength,      // option 50, 52, 53 or 54 with a length other than its one; faultValue is its tag
    BadOverload,       // option 52 names neither file (1), sname (2) nor both (3); faultValue is its value
};

// Where options are read from: the options field, then file and sname when option 52 says so.
enum class OptionArea : std::uint8_t { Options, File, Sname };

struct BootpRequest {
    RequestFault fault = RequestFault::None;
    std::uint8_t faultValue = 0;
    OptionArea faultArea = OptionArea::Options;

    std::size_t length = 0;      // the datagram's length as given
    bool hasFixedFields = false;  // the datagram brought all 236 bytes of the fixed fields

    // The fixed fields, when hasFixedFields (zero otherwise).
    std::uint8_t op = 0;
    std::uint8_t htype = 0;
    std::uint8_t hlen = 0;
    std::uint8_t hops = 0;
    XidBytes xid{};            // as on the wire: a reply carries it back unchanged
    std::uint16_t secs = 0;    // host byte order
    std::uint16_t flags = 0;   // host byte order; 0x8000 asks for a broadcast reply
    Ipv4Net ciaddr = 0;
    Ipv4Net giaddr = 0;
    std::array<std::uint8_t, bootp::kChaddrLength> chaddr{};  // the first hlen bytes are the address

    // The options, read only from a request that is valid so far. The first instance of each
    // option counts; a later one is ignored (no RFC 3396 joining: none of these is that long).
    std::optional<std::uint8_t> messageType;        // 53; absent in a BOOTP request
    std::optional<Ipv4Net> requestedAddress;        // 50
    std::optional<Ipv4Net> serverIdentifier;        // 54
    // 57, host byte order: the longest reply the client takes. One of another length than 2 is
    // not read (a size hint that cannot be read costs the client nothing but the hint).
    std::optional<std::uint16_t> maxMessageSize;
    std::optional<std::span<const std::uint8_t>> vendorClass;       // 60
    std::optional<std::span<const std::uint8_t>> hostName;          // 12
    std::optional<std::span<const std::uint8_t>> parameterRequestList;  // 55: the options asked for, in order
    std::optional<std::span<const std::uint8_t>> clientIdentifier;  // 61, its type byte first
    std::optional<std::span<const std::uint8_t>> relayAgentInformation;  // 82, as a relay added it
    // A vendor area that starts with neither the magic cookie nor four zeros: RFC 951 leaves it
    // to the vendor, and its first four bytes (its own magic) are kept; no option is read.
    std::optional<std::array<std::uint8_t, 4>> vendorMagic;
    std::uint8_t overload = 0;  // option 52's value: 0 none, 1 file, 2 sname, 3 both

    bool Valid() const { return fault == RequestFault::None; }
};

// Reads the datagram of `length` bytes at `datagram`. `truncated` says that the datagram was
// longer than `length` and only its start was kept (a receive into a short buffer): an option
// that runs past the kept bytes is then left unread instead of being a fault.
//
// Valid requests: at least 236 bytes with op 1 and a sound hlen; a vendor area that is empty
// (exactly 236 bytes), starts with four zeros (a BOOTP client with nothing to say), starts with
// the magic cookie and holds options that end within the datagram, or starts with another
// vendor's magic (a BOOTP request, vendorMagic set). Pad (0) is skipped, end
// (255) ends an area, an area without end ends at its last byte.
BootpRequest ReadBootpRequest(const std::uint8_t* datagram, std::size_t length, bool truncated = false);

// A short English reason for a fault, as listen and configure print it: "shorter than 236
// bytes", "op 2, not a BOOTREQUEST", "option 61 overruns the datagram", ... Empty for a valid
// request.
std::string DescribeRequestFault(const BootpRequest& request);

// The kind of a valid request: "BOOTP" without option 53, "BOOTP (vendor magic 43.4d.55.00)" with
// another vendor's magic, "DHCPDISCOVER", "DHCPREQUEST",
// "DHCPDECLINE", "DHCPRELEASE", "DHCPINFORM", ..., "DHCP type N" for a value with no name;
// "invalid" for an invalid one.
std::string RequestKind(const BootpRequest& request);
// RequestKind of a valid request with this option 53 (none for BOOTP), for what keeps only that.
std::string MessageTypeName(std::optional<std::uint8_t> messageType);
// A vendor magic as the kinds name it: "43.4d.55.00".
std::string VendorMagicText(const std::array<std::uint8_t, 4>& magic);
