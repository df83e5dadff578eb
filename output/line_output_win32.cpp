#include "output/line_output.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "output/line_ends.h"
#include "output/utf16_text.h"

namespace {

// Windows has no write that gives up at once on an anonymous pipe, and a console holds every
// write while the user selects text in it (QuickEdit): each stream is written by a thread of its
// own, and the caller only queues the line. A line that finds this much already waiting is
// dropped, as Linux drops one that the pipe cannot take at once.
constexpr std::size_t kQueueBound = 256 * 1024;
// Blocks of a patient line, as on Linux.
constexpr std::size_t kPatientBlock = 64 * 1024;
// What is still queued when the program ends gets this long to go out.
constexpr std::chrono::seconds kExitPatience{2};

// Whether a patient text went out, told by its stream's writer.
struct Outcome {
    bool done = false;
    bool written = false;
};

struct QueuedText {
    std::string text;
    std::shared_ptr<Outcome> outcome;  // null for a line that nobody waits for
};

struct StreamQueue {
    HANDLE handle = nullptr;
    // A console shows the bytes of WriteFile in its own code page, which holds few of the
    // characters of UTF-8: it is given UTF-16 instead. A file or pipe gets UTF-8 bytes.
    bool console = false;
    std::deque<QueuedText> texts;
    // The bytes queued and the text being written: 0 when all is out.
    std::size_t bytes = 0;
    std::condition_variable queued;
    std::condition_variable progressed;
};

struct Output {
    std::mutex mutex;
    StreamQueue streams[2];
};

// Made once and never destroyed: a writer may still be inside a write when the program ends.
Output& TheOutput() {
    static Output* const output = new Output;
    return *output;
}

std::atomic<bool> g_readerGone{false};

StreamQueue& QueueOf(OutputStream stream) {
    return TheOutput().streams[stream == OutputStream::Standard ? 0 : 1];
}

bool IsConsole(OutputStream stream) {
    const std::lock_guard lock(TheOutput().mutex);
    return QueueOf(stream).console;
}

bool Writable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Writes the bytes (UTF-8) whole, waiting as long as the reader takes; false when a write failed.
// A console takes whole characters only: its text must not be cut inside one.
bool WriteText(OutputStream stream, HANDLE handle, bool console, const std::string& text) {
    if (console) {
        const std::wstring wide = Utf16FromUtf8(text);
        DWORD written = 0;
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    // A console takes LF as a line end; a file or pipe gets Windows' CR LF.
    const std::string ended = WithCrlfLineEnds(text);
    for (std::size_t done = 0; done < ended.size();) {
        DWORD written = 0;
        if (::WriteFile(handle, ended.data() + done, static_cast<DWORD>(ended.size() - done), &written, nullptr) ==
            0) {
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

// The stream's writer: takes the texts in the order they were queued.
void WriteQueued(OutputStream stream) {
    Output& output = TheOutput();
    StreamQueue& queue = QueueOf(stream);
    std::unique_lock lock(output.mutex);
    for (;;) {
        queue.queued.wait(lock, [&queue] { return !queue.texts.empty(); });
        QueuedText next = std::move(queue.texts.front());
        queue.texts.pop_front();
        const HANDLE handle = queue.handle;
        const bool console = queue.console;
        lock.unlock();
        const bool written = WriteText(stream, handle, console, next.text);
        lock.lock();
        queue.bytes -= next.text.size();
        if (next.outcome != nullptr) {
            next.outcome->done = true;
            next.outcome->written = written;
        }
        queue.progressed.notify_all();
    }
}

void Enqueue(StreamQueue& queue, QueuedText text) {
    queue.bytes += text.text.size();
    queue.texts.push_back(std::move(text));
    queue.queued.notify_one();
}

// Queues the text once there is room for it (or nothing else waits: a text longer than the bound
// goes alone), and waits until it is written; false when that did not happen by the deadline or
// the write failed.
bool WritePatiently(OutputStream stream, std::string text, std::chrono::steady_clock::time_point deadline) {
    Output& output = TheOutput();
    StreamQueue& queue = QueueOf(stream);
    std::unique_lock lock(output.mutex);
    if (!Writable(queue.handle)) {
        return false;
    }
    const std::size_t size = text.size();
    if (!queue.progressed.wait_until(lock, deadline,
                                     [&queue, size] { return queue.bytes == 0 || queue.bytes + size <= kQueueBound; })) {
        return false;
    }
    const auto outcome = std::make_shared<Outcome>();
    Enqueue(queue, {std::move(text), outcome});
    return queue.progressed.wait_until(lock, deadline, [&outcome] { return outcome->done; }) && outcome->written;
}

void TakeHandle(StreamQueue& queue, DWORD which) {
    queue.handle = ::GetStdHandle(which);
    DWORD mode = 0;
    queue.console = Writable(queue.handle) && ::GetConsoleMode(queue.handle, &mode) != 0;
}

}  // namespace

// Windows has no SIGPIPE to ignore and no descriptor numbers to fill: a standard handle that is
// missing is simply not written to. The writers start at the first call; a later one (a test
// that redirects standard output) lets the lines queued so far go out to the old handles first.
void PrepareStandardStreams() {
    static const bool started = [] {
        std::thread(WriteQueued, OutputStream::Standard).detach();
        std::thread(WriteQueued, OutputStream::Error).detach();
        std::atexit([] { WaitForQueuedLines(kExitPatience); });
        return true;
    }();
    static_cast<void>(started);
    WaitForQueuedLines(kExitPatience);
    Output& output = TheOutput();
    const std::lock_guard lock(output.mutex);
    TakeHandle(output.streams[0], STD_OUTPUT_HANDLE);
    TakeHandle(output.streams[1], STD_ERROR_HANDLE);
}

void PrintLine(OutputStream stream, std::string_view line) {
    Output& output = TheOutput();
    StreamQueue& queue = QueueOf(stream);
    const std::lock_guard lock(output.mutex);
    if (!Writable(queue.handle) || (queue.bytes != 0 && queue.bytes + line.size() + 1 > kQueueBound)) {
        return;
    }
    std::string text(line);
    text += '\n';
    Enqueue(queue, {std::move(text), nullptr});
}

// A line is only queued here, and written by its stream's thread: there is nothing to gather.
HeldLines::HeldLines() = default;

HeldLines::~HeldLines() = default;

bool WaitForQueuedLines(std::chrono::milliseconds patience) {
    Output& output = TheOutput();
    std::unique_lock lock(output.mutex);
    StreamQueue& error = output.streams[1];
    StreamQueue& standard = output.streams[0];
    const auto deadline = std::chrono::steady_clock::now() + patience;
    return standard.progressed.wait_until(lock, deadline, [&standard] { return standard.bytes == 0; }) &&
           error.progressed.wait_until(lock, deadline, [&error] { return error.bytes == 0; });
}

// The writer learns it: a reader gone shows after the next line written to it.
bool StandardOutputReaderGone() { return g_readerGone; }

// No wait can watch an anonymous pipe's far end on Windows: a reader gone is learnt by a write.
int StandardOutputPipe() { return -1; }

bool PrintLinePatiently(OutputStream stream, std::string_view text, std::chrono::milliseconds patience) {
    PatientLine line(stream, patience);
    line.Append(text);
    return line.Finish();
}

// The text goes through the stream's queue, after the lines printed before it.
PatientLine::PatientLine(OutputStream stream, std::chrono::milliseconds patience)
    : m_stream(stream), m_deadline(std::chrono::steady_clock::now() + patience) {}

void PatientLine::Append(std::string_view piece) {
    if (m_failed) {
        return;
    }
    m_block += piece;
    if (m_block.size() >= kPatientBlock && !IsConsole(m_stream)) {
        m_failed = !Flush();
    }
}

bool PatientLine::Finish() {
    m_block += '\n';
    m_failed = m_failed || !Flush();
    return !m_failed;
}

bool PatientLine::Flush() {
    const bool written = WritePatiently(m_stream, std::move(m_block), m_deadline);
    m_block.clear();
    return written;
}

// A console keeps no status line here: progress comes as a line every while instead.
bool StandardErrorIsTerminal() { return false; }

void ShowStatusLine(std::string_view) {}

void ClearStatusLine() {}
