// A CComboBox's control in a Win32 dialog: the system's combo box (CBS_DROPDOWNLIST) that the
// dialog manager made from the template, driven by its messages.
#include "framework/combo_box.h"

#include "framework/dialog.h"
#include "framework/win32/dialog_window.h"
#include "output/utf16_text.h"

namespace {

HWND HandleOf(const CComboBox& box) {
    const DialogWindow* window = box.Parent() != nullptr ? box.Parent()->Window() : nullptr;
    return window != nullptr ? ::GetDlgItem(window->Handle(), box.ControlId()) : nullptr;
}

int Send(const CComboBox& box, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND control = HandleOf(box);
    return control != nullptr ? static_cast<int>(::SendMessageW(control, message, wParam, lParam)) : CB_ERR;
}

}  // namespace

// The dialog is a Unicode window: its entries go in as UTF-16, so that an adapter named beyond
// ASCII shows as Windows names it.
int CComboBox::AddString(const std::string& text) {
    const std::wstring wide = Utf16FromUtf8(text);
    return Send(*this, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int CComboBox::GetCurSel() const { return Send(*this, CB_GETCURSEL, 0, 0); }

int CComboBox::SetCurSel(int index) { return Send(*this, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
