#include "framework/wx/frame_window.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <glib-object.h>

#include <algorithm>

#include "framework/frame_wnd.h"
#include "framework/win_app.h"
#include "framework/wx/wx_text.h"
#include "res/resources.h"

namespace {
constexpr int kFirstMenuWxId = wxID_HIGHEST + 1;

// When another X client destroys the main window's X window (a session's end, a display going
// away), GTK would destroy the window's widgets under wx, which does not hear of it. Claimed here,
// the event leaves the widgets to wx, and the frame goes as on a close that cannot be refused.
gboolean ClaimXWindowDestroyed(GObject*, gpointer, gpointer frame) {
    static_cast<FrameWindow*>(frame)->OnXWindowDestroyed();
    return TRUE;
}
// The space kept free around the painted text, in device-independent pixels.
constexpr int kPaintMargin = 24;
// Growing the client area moves centred text; a few rounds of measuring settle it.
constexpr int kFitRounds = 4;
// A frame of lists opens this large (device-independent pixels), its lists then have room for
// their columns and a few dozen rows.
constexpr int kPaneFrameWidth = 960;
constexpr int kPaneFrameHeight = 600;
constexpr int kPaneGap = 4;
}  // namespace

FrameWindow::FrameWindow(CFrameWnd& owner, int resourceId)
    : wxFrame(nullptr, wxID_ANY, ToWx(FindString(resourceId)), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE),
      m_owner(&owner) {
    if (const char* const* icon = FindIconXpm(resourceId)) {
        SetIcon(wxIcon(icon));
    }
    BuildMenuBar(resourceId);
    // The frame's one child fills its client area.
    m_clientArea = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxFULL_REPAINT_ON_RESIZE | wxBORDER_SUNKEN);
    m_clientArea->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_clientArea->Bind(wxEVT_PAINT, &FrameWindow::OnPaintClientArea, this);
    Bind(wxEVT_MENU, &FrameWindow::OnMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, &FrameWindow::OnClose, this);
    g_signal_connect(GetHandle(), "destroy-event", G_CALLBACK(ClaimXWindowDestroyed), this);
}

FrameWindow::~FrameWindow() {
    g_signal_handlers_disconnect_by_data(GetHandle(), this);
    if (m_owner == nullptr) {
        return;
    }
    // While the window still exists, so that a thread that posts to it ends first.
    m_owner->Dispatch(WindowMessage::Destroy);
    m_owner->AttachWindow(nullptr);
    CWinApp* application = AfxGetApp();
    if (application != nullptr && application->m_pMainWnd == m_owner) {
        application->m_pMainWnd = nullptr;
        wxTheApp->ExitMainLoop();
    }
    // A command still runs on the frame object (the window went from under one of its message
    // boxes): the command's caller deletes it once the command has returned.
    if (m_windowGoneUnderCommand != nullptr) {
        *m_windowGoneUnderCommand = true;
        return;
    }
    delete m_owner;
}

void FrameWindow::BuildMenuBar(int resourceId) {
    auto* menuBar = new wxMenuBar;
    for (const MenuPopup& popup : FindMenu(resourceId)) {
        auto* menu = new wxMenu;
        for (const MenuItem& item : popup.items) {
            if (item.text == nullptr) {
                menu->AppendSeparator();
                continue;
            }
            const int wxId = kFirstMenuWxId + static_cast<int>(m_menuCommands.size());
            m_menuCommands.push_back(item.commandId);
            menu->Append(wxId, ToWx(item.text));
            // An item whose command nobody handles is shown disabled.
            menu->Enable(wxId, m_owner->HasHandler(WindowMessage::Command, item.commandId));
        }
        menuBar->Append(menu, ToWx(popup.text));
    }
    SetMenuBar(menuBar);
}

wxWindow* FrameWindow::PaneArea() {
    if (m_paneArea != nullptr) {
        return m_paneArea;
    }
    m_clientArea->Hide();
    m_paneArea = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_paneArea->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_paneArea, 1, wxEXPAND);
    SetSizer(frameSizer);
    SetClientSize(FromDIP(wxSize(kPaneFrameWidth, kPaneFrameHeight)));
    return m_paneArea;
}

void FrameWindow::AddPane(wxWindow* caption, wxWindow* pane, int share) {
    wxSizer* sizer = PaneArea()->GetSizer();
    if (caption != nullptr) {
        sizer->Add(caption, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(kPaneGap));
    }
    sizer->Add(pane, share, wxEXPAND | wxALL, FromDIP(kPaneGap));
    m_paneArea->Layout();
}

wxPoint FrameWindow::ClientOriginOnScreen() const { return m_clientArea->ClientToScreen(wxPoint(0, 0)); }

void FrameWindow::FitClientAreaToPaint() {
    // A frame of lists has its size already.
    if (m_fitted || m_owner == nullptr || m_paneArea != nullptr) {
        return;
    }
    m_fitted = true;
    const wxSize edge = m_clientArea->GetWindowBorderSize();
    const int margin = FromDIP(kPaintMargin);
    wxSize size = GetClientSize() - edge;
    PaintMeasure measure;
    m_measuring = &measure;
    for (int round = 0; round < kFitRounds; ++round) {
        measure = PaintMeasure{size, wxRect()};
        m_owner->Dispatch(WindowMessage::Paint);
        if (measure.drawn.IsEmpty()) {
            break;
        }
        // What lies beyond the margin on either side, taken on both sides: the program draws
        // around the client area's centre.
        const wxRect& drawn = measure.drawn;
        const int wider = 2 * std::max({0, margin - drawn.GetLeft(), drawn.GetRight() + 1 + margin - size.x});
        const int taller = 2 * std::max({0, margin - drawn.GetTop(), drawn.GetBottom() + 1 + margin - size.y});
        if (wider == 0 && taller == 0) {
            break;
        }
        size += wxSize(wider, taller);
    }
    m_measuring = nullptr;
    // Never beyond the screen's work area, which the window manager would refuse anyway.
    const int display = std::max(wxDisplay::GetFromWindow(this), 0);
    const wxSize work = wxDisplay(static_cast<unsigned>(display)).GetClientArea().GetSize();
    const wxSize decoration = GetSize() - GetClientSize();
    size.DecTo(work - decoration - edge);
    SetClientSize(size + edge);
}

void FrameWindow::OnMenu(wxCommandEvent& event) {
    const int index = event.GetId() - kFirstMenuWxId;
    if (index < 0 || index >= static_cast<int>(m_menuCommands.size()) || m_owner == nullptr) {
        event.Skip();
        return;
    }
    // One command at a time: a command that reached an ownerless message box is still running,
    // and a second one started from that box's loop would overwrite the packet buffer and the
    // unit state under it.
    if (m_commandRunning) {
        return;
    }
    // The window may still be destroyed while the command runs (the display or another client
    // destroys it); then this object is gone when the command returns, and only the locals are.
    CFrameWnd* const owner = m_owner;
    bool windowGone = false;
    m_windowGoneUnderCommand = &windowGone;
    m_commandRunning = true;
    owner->Dispatch(WindowMessage::Command, m_menuCommands[static_cast<std::size_t>(index)]);
    if (windowGone) {
        delete owner;
        return;
    }
    m_windowGoneUnderCommand = nullptr;
    m_commandRunning = false;
    if (m_closeAfterCommand) {
        Destroy();
    }
}

void FrameWindow::OnXWindowDestroyed() {
    // As a close that cannot be refused: the frame goes, once any running command has returned.
    if (m_commandRunning) {
        m_closeAfterCommand = true;
        return;
    }
    Destroy();
}

void FrameWindow::OnClose(wxCloseEvent& event) {
    // Destroying the frame under a running command would delete the object that runs it: a
    // close that may be refused is refused, one that may not (the session ends) waits for the
    // command to return.
    if (m_commandRunning) {
        if (event.CanVeto()) {
            event.Veto();
        } else {
            m_closeAfterCommand = true;
            Hide();
        }
        return;
    }
    Hide();
    Destroy();
}

void FrameWindow::OnPaintClientArea(wxPaintEvent& event) {
    if (m_owner == nullptr || !m_owner->Dispatch(WindowMessage::Paint)) {
        event.Skip();
    }
}

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    if (m_window != nullptr) {
        m_window->ForgetOwner();
        m_window->Destroy();
    }
}

BOOL CFrameWnd::LoadFrame(int resourceId, unsigned) {
    // The program asks for the one style it has: an overlapped window, titled with no document.
    if (m_window != nullptr || FindString(resourceId) == nullptr) {
        return FALSE;
    }
    m_window = new FrameWindow(*this, resourceId);
    return TRUE;
}

void CFrameWnd::ShowWindow(int) {
    if (m_window != nullptr) {
        m_window->FitClientAreaToPaint();
        m_window->Show();
    }
}

void CFrameWnd::UpdateWindow() {
    if (m_window != nullptr) {
        m_window->ClientArea()->Update();
    }
}

void CFrameWnd::Invalidate(BOOL erase) {
    if (m_window != nullptr) {
        m_window->ClientArea()->Refresh(erase != FALSE);
    }
}

void CFrameWnd::GetClientRect(RECT* rect) const {
    *rect = RECT{};
    if (m_window != nullptr) {
        const FrameWindow::PaintMeasure* measure = m_window->Measuring();
        const wxSize size = measure != nullptr ? measure->clientSize : m_window->ClientArea()->GetClientSize();
        rect->right = size.GetWidth();
        rect->bottom = size.GetHeight();
    }
}

void CFrameWnd::DestroyWindow() {
    if (m_window != nullptr) {
        m_window->Destroy();
    }
}

int CFrameWnd::MessageBox(const std::string& text, const std::string& title) {
    wxMessageDialog box(m_window, ToWx(text), ToWx(title.empty() ? AfxGetAppName() : title), wxOK | wxICON_NONE);
    box.ShowModal();
    return IDOK;
}

// wx queues the call under a lock, so any thread may post; the frame's pending calls go with it.
void CFrameWnd::PostCall(std::function<void()> call) {
    if (m_window != nullptr) {
        m_window->CallAfter(std::move(call));
    }
}
