/*
 * Checks and measures UTF-8 text, and converts Windows-1252 bytes to UTF-8. The UTF-8 checks walk
 * the text with DecodeUtf8At, which reports length 0 where no valid sequence starts.
 * AppendWindows1252 maps each byte to a code point through the high table and hands it to
 * AppendUtf8, which writes one to four bytes chosen by the point's range.
 */
#include "commission/text_encoding.h"

#include "output/utf8_decode.h"

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// C0 (below 0x20), DEL and the C1 range 0x80 to 0x9F all count, so a tab or newline is a control
// character too.
bool IsControl(std::uint32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

// What Windows-1252 puts at 0x80 to 0x9F; 0 where it puts nothing.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

}  // namespace

std::size_t FirstNonUtf8Byte(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character decoded = DecodeUtf8At(text, i);
        if (decoded.length == 0) {
            // The offset is in bytes, not characters, since i advances by each sequence's length.
            return i;
        }
        i += decoded.length;
    }
    return std::string_view::npos;
}

bool IsPrintableUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character decoded = DecodeUtf8At(text, i);
        if (decoded.length == 0 || IsControl(decoded.code)) {
            return false;
        }
        i += decoded.length;
    }
    return true;
}

std::size_t Utf8Characters(std::string_view text) {
    std::size_t characters = 0;
    // Only lead bytes are counted, so on invalid UTF-8 the result counts bytes that are not
    // continuation bytes, not characters.
    for (const char byte : text) {
        // Every character has one byte that is not a continuation byte.
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters;
}

bool AppendWindows1252(std::string_view text, std::string& utf8) {
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        std::uint32_t point = byte;
        // Only these 32 bytes go through the table; every other byte keeps its own value as the
        // code point, so 0xE9 becomes U+00E9.
        if (byte >= 0x80 && byte <= 0x9F) {
            point = kWindows1252High[byte - 0x80];
        }
        // A tab separates fields; it is no control character here.
        if (point == 0 || (byte != '\t' && IsControl(point))) {
            plain = false;
        }
        // A zero point also comes from a literal 0x00 byte, which therefore becomes U+FFFD as well
        // and marks the text as not plain.
        AppendUtf8(point == 0 ? kReplacement : point, utf8);
    }
    return plain;
}

void AppendUtf8(std::uint32_t point, std::string& utf8) {
    // Example: U+00E9 takes the two-byte branch, giving 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
    if (point < 0x80) {
        utf8 += static_cast<char>(point);
    } else if (point < 0x800) {
        utf8 += static_cast<char>(0xC0 | point >> 6);
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        utf8 += static_cast<char>(0xE0 | point >> 12);
        utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | point >> 18);
        utf8 += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    }
}
