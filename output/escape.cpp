#include "output/line_output.h"

#include <cstdio>
#include <string>

namespace {

// The length of the well-formed UTF-8 sequence that starts at `i` (RFC 3629: no overlong form,
// no surrogate, nothing above U+10FFFF), or 0 when the byte there starts none.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = i + 2; k < i + length; ++k) {
        if (at(k) < 0x80 || at(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The characters that steer a terminal or reorder what it shows: C0, DEL, C1, and the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069).
bool Steers(std::string_view sequence) {
    const auto at = [&sequence](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
    switch (sequence.size()) {
        case 1: return at(0) < 0x20 || at(0) == 0x7F;
        case 2: return at(0) == 0xC2 && at(1) <= 0x9F;
        case 3:
            return at(0) == 0xE2 && ((at(1) == 0x80 && at(2) >= 0xAA && at(2) <= 0xAE) ||
                                     (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9));
        default: return false;
    }
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    const auto escape = [&escaped](std::string_view bytes) {
        for (const char byte : bytes) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(byte));
            escaped += code;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            // Not UTF-8: a lone 0x9B is CSI to a terminal that reads 8-bit controls.
            escape(text.substr(i, 1));
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (Steers(sequence)) {
            escape(sequence);
        } else {
            escaped += sequence;
        }
        i += length;
    }
    return escaped;
}
