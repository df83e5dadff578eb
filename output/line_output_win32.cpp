#include "output/line_output.h"

#include <windows.h>

#include <string>

#include "output/utf16_text.h"

namespace {

struct OutputHandle {
    HANDLE handle = nullptr;
    // A console shows the bytes of WriteFile in its own code page, which holds few of the
    // characters of UTF-8: it is given UTF-16 instead. A file or pipe gets UTF-8 bytes.
    bool console = false;
};

OutputHandle g_output[2];

OutputHandle OutputHandleOf(DWORD which) {
    OutputHandle output;
    output.handle = ::GetStdHandle(which);
    DWORD mode = 0;
    output.console = output.handle != nullptr && output.handle != INVALID_HANDLE_VALUE &&
                     ::GetConsoleMode(output.handle, &mode) != 0;
    return output;
}

}  // namespace

// Windows has no SIGPIPE to ignore and no descriptor numbers to fill: a standard handle that is
// missing is simply not written to.
void PrepareStandardStreams() {
    g_output[0] = OutputHandleOf(STD_OUTPUT_HANDLE);
    g_output[1] = OutputHandleOf(STD_ERROR_HANDLE);
}

void PrintLine(OutputStream stream, std::string_view line) {
    const OutputHandle& output = g_output[stream == OutputStream::Standard ? 0 : 1];
    if (output.handle == nullptr || output.handle == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string text(line);
    text += '\n';
    if (output.console) {
        const std::wstring wide = Utf16FromUtf8(text);
        DWORD written = 0;
        ::WriteConsoleW(output.handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    ::WriteFile(output.handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// A console keeps no status line here: progress comes as a line every while instead.
bool StandardErrorIsTerminal() { return false; }

void ShowStatusLine(std::string_view) {}

void ClearStatusLine() {}
