// The columns a text takes on a terminal, from its UTF-8 bytes alone, whatever the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "output/text_width.h"

namespace {

TEST(TextWidth, ColumnsOfEachKindOfCharacter) {
    const struct Case {
        const char* name;
        std::string text;
        std::size_t width;
    } cases[] = {
        {"nothing", "", 0},
        {"ASCII", "Pump 4", 6},
        {"Latin, Greek and Cyrillic letters are one column each", "\xC3\xA9\xCE\xA9\xD0\x96", 3},
        {"Katakana are two columns each", "\xE3\x83\x9D\xE3\x83\xB3\xE3\x83\x97", 6},
        {"CJK ideographs", "\xE6\xB3\xB5", 2},
        {"Hangul syllables", "\xED\x95\x9C\xEA\xB5\xAD", 4},
        {"fullwidth Latin", "\xEF\xBC\xA1", 2},
        {"an emoji outside the basic plane", "\xF0\x9F\x98\x80", 2},
        {"a combining acute adds no column", "Cafe\xCC\x81", 4},
        {"a zero-width joiner and a variation selector add none", "a\xE2\x80\x8D\xEF\xB8\x8F", 1},
        {"a byte-order mark adds none", "\xEF\xBB\xBFx", 1},
        {"a stray continuation byte is one mark", "a\x80z", 3},
        {"a sequence cut short is a mark a byte", "a\xE3\x83", 3},
        {"an overlong form is a mark a byte", "\xC0\xAF", 2},
        {"a surrogate is a mark a byte", "\xED\xA0\x80", 3},
        {"past U+10FFFF is a mark a byte", "\xF4\x90\x80\x80", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.name;
    }
}

// The C library's width functions answer -1 for every non-ASCII character in the "C" locale: the
// summary must not shift where the machine's locale is not UTF-8.
TEST(TextWidth, TheSameInEveryLocale) {
    const std::string wide = "\xE3\x83\x9D\xE3\x83\xB3\xE3\x83\x97";
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(DisplayWidth(wide), 6U);
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(DisplayWidth(wide), 6U);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
