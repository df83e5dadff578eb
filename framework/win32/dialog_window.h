// One showing of a dialog: a Win32 dialog made by the system's dialog manager from a template
// built in memory from the resources, its commands sent to the dialog object's message map.
#pragma once

#include <windows.h>

#include <vector>

struct DialogTemplate;

class DialogWindow {
public:
    explicit DialogWindow(HWND handle) : m_handle(handle) {}
    HWND Handle() const { return m_handle; }

private:
    HWND m_handle;
};

// The template in the system's in-memory form (DLGTEMPLATE and its DLGITEMTEMPLATEs), in dialog
// units, with the template's font.
std::vector<WORD> BuildDialogTemplate(const DialogTemplate& dialogTemplate);
