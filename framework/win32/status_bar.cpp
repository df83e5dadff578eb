#include "framework/status_bar.h"

#include <commctrl.h>

#include "framework/frame_wnd.h"
#include "framework/win32/frame_window.h"
#include "output/utf16_text.h"

BOOL CStatusBar::Create(CFrameWnd* parent, int panes) {
    if (parent == nullptr || parent->Window() == nullptr || parent->Window()->StatusBar() == nullptr) {
        return FALSE;
    }
    parent->Window()->SetStatusPanes(panes);
    m_parent = parent;
    return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text) {
    if (m_parent == nullptr || m_parent->Window() == nullptr) {
        return FALSE;
    }
    const std::wstring wide = Utf16FromUtf8(text);
    return ::SendMessageW(m_parent->Window()->StatusBar(), SB_SETTEXTW, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(wide.c_str())) != FALSE
               ? TRUE
               : FALSE;
}
