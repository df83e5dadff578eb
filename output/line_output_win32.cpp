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
bool g_readerGone = false;
// Blocks of a patient line, as on Linux.
constexpr std::size_t kPatientBlock = 64 * 1024;

// Writes the bytes (UTF-8) whole; false when a write failed. A console takes whole characters
// only: its text must not be cut inside one.
bool WriteText(OutputStream stream, std::string_view text) {
    const OutputHandle& output = g_output[stream == OutputStream::Standard ? 0 : 1];
    if (output.handle == nullptr || output.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (output.console) {
        const std::wstring wide = Utf16FromUtf8(text);
        DWORD written = 0;
        return ::WriteConsoleW(output.handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        if (::WriteFile(output.handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                        nullptr) == 0) {
            const DWORD error = ::GetLastError();
            if (stream == OutputStream::Standard && (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE)) {
                g_readerGone = true;
            }
            return false;
        }
        done += written;
    }
    return true;
}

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

// A write blocks on a full pipe: Windows has no writes that give up at once on an anonymous pipe.
void PrintLine(OutputStream stream, std::string_view line) {
    std::string text(line);
    text += '\n';
    static_cast<void>(WriteText(stream, text));
}

bool StandardOutputReaderGone() { return g_readerGone; }

// No wait can watch an anonymous pipe's far end on Windows: a reader gone is learnt by the next write.
int StandardOutputPipe() { return -1; }

bool PrintLinePatiently(OutputStream stream, std::string_view text, std::chrono::milliseconds patience) {
    PatientLine line(stream, patience);
    line.Append(text);
    return line.Finish();
}

// Writes wait as long as the reader takes them (a write cannot be given a time limit here).
PatientLine::PatientLine(OutputStream stream, std::chrono::milliseconds patience)
    : m_stream(stream), m_deadline(std::chrono::steady_clock::now() + patience) {}

void PatientLine::Append(std::string_view piece) {
    if (m_failed) {
        return;
    }
    m_block += piece;
    if (m_block.size() >= kPatientBlock && !g_output[m_stream == OutputStream::Standard ? 0 : 1].console) {
        m_failed = !Flush();
    }
}

bool PatientLine::Finish() {
    m_block += '\n';
    m_failed = m_failed || !Flush();
    return !m_failed;
}

bool PatientLine::Flush() {
    const bool written = WriteText(m_stream, m_block);
    m_block.clear();
    return written;
}

// A console keeps no status line here: progress comes as a line every while instead.
bool StandardErrorIsTerminal() { return false; }

void ShowStatusLine(std::string_view) {}

void ClearStatusLine() {}
