#include "framework/dialog.h"
#include "framework/win32/dialog_window.h"
#include "framework/win_app.h"
#include "output/utf16_text.h"

// The box is owned by the dialog's window while that is open, else by no window: the main
// window then stays usable, and the frame keeps a second command from starting meanwhile.
int CDialog::MessageBox(const std::string& text, const std::string& title) {
    HWND owner = m_window != nullptr ? m_window->Handle() : nullptr;
    const std::string& shownTitle = title.empty() ? AfxGetAppName() : title;
    ::MessageBoxW(owner, Utf16FromUtf8(text).c_str(), Utf16FromUtf8(shownTitle).c_str(), MB_OK);
    return IDOK;
}
