#include "output/line_ends.h"

#include <algorithm>

std::string WithCrlfLineEnds(std::string_view text) {
    std::string ended;
    ended.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ended += '\r';
        }
        ended += text[i];
    }
    return ended;
}
