#include "framework/frame_wnd.h"
#include "framework/paint_dc.h"
#include "framework/win32/frame_window.h"

// One paint request: BeginPaint's device context and the pen and font made for it, which are
// deleted when painting ends.
class PaintSurface {
public:
    explicit PaintSurface(HWND window) : m_window(window), m_dc(::BeginPaint(window, &m_paint)) {}
    ~PaintSurface() {
        if (m_oldPen != nullptr) {
            ::SelectObject(m_dc, m_oldPen);
        }
        if (m_oldFont != nullptr) {
            ::SelectObject(m_dc, m_oldFont);
        }
        ::EndPaint(m_window, &m_paint);
        if (m_font != nullptr) {
            ::DeleteObject(m_font);
        }
        if (m_pen != nullptr) {
            ::DeleteObject(m_pen);
        }
    }
    PaintSurface(const PaintSurface&) = delete;
    PaintSurface& operator=(const PaintSurface&) = delete;

    HDC Dc() const { return m_dc; }

    void Select(HPEN pen) {
        HGDIOBJ old = ::SelectObject(m_dc, pen);
        Replace(m_pen, pen, m_oldPen, old);
    }
    void Select(HFONT font) {
        HGDIOBJ old = ::SelectObject(m_dc, font);
        Replace(m_font, font, m_oldFont, old);
    }

private:
    template <class Object>
    static void Replace(Object& current, Object next, HGDIOBJ& original, HGDIOBJ old) {
        if (current != nullptr) {
            ::DeleteObject(current);
        } else {
            original = old;
        }
        current = next;
    }

    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
    HPEN m_pen = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_oldPen = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

CPaintDC::CPaintDC(CFrameWnd* window) : m_surface(new PaintSurface(window->Window()->Handle())) {}

CPaintDC::~CPaintDC() { delete m_surface; }

void CPaintDC::SelectObject(const CPen* pen) {
    m_surface->Select(::CreatePen(pen->Style(), pen->Width(), pen->Color()));
}

void CPaintDC::SelectObject(const CFont* font) {
    const FontDescription& d = font->Description();
    m_surface->Select(::CreateFontA(d.height, d.width, d.escapement, d.orientation, d.weight, d.italic ? TRUE : FALSE,
                                    d.underline ? TRUE : FALSE, d.strikeOut ? TRUE : FALSE, d.charSet,
                                    d.outPrecision, d.clipPrecision, d.quality, d.pitchAndFamily,
                                    d.faceName.empty() ? nullptr : d.faceName.c_str()));
}

UINT CPaintDC::SetTextAlign(UINT align) { return ::SetTextAlign(m_surface->Dc(), align); }

COLORREF CPaintDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_surface->Dc(), color); }

int CPaintDC::SetBkMode(int mode) { return ::SetBkMode(m_surface->Dc(), mode); }

BOOL CPaintDC::TextOut(int x, int y, const std::string& text) {
    return ::TextOutA(m_surface->Dc(), x, y, text.c_str(), static_cast<int>(text.size()));
}
