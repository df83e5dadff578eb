// A file or pipe on Windows gets CR LF line ends: every LF gains one CR, never
// two, and the text between them is left as it was.
#include "output/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WithCrlfLineEnds, PutsOneCarriageReturnBeforeEachLineFeed) {
    struct Row {
        std::string text;
        std::string ended;
    };
    const Row rows[] = {
        {"", ""},
        {"no line end", "no line end"},
        {"one line\n", "one line\r\n"},
        {"\n", "\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\nb\nc", "a\r\nb\r\nc"},
        // already ended so: left alone
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"mixed\r\nends\n", "mixed\r\nends\r\n"},
        // a lone CR (a progress line's return) is no line end
        {"50 %\r75 %\n", "50 %\r75 %\r\n"},
        {std::string("nul\0inside\n", 11), std::string("nul\0inside\r\n", 12)},
        {"UTF-8 \xc3\xa9t\xc3\xa9\n", "UTF-8 \xc3\xa9t\xc3\xa9\r\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WithCrlfLineEnds(row.text), row.ended) << row.text;
    }
}

}  // namespace
