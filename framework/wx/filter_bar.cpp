/*
 * Builds a bar of a caption, a text box and a check box as a pane of the frame. Any edit or toggle
 * dispatches the bar's change command to the frame's owner, which then reads the state through
 * GetText and GetCheck. Before Create succeeds, these return an empty string and false.
 */
#include "framework/filter_bar.h"

// Before any wx header: wx defines TRUE and FALSE as macros, which the framework has as constants.
#include "framework/types.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/frame_wnd.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/wx_text.h"

namespace {
constexpr int kTextWidthChars = 32;
constexpr int kGap = 6;
}  // namespace

class FilterBarWindow : public wxPanel {
public:
    FilterBarWindow(FrameWindow& frame, wxWindow* parent, const std::string& textCaption,
                    const std::string& checkCaption, int changeCommand)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
          m_frame(frame),
          m_changeCommand(changeCommand) {
        // The caption before the box, so that its access key moves the focus on to the box.
        auto* label = new wxStaticText(this, wxID_ANY, ToWx(textCaption));
        m_text = new wxTextCtrl(this, wxID_ANY);
        // The box is 32 average characters wide, and -1 leaves its height at the default.
        m_text->SetMinSize(wxSize(kTextWidthChars * m_text->GetCharWidth(), -1));
        m_check = new wxCheckBox(this, wxID_ANY, ToWx(checkCaption));
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(kGap));
        // The gap before the check box is twice the gap between the caption and the box.
        row->Add(m_text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(2 * kGap));
        row->Add(m_check, 0, wxALIGN_CENTER_VERTICAL);
        SetSizer(row);
        m_text->Bind(wxEVT_TEXT, &FilterBarWindow::OnChange, this);
        m_check->Bind(wxEVT_CHECKBOX, &FilterBarWindow::OnChange, this);
    }

    wxTextCtrl* m_text;
    wxCheckBox* m_check;

private:
    void OnChange(wxCommandEvent&) {
        // The owner is null once the frame object is deleted before its window, and changes are
        // then dropped.
        if (m_frame.Owner() != nullptr) {
            m_frame.Owner()->Dispatch(WindowMessage::Command, m_changeCommand);
        }
    }

    FrameWindow& m_frame;
    int m_changeCommand;
};

BOOL CFilterBar::Create(CFrameWnd* parent, const std::string& textCaption, const std::string& checkCaption,
                        int changeCommand) {
    FrameWindow* frame = parent != nullptr ? parent->Window() : nullptr;
    // A second Create fails and leaves the first bar in place.
    if (frame == nullptr || m_window != nullptr) {
        return FALSE;
    }
    m_window = new FilterBarWindow(*frame, frame->PaneArea(), textCaption, checkCaption, changeCommand);
    // With no caption and a share of 0, the bar keeps its own height while the lists share the
    // rest.
    frame->AddPane(nullptr, m_window, 0);
    return TRUE;
}

std::string CFilterBar::GetText() const {
    return m_window != nullptr ? std::string(m_window->m_text->GetValue().utf8_str()) : std::string();
}

bool CFilterBar::GetCheck() const { return m_window != nullptr && m_window->m_check->GetValue(); }
