// A units file's faults grouped by their words: rows that share a fault are told once, with
// their rows as ranges.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commission/unit_fault_text.h"
#include "commission/units_file.h"

namespace {

// The separator the expected texts put between the first and last row of a run, written once and
// joined in by string concatenation.
constexpr char kDash[] = "\xE2\x80\x93";

// Rows that follow one another fold into one range, and a gap starts a new comma-separated entry.
// For example, {2, 5, 9, 10, 11, 12} gives "2, 5, 9" then the separator then "12", and an empty
// list gives an empty text.
TEST(RowRangesText, RunsBecomeRanges) {
    struct Case {
        std::vector<int> rows;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{2, 3}, std::string("2") + kDash + "3"},
        {{2, 3, 4, 5}, std::string("2") + kDash + "5"},
        {{2, 5, 9, 10, 11, 12}, std::string("2, 5, 9") + kDash + "12"},
        {{1, 3, 5}, "1, 3, 5"},
        {{4, 5, 7, 8}, std::string("4") + kDash + "5, 7" + kDash + "8"},
    };
    for (const Case& c : cases) {
        // Streaming the expected text into the message names the failing case, since Case has no
        // name field.
        EXPECT_EQ(RowRangesText(c.rows), c.text) << c.text;
    }
}

// Sets only line, kind and the detail's text and number. The defaults (empty text, zero number)
// let kinds that carry no detail be written with just row and kind.
UnitFault LineFault(int line, UnitFaultKind kind, std::string text = {}, int number = 0) {
    UnitFault fault;
    fault.line = line;
    fault.kind = kind;
    fault.detail.text = std::move(text);
    fault.detail.number = number;
    return fault;
}

// Faults given out of row order come back sorted (9, 2, 10, 5 gives 2, 5, 9 and a range to 10).
// Each distinct wording gets its own line, ordered by its lowest row, and a lone fault keeps the
// "file:row:" form.
TEST(GroupedFaultLines, SameWordsShareALine) {
    struct Case {
        const char* what;
        std::vector<UnitFault> faults;
        std::vector<std::string> lines;
    };
    // The text that each gateway fault in these cases renders as, shared so one edit changes every
    // expectation.
    const std::string gateway = "no default gateway: give one on the line or --gateway";
    const Case cases[] = {
        {"one fault keeps its row", {LineFault(4, UnitFaultKind::kNoAddress)}, {"u.csv:4: no address"}},
        {"a broken run, in row order",
         {LineFault(9, UnitFaultKind::kNoGateway), LineFault(2, UnitFaultKind::kNoGateway),
          LineFault(10, UnitFaultKind::kNoGateway), LineFault(5, UnitFaultKind::kNoGateway)},
         {"u.csv: rows 2, 5, 9" + std::string(kDash) + "10: " + gateway}},
        {"different words stay apart, in the order of their first row",
         {LineFault(2, UnitFaultKind::kNoGateway), LineFault(3, UnitFaultKind::kNoAddress),
          LineFault(4, UnitFaultKind::kNoGateway)},
         {"u.csv: rows 2, 4: " + gateway, "u.csv:3: no address"}},
        {"the same kind naming different fields is two faults",
         {LineFault(3, UnitFaultKind::kAddressTwice, "192.0.2.5", 2),
          LineFault(5, UnitFaultKind::kAddressTwice, "192.0.2.6", 2)},
         {"u.csv:3: address 192.0.2.5 is on line 2 too", "u.csv:5: address 192.0.2.6 is on line 2 too"}},
        {"a fault of the whole file names no row",
         {LineFault(2, UnitFaultKind::kNoAddress), LineFault(0, UnitFaultKind::kNoUnits)},
         {"u.csv:2: no address", "u.csv: no units"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupedFaultLines("u.csv", c.faults), c.lines) << c.what;
    }
}

// A spreadsheet's Name;MAC;IP export read with a default mask and none for the gateway: its forty
// rows are one line.
TEST(GroupedFaultLines, ExportWithoutGatewayIsOneLine) {
    std::string text = "Name;MAC;IP\n";
    for (int i = 0; i < 40; ++i) {
        text += "unit " + std::to_string(i) + ";02:00:00:00:01:" + (i < 16 ? "0" : "") +
                [](int n) {
                    std::ostringstream hex;
                    hex << std::hex << n;
                    return hex.str();
                }(i) +
                ";192.0.2." + std::to_string(10 + i) + "\n";
    }
    UnitDefaults defaults;
    // The mask default must be accepted before the file is read; no gateway default is set, so no
    // row can get one.
    ASSERT_EQ(ReadDefault("mask", "24", defaults), "");
    std::istringstream in(text);
    const UnitsFile file = ReadUnitsFile(in, "export.csv", defaults);
    // One fault per row, all with the same wording, which is why the grouping folds all forty into
    // a single range line.
    ASSERT_EQ(file.faults.size(), 40u);
    EXPECT_EQ(GroupedFaultLines(file.name, file.faults),
              std::vector<std::string>{"export.csv: rows 2" + std::string(kDash) +
                                       "41: no default gateway: give one on the line or --gateway"});
}

}  // namespace
