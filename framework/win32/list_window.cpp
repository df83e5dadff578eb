#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "framework/frame_wnd.h"
#include "framework/list_ctrl.h"
#include "framework/win32/frame_window.h"
#include "output/utf16_text.h"

namespace {

// Room beside a cell's text, as the list draws it, and beside a heading's for its arrow (pixels at
// 96 dots per inch).
constexpr int kCellMargin = 12;
constexpr int kArrowRoom = 16;

int Scaled(HDC dc, int pixels) { return ::MulDiv(pixels, ::GetDeviceCaps(dc, LOGPIXELSX), 96); }

// The width of `text` in the list's font, or of `chars` digits when `text` is null: digits are
// wider than the font's average character and fill the addresses.
int TextWidth(HWND window, const std::wstring* text, int chars, int& margin) {
    HDC dc = ::GetDC(window);
    if (dc == nullptr) {
        margin = kCellMargin;
        return (text != nullptr ? static_cast<int>(text->size()) : chars) * 8;
    }
    HGDIOBJ old = ::SelectObject(dc, FrameWindow::PaneFont());
    SIZE size{};
    if (text != nullptr) {
        ::GetTextExtentPoint32W(dc, text->c_str(), static_cast<int>(text->size()), &size);
    } else {
        ::GetTextExtentPoint32W(dc, L"0", 1, &size);
        size.cx *= chars;
    }
    margin = Scaled(dc, kCellMargin);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

// The text into the buffer the list gave, cut to its size.
void CopyText(const std::string& text, wchar_t* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return;
    }
    const std::wstring wide = Utf16FromUtf8(text);
    const std::size_t length = std::min(wide.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(wide.begin(), length, buffer);
    buffer[length] = L'\0';
}

// The cell under the mouse pointer; false over none.
bool CellUnderPointer(HWND list, int& item, int& column) {
    LVHITTESTINFO hit{};
    if (::GetCursorPos(&hit.pt) == FALSE || ::ScreenToClient(list, &hit.pt) == FALSE) {
        return false;
    }
    if (::SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0 || hit.iItem < 0) {
        return false;
    }
    item = hit.iItem;
    column = hit.iSubItem;
    return true;
}

}  // namespace

bool OnListNotify(ListWindow& list, const NMHDR& header) {
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            auto& display = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
            if ((display.item.mask & LVIF_TEXT) != 0) {
                CopyText(list.Rows().CellText(display.item.iItem, display.item.iSubItem), display.item.pszText,
                         display.item.cchTextMax);
            }
            return true;
        }
        case LVN_GETINFOTIPW: {
            auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
            int item = tip.iItem;
            int column = 0;
            if (!CellUnderPointer(list.Handle(), item, column)) {
                column = 0;
            }
            CopyText(list.Rows().CellText(item, column), tip.pszText, tip.cchTextMax);
            return true;
        }
        case LVN_COLUMNCLICK:
            list.Rows().OnColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
            return true;
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            if ((change.uChanged & LVIF_STATE) != 0 && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED) != 0) {
                list.Rows().OnSelectionChanged();
            }
            return true;
        }
        default:
            return false;
    }
}

BOOL CListCtrl::Create(CFrameWnd* parent, const std::string& caption, int activateCommand, CListRows* rows) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr || rows == nullptr) {
        return FALSE;
    }
    m_window = frame->AddPane(caption, activateCommand, *rows);
    return m_window != nullptr ? TRUE : FALSE;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int widthChars) {
    if (m_window == nullptr) {
        return -1;
    }
    std::wstring text = Utf16FromUtf8(heading);
    int margin = 0;
    LVCOLUMNW description{};
    description.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    description.fmt = LVCFMT_LEFT;
    description.cx = TextWidth(m_window->Handle(), nullptr, widthChars, margin);
    description.cx += margin;
    description.pszText = text.data();
    description.iSubItem = column;
    return static_cast<int>(::SendMessageW(m_window->Handle(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                           reinterpret_cast<LPARAM>(&description)));
}

void CListCtrl::FitColumn(int column, const std::string& widestText) {
    if (m_window == nullptr) {
        return;
    }
    std::vector<wchar_t> heading(256, L'\0');
    LVCOLUMNW description{};
    description.mask = LVCF_TEXT;
    description.pszText = heading.data();
    description.cchTextMax = static_cast<int>(heading.size());
    if (::SendMessageW(m_window->Handle(), LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&description)) == FALSE) {
        return;
    }
    const std::wstring headingText(heading.data());
    const std::wstring text = Utf16FromUtf8(widestText);
    int margin = 0;
    const int headingWidth = TextWidth(m_window->Handle(), &headingText, 0, margin) + kArrowRoom;
    const int textWidth = TextWidth(m_window->Handle(), &text, 0, margin);
    ::SendMessageW(m_window->Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                   MAKELPARAM(std::max(headingWidth, textWidth) + margin, 0));
}

void CListCtrl::SetSortIndicator(int column, bool ascending) {
    if (m_window == nullptr) {
        return;
    }
    HWND header = reinterpret_cast<HWND>(::SendMessageW(m_window->Handle(), LVM_GETHEADER, 0, 0));
    const int count = header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) {
            item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        }
        ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

void CListCtrl::SetItemCount(int count) {
    if (m_window != nullptr) {
        ::SendMessageW(m_window->Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
        ::InvalidateRect(m_window->Handle(), nullptr, TRUE);
    }
}

int CListCtrl::GetItemCount() const {
    return m_window != nullptr ? static_cast<int>(::SendMessageW(m_window->Handle(), LVM_GETITEMCOUNT, 0, 0)) : 0;
}

void CListCtrl::RedrawItem(int item) {
    if (m_window != nullptr && item >= 0 && item < GetItemCount()) {
        ::SendMessageW(m_window->Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(item), static_cast<LPARAM>(item));
    }
}

int CListCtrl::GetSelectionMark() const {
    if (m_window == nullptr) {
        return -1;
    }
    return static_cast<int>(
        ::SendMessageW(m_window->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

void CListCtrl::SetSelectionMark(int item) {
    if (m_window == nullptr) {
        return;
    }
    const bool shown = item >= 0 && item < GetItemCount();
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = shown ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    // -1: every row, none then selected.
    ::SendMessageW(m_window->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(shown ? item : -1),
                   reinterpret_cast<LPARAM>(&state));
    if (shown) {
        ::SendMessageW(m_window->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
    }
}

void CListCtrl::SetFocus() {
    if (m_window != nullptr) {
        ::SetFocus(m_window->Handle());
    }
}
