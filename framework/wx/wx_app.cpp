// Start-up on wxWidgets: main() hands over to wx, whose OnInit runs the application object's
// InitInstance once; the loop then runs until the main window is destroyed.
#include "framework/win_app.h"
#include "framework/wx/wx_text.h"
#include "output/line_output.h"

#include <wx/app.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>

#include <pthread.h>

namespace {

// Settings that GTK reads from the environment when it starts. Each is set only where the user
// has not set it, and taken back once GTK has read it, so nothing of it reaches another program.
struct ToolkitSetting {
    const char* name;
    const char* value;
    bool setHere = false;
};

ToolkitSetting g_toolkitSettings[] = {
    // On a Wayland session GTK ignores the positions that windows ask for; through XWayland the
    // dialogs land where they should.
    {"GDK_BACKEND", "x11"},
    // A program that draws in two dimensions has no use for GL, and on a display without GL
    // acceleration GTK would load a software renderer of several tens of MiB.
    {"GDK_GL", "disable"},
};

void ApplyToolkitSettings() {
    for (ToolkitSetting& setting : g_toolkitSettings) {
        if (std::getenv(setting.name) == nullptr) {
            setting.setHere = ::setenv(setting.name, setting.value, 0) == 0;
        }
    }
}

void WithdrawToolkitSettings() {
    for (ToolkitSetting& setting : g_toolkitSettings) {
        if (setting.setHere) {
            ::unsetenv(setting.name);
            setting.setHere = false;
        }
    }
}

void* ReadFontConfiguration(void*) {
    FcInit();
    return nullptr;
}

class WxApplication : public wxApp {
public:
    // The default would parse a command line; the program reads its own before wx starts.
    bool OnInit() override {
        WithdrawToolkitSettings();
        SetAppName(ToWx(AfxGetAppName()));
        CWinApp* application = AfxGetApp();
        return application != nullptr && application->InitInstance() != FALSE && AfxGetMainWnd() != nullptr;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(WxApplication);

int main(int argc, char** argv) {
    PrepareStandardStreams();
    CWinApp* application = AfxGetApp();
    if (application != nullptr) {
        application->m_arguments.assign(argv + std::min(argc, 1), argv + argc);
        if (application->InitApplication() == FALSE) {
            return application->ExitInstance();
        }
    }
    // The font configuration is read on a thread of its own while GTK starts, rather than when
    // the menu bar first needs a font, just before the first frame. Without the thread, GTK
    // reads it then, as before.
    pthread_t fontReader{};
    if (::pthread_create(&fontReader, nullptr, ReadFontConfiguration, nullptr) == 0) {
        ::pthread_detach(fontReader);
    }
    ApplyToolkitSettings();
    // Only the program's name goes on: the program reads its own options, and passes none to GTK.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}
