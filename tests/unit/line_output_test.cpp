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
    };
    for (const EscapeCase& row : cases) {
        EXPECT_EQ(EscapeControlCharacters(row.text), row.shown) << row.shown;
    }
}

}  // namespace
