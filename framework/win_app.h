// The one application object. The framework calls InitInstance once after start-up, then runs
// the message loop until the main window is destroyed.
#pragma once

#include <string>
#include <vector>

#include "framework/types.h"

class CFrameWnd;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Before the toolkit starts, so that it may end the program without a display: FALSE ends it
    // with ExitInstance's status.
    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    CFrameWnd* m_pMainWnd = nullptr;
    // The command line after the program's name.
    std::vector<std::string> m_arguments;
    int m_nCmdShow = SW_SHOWNORMAL;
};

CWinApp* AfxGetApp();
CFrameWnd* AfxGetMainWnd();

// The executable's file name without its extension: the title of message boxes that name no other.
const std::string& AfxGetAppName();
