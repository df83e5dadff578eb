#include <gtest/gtest.h>

#include <string>

#include "output/line_output.h"

namespace {

struct EscapeCase {
    std::string text;
    std::string shown;
};

TEST(EscapeControlCharacters, ShowsControlsAsHexAndKeepsTheRest) {
    const EscapeCase cases[] = {
        {"eth0", "eth0"},
        {"bo\x1b[2Jgus", "bo\\x1b[2Jgus"},
        {"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m"},  // U+009B, a C1 control in UTF-8
        {"caf\xc3\xa9 \xc2\xa0x", "caf\xc3\xa9 \xc2\xa0x"},  // printable UTF-8 stays as it is
        {"cut\xc2", "cut\xc2"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        // The edges of each range, and their neighbours just outside it.
        {"us\x1f", "us\\x1f"},                  // the last C0 control
        {"sp\x20~", "sp ~"},                    // the first and the last printable ASCII
        {"c1\xc2\x80", "c1\\xc2\\x80"},         // U+0080, the first C1 control
        {"c1\xc2\x9f", "c1\\xc2\\x9f"},         // U+009F, the last
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},       // U+00A0, printable
        {"\xc3\x80", "\xc3\x80"},               // U+00C0: a continuation byte of 0x80 after 0xC3
        {"\xc2\x7f", "\xc2\\x7f"},              // 0xC2 before DEL: not a C1 control, DEL is escaped
    };
    for (const EscapeCase& row : cases) {
        EXPECT_EQ(EscapeControlCharacters(row.text), row.shown) << row.shown;
    }
}

}  // namespace
