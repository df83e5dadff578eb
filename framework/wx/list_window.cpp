#include "framework/wx/list_window.h"

#include <wx/stattext.h>

#include <glib-object.h>

#include "framework/frame_wnd.h"
#include "framework/list_ctrl.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/wx_text.h"

namespace {

int OnMnemonic(void*, int, void* control) {
    static_cast<wxWindow*>(control)->SetFocus();
    return TRUE;
}

// Room beside a cell's text, as the list draws it, and beside a heading's for its sort arrow.
constexpr int kCellMarginChars = 2;
constexpr int kArrowChars = 1;

}  // namespace

void PassMnemonicToControl(wxWindow& control) {
    // wx gives the caption's access key to the control's outer GTK widget, a scrolled window that
    // cannot take the focus: GTK would only warn, and the key would do nothing.
    g_signal_connect(control.GetHandle(), "mnemonic-activate", G_CALLBACK(OnMnemonic), &control);
}

void ForgetMnemonic(wxWindow& control) { g_signal_handlers_disconnect_by_data(control.GetHandle(), &control); }

ListWindow::ListWindow(FrameWindow& frame, wxWindow* parent, int activateCommand, CListRows& rows)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN),
      m_frame(frame),
      m_activateCommand(activateCommand),
      m_rows(rows) {
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &ListWindow::OnActivated, this);
    Bind(wxEVT_LIST_COL_CLICK, &ListWindow::OnColumnClick, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &ListWindow::OnSelection, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &ListWindow::OnSelection, this);
    // The rows are drawn by the list's inner window, which has the mouse. wx names it only by a
    // type it does not declare: it is the child at that address.
    for (wxWindow* child : GetChildren()) {
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) {
            m_rowsWindow = child;
        }
    }
    if (m_rowsWindow != nullptr) {
        m_rowsWindow->Bind(wxEVT_MOTION, &ListWindow::OnMotion, this);
    }
    PassMnemonicToControl(*this);
}

ListWindow::~ListWindow() { ForgetMnemonic(*this); }

wxString ListWindow::OnGetItemText(long item, long column) const {
    return ToWx(m_rows.CellText(static_cast<int>(item), static_cast<int>(column)));
}

void ListWindow::OnActivated(wxListEvent&) {
    if (m_activateCommand != 0 && m_frame.Owner() != nullptr) {
        m_frame.Owner()->Dispatch(WindowMessage::Command, m_activateCommand);
    }
}

void ListWindow::OnColumnClick(wxListEvent& event) { m_rows.OnColumnClick(event.GetColumn()); }

void ListWindow::OnSelection(wxListEvent& event) {
    event.Skip();
    m_rows.OnSelectionChanged();
}

void ListWindow::OnMotion(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    long column = -1;
    const long item = HitTest(event.GetPosition(), flags, &column);
    if (item == m_tipItem && column == m_tipColumn) {
        return;
    }
    m_tipItem = item;
    m_tipColumn = column;
    const std::string text = item >= 0 && column >= 0 ? m_rows.CellText(static_cast<int>(item), static_cast<int>(column))
                                                       : std::string();
    if (text.empty()) {
        m_rowsWindow->UnsetToolTip();
    } else {
        m_rowsWindow->SetToolTip(ToWx(text));
    }
}

BOOL CListCtrl::Create(CFrameWnd* parent, const std::string& caption, int activateCommand, CListRows* rows) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr || rows == nullptr) {
        return FALSE;
    }
    wxWindow* area = frame->PaneArea();
    // Made before the list, so that its access key moves the focus on to the list.
    auto* label = new wxStaticText(area, wxID_ANY, ToWx(caption));
    m_window = new ListWindow(*frame, area, activateCommand, *rows);
    frame->AddPane(label, m_window, FrameWindow::kListShare);
    return TRUE;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int widthChars) {
    if (m_window == nullptr) {
        return -1;
    }
    const int width = widthChars * m_window->GetCharWidth();
    return static_cast<int>(m_window->InsertColumn(column, ToWx(heading), wxLIST_FORMAT_LEFT, width));
}

void CListCtrl::FitColumn(int column, const std::string& widestText) {
    if (m_window == nullptr || column < 0 || column >= m_window->GetColumnCount()) {
        return;
    }
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    m_window->GetColumn(column, heading);
    // The heading's arrow takes room beside its text.
    const int charWidth = m_window->GetCharWidth();
    const int headingWidth = m_window->GetTextExtent(heading.GetText()).GetWidth() + kArrowChars * charWidth;
    const int textWidth = m_window->GetTextExtent(ToWx(widestText)).GetWidth();
    m_window->SetColumnWidth(column, std::max(headingWidth, textWidth) + kCellMarginChars * charWidth);
}

void CListCtrl::SetSortIndicator(int column, bool ascending) {
    if (m_window == nullptr) {
        return;
    }
    if (column < 0) {
        m_window->RemoveSortIndicator();
    } else {
        m_window->ShowSortIndicator(column, ascending);
    }
}

void CListCtrl::SetItemCount(int count) {
    if (m_window != nullptr) {
        m_window->SetItemCount(count);
        // An emptied list forgets its current row, and the arrow keys, Home and End do nothing
        // in a list without one until the focus leaves it and comes back.
        if (count > 0 && m_window->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) < 0) {
            m_window->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        }
        m_window->Refresh();
    }
}

int CListCtrl::GetItemCount() const { return m_window != nullptr ? m_window->GetItemCount() : 0; }

void CListCtrl::RedrawItem(int item) {
    if (m_window != nullptr && item >= 0 && item < m_window->GetItemCount()) {
        m_window->RefreshItem(item);
    }
}

int CListCtrl::GetSelectionMark() const {
    if (m_window == nullptr) {
        return -1;
    }
    return static_cast<int>(m_window->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CListCtrl::SetSelectionMark(int item) {
    if (m_window == nullptr) {
        return;
    }
    if (item >= 0 && item < m_window->GetItemCount()) {
        m_window->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_window->EnsureVisible(item);
    } else if (const long selected = m_window->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); selected >= 0) {
        m_window->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    }
}

void CListCtrl::SetFocus() {
    if (m_window != nullptr) {
        m_window->SetFocus();
    }
}
