// A helper of the Windows desktop test: prints what a person sees of the program's windows that
// xdotool cannot read. Run under the same Wine prefix (and so on the same desktop) as the program.
//     wrenset-window-texts dialogs    every visible dialog and message box: "TITLE|TEXT" for each
//                                     of its static texts and buttons
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string WindowText(HWND window) {
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassName(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM title) {
    const std::string kind = ClassName(child);
    if (kind == "Static" || kind == "Button") {
        const std::string text = WindowText(child);
        if (!text.empty()) {
            std::printf("%s|%s\n", reinterpret_cast<const char*>(title), text.c_str());
        }
    }
    return TRUE;
}

BOOL CALLBACK PrintDialog(HWND window, LPARAM) {
    if (::IsWindowVisible(window) && ClassName(window) == "#32770") {
        const std::string title = WindowText(window);
        ::EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(title.c_str()));
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "dialogs") == 0) {
        ::EnumWindows(PrintDialog, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: wrenset-window-texts dialogs\n");
    return 2;
}
