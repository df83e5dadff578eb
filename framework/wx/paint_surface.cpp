#include "framework/frame_wnd.h"
#include "framework/paint_dc.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/point_size.h"
#include "framework/wx/wx_text.h"

#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/pen.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kOpaque = 2;  // the background mode a paint context starts with

wxColour ToWxColour(COLORREF color) { return wxColour(GetRValue(color), GetGValue(color), GetBValue(color)); }

// What the font's point size depends on when it is asked for by cell height.
struct SizedFace {
    int height;
    int weight;
    bool italic;
    bool underline;
    bool strikeOut;
    std::string faceName;
    bool operator==(const SizedFace&) const = default;
};

// The description's face on `info`, which holds its size or none.
wxFontInfo WithFace(wxFontInfo info, const FontDescription& description) {
    if (!description.faceName.empty()) {
        info.FaceName(ToWx(description.faceName));
    }
    info.Weight(description.weight > 0 ? description.weight : wxFONTWEIGHT_NORMAL)
        .Italic(description.italic)
        .Underlined(description.underline)
        .Strikethrough(description.strikeOut);
    return info;
}

// A positive height is the cell height, ascent plus descent, which is also what wx's pixel size
// of a font measures.
wxFont ToWxFont(const FontDescription& description) {
    wxFont font(WithFace(wxFontInfo(), description));
    if (description.height <= 0) {
        return font;
    }
    // Every paint asks for its font afresh; the size found for a face is kept for the next.
    static std::vector<std::pair<SizedFace, int>> sizesFound;
    const SizedFace face{description.height,    description.weight,    description.italic,
                         description.underline, description.strikeOut, description.faceName};
    const auto found = std::find_if(sizesFound.begin(), sizesFound.end(),
                                    [&face](const auto& entry) { return entry.first == face; });
    const int pointSize = found != sizesFound.end() ? found->second : LargestPointSizeWithin(font, description.height);
    if (pointSize <= 0) {
        // No size fits: wx's own search decides, as it always did.
        return wxFont(WithFace(wxFontInfo(wxSize(0, description.height)), description));
    }
    if (found == sizesFound.end()) {
        sizesFound.emplace_back(face, pointSize);
    }
    font.SetPointSize(pointSize);
    return font;
}

}  // namespace

// A paint request's context: the client area's paint context, or, while the frame measures what
// its paint handler draws, no context at all but the union of the text it would draw.
class PaintSurface {
public:
    explicit PaintSurface(FrameWindow* frame) : window(frame->ClientArea()), measure(frame->Measuring()) {
        if (measure == nullptr) {
            dc.emplace(window);
            dc->SetTextForeground(*wxBLACK);
            dc->SetTextBackground(*wxWHITE);
            dc->SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        }
    }
    wxWindow* window;
    FrameWindow::PaintMeasure* measure;
    std::optional<wxPaintDC> dc;
    wxFont font;
    UINT align = 0;
    COLORREF color = 0;
    int backgroundMode = kOpaque;
};

CPaintDC::CPaintDC(CFrameWnd* window) : m_surface(new PaintSurface(window->Window())) {}

CPaintDC::~CPaintDC() { delete m_surface; }

void CPaintDC::SelectObject(const CPen* pen) {
    if (m_surface->dc) {
        m_surface->dc->SetPen(wxPen(ToWxColour(pen->Color()), pen->Width(), wxPENSTYLE_SOLID));
    }
}

void CPaintDC::SelectObject(const CFont* font) {
    m_surface->font = ToWxFont(font->Description());
    if (m_surface->dc) {
        m_surface->dc->SetFont(m_surface->font);
    }
}

UINT CPaintDC::SetTextAlign(UINT align) { return std::exchange(m_surface->align, align); }

COLORREF CPaintDC::SetTextColor(COLORREF color) {
    if (m_surface->dc) {
        m_surface->dc->SetTextForeground(ToWxColour(color));
    }
    return std::exchange(m_surface->color, color);
}

int CPaintDC::SetBkMode(int mode) {
    if (m_surface->dc) {
        m_surface->dc->SetBackgroundMode(mode == TRANSPARENT ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
    }
    return std::exchange(m_surface->backgroundMode, mode);
}

// wx draws text from its top-left corner; the reference point given here may be the centre of the
// text's width and its baseline instead.
BOOL CPaintDC::TextOut(int x, int y, const std::string& text) {
    const wxString wxText = ToWx(text);
    wxCoord width = 0;
    wxCoord height = 0;
    wxCoord descent = 0;
    if (m_surface->dc) {
        m_surface->dc->GetTextExtent(wxText, &width, &height, &descent);
    } else {
        m_surface->window->GetTextExtent(wxText, &width, &height, &descent, nullptr,
                                         m_surface->font.IsOk() ? &m_surface->font : nullptr);
    }
    if ((m_surface->align & TA_CENTER) == TA_CENTER) {
        x -= width / 2;
    }
    if ((m_surface->align & TA_BASELINE) == TA_BASELINE) {
        y -= height - descent;
    }
    if (m_surface->measure != nullptr) {
        m_surface->measure->drawn.Union(wxRect(x, y, width, height));
    } else {
        m_surface->dc->DrawText(wxText, x, y);
    }
    return TRUE;
}
