// The report in the form of the units file it reports on, or the form asked by name: the separator,
// the byte-order mark, quoting by the separator in use, and the unlisted devices heard after the
// units in the same columns, in every form.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commission/event_text.h"
#include "commission/report_form.h"
#include "commission/units_file.h"
#include "commission_fakes.h"
#include "commission_request.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// 2026-12-12T13:03:07.259Z.
const WallTime kTime{seconds(1797080587) + milliseconds(259)};
const InterfaceAddress kEth1[] = {{Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)}};
constexpr char kBom[] = "\xEF\xBB\xBF";

// The one listed unit, named with both separators and a quote.
UnitSettings Listed() {
    UnitSettings unit;
    const std::uint8_t hw[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x20};
    std::memcpy(unit.hardwareAddress, hw, 6);
    unit.ipAddress = Ip(192, 0, 2, 20);
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    unit.name = "pump \"3\"; east, \tyard";
    return unit;
}

// A DHCPDISCOVER of 02:00:00:00:00:99, not listed, with a vendor class that would be a formula and a
// host name holding both separators and a quote.
std::vector<std::uint8_t> UnlistedDiscover() {
    TestRequest request;
    const std::uint8_t hw[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    std::memcpy(request.hardware, hw, 6);
    request.messageType = 1;
    std::vector<std::uint8_t> bytes = RequestBytes(request);
    // Option 53 takes bytes 240 to 242; the end option at 243 is written over.
    const std::string hostName = "cam;\"7\",b";
    const std::string vendorClass = "=HYPERLINK(1)";
    std::size_t at = 243;
    for (const auto& [tag, text] : {std::pair{12, &hostName}, std::pair{60, &vendorClass}}) {
        bytes[at++] = static_cast<std::uint8_t>(tag);
        bytes[at++] = static_cast<std::uint8_t>(text->size());
        std::memcpy(&bytes[at], text->data(), text->size());
        at += text->size();
    }
    bytes[at] = 255;
    return bytes;
}

class ReportFormTest : public ::testing::Test {
protected:
    // A server of the one unit, which never asks, that heard the unlisted device `times` times.
    void Serve(int times) {
        server.emplace(std::vector<UnitSettings>{Listed()}, ServerSettings{}, transport, observer);
        const std::vector<std::uint8_t> bytes = UnlistedDiscover();
        for (int i = 0; i < times; ++i) {
            server->HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                                  ArrivalInterface{3, "eth1", kEth1, kEth1, false, false},
                                  SteadyTime{seconds(1000 + i)}, kTime);
        }
    }
    std::string Report(const ReportForm& form) const {
        std::string text;
        WriteReport(*server, form, RunEnd::kTimeout, kTime, [&text](std::string_view piece) { text += piece; });
        return text;
    }

    FakeObserver observer;
    FakeTransport transport;
    std::optional<CommissionServer> server;
};

ReportForm Csv(char separator, bool byteOrderMark) {
    return ReportForm{ReportKind::kCsv, CsvForm{separator, byteOrderMark}};
}

// The units file's form gives the report's: its separator, and a byte-order mark where it had one;
// UTF-16 is written as UTF-8 with a byte-order mark, which a spreadsheet reads as Unicode too. A
// form asked by name takes the place of the file's, whatever the file was.
TEST(ReportForm, FollowsTheUnitsFileOrTheNameGiven) {
    const struct Case {
        const char* name;
        TextForm units;
        const char* asked;  // --report-format; nullptr for none
        ReportKind kind;
        char separator;
        bool byteOrderMark;
    } cases[] = {
        {"plain ','", {',', TextEncoding::kUtf8, false}, nullptr, ReportKind::kCsv, ',', false},
        {"';' with a byte-order mark", {';', TextEncoding::kUtf8, true}, nullptr, ReportKind::kCsv, ';', true},
        {"';' without one", {';', TextEncoding::kUtf8, false}, nullptr, ReportKind::kCsv, ';', false},
        {"tab", {'\t', TextEncoding::kUtf8, false}, nullptr, ReportKind::kCsv, '\t', false},
        {"UTF-16 LE, tab", {'\t', TextEncoding::kUtf16Le, true}, nullptr, ReportKind::kCsv, '\t', true},
        {"UTF-16 BE, ','", {',', TextEncoding::kUtf16Be, true}, nullptr, ReportKind::kCsv, ',', true},
        // A reader that knows UTF-16 only by its mark notes one always; the report needs its own anyway.
        {"UTF-16 BE, no mark noted", {';', TextEncoding::kUtf16Be, false}, nullptr, ReportKind::kCsv, ';', true},
        {"csv over ';' with a mark", {';', TextEncoding::kUtf8, true}, "csv", ReportKind::kCsv, ',', false},
        {"csv-semicolon over plain ','", {',', TextEncoding::kUtf8, false}, "csv-semicolon", ReportKind::kCsv, ';', true},
        {"json over tab", {'\t', TextEncoding::kUtf16Le, true}, "json", ReportKind::kJson, ',', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ReportForm> named = c.asked != nullptr ? ReportFormNamed(c.asked) : std::nullopt;
        ASSERT_EQ(named.has_value(), c.asked != nullptr);
        const ReportForm form = named.value_or(ReportFormOf(c.units));
        EXPECT_EQ(form.kind, c.kind);
        if (c.kind == ReportKind::kCsv) {
            EXPECT_EQ(form.csv.separator, c.separator);
            EXPECT_EQ(form.csv.byteOrderMark, c.byteOrderMark);
        }
    }
    for (const char* unknown : {"", "CSV", "xlsx", "csv-", "semicolon", "json "}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(ReportFormNamed(unknown).has_value());
    }
}

// UTF-16 little-endian with its byte-order mark, as a spreadsheet's "Unicode text" export is.
std::string Utf16Le(std::string_view ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// From the units file's bytes to the report's: the form the reader finds is the one the report
// is written in.
TEST(ReportForm, ReportOfAUnitsFileAsItWasRead) {
    const struct Case {
        const char* name;
        std::string file;
        std::string header;  // the report's first line
    } cases[] = {
        {"plain ','", "hw,ip,mask,gateway\n02:00:00:00:00:20,192.0.2.20,24,192.0.2.1\n",
         "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n"},
        {"';' with a byte-order mark", std::string(kBom) + "Name;MAC;IP;Mask;Gateway\r\npump;02:00:00:00:00:20;192.0.2.20;24;192.0.2.1\r\n",
         std::string(kBom) + "hw;ip;mask;gateway;name;protocol;configured;already_configured;verified;reason;detail\r\n"},
        {"tab", "02:00:00:00:00:20\t192.0.2.20\t24\t192.0.2.1\n",
         "hw\tip\tmask\tgateway\tname\tprotocol\tconfigured\talready_configured\tverified\treason\tdetail\r\n"},
        {"UTF-16, tab", Utf16Le("Name\tMAC\tIP\tMask\tGateway\r\npump\t02:00:00:00:00:20\t192.0.2.20\t24\t192.0.2.1\r\n"),
         std::string(kBom) + "hw\tip\tmask\tgateway\tname\tprotocol\tconfigured\talready_configured\tverified\treason\tdetail\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitsFileReader reader("units.csv", {});
        reader.Feed(c.file.data(), c.file.size());
        const UnitsFile read = reader.Finish();
        ASSERT_TRUE(read.faults.empty());
        ASSERT_EQ(read.units.size(), 1U);
        FakeObserver observer;
        FakeTransport transport;
        const CommissionServer server(read.units, ServerSettings{}, transport, observer);
        std::string report;
        WriteReport(server, ReportFormOf(read.form), RunEnd::kTimeout, kTime,
                    [&report](std::string_view piece) { report += piece; });
        EXPECT_EQ(report.substr(0, report.find('\n') + 1), c.header);
    }
}

// Each CSV form byte for byte: the mark first where asked, cells apart by the separator, quoted
// only when they hold that separator, a quote or a line break; the unlisted device after the units,
// in the same columns: its host name as the name, "unlisted" as the reason, what it was heard asking
// as the detail, its vendor class there made text rather than a formula.
TEST_F(ReportFormTest, CsvInEachForm) {
    Serve(3);
    const struct Case {
        const char* name;
        ReportForm form;
        std::string report;
    } cases[] = {
        {"plain ','", Csv(',', false),
         "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n"
         "02:00:00:00:00:20,192.0.2.20,255.255.255.0,192.0.2.1,\"pump \"\"3\"\"; east, \tyard\",,,false,,"
         "never_asked,\r\n"
         "02:00:00:00:00:99,,,,\"cam;\"\"7\"\",b\",,,,,unlisted,"
         "heard asking 3 times on eth1 by DHCPDISCOVER; vendor class =HYPERLINK(1)\r\n"},
        {"';' with a byte-order mark", Csv(';', true),
         std::string(kBom) +
             "hw;ip;mask;gateway;name;protocol;configured;already_configured;verified;reason;detail\r\n"
             "02:00:00:00:00:20;192.0.2.20;255.255.255.0;192.0.2.1;\"pump \"\"3\"\"; east, \tyard\";;;false;;"
             "never_asked;\r\n"
             "02:00:00:00:00:99;;;;\"cam;\"\"7\"\",b\";;;;;unlisted;"
             "\"heard asking 3 times on eth1 by DHCPDISCOVER; vendor class =HYPERLINK(1)\"\r\n"},
        {"tab", Csv('\t', false),
         "hw\tip\tmask\tgateway\tname\tprotocol\tconfigured\talready_configured\tverified\treason\tdetail\r\n"
         "02:00:00:00:00:20\t192.0.2.20\t255.255.255.0\t192.0.2.1\t\"pump \"\"3\"\"; east, \tyard\"\t\t\tfalse\t\t"
         "never_asked\t\r\n"
         "02:00:00:00:00:99\t\t\t\t\"cam;\"\"7\"\",b\"\t\t\t\t\tunlisted\t"
         "heard asking 3 times on eth1 by DHCPDISCOVER; vendor class =HYPERLINK(1)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Report(c.form), c.report);
    }
}

// What the LAN sent never starts a formula in any cell, whatever it holds: a host name that would
// be one is made text, as a unit's name is.
TEST_F(ReportFormTest, HeardTextIsNeverAFormula) {
    server.emplace(std::vector<UnitSettings>{Listed()}, ServerSettings{}, transport, observer);
    std::vector<std::uint8_t> bytes = UnlistedDiscover();
    bytes[245] = '=';  // the host name's first byte
    server->HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                          ArrivalInterface{3, "eth1", kEth1, kEth1, false, false}, SteadyTime{seconds(1000)}, kTime);
    const std::string report = Report(Csv(';', false));
    EXPECT_NE(report.find("\r\n02:00:00:00:00:99;;;;\"'=am;\"\"7\"\",b\";;;;;unlisted;"), std::string::npos) << report;
}

// A name quoted under one separator is left bare under another that it does not hold.
TEST(ReportForm, CellsAreQuotedForTheSeparatorInUse) {
    const struct Case {
        const char* text;
        char separator;
        const char* cell;
    } cases[] = {
        {"east, west", ',', "\"east, west\""},  {"east, west", ';', "east, west"},
        {"east; west", ';', "\"east; west\""},  {"east; west", ',', "east; west"},
        {"east\twest", '\t', "\"east\twest\""}, {"east\twest", ',', "east\twest"},
        {"\teast", ',', "'\teast"},             {"\teast", '\t', "\"'\teast\""},
        {"=1;2", ';', "\"'=1;2\""},             {"say \"hi\"", ';', "\"say \"\"hi\"\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " by " + c.separator);
        EXPECT_EQ(CsvCell(c.text, c.separator), c.cell);
    }
}

// The JSON report is --json's summary object on a line of its own: the units, and the unlisted
// devices in an array of their own.
TEST_F(ReportFormTest, JsonIsTheSummaryObject) {
    Serve(2);
    const std::string report = Report(*ReportFormNamed("json"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(report.find('\n'), report.size() - 1);
    std::string summary;
    WriteSummaryJson(*server, RunEnd::kTimeout, kTime, [&summary](std::string_view piece) { summary += piece; });
    EXPECT_EQ(report, summary + "\n");
    const nlohmann::json object = nlohmann::json::parse(report);
    EXPECT_EQ(object["event"], "summary");
    ASSERT_EQ(object["units"].size(), 1U);
    EXPECT_EQ(object["units"][0]["name"], "pump \"3\"; east, \tyard");
    ASSERT_EQ(object["unlisted"].size(), 1U);
    EXPECT_EQ(object["unlisted"][0]["hw"], "02:00:00:00:00:99");
    EXPECT_EQ(object["unlisted"][0]["count"], 2);
    EXPECT_EQ(object["unlisted"][0]["host_name"], "cam;\"7\",b");
    EXPECT_EQ(object["unlisted"][0]["vendor_class"], "=HYPERLINK(1)");
}

}  // namespace
