// One character of UTF-8 at a time, for the code that measures or checks text as it reads it.
#pragma once

#include <cstddef>
#include <string_view>

struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;  // in bytes; 0 when no well-formed sequence begins there
};

// The character that begins at `text[at]`: none (0 bytes) for a stray continuation, an overlong
// form, a surrogate, a code past U+10FFFF or a sequence the text cuts short.
inline Utf8Character DecodeUtf8At(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) {
        return {};
    }
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {};
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, length};
}
