// What a unit was given beyond its address, as its lines, the summary and JSON name it, and what
// a request asks for, as listen shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "commission/event_text.h"
#include "commission/given_text.h"
#include "commission/unit_events.h"
#include "commission_fakes.h"
#include "commission_request.h"
#include "net/dhcp_option_names.h"

namespace {

UnitSettings UnitWith(std::shared_ptr<const UnitExtras> extras) {
    UnitSettings unit = TestUnit(Ip(192, 0, 2, 77));
    unit.options.extras = std::move(extras);
    return unit;
}

UnitExtras HostAndBoot() {
    UnitExtras extras;
    extras.hostName = "unit7";
    extras.bootServer = Ip(192, 0, 2, 1);
    extras.bootFile = "unit7.img";
    return extras;
}

TEST(GivenText, NamesWhatTheUnitHasInOneOrder) {
    struct Case {
        const char* name;
        UnitExtras extras;
        const char* text;
        const char* json;
    };
    UnitExtras all = HostAndBoot();
    all.nameServers = {Ip(192, 0, 2, 53), Ip(192, 0, 2, 54)};
    all.domain = "lab.example";
    all.timeServers = {Ip(192, 0, 2, 123)};
    // Raw options are keyed by option number. Only those numbers reach the text ("option 43,
    // option 150") and the JSON ("options":[43,150]); their value bytes appear in neither.
    all.raw = {{43, {1}}, {150, {192, 0, 2, 9}}};
    UnitExtras serverOnly;
    serverOnly.bootServer = Ip(192, 0, 2, 9);
    UnitExtras fileOnly;
    fileOnly.bootFile = "a.img";
    // The text keeps one fixed order whatever was set: host, dns, domain, ntp, boot, options. A
    // server with no file reads "boot server", and a file with no server drops "from". The JSON
    // keys come out alphabetical because a default nlohmann::json object is ordered by key.
    const Case cases[] = {
        {"host and boot", HostAndBoot(), "host unit7, boot unit7.img from 192.0.2.1",
         R"({"boot_file":"unit7.img","boot_server":"192.0.2.1","host_name":"unit7"})"},
        {"everything", all,
         "host unit7, dns 192.0.2.53 192.0.2.54, domain lab.example, ntp 192.0.2.123, boot unit7.img from "
         "192.0.2.1, option 43, option 150",
         R"({"boot_file":"unit7.img","boot_server":"192.0.2.1","dns":["192.0.2.53","192.0.2.54"],)"
         R"("domain":"lab.example","host_name":"unit7","ntp":["192.0.2.123"],"options":[43,150]})"},
        {"a boot server alone", serverOnly, "boot server 192.0.2.9", R"({"boot_server":"192.0.2.9"})"},
        {"a boot file alone", fileOnly, "boot a.img", R"({"boot_file":"a.img"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GivenText(c.extras), c.text);
        // Starting from an empty object means the dump shows exactly the keys AddGivenJson adds.
        nlohmann::json object = nlohmann::json::object();
        AddGivenJson(c.extras, object);
        EXPECT_EQ(object.dump(), c.json);
    }
}

TEST(GivenText, TheConfiguredAndRepliedLinesSayIt) {
    const WallTime time{};
    CommissionEvent configured =
        UnitEvent(EventKind::kConfigured, UnitWith(std::make_shared<const UnitExtras>(HostAndBoot())), time);
    // The protocol is set after UnitEvent because the line ends with it in parentheses, "(DHCP)"
    // here and "(BOOTP)" below.
    configured.protocol = Protocol::kDhcp;
    EXPECT_EQ(EventText(configured),
              "12:34:56:78:9A:BC configured with 192.0.2.77, host unit7, boot unit7.img from 192.0.2.1 (DHCP)");
    const nlohmann::json json = nlohmann::json::parse(EventJson(configured));
    EXPECT_EQ(json.at("host_name"), "unit7");
    EXPECT_EQ(json.at("boot_file"), "unit7.img");
    EXPECT_EQ(json.at("boot_server"), "192.0.2.1");
    // A unit without extras keeps its line as it was.
    CommissionEvent plain = UnitEvent(EventKind::kConfigured, UnitWith(nullptr), time);
    plain.protocol = Protocol::kBootp;
    EXPECT_EQ(EventText(plain), "12:34:56:78:9A:BC configured with 192.0.2.77 (BOOTP)");
    EXPECT_FALSE(nlohmann::json::parse(EventJson(plain)).contains("host_name"));
}

TEST(GivenText, TheSummaryHasAGivenColumnOnlyWhenAUnitHasExtras) {
    FakeObserver observer;
    FakeTransport transport;
    UnitSettings second = UnitWith(nullptr);
    // Changing the last byte (…:BD) and the address (.78) makes the second unit a distinct row
    // from the first.
    second.hardwareAddress[5] = 0xBD;
    second.ipAddress = Ip(192, 0, 2, 78);
    CommissionServer server({UnitWith(std::make_shared<const UnitExtras>(HostAndBoot())), second}, ServerSettings{},
                            transport, observer);
    std::string text;
    WriteSummaryText(server, RunEnd::kTimeout, [&text](std::string_view piece) { text += piece; });
    // The GIVEN column appears because the first unit has extras. In the JSON, the extras-less
    // second unit has no "given" key at all, rather than an empty one.
    EXPECT_NE(text.find("GIVEN"), std::string::npos) << text;
    EXPECT_NE(text.find("host unit7, boot unit7.img from 192.0.2.1"), std::string::npos) << text;
    std::string json;
    WriteSummaryJson(server, RunEnd::kTimeout, WallTime{}, [&json](std::string_view piece) { json += piece; });
    const nlohmann::json summary = nlohmann::json::parse(json);
    EXPECT_EQ(summary.at("units").at(0).at("given").at("host_name"), "unit7");
    EXPECT_FALSE(summary.at("units").at(1).contains("given"));
}

TEST(RequestedOptionsText, NumbersAndNames) {
    // 224 has no name and is printed as a bare number with no parentheses.
    const std::uint8_t asked[] = {1, 3, 6, 12, 17, 42, 66, 67, 224};
    EXPECT_EQ(RequestedOptionsText(asked),
              "1 (subnet mask), 3 (router), 6 (name servers), 12 (host name), 17 (root path), 42 (NTP servers), "
              "66 (TFTP server name), 67 (boot file name), 224");
    EXPECT_EQ(std::string(DhcpOptionName(150)), "TFTP server address");
    // An unnamed option yields an empty name, not a number.
    EXPECT_EQ(std::string(DhcpOptionName(0)), "");
}

TEST(ReadBootpRequest, KeepsTheOptionsAClientAsksFor) {
    std::vector<std::uint8_t> bytes = RequestBytes(TestRequest{});
    // The options area starts at byte 240 of a BOOTP packet, after the fixed header and the magic
    // cookie. Option 53 is one byte long, option 55 lists four requested codes, and 255 ends the
    // list.
    const std::uint8_t options[] = {53, 1, 1, 55, 4, 1, 3, 6, 12, 255};
    std::memcpy(bytes.data() + 240, options, sizeof options);
    const BootpRequest request = ReadTestRequest(bytes);
    // ASSERT rather than EXPECT, so the dereference below is skipped when no list was kept.
    ASSERT_TRUE(request.parameterRequestList);
    EXPECT_EQ(std::vector<std::uint8_t>(request.parameterRequestList->begin(), request.parameterRequestList->end()),
              (std::vector<std::uint8_t>{1, 3, 6, 12}));
}

}  // namespace
