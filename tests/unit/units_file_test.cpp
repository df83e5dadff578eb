// The units file: what each line becomes, and every fault with its file and line.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "commission/units_file.h"
#include "commission_request.h"
#include "net/hardware_address_text.h"

namespace {

// One unit as the reader should give it. `hw` uses the text HardwareAddressText writes, upper-case
// pairs joined by colons, so "02-00-00-00-00-0a" in a file is expected as "02:00:00:00:00:0A".
struct Expected {
    const char* hw;
    in_addr_t ip;
    in_addr_t mask;
    in_addr_t gateway;
    int line;
    // Stays empty unless the file has a name column and the row fills it; the same holds for
    // `community`.
    const char* name = "";
    const char* community = "";
};

// One file and everything it should give: its units in file order and its faults in the order they
// are reported.
struct FileCase {
    const char* name;
    std::string text;
    bool withDefaults;  // --mask 255.255.0.0 --gateway 192.0.2.254
    std::vector<Expected> units;
    // Each fault as UnitFaultLines writes it: "units.csv:LINE: text", or "units.csv: text" for a
    // fault about the whole file.
    std::vector<std::string> faults;
};

const in_addr_t kMask24 = Ip(255, 255, 255, 0);
const in_addr_t kMask26 = Ip(255, 255, 255, 192);
const in_addr_t kGateway = Ip(192, 0, 2, 1);
const in_addr_t kDefaultMask = Ip(255, 255, 0, 0);
const in_addr_t kDefaultGateway = Ip(192, 0, 2, 254);
// The ending of the fault for an unreadable hardware address; the cases put "units.csv:N: hardware
// address 'TEXT'" before it.
const char kBadHardware[] =
    ": not six hexadecimal bytes, such as 12:34:56:78:9A:BC, 12-34-56-78-9A-BC, 123456789ABC or 1234.5678.9ABC";
const char kPrefixRange[] = ": a unit's subnet has a prefix of 8 to 30 bits";

// The text as UTF-16 with its byte-order mark; the text is ASCII, or UTF-8 up to U+FFFF, or
// holds a code point above it written as a surrogate pair by hand with \uD834-style escapes.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    // The mark comes first, FE FF for big-endian and FF FE for little-endian, then each 16-bit
    // unit in that byte order.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        // For example, 'a' (0x0061) becomes 61 00 little-endian and 00 61 big-endian.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

// Letters of two bytes and of four in UTF-8: the name's limit is in characters.
std::string Cyrillic(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\xD0\x96";  // U+0416
    }
    return text;
}
// Each clef is four bytes and lies outside the BMP, so 63 of them make 252 bytes and still count
// as 63 characters.
std::string Clefs(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\xF0\x9D\x84\x9E";  // U+1D11E
    }
    return text;
}
// Expected's names point at text that outlives the table.
const char* CyrillicName() {
    // A function-local static, built on the first call and kept to the end of the program.
    static const std::string name = Cyrillic(63);
    return name.c_str();
}
const char* ClefName() {
    static const std::string name = Clefs(63);
    return name.c_str();
}

// Returns a fresh table on each call; both reading tests walk it, one reading each file in one
// piece and the other in chunks.
std::vector<FileCase> Cases() {
    const std::string unit1 = "02:00:00:00:00:01,192.0.2.20,255.255.255.0,192.0.2.1";
    // Within one line the table fixes the order of faults: address, hardware address, gateway,
    // mask, then name and community, with a missing gateway told before a missing mask. An address
    // or hardware address repeated counts as a fault only against a line that was taken.
    return {
        // What was read before named columns came, each case as it was.
        {"all four fields",
         "12:34:56:78:9a:bc,192.0.2.20,255.255.255.0,192.0.2.1\n",
         false,
         {{"12:34:56:78:9A:BC", Ip(192, 0, 2, 20), kMask24, kGateway, 1}},
         {}},
        {"header, comments, blank lines, spaces, CRLF",
         "# units of hall 3\r\n"
         "hw,ip,mask,gateway\r\n"
         "\r\n"
         "  12:34:56:78:9A:BC , 192.0.2.20 , 255.255.255.0 , 192.0.2.1  # the first\r\n"
         "   \r\n"
         "02:00:00:00:00:02,192.0.2.21,255.255.255.0,192.0.2.1\r\n",
         false,
         {{"12:34:56:78:9A:BC", Ip(192, 0, 2, 20), kMask24, kGateway, 4},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kMask24, kGateway, 6}},
         {}},
        {"a header in capitals with two fields",
         "HW,IP\n02:00:00:00:00:01,192.0.2.20\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2}},
         {}},
        {"hardware addresses in the forms that --hw takes",
         "02-00-00-00-00-0a,192.0.2.20\n"
         "02000000000B,192.0.2.21\n"
         "0200.0000.000c,192.0.2.22\n",
         true,
         {{"02:00:00:00:00:0A", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 1},
          {"02:00:00:00:00:0B", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 2},
          {"02:00:00:00:00:0C", Ip(192, 0, 2, 22), kDefaultMask, kDefaultGateway, 3}},
         {}},
        {"empty and missing fields take the defaults",
         "02:00:00:00:00:01,192.0.2.20\n"
         "02:00:00:00:00:02,192.0.2.21,,\n"
         "02:00:00:00:00:03,192.0.2.22,255.255.255.0\n"
         "02:00:00:00:00:04,192.0.2.23,,192.0.2.1\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 1},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 2},
          {"02:00:00:00:00:03", Ip(192, 0, 2, 22), kMask24, kDefaultGateway, 3},
          {"02:00:00:00:00:04", Ip(192, 0, 2, 23), kDefaultMask, kGateway, 4}},
         {}},
        {"every fault, each with its line",
         "hw,ip,mask,gateway\n"                                      // 1
         "02:00:00:00:00:01,192.0.2.20,255.255.255.0,192.0.2.1\n"    // 2
         "02:00:00:00:00:02,192.0.2.21,255.255.255.0,192.0.2.1\n"    // 3
         "02:00:00:00:00:03,192.0.2.400,255.255.255.0,192.0.2.1\n"   // 4
         "02:00:00:00:00:4G,192.0.2.24,255.255.255.0,192.0.2.1\n"    // 5
         "02:00:00:00:00:05,192.0.2.25,255.255.255.0,gateway\n"      // 6
         "02:00:00:00:00:06,192.0.2.26,255.255.255.255,192.0.2.1\n"  // 7
         "02:00:00:00:00:07,192.0.2.27,,192.0.2.1\n"                 // 8
         "02:00:00:00:00:01,192.0.2.28,255.255.255.0,192.0.2.1\n"    // 9
         "02:00:00:00:00:08,192.0.2.29\n"                            // 10
         "02:00:00:00:00:09,192.0.2.29,255.255.255.0,192.0.2.1\n"    // 11
         "02:00:00:00:00:0A,192.0.2.21,255.255.255.0,192.0.2.1\n"    // 12
         "02:00:00:00:00:0B\n"                                       // 13
         "02:00:00:00:00:0C,192.0.2.30,255.255.255.0,192.0.2.1,x\n"  // 14
         "hw,ip\n",                                                  // 15
         false,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 2},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kMask24, kGateway, 3},
          {"02:00:00:00:00:09", Ip(192, 0, 2, 29), kMask24, kGateway, 11}},
         {"units.csv:4: address '192.0.2.400': 400 is above 255",
          std::string("units.csv:5: hardware address '02:00:00:00:00:4G'") + kBadHardware,
          "units.csv:6: gateway 'gateway': not four numbers joined by dots",
          std::string("units.csv:7: mask '255.255.255.255'") + kPrefixRange,
          "units.csv:8: no subnet mask: give one on the line or --mask",
          "units.csv:9: hardware address 02:00:00:00:00:01 is on line 2 too",
          "units.csv:10: no default gateway: give one on the line or --gateway",
          "units.csv:10: no subnet mask: give one on the line or --mask",
          "units.csv:12: address 192.0.2.21 is on line 3 too",
          "units.csv:13: expected hw,ip[,mask[,gateway]]",
          "units.csv:14: expected hw,ip[,mask[,gateway]]",
          "units.csv:15: address 'ip': not four numbers joined by dots",
          std::string("units.csv:15: hardware address 'hw'") + kBadHardware,
          "units.csv:15: no default gateway: give one on the line or --gateway",
          "units.csv:15: no subnet mask: give one on the line or --mask"}},
        {"a repeat is of a line that was taken: one that repeats a refused line is read on its own",
         "02:00:00:00:00:01,192.0.2.20\n"
         "02:00:00:00:00:02,192.0.2.20\n"
         "02:00:00:00:00:02,192.0.2.22\n"
         "02:00:00:00:00:01,192.0.2.23\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 1},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 22), kDefaultMask, kDefaultGateway, 3}},
         {"units.csv:2: address 192.0.2.20 is on line 1 too",
          "units.csv:4: hardware address 02:00:00:00:00:01 is on line 1 too"}},
        {"every field's fault in one pass, in the order of the dialog's Go",
         "zz,bad,bad,bad\n"
         "zz,192.0.2.20,bad,bad\n"
         "02:00:00:00:00:01,192.0.2.20,bad,bad\n",
         false,
         {},
         {"units.csv:1: address 'bad': not four numbers joined by dots",
          std::string("units.csv:1: hardware address 'zz'") + kBadHardware,
          "units.csv:1: gateway 'bad': not four numbers joined by dots",
          "units.csv:1: mask 'bad': neither a dotted mask nor a prefix length such as /24",
          std::string("units.csv:2: hardware address 'zz'") + kBadHardware,
          "units.csv:2: gateway 'bad': not four numbers joined by dots",
          "units.csv:2: mask 'bad': neither a dotted mask nor a prefix length such as /24",
          "units.csv:3: gateway 'bad': not four numbers joined by dots",
          "units.csv:3: mask 'bad': neither a dotted mask nor a prefix length such as /24"}},
        {"a missing mask and gateway, and a name and community, told together; the subnet's checks wait "
         "for its fields",
         "hw,ip,mask,gateway,name,community\n"
         "02:00:00:00:00:01,192.0.2.20,,,bell\x07,\n"
         "02:00:00:00:00:02,192.0.2.21,/24,192.0.2.300,x,publ\xC3\xA9\n",
         false,
         {},
         {"units.csv:2: no default gateway: give one on the line or --gateway",
          "units.csv:2: no subnet mask: give one on the line or --mask",
          "units.csv:2: name: not UTF-8 text, or holds a control character",
          "units.csv:3: gateway '192.0.2.300': 300 is above 255",
          "units.csv:3: community 'publ\xC3\xA9': 1 to 32 printable ASCII characters"}},
        {"a spreadsheet's CSV UTF-8: byte-order mark, quoted fields",
         "\xEF\xBB\xBF\"hw\",\"ip\",\"mask\",\"gateway\"\r\n"
         "\"12:34:56:78:9A:BC\",\"192.0.2.35\",\"255.255.255.0\",\"192.0.2.1\"\r\n"
         "02:00:00:00:00:02, \"192.0.2.36\" ,\"\",\r\n",
         true,
         {{"12:34:56:78:9A:BC", Ip(192, 0, 2, 35), kMask24, kGateway, 2},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 36), kDefaultMask, kDefaultGateway, 3}},
         {}},
        {"a stray quote or a mark after the first line is a fault",
         "\"02:00:00:00:00:01,192.0.2.20\n"
         "02:00:00:00:00:02,\"192.0.2.21\n"
         "02:00:00:00:00:03,192.0.2.22\"\n"
         "02:00:00:00:00:04,\"192.0.2\".23\n"
         "\xEF\xBB\xBF" "02:00:00:00:00:05,192.0.2.24\n"
         "02:00:00:00:00:06,\"\"\n",
         true,
         {},
         {std::string("units.csv:1: hardware address '\"02:00:00:00:00:01'") + kBadHardware,
          "units.csv:2: address '\"192.0.2.21': '\"192' is not a decimal number",
          "units.csv:3: address '192.0.2.22\"': '22\"' is not a decimal number",
          "units.csv:4: address '\"192.0.2\".23': '\"192' is not a decimal number",
          std::string("units.csv:5: hardware address '\xEF\xBB\xBF" "02:00:00:00:00:05'") + kBadHardware,
          "units.csv:6: no address"}},
        {"a byte-order mark before a file with no units", "\xEF\xBB\xBF\r\n", false, {}, {"units.csv: no units"}},
        {"nothing but comments", "# no units yet\n\n", false, {}, {"units.csv: no units"}},
        {"a header alone", "hw,ip,mask,gateway\n", false, {}, {"units.csv: no units"}},
        {"an empty file", "", false, {}, {"units.csv: no units"}},

        // Strict addresses: what inet_addr would take in other ways is a fault that says why.
        {"addresses: four decimal parts 0 to 255, no leading zeros, no short forms",
         "02:00:00:00:00:01,192.0.2.021\n"     // 1: octal to inet_addr: 192.0.2.17
         "02:00:00:00:00:02,192.0.2\n"         // 2
         "02:00:00:00:00:03,3221226004\n"      // 3: 192.0.2.20 as one number
         "02:00:00:00:00:04,0xC0.0.2.20\n"     // 4
         "02:00:00:00:00:05,192.0.2.256\n"     // 5
         "02:00:00:00:00:06,192.0.2.20.1\n"    // 6
         "02:00:00:00:00:07,192..2.20\n"       // 7
         "02:00:00:00:00:08,192.0.2.+20\n"     // 8
         "02:00:00:00:00:09,192.0.2.1000\n"    // 9
         "02:00:00:00:00:0A, 192.0.2.0 \n"     // 10: the network of the default /16 is 192.0.0.0
         "02:00:00:00:00:0B,127.0.0.5\n"       // 11
         "02:00:00:00:00:0C,224.0.0.5\n"       // 12
         "02:00:00:00:00:0D,0.1.2.3\n"         // 13
         "02:00:00:00:00:0E,240.0.0.1\n"       // 14
         "02:00:00:00:00:0F,192.0.2.20,255.255.255.0,192.0.2.01\n",  // 15
         true,
         {{"02:00:00:00:00:0A", Ip(192, 0, 2, 0), kDefaultMask, kDefaultGateway, 10}},
         {"units.csv:1: address '192.0.2.021': '021' starts with a zero, which some programs read as octal",
          "units.csv:2: address '192.0.2': not four numbers joined by dots",
          "units.csv:3: address '3221226004': not four numbers joined by dots",
          "units.csv:4: address '0xC0.0.2.20': '0xC0' is not a decimal number",
          "units.csv:5: address '192.0.2.256': 256 is above 255",
          "units.csv:6: address '192.0.2.20.1': not four numbers joined by dots",
          "units.csv:7: address '192..2.20': not four numbers joined by dots",
          "units.csv:8: address '192.0.2.+20': '+20' is not a decimal number",
          "units.csv:9: address '192.0.2.1000': 1000 is above 255",
          "units.csv:11: address 127.0.0.5 is a loopback address",
          "units.csv:12: address 224.0.0.5 is a multicast address",
          "units.csv:13: address 0.1.2.3 is in 0.0.0.0/8, which names no host",
          "units.csv:14: address 240.0.0.1 is reserved (240.0.0.0/4)",
          "units.csv:15: gateway '192.0.2.01': '01' starts with a zero, which some programs read as octal"}},
        {"masks: contiguous, dotted or a prefix length of 8 to 30",
         "02:00:00:00:00:01,192.0.2.20,/26,192.0.2.1\n"          // 1
         "02:00:00:00:00:02,192.0.2.21,26,192.0.2.1\n"           // 2
         "02:00:00:00:00:03,192.0.2.22,255.255.255.192,192.0.2.1\n"  // 3
         "02:00:00:00:00:04,10.1.2.3,/8,10.0.0.1\n"              // 4
         "02:00:00:00:00:05,192.0.2.5,/30,192.0.2.6\n"           // 5
         "02:00:00:00:00:06,192.0.2.30,/31,192.0.2.1\n"          // 6
         "02:00:00:00:00:07,192.0.2.31,7,192.0.2.1\n"            // 7
         "02:00:00:00:00:08,192.0.2.32,255.0.255.0,192.0.2.1\n"  // 8
         "02:00:00:00:00:09,192.0.2.33,0.0.0.0,192.0.2.1\n"      // 9
         "02:00:00:00:00:0A,192.0.2.34,/2a,192.0.2.1\n"          // 10
         "02:00:00:00:00:0B,192.0.2.35,/,192.0.2.1\n"            // 11
         "02:00:00:00:00:0C,192.0.2.36,026,192.0.2.1\n"          // 12
         "02:00:00:00:00:0D,192.0.2.37,/100,192.0.2.1\n"         // 13
         "02:00:00:00:00:0E,192.0.2.38,255.255.255.224 ,192.0.2.33\n",  // 14
         false,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask26, kGateway, 1},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kMask26, kGateway, 2},
          {"02:00:00:00:00:03", Ip(192, 0, 2, 22), kMask26, kGateway, 3},
          {"02:00:00:00:00:04", Ip(10, 1, 2, 3), Ip(255, 0, 0, 0), Ip(10, 0, 0, 1), 4},
          {"02:00:00:00:00:05", Ip(192, 0, 2, 5), Ip(255, 255, 255, 252), Ip(192, 0, 2, 6), 5},
          {"02:00:00:00:00:0E", Ip(192, 0, 2, 38), Ip(255, 255, 255, 224), Ip(192, 0, 2, 33), 14}},
         {std::string("units.csv:6: mask '/31'") + kPrefixRange,
          std::string("units.csv:7: mask '7'") + kPrefixRange,
          "units.csv:8: mask '255.0.255.0': not a contiguous mask (ones, then zeros)",
          std::string("units.csv:9: mask '0.0.0.0'") + kPrefixRange,
          "units.csv:10: mask '/2a': neither a dotted mask nor a prefix length such as /24",
          "units.csv:11: mask '/': neither a dotted mask nor a prefix length such as /24",
          "units.csv:12: mask '026': '026' starts with a zero, which some programs read as octal",
          std::string("units.csv:13: mask '/100'") + kPrefixRange}},
        {"dotted masks at the limits read as their prefixes: 255.0.0.0 as /8, 255.255.255.252 as /30",
         "02:00:00:00:00:01,10.1.2.3,255.0.0.0,10.0.0.1\n"           // 1
         "02:00:00:00:00:02,192.0.2.5,255.255.255.252,192.0.2.6\n"   // 2
         "02:00:00:00:00:03,10.1.2.4,254.0.0.0,10.0.0.1\n"           // 3: /7
         "02:00:00:00:00:04,192.0.2.9,255.255.255.254,192.0.2.8\n",  // 4: /31
         false,
         {{"02:00:00:00:00:01", Ip(10, 1, 2, 3), Ip(255, 0, 0, 0), Ip(10, 0, 0, 1), 1},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 5), Ip(255, 255, 255, 252), Ip(192, 0, 2, 6), 2}},
         {std::string("units.csv:3: mask '254.0.0.0'") + kPrefixRange,
          std::string("units.csv:4: mask '255.255.255.254'") + kPrefixRange}},
        {"the subnet: no network or broadcast address; a gateway in it that is not the unit",
         "02:00:00:00:00:01,192.0.2.64,/26,192.0.2.65\n"    // 1
         "02:00:00:00:00:02,192.0.2.127,/26,192.0.2.65\n"   // 2
         "02:00:00:00:00:03,192.0.2.0,/24,192.0.2.1\n"      // 3
         "02:00:00:00:00:04,192.0.2.255,/24,192.0.2.1\n"    // 4
         "02:00:00:00:00:05,192.0.2.70,/26,192.0.2.1\n"     // 5: the gateway in the /26 below
         "02:00:00:00:00:06,192.0.2.70,/26,198.51.100.1\n"  // 6
         "02:00:00:00:00:07,192.0.2.70,/26,192.0.2.70\n"    // 7
         "02:00:00:00:00:08,192.0.2.70,/26,192.0.2.64\n"    // 8
         "02:00:00:00:00:09,192.0.2.70,/26,192.0.2.127\n"   // 9
         "02:00:00:00:00:0A,192.0.2.126,/26,192.0.2.65\n"   // 10: the last host of the /26
         "02:00:00:00:00:0B,192.0.2.65,/26,192.0.2.126\n",  // 11: the first
         false,
         {{"02:00:00:00:00:0A", Ip(192, 0, 2, 126), kMask26, Ip(192, 0, 2, 65), 10},
          {"02:00:00:00:00:0B", Ip(192, 0, 2, 65), kMask26, Ip(192, 0, 2, 126), 11}},
         {"units.csv:1: address 192.0.2.64 is the network address of 192.0.2.64/26: no unit can have it",
          "units.csv:2: address 192.0.2.127 is the broadcast address of 192.0.2.64/26: no unit can have it",
          "units.csv:3: address 192.0.2.0 is the network address of 192.0.2.0/24: no unit can have it",
          "units.csv:4: address 192.0.2.255 is the broadcast address of 192.0.2.0/24: no unit can have it",
          "units.csv:5: gateway 192.0.2.1 is outside the unit's subnet 192.0.2.64/26: the unit could not reach it",
          "units.csv:6: gateway 198.51.100.1 is outside the unit's subnet 192.0.2.64/26: the unit could not reach it",
          "units.csv:7: gateway 192.0.2.70 is the unit's own address",
          "units.csv:8: gateway 192.0.2.64 is the network address of 192.0.2.64/26, not a router's",
          "units.csv:9: gateway 192.0.2.127 is the broadcast address of 192.0.2.64/26, not a router's"}},
        {"a default mask or gateway is checked against each unit",
         "02:00:00:00:00:01,192.168.0.20\n"  // outside 192.0.0.0/16, where the default gateway is
         "02:00:00:00:00:02,192.0.255.255\n",
         true,
         {},
         {"units.csv:1: gateway 192.0.2.254 is outside the unit's subnet 192.168.0.0/16: the unit could not reach it",
          "units.csv:2: address 192.0.255.255 is the broadcast address of 192.0.0.0/16: no unit can have it"}},

        // Headers: the columns in any order, by any of their names.
        {"a header names the columns in any order, with ';'",
         "Name;IP Address;MAC;Prefix;Router\n"
         "Pump 3;192.0.2.70;02:00:00:00:00:01;/26;192.0.2.65\n"
         "\"Pump 4; north\";192.0.2.71;02:00:00:00:00:02;26;192.0.2.65\n"
         "Valve #7;192.0.2.72;02:00:00:00:00:03;;\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 70), kMask26, Ip(192, 0, 2, 65), 2, "Pump 3"},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 71), kMask26, Ip(192, 0, 2, 65), 3, "Pump 4; north"},
          {"02:00:00:00:00:03", Ip(192, 0, 2, 72), kDefaultMask, kDefaultGateway, 4, "Valve #7"}},
         {}},
        {"every name of every column, other columns ignored, tabs",
         "Serial\tmac_address\tHOSTNAME\tip address\tSubnet Mask\tDefault_Gateway\tCommunity\tRack\n"
         "A17\t02:00:00:00:00:01\tplc-1\t192.0.2.20\t255.255.255.0\t192.0.2.1\tpriv01\t3\n"
         "A18\t02:00:00:00:00:02\t\t192.0.2.21\t\t\t\t\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 2, "plc-1", "priv01"},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 3}},
         {}},
        {"the other names: hardware address, address, netmask, gateway, label, device",
         "hardware address,address,netmask,gateway,label\n"
         "02:00:00:00:00:01,192.0.2.20,/24,192.0.2.1,a\n"
         "device,hw,ip\n"  // only the first row can be a header
         "b,02:00:00:00:00:02,192.0.2.21\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 2, "a"}},
         {"units.csv:3: address 'hw': not four numbers joined by dots",
          std::string("units.csv:3: hardware address 'device'") + kBadHardware,
          "units.csv:3: mask 'ip': neither a dotted mask nor a prefix length such as /24",
          "units.csv:4: address '02:00:00:00:00:02': not four numbers joined by dots",
          std::string("units.csv:4: hardware address 'b'") + kBadHardware,
          "units.csv:4: mask '192.0.2.21': not a contiguous mask (ones, then zeros)"}},
        {"device",
         "device,hw,ip\nb,02:00:00:00:00:02,192.0.2.21\n",
         true,
         {{"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 2, "b"}},
         {}},
        {"and more: router, default gateway, ip, hw",
         "router,HW,ip\n192.0.2.1,02:00:00:00:00:01,192.0.2.20\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kGateway, 2}},
         {}},
        {"a header that names a column twice, or lacks one a unit needs",
         "mac,Hardware_Address,ip\n" + unit1 + "\n",
         false,
         {},
         {"units.csv:1: header: 'mac' and 'Hardware_Address' both name the hardware address (hw, mac, mac "
          "address, hardware address)"}},
        {"a header without the address",
         "name,mac\nx,02:00:00:00:00:01\n",
         false,
         {},
         {"units.csv:1: header: no column for the address (ip, address, ip address)"}},
        {"a header without the hardware address",
         "# first a comment\nip,name\n192.0.2.20,x\n",
         false,
         {},
         {"units.csv:2: header: no column for the hardware address (hw, mac, mac address, hardware address)"}},
        {"a row with more fields than the header names",
         "ip,mac\n192.0.2.20,02:00:00:00:00:01,,\n192.0.2.21,02:00:00:00:00:02,/24\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2}},
         {"units.csv:3: 3 fields, where the header names 2 columns"}},
        {"names and communities: printable UTF-8 up to 63 characters, 1 to 32 printable characters",
         "hw,ip,name,community\n"
         "02:00:00:00:00:01,192.0.2.20,Pumpe S\xC3\xBC" "d,public\n"                    // 2
         "02:00:00:00:00:02,192.0.2.21," + Repeated('n', 63) + ",\n"                 // 3
         "02:00:00:00:00:03,192.0.2.22," + Repeated('n', 64) + ",\n"                 // 4
         "02:00:00:00:00:05,192.0.2.24,\"bell\x07\",\n"                              // 5
         "02:00:00:00:00:06,192.0.2.25,x," + Repeated('p', 33) + "\n"                // 7
         "02:00:00:00:00:07,192.0.2.26,x,publ\xC3\xA9\n",                             // 8
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2, "Pumpe S\xC3\xBC" "d", "public"},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 3,
           "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}},
         {"units.csv:4: name 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...': longer than 63 characters",
          "units.csv:5: name: not UTF-8 text, or holds a control character",
          "units.csv:6: community 'ppppppppppppppppppppppppppppppppp': 1 to 32 printable ASCII characters",
          "units.csv:7: community 'publ\xC3\xA9': 1 to 32 printable ASCII characters"}},
        {"a name's limit counts characters: 63 Cyrillic letters (126 bytes), or 63 beyond the BMP, are a name; "
         "64 are not, and the echo is not cut inside a letter",
         "hw,ip,name\n"
         "02:00:00:00:00:01,192.0.2.20," + Cyrillic(63) + "\n"
         "02:00:00:00:00:02,192.0.2.21," + Clefs(63) + "\n"
         "02:00:00:00:00:03,192.0.2.22," + Cyrillic(64) + "\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2, CyrillicName()},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 3, ClefName()}},
         {"units.csv:4: name '" + Cyrillic(20) + "...': longer than 63 characters"}},

        // A file in neither UTF-8 nor UTF-16: told once, with the hint, and its lines read as
        // Windows-1252 so that their other faults come in the same pass.
        {"Windows-1252: the first byte that is not UTF-8 read as its character",
         "hw;ip;name\n"
         "02:00:00:00:00:01;192.0.2.20;Pumpe S\xFC" "d\n"
         "02:00:00:00:00:02;192.0.2.21;Caf\xE9 \x80\n"
         "02:00:00:00:00:03;192.0.2.400;K\xFChler\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2, "Pumpe S\xC3\xBC" "d"},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 3, "Caf\xC3\xA9 \xE2\x82\xAC"}},
         {"units.csv:2: not UTF-8 or UTF-16 text: byte 0xFC at column 37 reads as '\xC3\xBC' in Windows-1252; save "
          "the file as UTF-8 (\"CSV UTF-8\" in a spreadsheet)",
          "units.csv:4: address '192.0.2.400': 400 is above 255"}},
        {"a byte that Windows-1252 leaves undefined: no character named",
         "hw,ip,name\n02:00:00:00:00:01,192.0.2.20,a\x81\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2, "a\xEF\xBF\xBD"}},
         {"units.csv:2: not UTF-8 or UTF-16 text: byte 0x81 at column 31; save the file as UTF-8 (\"CSV UTF-8\" in "
          "a spreadsheet)"}},
        {"a truncated UTF-8 letter after a valid one, in a file with the UTF-8 mark",
         "\xEF\xBB\xBFhw,ip,name\n02:00:00:00:00:01,192.0.2.20,\xC3\xBC\xC3\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2, "\xC3\x83\xC2\xBC\xC3\x83"}},
         {"units.csv:2: not UTF-8 or UTF-16 text: byte 0xC3 at column 32 reads as '\xC3\x83' in Windows-1252; save "
          "the file as UTF-8 (\"CSV UTF-8\" in a spreadsheet)"}},
        {"a name holding DEL or a C1 control is refused; a no-break space is text",
         "hw,ip,name\n"
         "02:00:00:00:00:01,192.0.2.20,pump\x7F" "3\n"        // 2
         "02:00:00:00:00:02,192.0.2.21,pump \xC2\x9B" "3\n"   // 3: U+009B, the terminal's CSI
         "02:00:00:00:00:03,192.0.2.22,pump \xC2\xA0" "3\n",  // 4: U+00A0, the first after C1
         true,
         {{"02:00:00:00:00:03", Ip(192, 0, 2, 22), kDefaultMask, kDefaultGateway, 4, "pump \xC2\xA0" "3"}},
         {"units.csv:2: name: not UTF-8 text, or holds a control character",
          "units.csv:3: name: not UTF-8 text, or holds a control character"}},

        // Separators, empty rows, encodings.
        {"';' and tab without a header, chosen on the first row",
         "# comments first, with, commas\n"
         "02:00:00:00:00:01;192.0.2.20;/24;192.0.2.1\n"
         "02:00:00:00:00:02;192.0.2.21\n"
         "02:00:00:00:00:03,192.0.2.22\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 2},
          {"02:00:00:00:00:02", Ip(192, 0, 2, 21), kDefaultMask, kDefaultGateway, 3}},
         {"units.csv:4: expected hw,ip[,mask[,gateway]]"}},
        {"';' chosen when the first row's commas are all in quotes",
         "hw;ip;\"Location, hall, rack\"\n"
         "02:00:00:00:00:01;192.0.2.20;\"hall 3, rack 1\"\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2}},
         {}},
        {"tabs", "02:00:00:00:00:01\t192.0.2.20\t24\t192.0.2.1\n", false,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 1}}, {}},
        {"rows of separators and blanks are skipped",
         "hw,ip\n,,,\n , ,\n" + unit1.substr(0, 29) + "\n\"\",\"\"\n;;;\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 4}},
         {"units.csv:6: expected hw,ip[,mask[,gateway]]"}},
        {"UTF-16 little-endian with its mark, CRLF, a name beyond the BMP",
         Utf16(u"mac\tip\tname\r\n02:00:00:00:00:01\t192.0.2.20\tM\u00FChle \U0001D11E\r\n", false),
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2,
           "M\xC3\xBChle \xF0\x9D\x84\x9E"}},
         {}},
        {"UTF-16 big-endian with its mark, no newline at the end",
         Utf16(u"02:00:00:00:00:01,192.0.2.20,/24,192.0.2.1\n02:00:00:00:00:02,192.0.2.021", true),
         false,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 1}},
         {"units.csv:2: address '192.0.2.021': '021' starts with a zero, which some programs read as octal",
          "units.csv:2: no default gateway: give one on the line or --gateway",
          "units.csv:2: no subnet mask: give one on the line or --mask"}},
        {"UTF-16 with a lone surrogate: the replacement character, which no address takes",
         Utf16(u"hw,ip,name\n02:00:00:00:00:01,192.0.2.20,a\xD800" u"b\n02:00:00:00:00:02,192.0.2.2\xDC00\n", false),
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 2, "a\xEF\xBF\xBD" "b"}},
         {"units.csv:3: address '192.0.2.2\xEF\xBF\xBD': '2\xEF\xBF\xBD' is not a decimal number"}},
        {"UTF-16 without its mark: a NUL, and the rest is not read",
         Utf16(u"02:00:00:00:00:01,192.0.2.20\n", false).substr(2),
         true,
         {},
         {"units.csv:1: a NUL byte: this is not a text file (UTF-16 needs its byte-order mark); the rest was not read"}},
        {"a NUL byte in a line: a fault, not the end of the address",
         unit1 + "\n" + std::string("02:00:00:00:00:02,198.51.100.12\0junk\n", 37) + "02:00:00:00:00:03,192.0.2.22\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 1}},
         {"units.csv:2: a NUL byte: this is not a text file (UTF-16 needs its byte-order mark); the rest was not read"}},
        {"a NUL in UTF-16",
         Utf16(std::u16string(u"02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,192.0.2.21") + u'\0' + u"x\n", false),
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kDefaultMask, kDefaultGateway, 1}},
         {"units.csv:2: a NUL character: this is not a units file; the rest was not read"}},
        {"a line of 4096 bytes and CRLF is read; one byte more is a fault; the next line is read",
         unit1 + Repeated(' ', 4096 - unit1.size()) + "\r\n" + "02:00:00:00:00:02,192.0.2.21" +
             Repeated(' ', 4097 - 28) + "\n" + "02:00:00:00:00:03,192.0.2.22\n",
         true,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 1},
          {"02:00:00:00:00:03", Ip(192, 0, 2, 22), kDefaultMask, kDefaultGateway, 3}},
         {"units.csv:2: longer than 4096 bytes: not a units file's line"}},
        {"a megabyte line",
         "# " + Repeated('x', 1 << 20) + "\n" + unit1 + "\n" + Repeated('y', 1 << 20),
         false,
         {{"02:00:00:00:00:01", Ip(192, 0, 2, 20), kMask24, kGateway, 2}},
         {"units.csv:1: longer than 4096 bytes: not a units file's line",
          "units.csv:3: longer than 4096 bytes: not a units file's line"}},
        {"a UTF-16 mark alone", "\xFF\xFE", false, {}, {"units.csv: no units"}},
    };
}

// Faults are compared first, as whole lines, so a failing case shows what the reader said;
// ASSERT_EQ on the count then stops before the loop reads past the units there are.
void ExpectFile(const UnitsFile& file, const FileCase& c) {
    EXPECT_EQ(UnitFaultLines(file.name, file.faults), c.faults);
    ASSERT_EQ(file.units.size(), c.units.size());
    for (std::size_t i = 0; i < c.units.size(); ++i) {
        // The comparison goes through HardwareAddressText, so Expected's `hw` must be in its
        // upper-case colon form.
        EXPECT_EQ(HardwareAddressText(file.units[i].hardwareAddress), c.units[i].hw);
        EXPECT_EQ(file.units[i].ipAddress, c.units[i].ip);
        EXPECT_EQ(file.units[i].subnetMask, c.units[i].mask);
        EXPECT_EQ(file.units[i].gateway, c.units[i].gateway);
        EXPECT_EQ(file.units[i].line, c.units[i].line);
        EXPECT_EQ(file.units[i].name, c.units[i].name);
        EXPECT_EQ(file.units[i].options.community, c.units[i].community);
    }
}

// Without `given`, both fields stay unset, so a row with no mask or gateway of its own is a fault.
UnitDefaults Defaults(bool given) {
    UnitDefaults defaults;
    if (given) {
        defaults.subnetMask = kDefaultMask;
        defaults.gateway = kDefaultGateway;
    }
    return defaults;
}

TEST(ReadUnitsFile, ReadsEachLineOrReportsItsFault) {
    for (const FileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        // Each case is read from one stream in a single call.
        ExpectFile(ReadUnitsFile(in, "units.csv", Defaults(c.withDefaults)), c);
    }
}

// The reader keeps its place across chunks: a file given a byte at a time, or cut anywhere in a
// byte-order mark, a UTF-16 character or a CRLF, reads as in one piece.
TEST(ReadUnitsFile, ReadsTheSameInChunksOfAnySize) {
    for (const FileCase& c : Cases()) {
        // Skips texts over 20000 bytes, which in the table is only the megabyte case; fed a byte
        // at a time, it would take over two million calls.
        if (c.text.size() > 20000) {
            continue;
        }
        // A chunk of 1 cuts at every byte, while 2, 3 and 7 put the cuts at other phases. This
        // splits a two-byte UTF-16 unit, the three-byte UTF-8 mark or a CRLF in more than one way.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            // A new reader for each chunk size, checked by ExpectFile against the same case as the
            // one-piece read above, so both ways must give the same units and faults.
            UnitsFileReader reader("units.csv", Defaults(c.withDefaults));
            for (std::size_t at = 0; at < c.text.size(); at += chunk) {
                // Feed gives false once the reader takes no more, as after the hundredth faulty
                // line below; the loop stops there, and Finish still gives what was read. std::min
                // trims the last chunk to the bytes left.
                if (!reader.Feed(c.text.data() + at, std::min(chunk, c.text.size() - at))) {
                    break;
                }
            }
            ExpectFile(reader.Finish(), c);
        }
    }
}

TEST(ReadUnitsFile, StopsReadingAfterAHundredFaultyLines) {
    // 150 lines, each the single field "y", so every one of them is a faulty line.
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += "y\n";
    }
    UnitsFileReader reader("units.csv", {});
    // 98 lines and a half: the hundredth fault is still to come.
    EXPECT_TRUE(reader.Feed(text.data(), 197));
    EXPECT_FALSE(reader.Feed(text.data() + 197, text.size() - 197));
    const UnitsFile file = reader.Finish();
    ASSERT_EQ(file.faults.size(), kMostFaults + 1);
    EXPECT_EQ(UnitFaultLine(file.name, file.faults[99]), "units.csv:100: expected hw,ip[,mask[,gateway]]");
    EXPECT_EQ(UnitFaultLine(file.name, file.faults[100]), "units.csv: 100 faulty lines; the rest was not read");
}

// The cap counts lines, not faults: a hundred rows without mask and gateway are two hundred
// faults, each said, and the row after them is not read; a file that is not UTF-8 says so once.
TEST(ReadUnitsFile, CapsFaultyLinesNotFaults) {
    std::string text;
    // 120 rows follow the header, all with the same hardware address. Each is refused for lacking
    // a mask and gateway, so no row is taken and none counts as a repeat. Each name is "Caf"
    // followed by byte E9, which is not UTF-8.
    for (int i = 0; i < 120; ++i) {
        text += "Caf\xE9,02:00:00:00:00:01," + std::string("192.0.2.") + std::to_string(i + 2) + "\n";
    }
    std::istringstream in("name,hw,ip\n" + text);
    const UnitsFile file = ReadUnitsFile(in, "units.csv", {});
    ASSERT_EQ(file.faults.size(), 1 + 2 * kMostFaults + 1);
    EXPECT_EQ(file.faults[0].kind, UnitFaultKind::kNotUtf8);
    EXPECT_EQ(UnitFaultLine(file.name, file.faults[199]), "units.csv:101: no default gateway: give one on the line or --gateway");
    EXPECT_EQ(UnitFaultLine(file.name, file.faults[200]), "units.csv:101: no subnet mask: give one on the line or --mask");
    EXPECT_EQ(UnitFaultLine(file.name, file.faults[201]), "units.csv: 100 faulty lines; the rest was not read");
}

// A unit listed twice is a faulty line like any other: the lines twice share the one cap with the
// rest, and the lines past it are counted, not each said.
TEST(ReadUnitsFile, CountsUnitsTwicePastTheCapOfFaults) {
    struct Case {
        const char* name;
        int badLines;    // lines that fail on their own, first
        int sameLines;   // then the one unit on as many lines
        // The faults told one by one, plus one that counts the rest if any are left over.
        std::size_t faults;
        // The text of the last fault, as UnitFaultLine writes it.
        const char* last;
    };
    const Case cases[] = {
        {"a few lines twice", 0, 3, 2, "units.csv:3: hardware address 02:00:00:00:00:01 is on line 1 too"},
        {"a hundred and one lines of one unit", 0, 101, 100,
         "units.csv:101: hardware address 02:00:00:00:00:01 is on line 1 too"},
        {"a thousand lines of one unit", 0, 1000, 101, "units.csv: (and 899 more lines listing a unit twice)"},
        {"faulty lines first", 60, 500, 101, "units.csv: (and 459 more lines listing a unit twice)"},
        {"one past the cap", 0, 102, 101, "units.csv: (and 1 more line listing a unit twice)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < c.badLines; ++i) {
            text += "y\n";
        }
        for (int i = 0; i < c.sameLines; ++i) {
            // Every copy is the same unit, hardware address and address alike, yet each repeated
            // line gives one fault, for its hardware address: three copies give two faults.
            text += "02:00:00:00:00:01,192.0.2.20,255.255.255.0,192.0.2.1\n";
        }
        std::istringstream in(text);
        const UnitsFile file = ReadUnitsFile(in, "units.csv", {});
        ASSERT_EQ(file.faults.size(), c.faults);
        EXPECT_EQ(UnitFaultLine(file.name, file.faults.back()), c.last);
    }
}

// A fault is a value: its kind, its line, and the place on the line of the field it is in (0 for
// the line as a whole), whichever order the header gives the columns.
TEST(ReadUnitsFile, EachFaultSaysItsKindAndColumn) {
    struct Case {
        const char* name;
        std::string text;
        bool withDefaults;
        UnitFaultKind kind;
        int line;
        int column;
    };
    const Case cases[] = {
        {"an address", "02:00:00:00:00:01,192.0.2.400\n", true, UnitFaultKind::kAddressUnread, 1, 2},
        {"a hardware address in the third column", "name,ip,hw\nx,192.0.2.20,zz\n", true,
         UnitFaultKind::kHardwareAddressUnread, 2, 3},
        {"a name", "hw,ip,name\n02:00:00:00:00:01,192.0.2.20,bell\x07\n", true, UnitFaultKind::kNameNotText, 2, 3},
        {"a community", "community,hw,ip\npubl\xC3\xA9,02:00:00:00:00:01,192.0.2.20\n", true,
         UnitFaultKind::kCommunityUnfit, 2, 1},
        {"a gateway that is not given: its place among hw,ip,mask,gateway", "02:00:00:00:00:01,192.0.2.20,/24\n",
         false, UnitFaultKind::kNoGateway, 1, 4},
        {"a gateway that the header has no column for", "ip,hw,mask\n192.0.2.20,02:00:00:00:00:01,/24\n", false,
         UnitFaultKind::kNoGateway, 2, 0},
        {"a hardware address twice", "02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:01,192.0.2.21\n", true,
         UnitFaultKind::kHardwareAddressTwice, 2, 1},
        {"an address twice", "ip,mac\n192.0.2.20,02:00:00:00:00:01\n192.0.2.20,02:00:00:00:00:02\n", true,
         UnitFaultKind::kAddressTwice, 3, 1},
        {"a header naming a column twice", "mac,hw,ip\n", false, UnitFaultKind::kHeaderColumnTwice, 1, 2},
        {"a header without the address", "hw,name\n", false, UnitFaultKind::kHeaderColumnMissing, 1, 0},
        {"a field past the four", "02:00:00:00:00:01,192.0.2.20,,,x\n", true, UnitFaultKind::kNotPositional, 1, 5},
        {"a field past the header's", "ip,hw\n192.0.2.20,02:00:00:00:00:01,x\n", true,
         UnitFaultKind::kMoreFieldsThanColumns, 2, 3},
        {"a line of one field", "y\n", true, UnitFaultKind::kNotPositional, 1, 0},
        {"no units", "# none yet\n", true, UnitFaultKind::kNoUnits, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        const UnitsFile file = ReadUnitsFile(in, "units.csv", Defaults(c.withDefaults));
        // Each text is made to give exactly one fault, so index 0 is the one checked.
        ASSERT_EQ(file.faults.size(), 1u);
        EXPECT_EQ(file.faults[0].kind, c.kind);
        EXPECT_EQ(file.faults[0].line, c.line);
        EXPECT_EQ(file.faults[0].column, c.column);
    }
}

TEST(ReadUnitsFile, ReportsAFailedReadInsteadOfNoUnits) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to open a folder as a file: its read cannot fail after the open";
#else
    // On POSIX systems, opening "/" as a stream succeeds, and the read from it then fails with
    // EISDIR.
    std::ifstream directory("/");
    ASSERT_TRUE(directory.is_open());
    const UnitsFile file = ReadUnitsFile(directory, "/", {});
    EXPECT_EQ(file.readError, EISDIR);
    // A failed read is reported only through readError: not as a fault, and not as "no units".
    EXPECT_TRUE(file.faults.empty());
    EXPECT_TRUE(file.units.empty());
#endif
}

TEST(ReadUnitsFile, ReadsTenThousandUnits) {
    std::ostringstream text;
    for (int i = 0; i < 10000; ++i) {
        char line[64];
        // From 198.18.1.0: 198.18.0.0 is the network address of 198.18.0.0/15.
        std::snprintf(line, sizeof line, "02:00:00:00:%02X:%02X,198.18.%d.%d,255.254.0.0,198.18.0.1\n", i / 256,
                      i % 256, i / 256 + 1, i % 256);
        text << line;
    }
    std::istringstream in(text.str());
    const UnitsFile file = ReadUnitsFile(in, "units.csv", {});
    EXPECT_TRUE(file.faults.empty());
    EXPECT_EQ(file.units.size(), 10000u);
}

// --mask and --gateway, and the single unit of --hw, --ip, --mask and --gateway, by the same rules.
TEST(ReadDefault, TakesWhatTheFileTakes) {
    struct Case {
        const char* option;
        const char* text;
        // What ReadDefault leaves in the default: nullopt when the text is refused.
        std::optional<in_addr_t> value;
        // Empty when the text is taken.
        const char* fault;
    } const cases[] = {
        {"mask", "255.255.255.0", kMask24, ""},
        {"mask", "/26", kMask26, ""},
        {"mask", "26", kMask26, ""},
        {"mask", "255.255.255.255", std::nullopt, "--mask '255.255.255.255': a unit's subnet has a prefix of 8 to 30 bits"},
        {"mask", "24.0", std::nullopt, "--mask '24.0': not four numbers joined by dots"},
        {"gateway", "192.0.2.1", kGateway, ""},
        {"gateway", "192.0.2.01", std::nullopt,
         "--gateway '192.0.2.01': '01' starts with a zero, which some programs read as octal"},
        {"gateway", "24", std::nullopt, "--gateway '24': not four numbers joined by dots"},
        {"gateway", "127.0.0.1", std::nullopt, "--gateway 127.0.0.1 is a loopback address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        UnitDefaults defaults;
        // The fault names its option, as in "--mask '24.0': not four numbers joined by dots", and
        // the default is set only when the text is taken.
        EXPECT_EQ(ReadDefault(c.option, c.text, defaults), c.fault);
        // Checks the default that the option names.
        EXPECT_EQ(std::string(c.option) == "mask" ? defaults.subnetMask : defaults.gateway, c.value);
    }
    UnitSettings unit;
    // ConvertUnit takes the four texts of a single unit and the defaults, fills `unit`, and gives
    // "" when all four are taken; "/26" gives 255.255.255.192.
    EXPECT_EQ(ConvertUnit("02:00:00:00:00:01", "192.0.2.70", "/26", "192.0.2.65", {}, unit), "");
    EXPECT_EQ(unit.subnetMask, kMask26);
    // "24" reads as /24, and the gateway equals the address: the fault text is the same as the
    // file's, with no file and line before it.
    EXPECT_EQ(ConvertUnit("02:00:00:00:00:01", "192.0.2.70", "24", "192.0.2.70", {}, unit),
              "gateway 192.0.2.70 is the unit's own address");
}

}  // namespace

// What a saved list and a report follow: the first row's separator, the encoding and the mark.
TEST(ReadUnitsFile, KeepsTheFormItWasWrittenIn) {
    struct FormCase {
        const char* name;
        std::string text;
        TextForm form;
    };
    const std::string row = "02:00:00:00:00:01,192.0.2.10,255.255.255.0,192.0.2.1\n";
    // Twelve bytes: the FF FE mark, then "02:00" as little-endian units. The literal is cut into
    // pieces so that "\xFE" does not take the following "0" as a hex digit and no "\0" takes a
    // following "0" as an octal digit; the explicit length keeps the NULs.
    const std::string utf16le("\xFF\xFE" "0\0002\0:\0" "0\0" "0\0", 12);
    // The UTF-16 case's twelve bytes hold no separator and still give ',' with the mark set, while
    // the plain-commas case has no mark and gives false.
    const FormCase cases[] = {
        {"plain commas", row, {',', TextEncoding::kUtf8, false}},
        {"semicolons with a mark", "\xEF\xBB\xBFhw;ip;mask;gateway\r\n02:00:00:00:00:01;192.0.2.10;24;192.0.2.1\r\n",
         {';', TextEncoding::kUtf8, true}},
        {"tabs", "hw\tip\tmask\tgateway\n02:00:00:00:00:01\t192.0.2.10\t24\t192.0.2.1\n",
         {'\t', TextEncoding::kUtf8, false}},
        {"UTF-16, little end first", utf16le, {',', TextEncoding::kUtf16Le, true}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        // Only the form is checked; the units and faults of each text do not matter here.
        const TextForm form = ReadUnitsFile(in, "units.csv", Defaults(true)).form;
        EXPECT_EQ(form.separator, c.form.separator);
        EXPECT_EQ(form.encoding, c.form.encoding);
        EXPECT_EQ(form.byteOrderMark, c.form.byteOrderMark);
    }
}
