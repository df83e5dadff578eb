#include "output/line_output.h"

#include <windows.h>

#include <string>

namespace {

HANDLE g_outputHandle[2] = {nullptr, nullptr};

}  // namespace

// Windows has no SIGPIPE to ignore and no descriptor numbers to fill: a standard handle that is
// missing is simply not written to.
void PrepareStandardStreams() {
    g_outputHandle[0] = ::GetStdHandle(STD_OUTPUT_HANDLE);
    g_outputHandle[1] = ::GetStdHandle(STD_ERROR_HANDLE);
}

void PrintLine(OutputStream stream, std::string_view line) {
    const HANDLE handle = g_outputHandle[stream == OutputStream::Standard ? 0 : 1];
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string text(line);
    text += '\n';
    DWORD written = 0;
    ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// A console keeps no status line here: progress comes as a line every while instead.
bool StandardErrorIsTerminal() { return false; }

void ShowStatusLine(std::string_view) {}

void ClearStatusLine() {}
