#include "framework/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "framework/frame_wnd.h"
#include "framework/win32/frame_window.h"
#include "framework/win_app.h"
#include "output/utf16_text.h"

namespace {

// Room for the longest path the system's dialog returns.
constexpr std::size_t kPathRoom = 32768;

// "Description|pattern|..." becomes the system's list of NUL-ended strings, ended by one more NUL.
std::wstring SystemFilter(const std::string& filter) {
    std::wstring list = Utf16FromUtf8(filter);
    std::replace(list.begin(), list.end(), L'|', L'\0');
    list.push_back(L'\0');
    list.push_back(L'\0');
    return list;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const std::string& defaultExtension, const std::string& fileName,
                         const std::string& filter)
    : m_open(openFileDialog != FALSE), m_defaultExtension(defaultExtension), m_pathName(fileName), m_filter(filter) {}

int CFileDialog::DoModal() {
    CFrameWnd* mainWindow = AfxGetMainWnd();
    const std::filesystem::path proposed(Utf16FromUtf8(m_pathName));
    const std::wstring folder = proposed.parent_path().wstring();
    const std::wstring name = proposed.filename().wstring();
    std::vector<wchar_t> path(kPathRoom, L'\0');
    std::copy_n(name.begin(), std::min(name.size(), kPathRoom - 1), path.begin());
    const std::wstring filter = SystemFilter(m_filter);
    const std::wstring extension = Utf16FromUtf8(m_defaultExtension);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = mainWindow != nullptr && mainWindow->Window() != nullptr ? mainWindow->Window()->Handle() : nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                   (m_open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    const BOOL chosen = m_open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    if (chosen == FALSE) {
        return IDCANCEL;
    }
    m_pathName = Utf8FromUtf16(path.data());
    return IDOK;
}
