// A CListCtrl's wx window: a report-style wxListCtrl, one row selected at a time, whose activated
// rows send the list's command to the frame.
#pragma once

// Before any wx header: wx defines TRUE and FALSE as macros, which the framework has as constants.
#include "framework/types.h"

#include <wx/listctrl.h>

class FrameWindow;

class ListWindow : public wxListCtrl {
public:
    ListWindow(FrameWindow& frame, wxWindow* parent, int activateCommand);
    ~ListWindow() override;

private:
    void OnActivated(wxListEvent& event);
    // The access key of the caption before the list: the focus moves to the rows.
    static int OnMnemonic(void* widget, int groupCycling, void* list);

    FrameWindow& m_frame;
    int m_activateCommand;
};
