#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "framework/frame_wnd.h"
#include "framework/list_ctrl.h"
#include "framework/win32/frame_window.h"
#include "output/utf16_text.h"

namespace {

// Long enough for any text the program shows in a cell; a longer one only compares unequal.
constexpr int kCellCompareLength = 1024;

// A column's width for `chars` characters: counted in digits, which are wider than the font's
// average character and fill the addresses, with the room the list keeps beside a cell's text.
int ColumnWidth(HWND window, int chars) {
    HDC dc = ::GetDC(window);
    if (dc == nullptr) {
        return chars * 8;
    }
    HGDIOBJ old = ::SelectObject(dc, FrameWindow::PaneFont());
    SIZE digit{};
    ::GetTextExtentPoint32W(dc, L"0", 1, &digit);
    const int margin = ::MulDiv(12, ::GetDeviceCaps(dc, LOGPIXELSX), 96);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return chars * digit.cx + margin;
}

std::wstring CellText(HWND list, int item, int subItem) {
    std::vector<wchar_t> buffer(kCellCompareLength, L'\0');
    LVITEMW cell{};
    cell.iSubItem = subItem;
    cell.pszText = buffer.data();
    cell.cchTextMax = kCellCompareLength;
    const auto length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    return std::wstring(buffer.data(), static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
}

}  // namespace

BOOL CListCtrl::Create(CFrameWnd* parent, const std::string& caption, int activateCommand) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr) {
        return FALSE;
    }
    m_window = frame->AddPane(caption, activateCommand);
    return m_window != nullptr ? TRUE : FALSE;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int widthChars) {
    if (m_window == nullptr) {
        return -1;
    }
    std::wstring text = Utf16FromUtf8(heading);
    LVCOLUMNW description{};
    description.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    description.fmt = LVCFMT_LEFT;
    description.cx = ColumnWidth(m_window->Handle(), widthChars);
    description.pszText = text.data();
    description.iSubItem = column;
    return static_cast<int>(::SendMessageW(m_window->Handle(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                           reinterpret_cast<LPARAM>(&description)));
}

int CListCtrl::InsertItem(int item, const std::string& text) {
    if (m_window == nullptr) {
        return -1;
    }
    std::wstring wide = Utf16FromUtf8(text);
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.iItem = std::min(item, GetItemCount());
    row.pszText = wide.data();
    return static_cast<int>(::SendMessageW(m_window->Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
    if (m_window == nullptr || item < 0 || item >= GetItemCount()) {
        return FALSE;
    }
    std::wstring wide = Utf16FromUtf8(text);
    // Unchanged texts are left alone: the whole list is refreshed every half second while serving.
    if (CellText(m_window->Handle(), item, subItem) == wide) {
        return TRUE;
    }
    LVITEMW cell{};
    cell.iSubItem = subItem;
    cell.pszText = wide.data();
    return ::SendMessageW(m_window->Handle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                          reinterpret_cast<LPARAM>(&cell)) != FALSE
               ? TRUE
               : FALSE;
}

BOOL CListCtrl::DeleteItem(int item) {
    if (m_window == nullptr) {
        return FALSE;
    }
    return ::SendMessageW(m_window->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(item), 0) != FALSE ? TRUE : FALSE;
}

int CListCtrl::GetItemCount() const {
    return m_window != nullptr ? static_cast<int>(::SendMessageW(m_window->Handle(), LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int CListCtrl::GetSelectionMark() const {
    if (m_window == nullptr) {
        return -1;
    }
    return static_cast<int>(
        ::SendMessageW(m_window->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

void CListCtrl::SetSelectionMark(int item) {
    if (m_window == nullptr || item < 0 || item >= GetItemCount()) {
        return;
    }
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_window->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(m_window->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

void CListCtrl::SetFocus() {
    if (m_window != nullptr) {
        ::SetFocus(m_window->Handle());
    }
}
