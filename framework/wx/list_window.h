// A CListCtrl's wx window: a virtual report-style wxListCtrl whose texts the program's rows give,
// one row selected at a time, whose activated rows send the list's command to the frame, and
// whose cells show their whole text in a tooltip under the mouse.
#pragma once

// Before any wx header: wx defines TRUE and FALSE as macros, which the framework has as constants.
#include "framework/types.h"

#include <wx/listctrl.h>

class CListRows;
class FrameWindow;
class wxMouseEvent;

class ListWindow : public wxListCtrl {
public:
    ListWindow(FrameWindow& frame, wxWindow* parent, int activateCommand, CListRows& rows);
    ~ListWindow() override;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void OnActivated(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnSelection(wxListEvent& event);
    void OnMotion(wxMouseEvent& event);

    FrameWindow& m_frame;
    int m_activateCommand;
    CListRows& m_rows;
    wxWindow* m_rowsWindow = nullptr;
    // The cell whose text the tooltip shows, so that moving within it does not set it again.
    long m_tipItem = -1;
    long m_tipColumn = -1;
};

// The access key of a caption before a control whose outer GTK widget cannot take the focus (a
// scrolled window): the focus moves to the control itself.
void PassMnemonicToControl(wxWindow& control);
void ForgetMnemonic(wxWindow& control);
