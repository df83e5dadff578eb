/*
 * Tests how ReadBootpRequest reads a BOOTP or DHCP datagram: how it names the request's kind,
 * describes a fault, fills the fixed fields, and exposes options as optional values or as views
 * into the caller's bytes. Each datagram is built from one 236-byte fixed part. Request adds the
 * magic cookie and raw option bytes after it, and Sized, WithByte and operator+ then cut, pad,
 * patch or join the result. Table-driven tests run every case under SCOPED_TRACE, so a failed
 * check names its case. An empty expected fault means the reader found the datagram valid.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "net/bootp_request.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A request's fixed fields: op 1, Ethernet, hlen 6, hops 2, xid 1A 2B 3C 4D, secs 5, flags 80 00,
// ciaddr 192.0.2.7, giaddr 198.51.100.1, chaddr 02:00:00:00:5E:01.
Bytes FixedFields() {
    // 236 bytes cover op through file: chaddr at 28 to 43, sname at 44 to 107 and file at 108 to
    // 235. Only the head below is filled, so sname and file stay zero unless a test writes them.
    Bytes p(236, 0);
    const std::uint8_t head[] = {
        0x01, 0x01, 0x06, 0x02,              //  0 op, htype, hlen, hops
        0x1A, 0x2B, 0x3C, 0x4D,              //  4 xid
        0x00, 0x05, 0x80, 0x00,              //  8 secs, flags
        192, 0, 2, 7,                        // 12 ciaddr
        0, 0, 0, 0, 0, 0, 0, 0,              // 16 yiaddr, siaddr
        198, 51, 100, 1,                     // 24 giaddr
        0x02, 0x00, 0x00, 0x00, 0x5E, 0x01,  // 28 chaddr
    };
    // The head is 34 bytes, so chaddr bytes 34 to 43 stay zero. The 16-byte chaddr comparison in
    // ReadsTheFixedFieldsInWireOrder depends on that.
    std::memcpy(p.data(), head, sizeof head);
    return p;
}

// The fixed fields, the magic cookie, then `options` as given.
Bytes Request(const Bytes& options) {
    Bytes p = FixedFields();
    // The DHCP magic cookie fills bytes 236 to 239, so the first option byte is at 240. Every
    // offset traced below counts from there.
    p.insert(p.end(), {99, 130, 83, 99});
    p.insert(p.end(), options.begin(), options.end());
    return p;
}

// `p` cut to `length` bytes, or with zeros added up to them.
Bytes Sized(Bytes p, std::size_t length) {
    // Pads with zeros or truncates. For example, Sized(FixedFields(), 300) gives a zeroed vendor
    // area with no cookie, and Sized(Request(end), 238) leaves only two cookie bytes.
    p.resize(length, 0);
    return p;
}

// Joins byte runs. It is used to put an option header at the very end of a zero-filled sname or
// file field.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fixed fields with one byte changed.
Bytes WithByte(Bytes p, std::size_t offset, std::uint8_t value) {
    // The offset is not checked, so callers keep it below the datagram's size.
    p[offset] = value;
    return p;
}

// Maps an absent option to "(absent)", so an absent option differs from an empty one. Option 12
// with length 0 gives "", not "(absent)".
std::string Text(const std::optional<std::span<const std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(absent)";
}

// One datagram and everything the reader should make of it. An empty fault means the request is
// valid.
struct ReaderCase {
    const char* name;
    Bytes datagram;
    std::string kind;        // RequestKind
    std::string fault;       // DescribeRequestFault
    std::string hostName;    // option 12 as text, or (absent)
    std::string vendorClass; // option 60 as text, or (absent)
};

TEST(ReadBootpRequest, ClassifiesEachDatagramAndReadsItsOptions) {
    const Bytes end = {255};
    const ReaderCase cases[] = {
        // Valid requests.
        {"BOOTP, fixed fields only", FixedFields(), "BOOTP", "", "(absent)", "(absent)"},
        {"BOOTP, cookie and end", Request(end), "BOOTP", "", "(absent)", "(absent)"},
        {"BOOTP, zero vendor area", Sized(FixedFields(), 300), "BOOTP", "", "(absent)", "(absent)"},
        {"DHCPDISCOVER", Request({53, 1, 1, 255}), "DHCPDISCOVER", "", "(absent)", "(absent)"},
        {"DHCPREQUEST", Request({53, 1, 3, 255}), "DHCPREQUEST", "", "(absent)", "(absent)"},
        {"DHCPDECLINE", Request({53, 1, 4, 255}), "DHCPDECLINE", "", "(absent)", "(absent)"},
        {"DHCPRELEASE", Request({53, 1, 7, 255}), "DHCPRELEASE", "", "(absent)", "(absent)"},
        {"DHCPINFORM", Request({53, 1, 8, 255}), "DHCPINFORM", "", "(absent)", "(absent)"},
        {"unnamed DHCP type", Request({53, 1, 42, 255}), "DHCP type 42", "", "(absent)", "(absent)"},
        {"pads around options", Request({0, 0, 53, 1, 1, 0, 12, 3, 'a', 'b', 'c', 0, 255}), "DHCPDISCOVER", "",
         "abc", "(absent)"},
        {"no end: the datagram ends the options", Request({53, 1, 1, 12, 2, 'u', '1'}), "DHCPDISCOVER", "", "u1",
         "(absent)"},
        {"bytes after end are not read", Request({255, 53, 1, 3, 12, 200}), "BOOTP", "", "(absent)", "(absent)"},
        {"the first of two host names counts", Request({12, 1, 'a', 12, 1, 'b', 255}), "BOOTP", "", "a",
         "(absent)"},
        {"empty host name", Request({12, 0, 255}), "BOOTP", "", "", "(absent)"},
        {"vendor class and host name", Request({53, 1, 1, 60, 4, 'w', 'r', '\n', 'n', 12, 2, 'h', 'x', 255}),
         "DHCPDISCOVER", "", "hx", "wr\nn"},
        {"unknown options are stepped over", Request({200, 3, 53, 1, 2, 53, 1, 1, 255}), "DHCPDISCOVER", "",
         "(absent)", "(absent)"},
        {"an option that ends exactly at the datagram's end", Request({12, 3, 'a', 'b', 'c'}), "BOOTP", "", "abc",
         "(absent)"},
        // Invalid datagrams.
        {"empty", {}, "invalid", "shorter than 236 bytes", "(absent)", "(absent)"},
        {"12 bytes", Bytes(12, 1), "invalid", "shorter than 236 bytes", "(absent)", "(absent)"},
        {"235 bytes", Sized(FixedFields(), 235), "invalid", "shorter than 236 bytes",
         "(absent)", "(absent)"},
        {"238 bytes: a cut cookie", Sized(Request(end), 238), "invalid",
         "shorter than 240 bytes with options", "(absent)", "(absent)"},
        {"op 2", WithByte(Request(end), 0, 2), "invalid", "op 2, not a BOOTREQUEST", "(absent)", "(absent)"},
        {"op 0", WithByte(Request(end), 0, 0), "invalid", "op 0, not a BOOTREQUEST", "(absent)", "(absent)"},
        {"hlen 7 for Ethernet", WithByte(Request(end), 2, 7), "invalid", "hlen 7 for Ethernet", "(absent)",
         "(absent)"},
        {"hlen 17 elsewhere", WithByte(WithByte(Request(end), 1, 6), 2, 17), "invalid", "hlen 17, longer than chaddr",
         "(absent)", "(absent)"},
        {"hlen 16 elsewhere: the whole chaddr", WithByte(WithByte(Request(end), 1, 6), 2, 16), "BOOTP", "",
         "(absent)", "(absent)"},
        // RFC 951 leaves the vendor area to the vendor: another magic makes a BOOTP request.
        {"another cookie", WithByte(Request(end), 239, 98), "BOOTP (vendor magic 63.82.53.62)", "", "(absent)",
         "(absent)"},
        {"option length past the end", Request({53, 1, 1, 61, 7, 1, 2, 3}), "invalid",
         "option 61 overruns the datagram", "(absent)", "(absent)"},
        {"tag as the last byte", Request({53, 1, 1, 12}), "invalid", "option 12 overruns the datagram", "(absent)",
         "(absent)"},
        {"message type of two bytes", Request({53, 2, 1, 1, 255}), "invalid", "option 53 of a wrong length",
         "(absent)", "(absent)"},
        {"requested address of three bytes", Request({50, 3, 192, 0, 2, 255}), "invalid",
         "option 50 of a wrong length", "(absent)", "(absent)"},
        {"overload of value 4", Request({52, 1, 4, 255}), "invalid", "option 52 of value 4", "(absent)",
         "(absent)"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case calls the reader with the two-argument form, which treats an overrunning
        // option as a fault rather than as truncation.
        const BootpRequest request = ReadBootpRequest(c.datagram.data(), c.datagram.size());
        EXPECT_EQ(RequestKind(request), c.kind);
        EXPECT_EQ(DescribeRequestFault(request), c.fault);
        EXPECT_EQ(Text(request.hostName), c.hostName);
        EXPECT_EQ(Text(request.vendorClass), c.vendorClass);
        // length is checked even for invalid datagrams, so the reader must report the received
        // size whatever it concludes.
        EXPECT_EQ(request.length, c.datagram.size());
    }
}

TEST(ReadBootpRequest, ReadsTheFixedFieldsInWireOrder) {
    // Option offsets: 53 sits at 240 to 242, 50 at 243 to 248 and 54 at 249 to 254. Tag 61 is at
    // 255 and its length at 256, so its value starts at 257, as the pointer check below expects.
    const Bytes datagram = Request({53, 1, 1, 50, 4, 192, 0, 2, 50, 54, 4, 192, 0, 2, 1, 61, 7, 1, 2, 0, 0, 0, 0x5E,
                                    1, 255});
    const BootpRequest r = ReadBootpRequest(datagram.data(), datagram.size());
    ASSERT_TRUE(r.Valid());
    ASSERT_TRUE(r.hasFixedFields);
    EXPECT_EQ(r.op, 1);
    EXPECT_EQ(r.htype, 1);
    EXPECT_EQ(r.hlen, 6);
    EXPECT_EQ(r.hops, 2);
    EXPECT_EQ(r.xid, (XidBytes{0x1A, 0x2B, 0x3C, 0x4D}));
    EXPECT_EQ(r.secs, 5);
    EXPECT_EQ(r.flags, 0x8000);
    const std::uint8_t ciaddr[] = {192, 0, 2, 7};
    const std::uint8_t giaddr[] = {198, 51, 100, 1};
    EXPECT_EQ(std::memcmp(&r.ciaddr, ciaddr, 4), 0);
    EXPECT_EQ(std::memcmp(&r.giaddr, giaddr, 4), 0);
    // chaddr is compared in full. hlen is 6, so the ten bytes after the hardware address must read
    // as zero.
    EXPECT_EQ(r.chaddr, (std::array<std::uint8_t, 16>{0x02, 0, 0, 0, 0x5E, 0x01}));
    ASSERT_TRUE(r.requestedAddress && r.serverIdentifier && r.clientIdentifier);
    const std::uint8_t requested[] = {192, 0, 2, 50};
    const std::uint8_t server[] = {192, 0, 2, 1};
    EXPECT_EQ(std::memcmp(&*r.requestedAddress, requested, 4), 0);
    EXPECT_EQ(std::memcmp(&*r.serverIdentifier, server, 4), 0);
    // The client identifier is a view into the datagram, its type byte first.
    EXPECT_EQ(r.clientIdentifier->data(), datagram.data() + 257);
    EXPECT_EQ(Bytes(r.clientIdentifier->begin(), r.clientIdentifier->end()), (Bytes{1, 2, 0, 0, 0, 0x5E, 1}));
    EXPECT_FALSE(r.relayAgentInformation);
    EXPECT_FALSE(r.vendorMagic);
}

// Option 82 as a relay added it (RFC 3046), a view like option 61; another vendor's magic is
// kept, and nothing after it is read as options.
TEST(ReadBootpRequest, ReadsRelayAgentInformationAndAnotherVendorsMagic) {
    // Option 53 takes bytes 240 to 242, tag 82 is at 243 and its length at 244, so the relay
    // information view must start at 245.
    const Bytes relayed = Request({53, 1, 1, 82, 6, 1, 4, 'e', 't', 'h', '0', 255});
    const BootpRequest r = ReadBootpRequest(relayed.data(), relayed.size());
    ASSERT_TRUE(r.Valid() && r.relayAgentInformation);
    EXPECT_EQ(r.relayAgentInformation->data(), relayed.data() + 245);
    EXPECT_EQ(Bytes(r.relayAgentInformation->begin(), r.relayAgentInformation->end()),
              (Bytes{1, 4, 'e', 't', 'h', '0'}));

    Bytes cmu = Request({53, 1, 1, 255});
    const std::uint8_t magic[] = {'C', 'M', 'U', 0};
    // Overwrites the cookie at 236 with other bytes. The option 53 that follows must then go
    // unread, so messageType stays absent and the kind shows the magic as dotted hex bytes.
    std::copy(magic, magic + 4, cmu.begin() + 236);
    const BootpRequest v = ReadBootpRequest(cmu.data(), cmu.size());
    ASSERT_TRUE(v.Valid() && v.vendorMagic);
    EXPECT_EQ(*v.vendorMagic, (std::array<std::uint8_t, 4>{0x43, 0x4D, 0x55, 0x00}));
    EXPECT_FALSE(v.messageType);
    EXPECT_EQ(RequestKind(v), "BOOTP (vendor magic 43.4d.55.00)");
}

// Option 57 is two bytes; one of another length is a hint not taken, and leaves the request valid.
TEST(ReadBootpRequest, ReadsTheMaximumMessageSize) {
    // The fault column is empty for a wrongly sized option 57. Only an option running past the
    // datagram makes the request invalid.
    struct Case {
        const char* name;
        Bytes options;
        std::optional<std::uint16_t> size;
        std::string fault;
    };
    const Case cases[] = {
        {"1500", {53, 1, 1, 57, 2, 0x05, 0xDC, 255}, 1500, ""},
        {"576, read most significant byte first", {57, 2, 0x02, 0x40, 255}, 576, ""},
        {"the first of two counts", {57, 2, 0x03, 0xE8, 57, 2, 0x05, 0xDC, 255}, 1000, ""},
        {"one byte", {53, 1, 1, 57, 1, 0x05, 255}, std::nullopt, ""},
        {"three bytes", {53, 1, 1, 57, 3, 0x05, 0xDC, 0x00, 255}, std::nullopt, ""},
        {"a wrong length does not hide a later one", {57, 1, 0x05, 57, 2, 0x04, 0x00, 255}, 1024, ""},
        {"past the datagram's end", {53, 1, 1, 57, 2, 0x05}, std::nullopt, "option 57 overruns the datagram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes datagram = Request(c.options);
        const BootpRequest request = ReadBootpRequest(datagram.data(), datagram.size());
        EXPECT_EQ(DescribeRequestFault(request), c.fault);
        // maxMessageSize is read most significant byte first, so 0x05 0xDC gives 1500. A wrong
        // length leaves it unset while a later well-formed option 57 still counts.
        EXPECT_EQ(request.maxMessageSize, c.size);
    }
}

TEST(ReadBootpRequest, AShortOrInvalidDatagramBringsNoOptions) {
    // 100 bytes is under the 236 needed for the fixed fields, so none are read.
    const Bytes shortOne(100, 1);
    EXPECT_FALSE(ReadBootpRequest(shortOne.data(), shortOne.size()).hasFixedFields);
    // An op 2 datagram's fixed fields are read, its options are not.
    const Bytes reply = WithByte(Request({53, 1, 2, 255}), 0, 2);
    const BootpRequest r = ReadBootpRequest(reply.data(), reply.size());
    EXPECT_TRUE(r.hasFixedFields);
    EXPECT_EQ(r.xid, (XidBytes{0x1A, 0x2B, 0x3C, 0x4D}));
    EXPECT_FALSE(r.messageType);
}

// One overload case: the option 52 value, the bytes written into file and sname, and the expected
// kind, fault and host name.
struct OverloadCase {
    const char* name;
    std::uint8_t overload;
    Bytes file;   // written at 108
    Bytes sname;  // written at 44
    std::string kind;
    std::string fault;
    std::string hostName;
};

TEST(ReadBootpRequest, OptionOverloadReadsFileThenSname) {
    const OverloadCase cases[] = {
        {"type in file", 1, {53, 1, 3, 255}, {}, "DHCPREQUEST", "", "(absent)"},
        {"type in sname", 2, {}, {0, 53, 1, 8, 255}, "DHCPINFORM", "", "(absent)"},
        {"both; file first", 3, {12, 1, 'f', 255}, {12, 1, 's', 53, 1, 1, 255}, "DHCPDISCOVER", "", "f"},
        {"sname not read without the option", 1, {255}, {53, 1, 1, 255}, "BOOTP", "", "(absent)"},
        {"file runs past its field", 1, Sized({}, 126) + Bytes{12, 5}, {}, "invalid",
         "option 12 overruns the file field", "(absent)"},
        {"sname runs past its field", 2, {}, Sized({}, 62) + Bytes{60, 1}, "invalid",
         "option 60 overruns the sname field", "(absent)"},
        {"overload in file is not followed", 1, {52, 1, 2, 255}, {53, 1, 1, 255}, "BOOTP", "", "(absent)"},
    };
    for (const OverloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Option 52 sits at 240 with the case's value. In the RFC 2132 option overload, 1 names
        // file, 2 names sname and 3 names both. The table shows file read before sname when both
        // are named.
        Bytes datagram = Request({52, 1, c.overload, 255});
        // The copies overwrite the zeroed fields and never grow the vector. file's 128 bytes end
        // at 235, just before the cookie.
        std::copy(c.file.begin(), c.file.end(), datagram.begin() + 108);
        std::copy(c.sname.begin(), c.sname.end(), datagram.begin() + 44);
        // In "file runs past its field", tag 12 lands at file offset 126 and its length byte at
        // 127. A length of 5 would need bytes beyond 128, so the fault names the file field rather
        // than the datagram.
        const BootpRequest r = ReadBootpRequest(datagram.data(), datagram.size());
        EXPECT_EQ(RequestKind(r), c.kind);
        EXPECT_EQ(DescribeRequestFault(r), c.fault);
        EXPECT_EQ(Text(r.hostName), c.hostName);
    }
}

TEST(ReadBootpRequest, ATruncatedDatagramsLastOptionIsLeftUnread) {
    // Option 60 claims 40 bytes but only one follows. It runs past the datagram's end.
    const Bytes datagram = Request({53, 1, 1, 12, 2, 'u', '1', 60, 40, 'v'});
    const BootpRequest whole = ReadBootpRequest(datagram.data(), datagram.size());
    EXPECT_EQ(DescribeRequestFault(whole), "option 60 overruns the datagram");
    // The third argument treats the datagram as cut short. The overrunning last option is then
    // dropped without a fault, while the complete options before it are still read.
    const BootpRequest cut = ReadBootpRequest(datagram.data(), datagram.size(), true);
    EXPECT_EQ(RequestKind(cut), "DHCPDISCOVER");
    EXPECT_EQ(Text(cut.hostName), "u1");
    EXPECT_FALSE(cut.vendorClass);
}

}  // namespace
