// The units file: what each line becomes, and every fault with its file and line.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "commission/units_file.h"
#include "commission_request.h"
#include "unit/hardware_address_text.h"

namespace {

struct Expected {
    const char* hw;
    in_addr_t ip;
    in_addr_t mask;
    in_addr_t gateway;
    int line;
};

struct FileCase {
    const char* name;
    const char* text;
    bool withDefaults;  // --mask 255.255.0.0 --gateway 192.0.2.254
    std::vector<Expected> units;
    std::vector<std::string> faults;
};

const in_addr_t kMask24 = Ip(255, 255, 255, 0);
const in_addr_t kGateway = Ip(192, 0, 2, 1);
const in_addr_t kDefaultMask = Ip(255, 255, 0, 0);
const in_addr_t kDefaultGateway = Ip(192, 0, 2, 254);

TEST(ReadUnitsFile, ReadsEachLineOrReportsItsFault) {
    const FileCase cases[] = {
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
         {"units.csv:4: Invalid IP Address",
          "units.csv:5: Invalid Hardware Address",
          "units.csv:6: Invalid Default Gateway Address",
          "units.csv:7: Invalid Subnet Mask",
          "units.csv:8: no subnet mask: give one on the line or --mask",
          "units.csv:9: hardware address 02:00:00:00:00:01 is on line 2 too",
          "units.csv:10: no default gateway: give one on the line or --gateway",
          "units.csv:12: address 192.0.2.21 is on line 3 too",
          "units.csv:13: expected hw,ip[,mask[,gateway]]",
          "units.csv:14: expected hw,ip[,mask[,gateway]]",
          "units.csv:15: Invalid IP Address"}},
        {"the fields are checked in the order of the dialog's Go",
         "zz,bad,bad,bad\n"
         "zz,192.0.2.20,bad,bad\n"
         "02:00:00:00:00:01,192.0.2.20,bad,bad\n",
         false,
         {},
         {"units.csv:1: Invalid IP Address", "units.csv:2: Invalid Hardware Address",
          "units.csv:3: Invalid Default Gateway Address"}},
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
         {"units.csv:1: Invalid Hardware Address", "units.csv:2: Invalid IP Address",
          "units.csv:3: Invalid IP Address", "units.csv:4: Invalid IP Address",
          "units.csv:5: Invalid Hardware Address", "units.csv:6: Invalid IP Address"}},
        {"a byte-order mark before a file with no units", "\xEF\xBB\xBF\r\n", false, {}, {"units.csv: no units"}},
        {"nothing but comments", "# no units yet\n\n", false, {}, {"units.csv: no units"}},
        {"a header alone", "hw,ip,mask,gateway\n", false, {}, {"units.csv: no units"}},
        {"an empty file", "", false, {}, {"units.csv: no units"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        UnitDefaults defaults;
        if (c.withDefaults) {
            defaults.subnetMask = kDefaultMask;
            defaults.gateway = kDefaultGateway;
        }
        const UnitsFile file = ReadUnitsFile(in, "units.csv", defaults);
        EXPECT_EQ(file.faults, c.faults);
        ASSERT_EQ(file.units.size(), c.units.size());
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            EXPECT_EQ(HardwareAddressText(file.units[i].hardwareAddress), c.units[i].hw);
            EXPECT_EQ(file.units[i].ipAddress, c.units[i].ip);
            EXPECT_EQ(file.units[i].subnetMask, c.units[i].mask);
            EXPECT_EQ(file.units[i].gateway, c.units[i].gateway);
            EXPECT_EQ(file.units[i].line, c.units[i].line);
        }
    }
}

TEST(ReadUnitsFile, ReportsAFailedReadInsteadOfNoUnits) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to open a folder as a file: its read cannot fail after the open";
#else
    std::ifstream directory("/");
    ASSERT_TRUE(directory.is_open());
    const UnitsFile file = ReadUnitsFile(directory, "/", {});
    EXPECT_EQ(file.readError, EISDIR);
    EXPECT_TRUE(file.faults.empty());
    EXPECT_TRUE(file.units.empty());
#endif
}

TEST(ReadUnitsFile, ReadsTenThousandUnits) {
    std::ostringstream text;
    for (int i = 0; i < 10000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "02:00:00:00:%02X:%02X,198.18.%d.%d,255.254.0.0,198.18.0.1\n", i / 256,
                      i % 256, i / 256, i % 256);
        text << line;
    }
    std::istringstream in(text.str());
    const UnitsFile file = ReadUnitsFile(in, "units.csv", {});
    EXPECT_TRUE(file.faults.empty());
    EXPECT_EQ(file.units.size(), 10000u);
}

}  // namespace
