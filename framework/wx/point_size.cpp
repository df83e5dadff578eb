#include "framework/wx/point_size.h"

#include <wx/dcscreen.h>

#include <algorithm>
#include <map>

namespace {
// The first guess needs no load of a font: a point is 96/72 pixels at the resolution that GTK lays
// fonts out at unless the desktop sets another, and the desktop's sans face (DejaVu Sans) is
// 1.164 em tall from ascent to descent, each rounded up to a whole pixel (a pixel more in all). On
// another resolution or face the guess is off by a few percent, and one scaling more corrects it.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr double kCellPerEm = 1.164;
constexpr int kCellRounding = 1;

int GuessedPointSize(int height) {
    return std::max(1, static_cast<int>((height - kCellRounding) / (kCellPerEm * kPixelsPerPoint)));
}
}  // namespace

// wx's own search halves and doubles from the default size and loads the font at some nine sizes
// before the first frame, each load a fontconfig sort of its own. Here a size is scaled by the
// height it measures, which lands on the size or beside it at the first or second load, and the
// size above confirms it: on the desktop's face, two loads in all.
int LargestPointSizeWithin(const wxFont& font, int height) {
    wxScreenDC dc;
    std::map<int, int> cellHeights;
    const auto cellHeight = [&](int pointSize) {
        const auto [at, added] = cellHeights.try_emplace(pointSize, 0);
        if (added) {
            wxFont probe(font);
            probe.SetPointSize(pointSize);
            dc.SetFont(probe);
            at->second = dc.GetCharHeight();
        }
        return at->second;
    };
    const auto scaledTo = [height](int pointSize, int measured) {
        return measured > 0 ? std::max(1, static_cast<int>(static_cast<long long>(pointSize) * height / measured)) : 0;
    };
    int size = GuessedPointSize(height);
    constexpr int kScalings = 2;
    for (int scaling = 0; scaling < kScalings && size > 0; ++scaling) {
        const int scaled = scaledTo(size, cellHeight(size));
        if (scaled == size) {
            break;
        }
        size = scaled;
    }
    if (size <= 0) {
        return 0;
    }
    if (cellHeight(size) <= height) {
        // A cell is never shorter than its point size in pixels, which bounds the climb.
        while (size < height && cellHeight(size + 1) <= height) {
            ++size;
        }
        return size;
    }
    while (--size > 0) {
        if (cellHeight(size) <= height) {
            return size;
        }
    }
    return 0;
}
