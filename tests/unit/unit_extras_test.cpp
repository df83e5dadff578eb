// A unit's extras: the units file's columns and the command line's defaults, which options a
// reply carries for a client's option 55, and the reply's bytes with them.
#include <gtest/gtest.h>

#include <sstream>

#include "commission/dhcp_reply.h"
#include "commission/unit_extras.h"
#include "commission/unit_extras_reply.h"
#include "commission/unit_fault_text.h"
#include "commission/units_file.h"
#include "commission_request.h"

namespace {

const char kHead[] = "mac,ip,mask,gateway,";
const char kUnit[] = "12:34:56:78:9a:bc,192.0.2.20,24,192.0.2.1,";

UnitDefaults Defaults(const ExtrasDefaults& extras = {}) {
    UnitDefaults defaults;
    defaults.extras = extras;
    return defaults;
}

UnitsFile Read(const std::string& text, const UnitDefaults& defaults) {
    std::istringstream in(text);
    return ReadUnitsFile(in, "units.csv", defaults);
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct ColumnCase {
    const char* name;
    std::string columns;  // after hw, ip, mask and gateway
    std::string cells;
    ExtrasDefaults defaults;
    UnitExtras expected;  // when no fault
    std::string fault;    // the file's fault line, or empty
};

UnitExtras WithHost(std::string host) {
    UnitExtras extras;
    extras.hostName = std::move(host);
    return extras;
}

ExtrasDefaults AllDefaults() {
    ExtrasDefaults d;
    d.nameServers = "198.51.100.53";
    d.domain = "example.net";
    d.timeServers = "198.51.100.123";
    d.bootServer = "198.51.100.9";
    d.bootFile = "default.img";
    d.options = {{43, "01:02"}};
    return d;
}

std::vector<ColumnCase> ColumnCases() {
    UnitExtras full;
    full.hostName = "unit7";
    full.nameServers = {Ip(192, 0, 2, 53), Ip(198, 51, 100, 53)};
    full.domain = "lab.example";
    full.timeServers = {Ip(192, 0, 2, 123)};
    full.bootServer = Ip(192, 0, 2, 9);
    full.bootFile = "unit7.img";
    full.raw = {{43, {0x01, 0x04, 0xc0, 0x00, 0x02, 0x35}}, {150, Bytes("tftp-a")}};
    UnitExtras defaulted;
    defaulted.nameServers = {Ip(198, 51, 100, 53)};
    defaulted.domain = "example.net";
    defaulted.timeServers = {Ip(198, 51, 100, 123)};
    defaulted.bootServer = Ip(198, 51, 100, 9);
    defaulted.bootFile = "default.img";
    defaulted.raw = {{43, {0x01, 0x02}}};
    UnitExtras fileFromDefaultOnly;
    fileFromDefaultOnly.bootFile = "default.img";
    const std::string file127(127, 'f');
    UnitExtras longFile;
    longFile.bootFile = file127;
    const std::string value200(200, 'v');
    return {
        {"every column",
         "host name,dns,domain,ntp,next server,boot file,option 43,Option_150",
         "unit7,192.0.2.53 198.51.100.53,lab.example,192.0.2.123,192.0.2.9,unit7.img,01:04:c0:00:02:35,'tftp-a'",
         {}, full, ""},
        {"the other words", "dhcp name,name servers,domain,time server,tftp server,filename",
         "unit7,192.0.2.53 198.51.100.53,lab.example,192.0.2.123,192.0.2.9,unit7.img", {},
         [&] { UnitExtras e = full; e.raw.clear(); return e; }(), ""},
        {"empty cells take the defaults", "dns,domain,ntp,siaddr,file,option 43", ",,,,,", AllDefaults(), defaulted,
         ""},
        {"a dash is none despite a default", "dns,domain,ntp,boot server,bootfile,option 43", "-,-,-,-,-,-",
         [] { ExtrasDefaults d = AllDefaults(); d.bootFile.clear(); return d; }(), {}, ""},
        {"defaults without columns", "name", "u1", [] { ExtrasDefaults d; d.bootFile = "default.img"; return d; }(),
         fileFromDefaultOnly, ""},
        {"host name from the name where it is one", "name", "unit-7.lab",
         [] { ExtrasDefaults d; d.hostNameFromName = true; return d; }(), WithHost("unit-7.lab"), ""},
        {"no host name from a name that is none", "name", "Pump #3",
         [] { ExtrasDefaults d; d.hostNameFromName = true; return d; }(), {}, ""},
        {"hostname alone names the unit and its host", "hostname", "unit7", {}, WithHost("unit7"), ""},
        {"hostname alone, not a host name: the name only", "hostname", "Pump 3", {}, {}, ""},
        {"hostname beside a name is the host name", "name,hostname", "Pump 3,pump3", {}, WithHost("pump3"), ""},
        {"a boot file of 127 bytes", "boot file", file127, {}, longFile, ""},
        {"text in double quotes", "option 66", "\"\"\"tftp.example\"\"\"", {},
         [] { UnitExtras e; e.raw = {{66, Bytes("tftp.example")}}; return e; }(), ""},
        {"a bad host name", "dhcp name", "-unit7", {}, {},
         "units.csv:2: host name '-unit7': letters, digits and '-' in labels of 1 to 63 between dots, 255 in all "
         "(RFC 1123)"},
        {"a label of 64", "name,host name", "u," + std::string(64, 'a') + ".example", {}, {},
         "units.csv:2: host name '" + std::string(40, 'a') +
             "...': letters, digits and '-' in labels of 1 to 63 between dots, 255 in all (RFC 1123)"},
        {"a bad domain", "domain", "lab..example", {}, {},
         "units.csv:2: domain 'lab..example': letters, digits and '-' in labels of 1 to 63 between dots, 255 in all "
         "(RFC 1123)"},
        {"five name servers", "dns", "192.0.2.1 192.0.2.2 192.0.2.3 192.0.2.4 192.0.2.5", {}, {},
         "units.csv:2: 5 name servers: up to 4"},
        {"a time server that is no address", "ntp", "192.0.2.300", {}, {},
         "units.csv:2: time server '192.0.2.300': 300 is above 255"},
        {"a boot server that is no address", "boot server", "tftp", {}, {},
         "units.csv:2: boot server 'tftp': "},
        {"a boot file of 128 bytes", "boot file", std::string(128, 'f'), {}, {},
         "units.csv:2: boot file: 128 bytes, longer than the 127 a reply's file field holds"},
        {"option 53 is the server's", "option 53", "01", {}, {},
         "units.csv:1: header: 'option 53': options 2 to 254 may be given, but not 1, 3, 50–59, 61 or 82, which "
         "the server writes itself"},
        {"option 1 is the server's", "option 1", "01", {}, {}, "units.csv:1: header: 'option 1': "},
        {"option 255 is none", "option 255", "01", {}, {}, "units.csv:1: header: 'option 255': "},
        {"a raw value neither hex nor quoted", "option 43", "tftp", {}, {},
         "units.csv:2: option 43 'tftp': 1 to 255 bytes in hexadecimal, such as 01:04:c0:00:02:35, or text in "
         "quotes"},
        {"a hex value with a stray digit", "option 43", "01:0", {}, {}, "units.csv:2: option 43 '01:0': "},
        {"the same option twice", "option 43,option 43", "01,02", {}, {}, "units.csv:1: header: 'option 43' and "},
        // 267 bytes of the server's own, 64 kept for option 82 and the end: 244 left; two of 202
        // bytes take 404, 160 over.
        {"options past 576 bytes", "option 43,option 150", "'" + value200 + "','" + value200 + "'", {}, {},
         "units.csv:2: the unit's options take 160 bytes more than a 576-byte reply holds with room for a relay's "
         "option 82"},
    };
}

TEST(UnitExtrasColumns, ReadAsTheTableSays) {
    for (const ColumnCase& c : ColumnCases()) {
        SCOPED_TRACE(c.name);
        const UnitsFile file = Read(kHead + c.columns + "\n" + kUnit + c.cells + "\n", Defaults(c.defaults));
        if (!c.fault.empty()) {
            ASSERT_FALSE(file.faults.empty());
            const std::string line = UnitFaultLine(file.name, file.faults.front());
            EXPECT_EQ(line.substr(0, c.fault.size()), c.fault) << line;
            continue;
        }
        ASSERT_TRUE(file.faults.empty()) << UnitFaultLine(file.name, file.faults.front());
        ASSERT_EQ(file.units.size(), 1u);
        const std::shared_ptr<const UnitExtras>& extras = file.units[0].options.extras;
        if (c.expected.Empty()) {
            EXPECT_EQ(extras, nullptr);
        } else {
            ASSERT_NE(extras, nullptr);
            EXPECT_EQ(*extras, c.expected);
        }
    }
}

TEST(UnitExtrasColumns, TellTheColumnOfAFaultyCell) {
    const UnitsFile file = Read("mac,ip,mask,gateway,option 43,option 66\n" + std::string(kUnit) + "01,zz\n", {});
    ASSERT_EQ(file.faults.size(), 1u);
    EXPECT_EQ(file.faults[0].column, 6);
}

TEST(UnitExtrasColumns, AHostnameColumnKeepsNamingTheUnit) {
    const UnitsFile file = Read("mac,ip,mask,gateway,hostname\n" + std::string(kUnit) + "unit7\n", {});
    ASSERT_EQ(file.units.size(), 1u);
    EXPECT_EQ(file.units[0].name, "unit7");
}

TEST(UnitExtrasDefaults, FollowTheColumnsRules) {
    struct Case {
        std::string option;
        std::string text;
        std::string message;  // empty: taken
    };
    const Case cases[] = {
        {"dns", "192.0.2.53 192.0.2.54", ""},
        {"dns", "192.0.2.1 192.0.2.2 192.0.2.3 192.0.2.4 192.0.2.5", "--dns: 5 name servers: up to 4"},
        {"ntp", "ntp.example", "--ntp: time server 'ntp.example': "},
        {"domain", "lab_example", "--domain: domain 'lab_example': "},
        {"boot-server", "192.0.2.9", ""},
        {"boot-file", std::string(128, 'x'), "--boot-file: boot file: 128 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " " + c.text);
        const std::string message = CheckExtrasDefault(c.option, c.text);
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        EXPECT_EQ(message.empty(), c.message.empty()) << message;
    }
    const std::pair<std::string, std::string> options[] = {
        {"43=01:04:c0:00:02:35", ""},
        {"66='tftp.example'", ""},
        {"53=01", "--option 53: options 2 to 254 may be given, but not"},
        {"82=01", "--option 82: "},
        {"43", "--option '43': expected N=VALUE"},
        {"x=01", "--option 'x=01': expected N=VALUE"},
        {"43=0x01", "--option: option 43 '0x01': 1 to 255 bytes"},
    };
    for (const auto& [text, expected] : options) {
        SCOPED_TRACE(text);
        ExtrasDefaults defaults;
        const std::string message = ReadOptionDefault(text, defaults);
        EXPECT_EQ(message.substr(0, expected.size()), expected);
        EXPECT_EQ(message.empty(), expected.empty()) << message;
        EXPECT_EQ(defaults.options.size(), expected.empty() ? 1u : 0u);
    }
}

UnitExtras Everything() {
    UnitExtras extras;
    extras.hostName = "unit7";
    extras.nameServers = {Ip(192, 0, 2, 53)};
    extras.domain = "lab.example";
    extras.timeServers = {Ip(192, 0, 2, 123)};
    extras.bootServer = Ip(192, 0, 2, 9);
    extras.bootFile = "unit7.img";
    extras.raw = {{150, {1, 2, 3, 4}}, {43, {9}}};
    return extras;
}

TEST(ChooseOptions, NamedWhenAskedOrUnaskedRawAlwaysInTheClientsOrder) {
    struct Case {
        const char* name;
        UnitExtras extras;
        std::optional<std::vector<std::uint8_t>> asked;
        std::vector<std::uint8_t> expected;
    };
    UnitExtras overridden = Everything();
    overridden.raw = {{42, {1, 1, 1, 1}}};
    UnitExtras bootOnly;
    bootOnly.bootServer = Ip(192, 0, 2, 9);
    bootOnly.bootFile = "a.img";
    const Case cases[] = {
        {"no option 55: the named but 66 and 67, then raw", Everything(), std::nullopt, {12, 6, 15, 42, 150, 43}},
        {"U-Boot's list", Everything(), std::vector<std::uint8_t>{1, 3, 6, 12, 17}, {6, 12, 150, 43}},
        {"udhcpc with -O ntpsrv -O tftp -O bootfile", Everything(),
         std::vector<std::uint8_t>{1, 3, 6, 12, 15, 28, 42, 66, 67}, {6, 12, 15, 42, 66, 67, 150, 43}},
        {"a raw option asked for goes in its place", Everything(), std::vector<std::uint8_t>{43, 12},
         {43, 12, 150}},
        {"asked twice, sent once", Everything(), std::vector<std::uint8_t>{12, 12, 6}, {12, 6, 150, 43}},
        {"an empty option 55 asks for nothing", Everything(), std::vector<std::uint8_t>{}, {150, 43}},
        {"a raw option stands in for the named one", overridden, std::nullopt, {12, 6, 15, 42}},
        {"nothing asked that the unit has", bootOnly, std::vector<std::uint8_t>{1, 3, 12}, {}},
        {"66 and 67 only when asked", bootOnly, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::span<const std::uint8_t>> asked;
        if (c.asked) {
            asked = std::span<const std::uint8_t>(*c.asked);
        }
        const ChosenOptions chosen = ChooseOptions(c.extras, asked);
        EXPECT_EQ(std::vector<std::uint8_t>(chosen.Tags().begin(), chosen.Tags().end()), c.expected);
    }
}

TEST(ExtrasBytesOver, CountsEveryOptionAgainst576WithRoomForOption82) {
    UnitExtras extras;
    // 576 - (267 + 64 + 1) = 244 bytes for the unit's options: one of 242 bytes fills them.
    extras.raw = {{43, std::vector<std::uint8_t>(242, 1)}};
    EXPECT_EQ(ExtrasBytesOver(extras), 0u);
    extras.raw[0].value.push_back(1);
    EXPECT_EQ(ExtrasBytesOver(extras), 1u);
    EXPECT_EQ(ExtrasReplyBytes(Everything()), 7u + 6 + 13 + 6 + 11 + 11 + 6 + 3);
}

UnitSettings UnitWith(const UnitExtras& extras) {
    UnitSettings unit = TestUnit();
    unit.options.extras = std::make_shared<const UnitExtras>(extras);
    return unit;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t length) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + length)};
}

TEST(WriteDhcpReply, CarriesTheUnitsExtrasAfterItsOwnInTheClientsOrder) {
    TestRequest r;
    r.messageType = 1;
    const std::vector<std::uint8_t> bytes = RequestBytes(r);
    BootpRequest request = ReadTestRequest(bytes);
    const std::uint8_t asked[] = {1, 3, 67, 15, 12};
    request.parameterRequestList = std::span<const std::uint8_t>(asked);
    UnitExtras extras;
    extras.hostName = "u7";
    extras.domain = "lab";
    extras.bootServer = Ip(192, 0, 2, 9);
    extras.bootFile = "u7.img";
    std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
    const WrittenReply written = WriteDhcpReply(reply.data(), request, UnitWith(extras), 2, Ip(192, 0, 2, 254));
    EXPECT_EQ(written.length, 300);
    EXPECT_EQ(Slice(reply, 20, 4), (std::vector<std::uint8_t>{192, 0, 2, 9}));  // siaddr
    EXPECT_EQ(Slice(reply, 108, 7), Bytes(std::string_view("u7.img\0", 7)));   // file
    EXPECT_EQ(Slice(reply, 44, 64), std::vector<std::uint8_t>(64, 0));          // sname
    // 53, 54, 51, 1, 3 take 240 to 266; then 67, 15 and 12 as asked.
    const std::vector<std::uint8_t> expected = {67, 6, 'u', '7', '.', 'i', 'm', 'g', 15, 3, 'l', 'a', 'b',
                                                12, 2, 'u', '7', 255};
    EXPECT_EQ(Slice(reply, 267, expected.size()), expected);
}

TEST(WriteDhcpReply, GrowsTo576WithRoomForTheRelaysOption82) {
    TestRequest r;
    r.messageType = 3;
    r.giaddr = Ip(198, 51, 100, 1);
    r.relayAgentInformation = std::vector<std::uint8_t>(62, 0x82);  // 64 bytes with tag and length
    const std::vector<std::uint8_t> bytes = RequestBytes(r);
    const BootpRequest request = ReadTestRequest(bytes);
    ASSERT_TRUE(request.Valid());
    UnitExtras extras;
    extras.raw = {{43, std::vector<std::uint8_t>(242, 0x43)}};  // the most ExtrasBytesOver lets through
    ASSERT_EQ(ExtrasBytesOver(extras), 0u);
    std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
    const WrittenReply written = WriteDhcpReply(reply.data(), request, UnitWith(extras), 5, Ip(192, 0, 2, 254));
    EXPECT_EQ(written.length, 576);
    EXPECT_TRUE(written.LeftOut().empty());
    EXPECT_EQ(reply[267], 43);
    EXPECT_EQ(reply[267 + 244], 82);
    EXPECT_EQ(reply[575], 255);
}

TEST(WriteServerBootpReply, PutsTheExtrasInTheVendorAreaAfterTheSpecifiedOptions) {
    TestRequest r;
    std::memset(r.cookie, 0, sizeof r.cookie);  // klibc's ipconfig and dhcpcd say nothing there
    const std::vector<std::uint8_t> bytes = RequestBytes(r);
    const BootpRequest request = ReadTestRequest(bytes);
    ASSERT_TRUE(request.Valid());
    UnitExtras extras;
    extras.hostName = "u7";
    extras.nameServers = {Ip(192, 0, 2, 53), Ip(192, 0, 2, 54)};
    extras.bootServer = Ip(192, 0, 2, 9);
    extras.bootFile = "u7.img";
    extras.raw = {{66, Bytes("t")}};
    std::vector<std::uint8_t> reply(kReplyBufferSize, 0xEE);
    const WrittenReply written = WriteServerBootpReply(reply.data(), request, UnitWith(extras));
    EXPECT_EQ(written.length, 300);
    std::vector<std::uint8_t> specified(300);
    WriteBootpReply(specified.data(), UnitWith(extras), request.xid);
    // The specified reply's bytes up to its end option, but siaddr and file.
    EXPECT_EQ(Slice(reply, 0, 20), Slice(specified, 0, 20));
    EXPECT_EQ(Slice(reply, 20, 4), (std::vector<std::uint8_t>{192, 0, 2, 9}));
    EXPECT_EQ(Slice(reply, 24, 84), Slice(specified, 24, 84));
    EXPECT_EQ(Slice(reply, 108, 7), Bytes(std::string_view("u7.img\0", 7)));
    EXPECT_EQ(Slice(reply, 236, 16), Slice(specified, 236, 16));
    const std::vector<std::uint8_t> vendor = {12, 2, 'u', '7', 6, 8, 192, 0, 2, 53, 192, 0, 2, 54, 66, 1, 't', 255};
    EXPECT_EQ(Slice(reply, 252, vendor.size()), vendor);
    EXPECT_EQ(Slice(reply, 252 + vendor.size(), 300 - 252 - vendor.size()),
              std::vector<std::uint8_t>(300 - 252 - vendor.size(), 0));
}

}  // namespace
