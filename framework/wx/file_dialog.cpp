/*
 * Shows a modal open or save dialog over the main frame, proposing the folder and name of the
 * stored path and storing the chosen path back as UTF-8. The constructor only keeps the settings,
 * and DoModal returns IDOK or IDCANCEL.
 */
#include "framework/file_dialog.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "framework/frame_wnd.h"
#include "framework/win_app.h"
#include "framework/wx/frame_window.h"
#include "framework/wx/wx_text.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const std::string& defaultExtension, const std::string& fileName,
                         const std::string& filter)
    : m_open(openFileDialog != FALSE), m_defaultExtension(defaultExtension), m_pathName(fileName), m_filter(filter) {}

int CFileDialog::DoModal() {
    CFrameWnd* mainWindow = AfxGetMainWnd();
    wxWindow* owner = mainWindow != nullptr ? mainWindow->Window() : nullptr;
    // Opening accepts only an existing file, while saving asks before replacing one.
    const long style = m_open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const wxFileName proposed(ToWx(m_pathName));
    wxFileDialog dialog(owner, m_open ? "Open" : "Save As", proposed.GetPath(), proposed.GetFullName(), ToWx(m_filter),
                        style);
    if (dialog.ShowModal() != wxID_OK) {
        // On cancel the stored path stays as it was given.
        return IDCANCEL;
    }
    wxString path = dialog.GetPath();
    // GTK adds no extension of its own to a name typed without one.
    if (!m_open && !m_defaultExtension.empty() && !path.AfterLast('/').Contains(".")) {
        // With "txt" as the default extension, "/home/a.b/report" becomes "/home/a.b/report.txt".
        // Only the text after the last slash is checked, so a dot in a folder name does not count.
        path += "." + ToWx(m_defaultExtension);
    }
    m_pathName = path.utf8_string();
    return IDOK;
}
