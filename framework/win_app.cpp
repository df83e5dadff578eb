#include "framework/win_app.h"

#include "framework/executable_name.h"
#include "framework/frame_wnd.h"

namespace {
CWinApp* g_application = nullptr;
}  // namespace

CWinApp::CWinApp() { g_application = this; }

CWinApp::~CWinApp() {
    if (g_application == this) {
        g_application = nullptr;
    }
}

CWinApp* AfxGetApp() { return g_application; }

CFrameWnd* AfxGetMainWnd() { return g_application != nullptr ? g_application->m_pMainWnd : nullptr; }

const std::string& AfxGetAppName() {
    static const std::string name = ExecutableBaseName();
    return name;
}
