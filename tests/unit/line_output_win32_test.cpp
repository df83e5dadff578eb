// Windows' lines go out through a writer thread per stream: a pipe that nobody reads holds up
// no caller, the lines beyond the queue's bound are dropped and those before it arrive whole and
// in order, a patient line after them is written whole once the reader reads again, and a reader
// that went away is still noticed.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/line_output.h"

namespace {

// Standard output on a new pipe for the test's length, and back on the old handle after it.
class RedirectedOutput {
public:
    RedirectedOutput() {
        ::CreatePipe(&m_reader, &m_writer, nullptr, 4096);
        m_original = ::GetStdHandle(STD_OUTPUT_HANDLE);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_writer);
        PrepareStandardStreams();
    }
    ~RedirectedOutput() {
        Restore();
        CloseReader();
    }
    HANDLE Reader() const { return m_reader; }
    // Back on the old handle (which lets what was queued go out first), and the pipe's writing
    // end closed, so that its reader meets the end.
    void Restore() {
        if (m_writer != nullptr) {
            ::SetStdHandle(STD_OUTPUT_HANDLE, m_original);
            PrepareStandardStreams();
            ::CloseHandle(m_writer);
            m_writer = nullptr;
        }
    }
    void CloseReader() {
        if (m_reader != nullptr) {
            ::CloseHandle(m_reader);
            m_reader = nullptr;
        }
    }

private:
    HANDLE m_reader = nullptr;
    HANDLE m_writer = nullptr;
    HANDLE m_original = nullptr;
};

std::string ReadToEnd(HANDLE reader) {
    std::string text;
    char buffer[16384];
    DWORD read = 0;
    while (::ReadFile(reader, buffer, sizeof buffer, &read, nullptr) != 0 && read > 0) {
        text.append(buffer, read);
    }
    return text;
}

std::string NumberedLine(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "line %05d ", number);
    return std::string(text) + std::string(89, '.');
}

TEST(PrintLine, DropsWhatAPipeNobodyReadsCannotTakeAndKeepsTheRestInOrder) {
    constexpr int kPrinted = 10000;  // a megabyte: well beyond the pipe and the queue's 256 KiB
    RedirectedOutput output;
    for (int number = 0; number < kPrinted; ++number) {
        PrintLine(OutputStream::Standard, NumberedLine(number));
    }
    // The reader comes back; the summary after the lines is longer than the queue's bound, and
    // goes out whole behind them.
    std::string read;
    std::thread reader([&read, &output] { read = ReadToEnd(output.Reader()); });
    const std::string summary = "{\"unique\":\"" + std::string(300 * 1024, 'u') + "\"}";
    EXPECT_TRUE(PrintLinePatiently(OutputStream::Standard, summary, std::chrono::seconds(60)));
    output.Restore();
    reader.join();

    // A pipe is no console: every line ends with CR LF.
    std::vector<std::string> lines;
    std::istringstream stream(read);
    for (std::string line; std::getline(stream, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line.substr(0, 20);
        line.pop_back();
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 2001U);
    EXPECT_EQ(lines.back(), summary);
    lines.pop_back();
    EXPECT_LT(lines.size(), static_cast<std::size_t>(kPrinted)) << "no line was dropped";
    // The queue takes more than 2000 of these lines before it is full: those all came.
    for (int number = 0; number < 2000; ++number) {
        ASSERT_EQ(lines[static_cast<std::size_t>(number)], NumberedLine(number));
    }
    // Past the bound, lines were let go, never reordered or cut.
    int last = -1;
    for (const std::string& line : lines) {
        int number = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "line %d", &number), 1) << line;
        ASSERT_EQ(line, NumberedLine(number));
        ASSERT_GT(number, last);
        last = number;
    }
}

TEST(PrintLine, NoticesAReaderThatWentAway) {
    RedirectedOutput output;
    output.CloseReader();
    EXPECT_FALSE(StandardOutputReaderGone());
    PrintLine(OutputStream::Standard, "nobody reads this");
    EXPECT_TRUE(WaitForQueuedLines(std::chrono::seconds(60)));
    EXPECT_TRUE(StandardOutputReaderGone());
    EXPECT_FALSE(PrintLinePatiently(OutputStream::Standard, "nor this", std::chrono::seconds(60)));
}

}  // namespace
