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
        {"cut\xc2", "cut\\xc2"},  // a sequence cut short is not UTF-8
        {std::string("nul\0x", 5), "nul\\x00x"},
        // The edges of each range, and their neighbours just outside it.
        {"us\x1f", "us\\x1f"},                  // the last C0 control
        {"sp\x20~", "sp ~"},                    // the first and the last printable ASCII
        {"c1\xc2\x80", "c1\\xc2\\x80"},         // U+0080, the first C1 control
        {"c1\xc2\x9f", "c1\\xc2\\x9f"},         // U+009F, the last
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},       // U+00A0, printable
        {"\xc3\x80", "\xc3\x80"},               // U+00C0: a continuation byte of 0x80 after 0xC3
        {"\xc2\x7f", "\\xc2\\x7f"},            // 0xC2 before DEL: a lead byte alone, then DEL
        // Bytes that are not UTF-8, each escaped, and what is around them kept.
        {"csi\x9b" "31m", "csi\\x9b31m"},       // a lone 0x9B: CSI to a terminal in 8-bit mode
        {"\xff\xfe", "\\xff\\xfe"},             // never in UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},             // an overlong '/'
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},    // an overlong '/' in three bytes
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},    // U+D800, a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xe2\x82x", "\\xe2\\x82x"},          // cut short before a character
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600 stays
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},  // U+10FFFF, the last character, stays
        // The bidirectional controls that reorder a line, and their neighbours.
        {"a\xe2\x80\xae" "b", "a\\xe2\\x80\\xaeb"},  // U+202E, right-to-left override
        {"\xe2\x80\xaa", "\\xe2\\x80\\xaa"},      // U+202A, the first embedding
        {"\xe2\x80\xa9", "\xe2\x80\xa9"},          // U+2029, just before: stays
        {"\xe2\x80\xaf", "\xe2\x80\xaf"},          // U+202F, just after: stays
        {"\xe2\x81\xa6", "\\xe2\\x81\\xa6"},      // U+2066, the first isolate
        {"\xe2\x81\xa9", "\\xe2\\x81\\xa9"},      // U+2069, the last
        {"\xe2\x81\xa5", "\xe2\x81\xa5"},          // U+2065, just before: stays
        {"\xe2\x81\xaa", "\xe2\x81\xaa"},          // U+206A, just after: stays
    };
    for (const EscapeCase& row : cases) {
        EXPECT_EQ(EscapeControlCharacters(row.text), row.shown) << row.shown;
    }
}

}  // namespace
