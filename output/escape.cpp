#include "output/line_output.h"

#include <cstdio>
#include <string>

std::string EscapeControlCharacters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    const auto escape = [&escaped](unsigned char c) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", c);
        escaped += code;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control written in UTF-8 (U+0080 to U+009F): some terminals act on it, as on ESC.
            escape(c);
            escape(next);
            ++i;
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}
