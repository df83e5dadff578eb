// Saving a units file in the form it was read in: a table of the forms users' files come in, each
// read, then written unchanged, with one cell edited, with a unit added and with one removed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "commission/units_file.h"
#include "commission/units_file_form.h"
#include "commission_request.h"
#include "net/hardware_address_text.h"
#include "output/utf8_decode.h"

namespace {

// The four byte forms a case's file is stored in: bare UTF-8, UTF-8 after the EF BB BF mark, and
// UTF-16 in either byte order after its mark. Encoded turns a case's UTF-8 text into each, so one
// expected text serves every form.
enum class Bytes { kUtf8, kUtf8Mark, kUtf16Le, kUtf16Be };

// One row of the table: a file as read, an edit to make on the units read from it, and the three
// files that saving must give back after that edit, after adding NewUnit("New") and after dropping
// the first unit. All four texts are UTF-8 and go through Encoded with the same `bytes` before
// they are read or compared.
struct FormCase {
    const char* name;
    Bytes bytes;
    std::string text;                                 // the file, as UTF-8
    // Changes the copied list in place, as the window would before a save; it may touch any field
    // that SameUnits compares.
    std::function<void(std::vector<UnitSettings>&)> edit;
    std::string edited;                               // the file after the edit
    std::string added;                                // the file with kNewUnit added
    std::string removed;                              // the file without its first unit
};

const UnitDefaults kDefaults{Ip(255, 255, 255, 0), Ip(192, 0, 2, 1)};

// What the unit dialog gives for a unit typed in: no line of the file.
UnitSettings NewUnit(const char* name) {
    UnitSettings unit;
    const std::uint8_t hardware[] = {0x02, 0, 0, 0, 0, 0x99};
    // Copies the six bytes of the array into the unit's hardware address.
    std::memcpy(unit.hardwareAddress, hardware, sizeof hardware);
    unit.ipAddress = Ip(192, 0, 2, 99);
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    unit.name = name;
    return unit;
}

// The text in the file's encoding, written here apart from the writer under test.
std::string Encoded(const std::string& text, Bytes bytes) {
    // Plain UTF-8 needs no change, since the table's texts are already in it.
    if (bytes == Bytes::kUtf8) {
        return text;
    }
    if (bytes == Bytes::kUtf8Mark) {
        return "\xEF\xBB\xBF" + text;
    }
    // The UTF-16 forms start with their mark, FF FE for little-endian and FE FF for big-endian,
    // followed by one two-byte unit for each character.
    const bool little = bytes == Bytes::kUtf16Le;
    std::string encoded = little ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t at = 0; at < text.size();) {
        // DecodeUtf8At gives the character's code and its length in bytes, so `at` steps over the
        // whole character. For example, ü (C3 BC) gives code 0xFC and length 2, and it comes out
        // as FC 00 little-endian or 00 FC big-endian.
        const Utf8Character character = DecodeUtf8At(text, at);
        at += character.length;
        // Each code goes out as a single 16-bit unit, so the table's texts keep to characters up
        // to U+FFFF.
        const auto high = static_cast<char>(character.code >> 8);
        const auto low = static_cast<char>(character.code & 0xFF);
        encoded += little ? std::string{low, high} : std::string{high, low};
    }
    return encoded;
}

// KeepLayout::kYes has the reader keep the file's lines in `layout`, which Saved needs in order to
// write them back; without it layout.lines stays empty, as ReaderKeepsNoLinesUnlessAsked shows.
UnitsFile Read(const std::string& bytes) {
    std::istringstream in(bytes);
    return ReadUnitsFile(in, "units.csv", kDefaults, KeepLayout::kYes);
}

// The file with `current` saved over what was read from it; `current` gets its new lines.
std::string Saved(const UnitsFile& file, std::vector<UnitSettings>& current) {
    // LayoutWithUnits gets the layout read, the file's separator, the defaults, the units as read
    // and the current list. The layout it returns is written by UnitsFileBytes in the encoding and
    // mark of `file.form`.
    return UnitsFileBytes(file.form, LayoutWithUnits(file.layout, file.form.separator, kDefaults, file.units, current));
}

// Two lists are equal only when they have the same length and each pair agrees on hardware
// address, address, mask, gateway, name, community and line; options other than community are not
// compared. Comparing `line` is what lets the tests check the lines that Saved hands back.
bool SameUnits(const std::vector<UnitSettings>& a, const std::vector<UnitSettings>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(a[i].hardwareAddress, b[i].hardwareAddress, sizeof a[i].hardwareAddress) != 0 ||
            a[i].ipAddress != b[i].ipAddress || a[i].subnetMask != b[i].subnetMask || a[i].gateway != b[i].gateway ||
            a[i].name != b[i].name || a[i].options.community != b[i].options.community || a[i].line != b[i].line) {
            return false;
        }
    }
    return true;
}

// The expected files show the writer's rules case by case. An edited cell is rewritten where it
// stands, and the rest of its line, spacing and quotes included, is kept (the third case keeps "
// 02:00:00:00:00:22 "). A name holding the separator gets quotes (the fifth). The sixth and eighth
// cases move a comment to a line of its own above its row, while the seventh keeps a comment after
// a cell put before it.
const FormCase kCases[] = {
    {"semicolon, byte-order mark, CRLF, columns of the user's own",
     Bytes::kUtf8Mark,
     "Name;MAC;IP;Location;Serial\r\n"
     "Pump 1;02:00:00:00:00:01;192.0.2.11;Hall A;SN-1\r\n"
     "Pump 2;02-00-00-00-00-02;192.0.2.12;Hall B;SN-2\r\n",
     [](std::vector<UnitSettings>& units) { units[1].ipAddress = Ip(192, 0, 2, 22); },
     "Name;MAC;IP;Location;Serial\r\n"
     "Pump 1;02:00:00:00:00:01;192.0.2.11;Hall A;SN-1\r\n"
     "Pump 2;02-00-00-00-00-02;192.0.2.22;Hall B;SN-2\r\n",
     "Name;MAC;IP;Location;Serial\r\n"
     "Pump 1;02:00:00:00:00:01;192.0.2.11;Hall A;SN-1\r\n"
     "Pump 2;02-00-00-00-00-02;192.0.2.12;Hall B;SN-2\r\n"
     "New;02:00:00:00:00:99;192.0.2.99;;\r\n",
     "Name;MAC;IP;Location;Serial\r\n"
     "Pump 2;02-00-00-00-00-02;192.0.2.12;Hall B;SN-2\r\n"},
    {"tab, masks as prefixes, a unit's name with no column for it",
     Bytes::kUtf8,
     "hw\tip\tmask\tgateway\n"
     "02:00:00:00:00:01\t192.0.2.11\t/24\t192.0.2.1\n"
     "02:00:00:00:00:02\t192.0.2.12\t/24\t192.0.2.1\n",
     [](std::vector<UnitSettings>& units) { units[0].gateway = Ip(192, 0, 2, 254); },
     "hw\tip\tmask\tgateway\n"
     "02:00:00:00:00:01\t192.0.2.11\t/24\t192.0.2.254\n"
     "02:00:00:00:00:02\t192.0.2.12\t/24\t192.0.2.1\n",
     "hw\tip\tmask\tgateway\tname\n"
     "02:00:00:00:00:01\t192.0.2.11\t/24\t192.0.2.1\n"
     "02:00:00:00:00:02\t192.0.2.12\t/24\t192.0.2.1\n"
     "02:00:00:00:00:99\t192.0.2.99\t/24\t192.0.2.1\tNew\n",
     "hw\tip\tmask\tgateway\n"
     "02:00:00:00:00:02\t192.0.2.12\t/24\t192.0.2.1\n"},
    {"UTF-16 LE, comments, blank lines, quoted cells",
     Bytes::kUtf16Le,
     "# Halle S\xC3\xBC" "d\n"
     "\n"
     "name,hw,ip,mask,gateway\n"
     "\"Pump, east\",02:00:00:00:00:01,192.0.2.11,255.255.255.0,192.0.2.1\n"
     "# the spare\n"
     "\"Valve\",  02:00:00:00:00:02 ,192.0.2.12,255.255.255.0,192.0.2.1\n",
     [](std::vector<UnitSettings>& units) { units[1].hardwareAddress[5] = 0x22; },
     "# Halle S\xC3\xBC" "d\n"
     "\n"
     "name,hw,ip,mask,gateway\n"
     "\"Pump, east\",02:00:00:00:00:01,192.0.2.11,255.255.255.0,192.0.2.1\n"
     "# the spare\n"
     "\"Valve\",  02:00:00:00:00:22 ,192.0.2.12,255.255.255.0,192.0.2.1\n",
     "# Halle S\xC3\xBC" "d\n"
     "\n"
     "name,hw,ip,mask,gateway\n"
     "\"Pump, east\",02:00:00:00:00:01,192.0.2.11,255.255.255.0,192.0.2.1\n"
     "# the spare\n"
     "\"Valve\",  02:00:00:00:00:02 ,192.0.2.12,255.255.255.0,192.0.2.1\n"
     "New,02:00:00:00:00:99,192.0.2.99,255.255.255.0,192.0.2.1\n",
     "# Halle S\xC3\xBC" "d\n"
     "\n"
     "name,hw,ip,mask,gateway\n"
     "# the spare\n"
     "\"Valve\",  02:00:00:00:00:02 ,192.0.2.12,255.255.255.0,192.0.2.1\n"},
    {"UTF-16 BE without a header, rows of two and four fields",
     Bytes::kUtf16Be,
     "02:00:00:00:00:01,192.0.2.11\n"
     "02:00:00:00:00:02,192.0.2.12,255.255.255.0,192.0.2.1\n",
     [](std::vector<UnitSettings>& units) { units[0].subnetMask = Ip(255, 255, 0, 0); },
     "02:00:00:00:00:01,192.0.2.11,255.255.0.0\n"
     "02:00:00:00:00:02,192.0.2.12,255.255.255.0,192.0.2.1\n",
     "hw,ip,mask,gateway,name\n"
     "02:00:00:00:00:01,192.0.2.11\n"
     "02:00:00:00:00:02,192.0.2.12,255.255.255.0,192.0.2.1\n"
     "02:00:00:00:00:99,192.0.2.99,255.255.255.0,192.0.2.1,New\n",
     "02:00:00:00:00:02,192.0.2.12,255.255.255.0,192.0.2.1\n"},
    {"no line end after the last row, a name edited to hold the separator",
     Bytes::kUtf8,
     "name;hw;ip;mask;gateway\n"
     "A;02:00:00:00:00:01;192.0.2.11;24;192.0.2.1\n"
     "B;02:00:00:00:00:02;192.0.2.12;24;192.0.2.1",
     [](std::vector<UnitSettings>& units) { units[0].name = "A;1"; },
     "name;hw;ip;mask;gateway\n"
     "\"A;1\";02:00:00:00:00:01;192.0.2.11;24;192.0.2.1\n"
     "B;02:00:00:00:00:02;192.0.2.12;24;192.0.2.1",
     "name;hw;ip;mask;gateway\n"
     "A;02:00:00:00:00:01;192.0.2.11;24;192.0.2.1\n"
     "B;02:00:00:00:00:02;192.0.2.12;24;192.0.2.1\n"
     "New;02:00:00:00:00:99;192.0.2.99;24;192.0.2.1",
     "name;hw;ip;mask;gateway\n"
     "B;02:00:00:00:00:02;192.0.2.12;24;192.0.2.1"},
    {"a community typed in where the file has no column for it, a comment where it goes",
     Bytes::kUtf8,
     "Name;MAC;IP\n"
     "Pump 1;02:00:00:00:00:01;192.0.2.11;# checked\n"
     "Pump 2;02:00:00:00:00:02;192.0.2.12\n",
     [](std::vector<UnitSettings>& units) { units[1].options.community = "plant"; },
     "Name;MAC;IP;community\n"
     "# checked\n"
     "Pump 1;02:00:00:00:00:01;192.0.2.11;\n"
     "Pump 2;02:00:00:00:00:02;192.0.2.12;plant\n",
     "Name;MAC;IP\n"
     "Pump 1;02:00:00:00:00:01;192.0.2.11;# checked\n"
     "Pump 2;02:00:00:00:00:02;192.0.2.12\n"
     "New;02:00:00:00:00:99;192.0.2.99\n",
     "Name;MAC;IP\n"
     "Pump 2;02:00:00:00:00:02;192.0.2.12\n"},
    {"comments after the cells, an edited cell before one",
     Bytes::kUtf8,
     "hw,ip,mask # hall A\r\n"
     "02:00:00:00:00:01,192.0.2.11,/24 # first\r\n"
     "02:00:00:00:00:02,192.0.2.12 # takes the default mask\r\n",
     [](std::vector<UnitSettings>& units) {
         units[0].subnetMask = Ip(255, 255, 0, 0);
         units[1].subnetMask = Ip(255, 255, 255, 192);
     },
     "hw,ip,mask # hall A\r\n"
     "02:00:00:00:00:01,192.0.2.11,/16 # first\r\n"
     "02:00:00:00:00:02,192.0.2.12,/26 # takes the default mask\r\n",
     "hw,ip,mask,gateway,name # hall A\r\n"
     "02:00:00:00:00:01,192.0.2.11,/24 # first\r\n"
     "02:00:00:00:00:02,192.0.2.12 # takes the default mask\r\n"
     "02:00:00:00:00:99,192.0.2.99,/24,192.0.2.1,New\r\n",
     "hw,ip,mask # hall A\r\n"
     "02:00:00:00:00:02,192.0.2.12 # takes the default mask\r\n"},
    {"a comment after the cells, and a name added after them",
     Bytes::kUtf8,
     "hw;ip;name\n"
     "02:00:00:00:00:01;192.0.2.11 # the spare\n"
     "02:00:00:00:00:02;192.0.2.12;B\n",
     [](std::vector<UnitSettings>& units) { units[0].name = "Pump #1"; },
     "hw;ip;name\n"
     "# the spare\n"
     "02:00:00:00:00:01;192.0.2.11;Pump #1\n"
     "02:00:00:00:00:02;192.0.2.12;B\n",
     "hw;ip;name\n"
     "02:00:00:00:00:01;192.0.2.11 # the spare\n"
     "02:00:00:00:00:02;192.0.2.12;B\n"
     "02:00:00:00:00:99;192.0.2.99;New\n",
     "hw;ip;name\n"
     "02:00:00:00:00:02;192.0.2.12;B\n"},
};

// Each TEST_P below runs once for every row of kCases.
class UnitsFileFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(UnitsFileFormTest, UnchangedIsByteForByte) {
    const FormCase& form = GetParam();
    // The bytes come from Encoded, which is written apart from the writer, so the writer's
    // encoding is checked against one it does not share.
    const UnitsFile file = Read(Encoded(form.text, form.bytes));
    // A fault here means the case's text is not a readable file, and the comparisons below would
    // test nothing.
    ASSERT_TRUE(file.faults.empty());
    // This is a copy because Saved writes lines into `current`, while file.units keeps the lines
    // as read for SameUnits to check against.
    std::vector<UnitSettings> current = file.units;
    EXPECT_EQ(Saved(file, current), Encoded(form.text, form.bytes));
    // With nothing changed, every unit keeps the line it was read from.
    EXPECT_TRUE(SameUnits(current, file.units));
}

TEST_P(UnitsFileFormTest, EditChangesOnlyItsCells) {
    const FormCase& form = GetParam();
    const UnitsFile file = Read(Encoded(form.text, form.bytes));
    ASSERT_TRUE(file.faults.empty());
    std::vector<UnitSettings> current = file.units;
    // The edit is made on the copy; file.units stays as read, so the save is given the old and new
    // values side by side.
    form.edit(current);
    const std::string saved = Saved(file, current);
    EXPECT_EQ(saved, Encoded(form.edited, form.bytes));
    // Read again, the file gives the units as edited, each at the line it was given.
    const UnitsFile again = Read(saved);
    EXPECT_TRUE(again.faults.empty());
    EXPECT_TRUE(SameUnits(again.units, current));
}

// The new unit's row has only the file's columns, and the header gains a column only for a value
// the file has no column for. In the second case the header gains "name"; in the fourth, which has
// no header, a whole header is put on top.
TEST_P(UnitsFileFormTest, AddedUnitGetsARowOfTheFilesColumns) {
    const FormCase& form = GetParam();
    const UnitsFile file = Read(Encoded(form.text, form.bytes));
    ASSERT_TRUE(file.faults.empty());
    std::vector<UnitSettings> current = file.units;
    current.push_back(NewUnit("New"));
    const std::string saved = Saved(file, current);
    EXPECT_EQ(saved, Encoded(form.added, form.bytes));
    const UnitsFile again = Read(saved);
    EXPECT_TRUE(again.faults.empty());
    EXPECT_TRUE(SameUnits(again.units, current));
}

TEST_P(UnitsFileFormTest, RemovedUnitLosesItsRowOnly) {
    const FormCase& form = GetParam();
    const UnitsFile file = Read(Encoded(form.text, form.bytes));
    ASSERT_TRUE(file.faults.empty());
    // Drops the first unit; the rest keep their lines as read. Here only the bytes are checked,
    // not the lines handed back.
    std::vector<UnitSettings> current(file.units.begin() + 1, file.units.end());
    // Only that unit's row goes; the header, comments and blank lines stay. In the third case, for
    // example, "# the spare", which sits between the two rows, is kept.
    EXPECT_EQ(Saved(file, current), Encoded(form.removed, form.bytes));
}

// Names the tests Form0 to Form7 by index, because the case names hold spaces and punctuation that
// gtest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(Forms, UnitsFileFormTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FormCase>& param) { return "Form" + std::to_string(param.index); });

// A list saved twice over in the form of the first save: the lines given back to the units are
// those of the file written, so that a second edit finds its row.
TEST(UnitsFileForm, SecondSaveFindsTheRowsOfTheFirst) {
    const std::string text = "Name;MAC;IP;Location\nPump 1;02:00:00:00:00:01;192.0.2.11;Hall A\n";
    UnitsFile file = Read(text);
    ASSERT_TRUE(file.faults.empty());
    std::vector<UnitSettings> current = file.units;
    // The new unit is put first in the list, yet the asserts below show it written after Pump 1:
    // existing rows keep their places and the new row goes after them.
    current.insert(current.begin(), NewUnit("New"));
    UnitsFileLayout layout = LayoutWithUnits(file.layout, ';', kDefaults, file.units, current);
    ASSERT_EQ(current[1].line, 2);
    ASSERT_EQ(current[0].line, 3);
    // `saved` stands for the list as the file now holds it, lines included, and it is passed as
    // the old list to the second LayoutWithUnits.
    const std::vector<UnitSettings> saved = current;
    current[1].name = "Pump 1a";
    // The second save starts from the first save's layout; Pump 1's row is found there because
    // that unit's line, 2, is one of that layout's rows.
    layout = LayoutWithUnits(layout, ';', kDefaults, saved, current);
    // Only the name cell changes. Location, a column of the file's own, keeps "Hall A", and the
    // new unit's row keeps its empty Location cell.
    EXPECT_EQ(UnitsFileBytes(file.form, layout),
              "Name;MAC;IP;Location\nPump 1a;02:00:00:00:00:01;192.0.2.11;Hall A\n"
              "New;02:00:00:00:00:99;192.0.2.99;\n");
}

// A new file: the header the window writes, in the separator asked for, each unit a row.
TEST(UnitsFileForm, NewFileHasTheWindowsColumns) {
    // The name holds double quotes: the expected row wraps it in quotes and doubles each inner
    // one.
    std::vector<UnitSettings> units = {NewUnit("Pump \"A\"")};
    // A cell starting with '#' would otherwise read as a comment, as the table's rows show, so the
    // expected row has the community in quotes.
    units[0].options.community = "#plant";
    // A semicolon separator, UTF-8, and no byte-order mark.
    const TextForm form{';', TextEncoding::kUtf8, false};
    // Starts from an empty layout with an empty old list, so every unit is new. The header is the
    // window's six columns, and each unit's values are written in full, with the mask dotted.
    EXPECT_EQ(UnitsFileBytes(form, LayoutWithUnits(NewUnitsFileLayout(';'), ';', {}, {}, units)),
              "name;hw;ip;mask;gateway;community\n"
              "\"Pump \"\"A\"\"\";02:00:00:00:00:99;192.0.2.99;255.255.255.0;192.0.2.1;\"#plant\"\n");
}

TEST(UnitsFileForm, ReaderKeepsNoLinesUnlessAsked) {
    std::istringstream in("02:00:00:00:00:01,192.0.2.11,/24,192.0.2.1\n");
    // Called without KeepLayout, so the reader keeps no lines.
    const UnitsFile file = ReadUnitsFile(in, "units.csv", {});
    EXPECT_TRUE(file.layout.lines.empty());
    // The unit is still read; only the layout is left empty.
    EXPECT_EQ(file.units.size(), 1U);
}

}  // namespace
