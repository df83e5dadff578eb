/*
 * Checks how each printed line gets a priority and how that priority reaches systemd's journal or
 * a syslog socket. The pure formatting functions are tested directly. The stream tests fork a
 * child whose standard output and standard error are socket pairs, so the environment and stream
 * setup the child changes never touch the test process. The parent reads what each stream got
 * after the child exits. SyslogSocket binds a datagram socket at a per-process path and plays the
 * syslog daemon; each child calls PrepareStandardStreams before it prints or opens the system log.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/line_output.h"
#include "output/line_priority.h"
#include "output/system_log.h"

namespace {

// These cases show that a line starting with the program's name and a colon is an error. The bare
// name, a line whose colons are inside a clock and an address, and the empty line are all info.
TEST(LinePriority, PlainLinesAreErrorsOnlyWhenTheProgramComplains) {
    EXPECT_EQ(PriorityOfPlainLine("wrenset-cli: cannot read the units file 'x': No such file"),
              LinePriority::kError);
    EXPECT_EQ(PriorityOfPlainLine("12:00:01 Offered 192.0.2.20 to 12:34:56:78:9A:BC on eth1"), LinePriority::kInfo);
    EXPECT_EQ(PriorityOfPlainLine("wrenset-cli"), LinePriority::kInfo);
    EXPECT_EQ(PriorityOfPlainLine(""), LinePriority::kInfo);
}

// Each LF-separated line gets its own "<N>" prefix, including empty lines and empty text. Error
// through debug map to the syslog levels 3 to 7.
TEST(LinePriority, JournalLinesPrefixEveryLine) {
    const struct {
        LinePriority priority;
        std::string text;
        std::string lines;
    } cases[] = {
        {LinePriority::kError, "broken", "<3>broken"},
        {LinePriority::kWarning, "a\nb", "<4>a\n<4>b"},
        {LinePriority::kNotice, "", "<5>"},
        {LinePriority::kInfo, "usage\n\n  more", "<6>usage\n<6>\n<6>  more"},
        {LinePriority::kDebug, "x", "<7>x"},
    };
    for (const auto& [priority, text, lines] : cases) {
        EXPECT_EQ(JournalLines(priority, text), lines) << text;
    }
}

// The value must be "device:inode" in decimal and nothing else: unset, empty, a missing half, a
// sign, a space, a third field and trailing text all fail. Leading zeros pass because the numbers
// are compared by value.
TEST(LinePriority, JournalStreamMustNameTheDeviceAndInode) {
    const struct {
        const char* value;
        bool matches;
    } cases[] = {
        {nullptr, false}, {"", false},          {"8:1234", true},    {"8:1235", false}, {"9:1234", false},
        {"8", false},     {"8:", false},        {":1234", false},    {"8:1234x", false}, {"8:1234:5", false},
        {"-8:1234", false}, {" 8:1234", false}, {"08:01234", true},
    };
    for (const auto& [value, matches] : cases) {
        EXPECT_EQ(JournalStreamIs(value, 8, 1234), matches) << (value ? value : "(unset)");
    }
}

// The priority is facility times 8 plus level, with the daemon facility being 3. So error (3)
// gives 24 + 3 = 27, warning 28 and debug 31, followed by "tag[pid]: text".
TEST(LinePriority, SyslogDatagramsUseTheDaemonFacility) {
    EXPECT_EQ(SyslogDatagram(LinePriority::kError, "wrenset", 77, "bad"), "<27>wrenset[77]: bad");
    EXPECT_EQ(SyslogDatagram(LinePriority::kWarning, "wrenset", 1, "w"), "<28>wrenset[1]: w");
    EXPECT_EQ(SyslogDatagram(LinePriority::kDebug, "wrenset", 9, ""), "<31>wrenset[9]: ");
}

// Runs `body` in a child whose standard output and standard error are the write ends of two
// socket pairs, and returns what each stream got (output first).
std::pair<std::string, std::string> StreamsOfChild(const std::function<void()>& body) {
    int output[2];
    int error[2];
    // SOCK_CLOEXEC keeps these descriptors out of any program the child might exec; the dup2
    // copies onto 1 and 2 do not carry the flag.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, error), 0);
    // The child moves the write ends onto its standard streams, runs the body and leaves with
    // _exit so that no test framework teardown runs twice.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        body();
        ::_exit(0);
    }
    ::close(output[1]);
    ::close(error[1]);
    // The parent reads only after the child exits, so what a child writes must fit in the sockets'
    // buffers.
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto readAll = [](int descriptor) {
        std::string text;
        char buffer[4096];
        // A read returns 0 only once every write end is closed, which is why the parent closes its
        // own copies first.
        for (ssize_t size; (size = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(size));
        }
        ::close(descriptor);
        return text;
    };
    std::string outputText = readAll(output[0]);
    return {outputText, readAll(error[0])};
}

// JOURNAL_STREAM for the descriptor, as systemd sets it for the stream it connects.
std::string StreamId(int descriptor) {
    // Zero-initialised so that a failed fstat gives "0:0" rather than garbage.
    struct stat status{};
    ::fstat(descriptor, &status);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

void PrintSome() {
    PrepareStandardStreams();
    // One warning with a clock prefix and one two-line error on standard error, then a notice on
    // standard output.
    PrintLine(OutputStream::Error, LinePriority::kWarning, LineClock(std::chrono::system_clock::now()) + "not active");
    PrintLine(OutputStream::Error, "wrenset-cli: cannot bind\nsecond line");
    PrintLine(OutputStream::Standard, LinePriority::kNotice, "configured");
}

// JOURNAL_STREAM names the child's own standard error, so only that stream is treated as the
// journal. Its clock is dropped and both lines of the error text carry <3>.
TEST(LineOutput, MarksTheJournalStreamsLinesWithTheirPriorityAndNoClock) {
    const auto [output, error] = StreamsOfChild([] {
        ::setenv("JOURNAL_STREAM", StreamId(STDERR_FILENO).c_str(), 1);
        PrintSome();
    });
    EXPECT_EQ(error, "<4>not active\n<3>wrenset-cli: cannot bind\n<3>second line\n");
    // Standard output goes elsewhere (a pipe into another program): it stays as it is.
    EXPECT_EQ(output, "configured\n");
}

TEST(LineOutput, LeavesLinesAloneWhenTheJournalStreamIsAnotherOne) {
    // An empty value and "1:1" name no stream of the child's, so every line prints plainly.
    for (const char* value : {"", "1:1"}) {
        const auto [output, error] = StreamsOfChild([value] {
            ::setenv("JOURNAL_STREAM", value, 1);
            PrintSome();
        });
        EXPECT_EQ(output, "configured\n") << value;
        // "HH:MM:SS not active": the clock stays for people.
        EXPECT_EQ(error.substr(8), " not active\nwrenset-cli: cannot bind\nsecond line\n") << value;
        // Characters 2 and 5 are the colons of the eight-character HH:MM:SS clock that substr(8)
        // skips above.
        EXPECT_EQ(error.substr(2, 1) + error.substr(5, 1), "::") << value;
    }
}

// A syslog daemon's socket that the test binds and reads.
class SyslogSocket {
public:
    // The path includes the process id so that parallel runs do not clash. A leftover file from an
    // earlier run is unlinked first, since bind fails on an existing path.
    SyslogSocket() : m_path("/tmp/wrenset-syslog-test-" + std::to_string(::getpid())) {
        ::unlink(m_path.c_str());
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        // A failed bind is only recorded here; the tests assert Bound before relying on the
        // socket.
        m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SyslogSocket() {
        ::close(m_socket);
        ::unlink(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    bool Bound() const { return m_bound; }
    std::vector<std::string> Datagrams() const {
        std::vector<std::string> datagrams;
        char buffer[1024];
        // MSG_DONTWAIT drains what is already queued and stops at the first error, including the
        // one an empty queue gives. A datagram longer than 1024 bytes is truncated.
        for (ssize_t size; (size = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
            datagrams.emplace_back(buffer, static_cast<std::size_t>(size));
        }
        return datagrams;
    }

private:
    std::string m_path;
    int m_socket = -1;
    bool m_bound = false;
};

// The datagram with its process id, which differs from run to run, as "PID".
std::string WithoutPid(std::string datagram) {
    // The text between the first '[' and the first ']' is replaced only when it is non-empty and
    // all digits; anything else is returned unchanged.
    const std::size_t open = datagram.find('[');
    const std::size_t close = datagram.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open &&
        datagram.find_first_not_of("0123456789", open + 1) == close && close > open + 1) {
        datagram.replace(open + 1, close - open - 1, "PID");
    }
    return datagram;
}

// Once the log is open, both streams stay empty and every line becomes one datagram. The notice
// becomes 24 + 5 = 29. Exit status 3 marks a failed Open and fails the child's status check.
TEST(LineOutput, SendsLinesToTheSystemLogInPlaceOfTheStreams) {
    SyslogSocket daemon;
    ASSERT_TRUE(daemon.Bound());
    const auto [output, error] = StreamsOfChild([&daemon] {
        PrepareStandardStreams();
        if (!SendLinesToSystemLog(daemon.Path(), "wrenset")) {
            ::_exit(3);
        }
        PrintSome();
    });
    EXPECT_EQ(output, "");
    EXPECT_EQ(error, "");
    std::vector<std::string> datagrams;
    for (const std::string& datagram : daemon.Datagrams()) {
        datagrams.push_back(WithoutPid(datagram));
    }
    // No clock: the system log keeps the time.
    const std::vector<std::string> expected = {
        "<28>wrenset[PID]: not active",
        "<27>wrenset[PID]: wrenset-cli: cannot bind",
        "<27>wrenset[PID]: second line",
        "<29>wrenset[PID]: configured",
    };
    EXPECT_EQ(datagrams, expected);
}

// A failed Open leaves the log closed, and Send then drops the line. After the socket is recreated
// at the same path, the next Send still arrives as exactly one datagram at the new socket.
TEST(SystemLog, RefusesAMissingSocketAndReconnectsToANewOne) {
    SystemLog log;
    EXPECT_FALSE(log.Open("/tmp/wrenset-no-such-syslog", "wrenset"));
    EXPECT_FALSE(log.IsOpen());
    log.Send(LinePriority::kError, "dropped");  // nowhere to go, and no harm
    auto daemon = std::make_unique<SyslogSocket>();
    ASSERT_TRUE(log.Open(daemon->Path(), "wrenset"));
    log.Send(LinePriority::kInfo, "first");
    EXPECT_EQ(daemon->Datagrams().size(), 1U);
    // The daemon restarts: its socket is made anew at the same path.
    daemon.reset();
    daemon = std::make_unique<SyslogSocket>();
    log.Send(LinePriority::kInfo, "after the restart");
    const auto datagrams = daemon->Datagrams();
    ASSERT_EQ(datagrams.size(), 1U);
    // Everything up to the first ": " is the header, so only the message text is compared.
    EXPECT_EQ(datagrams[0].substr(datagrams[0].find(": ") + 2), "after the restart");
}

}  // namespace
