// The main frame's wx window: menu, title and icon from the resources, and a client area with a
// sunken edge that is repainted whole whenever its size changes.
#pragma once

// Before any wx header: wx defines TRUE and FALSE as macros, which the framework has as constants.
#include "framework/types.h"

#include <wx/frame.h>
#include <wx/gdicmn.h>

#include <vector>

class CFrameWnd;
class wxCloseEvent;
class wxCommandEvent;
class wxPaintEvent;

class FrameWindow : public wxFrame {
public:
    FrameWindow(CFrameWnd& owner, int resourceId);
    // Deletes the frame object with its window, as the framework does.
    ~FrameWindow() override;

    wxWindow* ClientArea() const { return m_clientArea; }

    // The area that holds the frame's lists in place of the painted client area, made on the
    // first call: the lists and their captions go in it from top to bottom, in tab order.
    wxWindow* PaneArea();
    // Adds a pane under its caption (none for null); the panes of a share above 0 share the height
    // in proportion to it, the others keep their own.
    void AddPane(wxWindow* caption, wxWindow* pane, int share);
    static constexpr int kListShare = 3;
    static constexpr int kEventsShare = 2;
    CFrameWnd* Owner() const { return m_owner; }
    // Where the client area's top-left corner lies on the screen.
    wxPoint ClientOriginOnScreen() const;

    // For a frame object deleted before its window.
    void ForgetOwner() { m_owner = nullptr; }

    // Another X client destroyed the window's X window.
    void OnXWindowDestroyed();

    // Once, before the frame is first shown: sizes it so that its client area holds what the
    // paint handler draws (the program's banner) with a margin all round, measured in the
    // display's own units and so right at any scale, and never smaller than wx's default size.
    // Giving the frame its size before it is shown also keeps GTK from first laying it out at
    // almost no size, which gives the menu bar less than its items need.
    void FitClientAreaToPaint();

    // While FitClientAreaToPaint runs the paint handler to measure it: the client size the handler
    // is given, and the union of the text it would draw. Null when painting for real.
    struct PaintMeasure {
        wxSize clientSize;
        wxRect drawn;
    };
    PaintMeasure* Measuring() const { return m_measuring; }

private:
    void BuildMenuBar(int resourceId);
    void OnMenu(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPaintClientArea(wxPaintEvent& event);

    CFrameWnd* m_owner;
    wxWindow* m_clientArea = nullptr;
    wxWindow* m_paneArea = nullptr;
    // The program's command ids by menu position; wx refuses ids of 0x7fff and above, which
    // the program's commands have, so each menu item gets a wx id of its own.
    std::vector<int> m_menuCommands;
    bool m_commandRunning = false;
    // A close that could not be refused came while a command ran.
    bool m_closeAfterCommand = false;
    // While a command runs: the running command's flag, set if this object is destroyed.
    bool* m_windowGoneUnderCommand = nullptr;
    PaintMeasure* m_measuring = nullptr;
    bool m_fitted = false;
};
