// Start-up on Win32: WinMain runs the application object's InitInstance once, then the message
// loop until the main window is destroyed.
#include "framework/frame_wnd.h"
#include "framework/win32/frame_window.h"
#include "framework/win_app.h"
#include "output/line_output.h"
#include "output/utf16_text.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The arguments after the program's name as Windows passes them, in UTF-16, made UTF-8: a file
// or an adapter named in any language arrives as typed.
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(Utf8FromUtf16(wide[i]));
    }
    if (wide != nullptr) {
        ::LocalFree(wide);
    }
    return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    PrepareStandardStreams();
    CWinApp* application = AfxGetApp();
    if (application == nullptr) {
        return 1;
    }
    application->m_nCmdShow = showCommand;
    application->m_arguments = CommandLineArguments();
    if (application->InitApplication() == FALSE) {
        return application->ExitInstance();
    }
    if (application->InitInstance() == FALSE || AfxGetMainWnd() == nullptr) {
        return 1;
    }
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        const CFrameWnd* frame = AfxGetMainWnd();
        if (frame != nullptr && frame->Window() != nullptr && frame->Window()->TranslateShortcut(message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
