// The status line of a long run on standard error: drawn in place on a terminal, never written
// anywhere else; and lines held through a burst. A child process writes them, so that the test's
// own standard error is untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "output/line_output.h"

namespace {

// What a child process writes to standard output and standard error, given one terminal for both
// (the master of a new pseudo-terminal in raw mode, so that bytes pass unchanged) or else a pipe.
std::string WrittenBy(bool terminal, void (*write)()) {
    int reader = -1;
    int writer = -1;
    if (terminal) {
        reader = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (reader < 0 || ::grantpt(reader) != 0 || ::unlockpt(reader) != 0) {
            return "no pseudo-terminal";
        }
        writer = ::open(::ptsname(reader), O_RDWR | O_NOCTTY);
        termios raw{};
        ::tcgetattr(writer, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(writer, TCSANOW, &raw);
    } else {
        int ends[2];
        if (::pipe(ends) != 0) {
            return "no pipe";
        }
        reader = ends[0];
        writer = ends[1];
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(writer, STDOUT_FILENO);
        ::dup2(writer, STDERR_FILENO);
        PrepareStandardStreams();
        write();
        ::_exit(0);
    }
    ::close(writer);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string written;
    char chunk[256];
    ::fcntl(reader, F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = ::read(reader, chunk, sizeof chunk)) > 0;) {
        written.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(reader);
    return written;
}

void StatusLineAmidLines() {
    PrintLine(OutputStream::Error, "before");
    ShowStatusLine("Waiting for 3 of 40 units");
    ShowStatusLine("Waiting for 2 of 40 units");
    PrintLine(OutputStream::Error, "14:03:07 a line");
    PrintLine(OutputStream::Standard, "{\"event\":\"configured\"}");
    ClearStatusLine();
    PrintLine(OutputStream::Error, "after");
}

// On a terminal the status line is drawn in place, makes way for every other line (standard
// output's too, on the same terminal) and comes back below it, and is erased at the end; anywhere
// else it is never written.
TEST(StatusLine, KeptInPlaceOnATerminalOnly) {
    EXPECT_EQ(WrittenBy(true, StatusLineAmidLines),
              "before\n"
              "\r\x1b[KWaiting for 3 of 40 units"
              "\r\x1b[KWaiting for 2 of 40 units"
              "\r\x1b[K14:03:07 a line\nWaiting for 2 of 40 units"
              "\r\x1b[K{\"event\":\"configured\"}\nWaiting for 2 of 40 units"
              "\r\x1b[K"
              "after\n");
    EXPECT_EQ(WrittenBy(false, StatusLineAmidLines), "before\n14:03:07 a line\n{\"event\":\"configured\"}\nafter\n");
}

void HeldAmidStatusLine() {
    ShowStatusLine("Waiting for 2 of 40 units");
    {
        const HeldLines held;
        PrintLine(OutputStream::Error, "14:03:07 first");
        PrintLine(OutputStream::Standard, "{\"event\":\"replied\"}");
        PrintLine(OutputStream::Error, "14:03:07 second");
        ShowStatusLine("Waiting for 1 of 40 units");
        PrintLine(OutputStream::Error, "14:03:07 third");
    }
    {
        const HeldLines held;
        ShowStatusLine("Waiting for 0 of 40 units");
    }
    PrintLine(OutputStream::Error, "after");
}

// Held lines come out once the hold ends, in the order printed across both streams, the lines
// of a stream in one write, and make way for the status line as any line does; a status line
// set meanwhile is drawn with them, never above lines printed before it.
TEST(HeldLines, ComeOutInOrderPastTheStatusLine) {
    EXPECT_EQ(WrittenBy(true, HeldAmidStatusLine),
              "\r\x1b[KWaiting for 2 of 40 units"
              "\r\x1b[K14:03:07 first\nWaiting for 1 of 40 units"
              "\r\x1b[K{\"event\":\"replied\"}\nWaiting for 1 of 40 units"
              "\r\x1b[K14:03:07 second\n14:03:07 third\nWaiting for 1 of 40 units"
              "\r\x1b[KWaiting for 0 of 40 units"
              "\r\x1b[Kafter\nWaiting for 0 of 40 units");
    EXPECT_EQ(WrittenBy(false, HeldAmidStatusLine),
              "14:03:07 first\n{\"event\":\"replied\"}\n14:03:07 second\n14:03:07 third\nafter\n");
}

constexpr int kHeldCount = 4000;

// Far more than a pipe holds, with nobody reading until the child has ended.
void ManyHeldLines() {
    const HeldLines held;
    for (int line = 0; line < kHeldCount; ++line) {
        PrintLine(OutputStream::Error, "line " + std::to_string(line) + std::string(50, '.'));
    }
}

// What a full pipe cannot take is dropped a line at a time, as without the hold: the reader gets
// the first lines whole and in order, never a line cut short.
TEST(HeldLines, AFullPipeGetsWholeLinesOnly) {
    std::istringstream written(WrittenBy(false, ManyHeldLines));
    int count = 0;
    for (std::string line; std::getline(written, line); ++count) {
        ASSERT_EQ(line, "line " + std::to_string(count) + std::string(50, '.'));
    }
    EXPECT_GT(count, 0);
    EXPECT_LT(count, kHeldCount);
    EXPECT_TRUE(written.eof());
}

}  // namespace
