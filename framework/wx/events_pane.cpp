#include "framework/events_pane.h"

// Before any wx header: wx defines TRUE and FALSE as macros, which the framework has as constants.
#include "framework/types.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/frame_wnd.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/list_window.h"
#include "framework/wx/wx_text.h"

class EventsPaneWindow : public wxTextCtrl {
public:
    explicit EventsPaneWindow(wxWindow* parent)
        : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                     wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL | wxBORDER_SUNKEN) {
        PassMnemonicToControl(*this);
    }
    ~EventsPaneWindow() override { ForgetMnemonic(*this); }
};

BOOL CEventsPane::Create(CFrameWnd* parent, const std::string& caption, std::size_t maxLines) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    if (frame == nullptr || m_window != nullptr) {
        return FALSE;
    }
    wxWindow* area = frame->PaneArea();
    // Made before the lines, so that its access key moves the focus on to them.
    auto* label = new wxStaticText(area, wxID_ANY, ToWx(caption));
    m_window = new EventsPaneWindow(area);
    m_maxLines = maxLines;
    frame->AddPane(label, m_window, FrameWindow::kEventsShare);
    return TRUE;
}

void CEventsPane::AppendLine(const std::string& line) {
    if (m_window == nullptr) {
        return;
    }
    m_window->AppendText((m_lines > 0 ? wxString("\n") : wxString()) + ToWx(line));
    if (++m_lines > m_maxLines) {
        // The oldest line and its line end go.
        m_window->Remove(0, m_window->XYToPosition(0, 1));
        --m_lines;
    }
}
