// Start-up on Win32: WinMain runs the application object's InitInstance once, then the message
// loop until the main window is destroyed.
#include "framework/win_app.h"
#include "output/line_output.h"

#include <algorithm>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    PrepareStandardStreams();
    CWinApp* application = AfxGetApp();
    if (application == nullptr) {
        return 1;
    }
    application->m_nCmdShow = showCommand;
    application->m_arguments.assign(__argv + std::min(__argc, 1), __argv + __argc);
    if (application->InitApplication() == FALSE) {
        return application->ExitInstance();
    }
    if (application->InitInstance() == FALSE || AfxGetMainWnd() == nullptr) {
        return 1;
    }
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
