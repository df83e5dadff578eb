#include "output/line_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "output/system_log.h"
#include "output/time_text.h"

namespace {

// How much of a patient line is gathered before it is written: a pipe's worth.
constexpr std::size_t kPatientBlock = 64 * 1024;

int g_outputDescriptor[2] = {STDOUT_FILENO, STDERR_FILENO};
// A regular file takes every write at once; anything else is asked first whether it would block.
bool g_outputRegularFile[2] = {false, false};
// The stream is systemd's journal stream: each line goes with its priority and without a clock.
bool g_journalStream[2] = {false, false};
// Open while lines go to the syslog socket in place of the streams.
SystemLog g_systemLog;
bool g_standardPipe = false;
// A write to standard output found no reader (EPIPE): SIGPIPE is ignored, so this is how it shows.
bool g_standardReaderGone = false;
bool g_errorTerminal = false;
bool g_outputTerminal = false;
// The status line shown on standard error's terminal; empty for none.
std::string g_status;
// What erases the row the cursor is on: a carriage return and "erase to the end of the line".
constexpr char kEraseRow[] = "\r\x1b[K";
// Lines printed while held, in order: runs of whole lines to one stream, each at most PIPE_BUF
// bytes (a longer line stands alone), so that a pipe takes a run whole or not at all.
int g_holdDepth = 0;
std::vector<std::pair<OutputStream, std::string>> g_held;
// The status line changed while lines were held and has not been drawn since.
bool g_statusPending = false;

int IndexOf(OutputStream stream) { return stream == OutputStream::Standard ? 0 : 1; }

int DescriptorOf(OutputStream stream) { return g_outputDescriptor[IndexOf(stream)]; }

bool IsRegularFile(OutputStream stream) { return g_outputRegularFile[IndexOf(stream)]; }

void NoteWriteFailure(OutputStream stream) {
    if (stream == OutputStream::Standard && errno == EPIPE) {
        g_standardReaderGone = true;
    }
}

// Writes the text if the descriptor takes something now; nothing here ever waits.
void WriteNow(OutputStream stream, const std::string& text) {
    const int descriptor = DescriptorOf(stream);
    pollfd writable{descriptor, POLLOUT, 0};
    if (!IsRegularFile(stream) && (::poll(&writable, 1, 0) != 1 || (writable.revents & POLLOUT) == 0)) {
        return;
    }
    if (::write(descriptor, text.data(), text.size()) < 0) {
        NoteWriteFailure(stream);
    }
}

// The descriptor's file type, 0 when it cannot be told.
mode_t ModeOf(int descriptor) {
    struct stat status{};
    return ::fstat(descriptor, &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// A pipe or a terminal is opened anew through /proc, which gives a file description of our own:
// setting O_NONBLOCK on the inherited one would change it for the shell that shares it too.
// Regular files never block; a socket keeps its descriptor and is guarded by WriteNow's poll.
int NonBlockingDescriptorFor(int descriptor, mode_t mode) {
    if (!(S_ISFIFO(mode) || S_ISCHR(mode))) {
        return descriptor;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const int reopened = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    return reopened >= 0 ? reopened : descriptor;
}

bool IsJournalStream(int descriptor) {
    struct stat status{};
    return ::fstat(descriptor, &status) == 0 &&
           JournalStreamIs(std::getenv("JOURNAL_STREAM"), status.st_dev, status.st_ino);
}

// The descriptors of our own made above are closed at exit, as every other one is.
void CloseOwnDescriptors() {
    for (int& descriptor : g_outputDescriptor) {
        if (descriptor > STDERR_FILENO) {
            ::close(descriptor);
        }
        descriptor = -1;
    }
}

}  // namespace

void PrepareStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1) {
            // open takes the lowest free descriptor, which is this one.
            ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
    g_outputTerminal = ::isatty(STDOUT_FILENO) == 1;
    g_errorTerminal = ::isatty(STDERR_FILENO) == 1;
    const mode_t outputMode = ModeOf(STDOUT_FILENO);
    const mode_t errorMode = ModeOf(STDERR_FILENO);
    g_standardPipe = S_ISFIFO(outputMode);
    g_outputRegularFile[IndexOf(OutputStream::Standard)] = S_ISREG(outputMode);
    g_outputRegularFile[IndexOf(OutputStream::Error)] = S_ISREG(errorMode);
    g_journalStream[IndexOf(OutputStream::Standard)] = IsJournalStream(STDOUT_FILENO);
    g_journalStream[IndexOf(OutputStream::Error)] = IsJournalStream(STDERR_FILENO);
    g_outputDescriptor[IndexOf(OutputStream::Standard)] = NonBlockingDescriptorFor(STDOUT_FILENO, outputMode);
    g_outputDescriptor[IndexOf(OutputStream::Error)] = NonBlockingDescriptorFor(STDERR_FILENO, errorMode);
    std::atexit(CloseOwnDescriptors);
}

bool StandardOutputReaderGone() {
    if (g_standardReaderGone || !g_standardPipe) {
        return g_standardReaderGone;
    }
    pollfd watched{g_outputDescriptor[0], POLLOUT, 0};
    g_standardReaderGone = ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP)) != 0;
    return g_standardReaderGone;
}

int StandardOutputPipe() { return g_standardPipe ? g_outputDescriptor[0] : -1; }

namespace {

// Writes TEXT, whole lines each ending in a newline, past the status line when one is shown.
void WriteLines(OutputStream stream, const std::string& text) {
    if (g_status.empty() || (stream == OutputStream::Standard && !g_outputTerminal)) {
        WriteNow(stream, text);
        return;
    }
    // The status line makes way for the lines and comes back below them, in one write where both
    // go to standard error.
    g_statusPending = false;
    if (stream == OutputStream::Error) {
        WriteNow(stream, kEraseRow + text + g_status);
        return;
    }
    WriteNow(OutputStream::Error, kEraseRow);
    WriteNow(stream, text);
    WriteNow(OutputStream::Error, g_status);
}

// The held lines, then the status line if it changed meanwhile and no line has drawn it.
void WriteHeldLines() {
    for (const auto& [stream, text] : g_held) {
        WriteLines(stream, text);
    }
    g_held.clear();
    if (g_statusPending) {
        g_statusPending = false;
        WriteNow(OutputStream::Error, kEraseRow + g_status);
    }
}

}  // namespace

namespace {

void PrintText(OutputStream stream, std::string_view line) {
    if (g_holdDepth > 0) {
        if (g_held.empty() || g_held.back().first != stream ||
            g_held.back().second.size() + line.size() + 1 > PIPE_BUF) {
            g_held.emplace_back(stream, std::string());
        }
        g_held.back().second.append(line).push_back('\n');
        return;
    }
    std::string text(line);
    text += '\n';
    WriteLines(stream, text);
}

}  // namespace

void PrintLine(OutputStream stream, std::string_view line) { PrintLine(stream, PriorityOfPlainLine(line), line); }

void PrintLine(OutputStream stream, LinePriority priority, std::string_view line) {
    if (g_systemLog.IsOpen()) {
        g_systemLog.Send(priority, line);
    } else if (g_journalStream[IndexOf(stream)]) {
        PrintText(stream, JournalLines(priority, line));
    } else {
        PrintText(stream, line);
    }
}

std::string LineClock(std::chrono::system_clock::time_point time) {
    if (g_systemLog.IsOpen() || g_journalStream[IndexOf(OutputStream::Error)]) {
        return std::string();
    }
    return ClockTime(time) + " ";
}

bool SendLinesToSystemLog(const std::string& socketPath, std::string_view tag) {
    // What was printed before goes where it was meant to.
    WriteHeldLines();
    return g_systemLog.Open(socketPath, tag);
}

HeldLines::HeldLines() { ++g_holdDepth; }

HeldLines::~HeldLines() {
    if (--g_holdDepth == 0) {
        WriteHeldLines();
    }
}

bool StandardErrorIsTerminal() { return g_errorTerminal; }

void ShowStatusLine(std::string_view text) {
    if (!g_errorTerminal) {
        return;
    }
    // A line longer than the terminal is wide would wrap, and the carriage return would then
    // erase only its last row.
    winsize size{};
    const std::size_t width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1U
                                                                                             : text.size();
    g_status.assign(text.substr(0, width));
    // While lines are held, it is drawn below them once they go out.
    if (g_holdDepth > 0) {
        g_statusPending = true;
        return;
    }
    WriteNow(OutputStream::Error, kEraseRow + g_status);
}

void ClearStatusLine() {
    WriteHeldLines();
    if (!g_status.empty()) {
        g_status.clear();
        WriteNow(OutputStream::Error, kEraseRow);
    }
}

bool PrintLinePatiently(OutputStream stream, std::string_view text, std::chrono::milliseconds patience) {
    PatientLine line(stream, patience);
    line.Append(text);
    return line.Finish();
}

PatientLine::PatientLine(OutputStream stream, std::chrono::milliseconds patience)
    : m_stream(stream), m_deadline(std::chrono::steady_clock::now() + patience) {
    // What was printed before it comes before it.
    WriteHeldLines();
    m_block.reserve(kPatientBlock);
}

void PatientLine::Append(std::string_view piece) {
    if (m_failed) {
        return;
    }
    m_block += piece;
    if (m_block.size() >= kPatientBlock) {
        m_failed = !Flush();
    }
}

bool PatientLine::Finish() {
    m_block += '\n';
    m_failed = m_failed || !Flush();
    return !m_failed;
}

bool PatientLine::Flush() {
    const int descriptor = DescriptorOf(m_stream);
    std::size_t written = 0;
    while (written < m_block.size()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        pollfd writable{descriptor, POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&writable, 1, static_cast<int>(left.count())) != 1 ||
            (writable.revents & POLLOUT) == 0) {
            return false;
        }
        const ssize_t result = ::write(descriptor, m_block.data() + written, m_block.size() - written);
        if (result < 0 && errno != EAGAIN && errno != EINTR) {
            NoteWriteFailure(m_stream);
            return false;
        }
        written += result > 0 ? static_cast<std::size_t>(result) : 0;
    }
    m_block.clear();
    return true;
}
