/*
 * Attaches a wx status bar to the parent frame's window and writes text into its panes by index
 * through the remembered parent.
 */
#include "framework/status_bar.h"

#include <wx/frame.h>

#include "framework/frame_wnd.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/wx_text.h"

BOOL CStatusBar::Create(CFrameWnd* parent, int panes) {
    if (parent == nullptr || parent->Window() == nullptr) {
        return FALSE;
    }
    // SetPaneText reaches the frame through this parent, so it returns FALSE until Create has been
    // given one.
    m_parent = parent;
    return parent->Window()->CreateStatusBar(panes) != nullptr ? TRUE : FALSE;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text) {
    if (m_parent == nullptr || m_parent->Window() == nullptr) {
        return FALSE;
    }
    m_parent->Window()->SetStatusText(ToWx(text), index);
    return TRUE;
}
