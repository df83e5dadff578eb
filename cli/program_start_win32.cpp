/*
 * Installs the console control and hands its stops on first, then rebuilds the arguments as UTF-8
 * from the UTF-16 command line, keeping the given argv if that line cannot be split.
 */
#include "cli/program_start.h"

#include <windows.h>
#include <shellapi.h>

#include "cli/console_control.h"
#include "output/utf16_text.h"

std::vector<std::string> StartProgram(int argc, char** argv) {
    InstallConsoleControl();
    HandConsoleStops(&ConsoleControlStops());
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8FromUtf16(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}
