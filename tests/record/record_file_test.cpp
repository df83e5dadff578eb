// The record's rows as text and back, and how a record's text is read: which lines count, which
// are faults, and which are a torn write dropped without one.
#include <gtest/gtest.h>

#include "commission/record_file.h"
#include "commission/strict_address.h"
#include "record_rows.h"

namespace {

RecordRow FullRow() {
    RecordRow row = CrashRow(1, 4);
    row.verified = *row.configured + 3;
    row.verdict = ReasonCode::kNoSnmpAnswer;
    row.replaced = CrashUnitAddress(0x1FF);
    return row;
}

TEST(RecordLine, WritesEveryCellAndReadsBackTheSameRow) {
    struct Case {
        RecordRow row;
        std::string line;
    };
    // Only the key is set, so each of the six other cells is written empty.
    RecordRow bare;
    const RecordHardwareAddress address = CrashUnitAddress(7);
    bare.key = HardwareAddressKey(address.data());
    const Case cases[] = {
        {FullRow(),
         "hw:02:00:5E:10:00:01,02:00:5E:10:00:01,192.0.2.2,2027-01-15T08:00:01Z,2027-01-15T08:00:04Z,no_snmp_answer,"
         "02:00:5E:10:01:FF\n"},
        {bare, "hw:02:00:5E:10:00:07,,,,,,\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordLine(c.row), c.line);
        RecordRow read;
        // ReadRecordLine takes a line without its newline, so the trailing newline is cut before
        // reading, and the row read must equal the one written.
        ASSERT_EQ(ReadRecordLine(std::string_view(c.line).substr(0, c.line.size() - 1), read), RecordFault::kNone);
        EXPECT_TRUE(read == c.row) << c.line;
    }
}

// Each line has one cell off its form, and the fault names that cell. Six or eight cells are
// refused by count. A quoted key, a leading zero in an octet, February 29 of a common year, a
// space for T, hour 24, an instant before 1970 and an offset other than Z are each refused. A
// trailing carriage return faults the last cell, so a line ended by CRLF is not read.
TEST(RecordLine, RefusesEachCellThatIsNotItsForm) {
    const struct {
        const char* line;
        RecordFault fault;
    } cases[] = {
        {"hw:02:00:5E:10:00:01,,,,,", RecordFault::kCellCount},
        {"hw:02:00:5E:10:00:01,,,,,,,", RecordFault::kCellCount},
        {"\"hw:02:00:5E:10:00:01\",,,,,,", RecordFault::kKey},
        {"ip:02:00:5E:10:00:01,,,,,,", RecordFault::kKey},
        {"hw:02:00:5E:10:00,,,,,,", RecordFault::kKey},
        {"hw02:00:5E:10:00:01,,,,,,", RecordFault::kKey},
        {"hw:02:00:5E:10:00:01,02-00-5E-10-00-01,,,,,", RecordFault::kHardwareAddress},
        {"hw:02:00:5E:10:00:01,,192.0.2.020,,,,", RecordFault::kAddress},
        {"hw:02:00:5E:10:00:01,,192.0.2,,,,", RecordFault::kAddress},
        {"hw:02:00:5E:10:00:01,,,2027-02-29T00:00:00Z,,,", RecordFault::kTime},
        {"hw:02:00:5E:10:00:01,,,2027-01-15 08:00:01Z,,,", RecordFault::kTime},
        {"hw:02:00:5E:10:00:01,,,,2027-01-15T24:00:00Z,,", RecordFault::kTime},
        {"hw:02:00:5E:10:00:01,,,,1969-12-31T23:59:59Z,,", RecordFault::kTime},
        {"hw:02:00:5E:10:00:01,,,,2027-01-15T08:00:01+01:00,,", RecordFault::kTime},
        {"hw:02:00:5E:10:00:01,,,,,active,", RecordFault::kVerdict},
        {"hw:02:00:5E:10:00:01,,,,,,02:00:5E:10:00:01\r", RecordFault::kHardwareAddress},
    };
    for (const auto& c : cases) {
        RecordRow row;
        EXPECT_EQ(ReadRecordLine(c.line, row), c.fault) << c.line;
    }
}

// Each instant is written and then read back. The cases include a leap day in 2000 and the last
// second of February 28 in 2100, a year with no February 29.
TEST(RecordTime, ReadsBackEveryInstantItWrites) {
    const struct {
        RecordTime time;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1797292800 + 86399, "2026-12-15T23:59:59Z"},
        {4107542399, "2100-02-28T23:59:59Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordTimeText(c.time), c.text);
        RecordTime read = -1;
        EXPECT_TRUE(ReadRecordTime(c.text, read));
        EXPECT_EQ(read, c.time);
    }
}

// The header line with its newline; a record's text starts with it.
std::string Header() { return std::string(kRecordHeader) + "\n"; }

// FullRow and later share a key, so the later row takes the earlier's place as the first of two.
// fileRows still counts all three lines read, and Text writes the set back in that order.
TEST(RecordText, ALaterRowOfAKeyTakesTheEarliersPlace) {
    RecordRow later = FullRow();
    later.address = NetOrder(0xC0000263u);
    const RecordRead read = ReadRecordText(Header() + RecordLine(FullRow()) + RecordLine(CrashRow(2, 4)) +
                                           RecordLine(later));
    EXPECT_TRUE(read.faults.empty());
    EXPECT_EQ(read.fileRows, 3u);
    ASSERT_EQ(read.rows.Size(), 2u);
    EXPECT_TRUE(read.rows.Rows()[0] == later);
    EXPECT_EQ(read.rows.Text(), Header() + RecordLine(later) + RecordLine(CrashRow(2, 4)));
}

TEST(RecordText, DropsATornLastLineAndTellsAFaultyLineElsewhereByItsNumber) {
    const std::string row = RecordLine(CrashRow(1, 4));
    const struct {
        std::string text;
        std::size_t rows;
        std::vector<int> faultLines;
        std::size_t whole;  // how much of the text is kept
    } cases[] = {
        {"", 0, {}, 0},
        {Header().substr(0, 10), 0, {}, 0},
        {Header(), 0, {}, Header().size()},
        {Header() + row + row.substr(0, 12), 1, {}, Header().size() + row.size()},
        {Header() + "junk\n" + row + "hw:,,,,,,\n" + row, 1, {2, 4}, Header().size() + 5 + row.size() * 2 + 10},
        // Every row before a faulty one is kept, and so is every one after it.
        {Header() + row + "\n" + RecordLine(CrashRow(2, 4)), 2, {3}, Header().size() + row.size() * 2 + 1},
    };
    for (const auto& c : cases) {
        const RecordRead read = ReadRecordText(c.text);
        EXPECT_FALSE(read.NotRecord()) << c.text;
        EXPECT_EQ(read.rows.Size(), c.rows) << c.text;
        std::vector<int> lines;
        for (const RecordLineFault& fault : read.faults) {
            lines.push_back(fault.line);
        }
        EXPECT_EQ(lines, c.faultLines) << c.text;
        EXPECT_EQ(read.whole, c.whole) << c.text;
    }
}

// Unless the exact header comes first, the text is no record and yields no rows. This holds
// whether the first line is another header, a lone word with no newline, or a row.
TEST(RecordText, AFileWithoutTheHeaderIsNoRecord) {
    for (const std::string& text : {std::string("key,address\n") + RecordLine(CrashRow(1, 4)),
                                   std::string("wrenset_record_v2,hardware_address\n"), std::string("units"),
                                   RecordLine(CrashRow(1, 4))}) {
        const RecordRead read = ReadRecordText(text);
        EXPECT_TRUE(read.NotRecord()) << text;
        EXPECT_EQ(read.rows.Size(), 0u);
    }
}

}  // namespace
