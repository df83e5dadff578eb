#include "framework/wx/list_window.h"

#include <wx/stattext.h>

#include <glib-object.h>

#include "framework/frame_wnd.h"
#include "framework/list_ctrl.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/wx_text.h"

ListWindow::ListWindow(FrameWindow& frame, wxWindow* parent, int activateCommand)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN),
      m_frame(frame),
      m_activateCommand(activateCommand) {
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &ListWindow::OnActivated, this);
    // wx gives the caption's access key to the list's outer GTK widget, a scrolled window that
    // cannot take the focus: GTK would only warn, and the key would do nothing.
    g_signal_connect(GetHandle(), "mnemonic-activate", G_CALLBACK(OnMnemonic), this);
}

ListWindow::~ListWindow() { g_signal_handlers_disconnect_by_data(GetHandle(), this); }

int ListWindow::OnMnemonic(void*, int, void* list) {
    static_cast<ListWindow*>(list)->SetFocus();
    return TRUE;
}

void ListWindow::OnActivated(wxListEvent&) {
    if (m_activateCommand != 0 && m_frame.Owner() != nullptr) {
        m_frame.Owner()->Dispatch(WindowMessage::Command, m_activateCommand);
    }
}

BOOL CListCtrl::Create(CFrameWnd* parent, const std::string& caption, int activateCommand) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr) {
        return FALSE;
    }
    wxWindow* area = frame->PaneArea();
    // Made before the list, so that its access key moves the focus on to the list.
    auto* label = new wxStaticText(area, wxID_ANY, ToWx(caption));
    m_window = new ListWindow(*frame, area, activateCommand);
    frame->AddPane(label, m_window);
    return TRUE;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int widthChars) {
    if (m_window == nullptr) {
        return -1;
    }
    const int width = widthChars * m_window->GetCharWidth();
    return static_cast<int>(m_window->InsertColumn(column, ToWx(heading), wxLIST_FORMAT_LEFT, width));
}

int CListCtrl::InsertItem(int item, const std::string& text) {
    if (m_window == nullptr) {
        return -1;
    }
    return static_cast<int>(m_window->InsertItem(std::min<long>(item, m_window->GetItemCount()), ToWx(text)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
    if (m_window == nullptr || item < 0 || item >= m_window->GetItemCount()) {
        return FALSE;
    }
    // Unchanged texts are left alone: the whole list is refreshed every half second while serving.
    if (m_window->GetItemText(item, subItem) == ToWx(text)) {
        return TRUE;
    }
    return m_window->SetItem(item, subItem, ToWx(text)) ? TRUE : FALSE;
}

BOOL CListCtrl::DeleteItem(int item) { return m_window != nullptr && m_window->DeleteItem(item) ? TRUE : FALSE; }

int CListCtrl::GetItemCount() const { return m_window != nullptr ? m_window->GetItemCount() : 0; }

int CListCtrl::GetSelectionMark() const {
    if (m_window == nullptr) {
        return -1;
    }
    return static_cast<int>(m_window->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CListCtrl::SetSelectionMark(int item) {
    if (m_window != nullptr && item >= 0 && item < m_window->GetItemCount()) {
        m_window->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_window->EnsureVisible(item);
    }
}

void CListCtrl::SetFocus() {
    if (m_window != nullptr) {
        m_window->SetFocus();
    }
}
