// The system's dialog to choose a file to open (it must exist) or to save to (an existing one is
// replaced only once the user agrees), owned by the main window.
#pragma once

#include <string>

#include "framework/types.h"

class CFileDialog {
public:
    // `filter`: "Description|*.ext|Description|*.*" pairs; `fileName`: the name proposed.
    CFileDialog(BOOL openFileDialog, const std::string& defaultExtension, const std::string& fileName,
                const std::string& filter);

    // IDOK once a file was chosen, else IDCANCEL.
    int DoModal();
    std::string GetPathName() const { return m_pathName; }

private:
    bool m_open;
    std::string m_defaultExtension;
    std::string m_pathName;
    std::string m_filter;
};
