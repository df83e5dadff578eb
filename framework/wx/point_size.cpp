#include "framework/wx/point_size.h"

#include <wx/dcscreen.h>

#include <algorithm>
#include <map>

// wx's own search halves and doubles from the default size and loads the font at some nine sizes
// before the first frame, each load a fontconfig sort of its own. Here a size is scaled by the
// height it measures, which lands on the size or beside it at the first or second load, and the
// size above confirms it.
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
    // The first guess scales the desktop's own font, whose faces the menu bar has loaded.
    dc.SetFont(*wxNORMAL_FONT);
    int size = scaledTo(wxNORMAL_FONT->GetPointSize(), dc.GetCharHeight());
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
