/*
 * Tests the notifier that sends service states as datagrams to a manager's Unix socket, named by a
 * path or, with a leading '@', by an abstract name. NotifySocket plays the manager: it binds a
 * datagram socket at the name before the notifier sends, then reads back what arrived without
 * waiting. The tests check that each state arrives as one datagram, in order, with no descriptor
 * left open; that names are taken or refused by their form and length; and that the watchdog
 * interval is half of WATCHDOG_USEC, given only when WATCHDOG_PID is unset, empty or this
 * process's.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "open_descriptors.h"
#include "output/service_notify.h"

namespace {

// The manager's end: a datagram socket the test binds and reads, at a path or an abstract name.
class NotifySocket {
public:
    // The name's bytes are copied into sun_path, which the brace initialiser zeroed; an '@' then
    // becomes the NUL that marks an abstract name.
    explicit NotifySocket(const std::string& name) : m_name(name) {
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        // The length counts the name's bytes exactly, so an abstract name carries no terminator.
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        if (name.front() == '@') {
            address.sun_path[0] = '\0';
        } else {
            ::unlink(name.c_str());
            // A path's length takes one more byte for its NUL; the old socket file is unlinked
            // first because bind fails on a name that already exists.
            ++length;
        }
        // The bind result is kept rather than asserted, so each test asserts Bound() itself before
        // relying on the socket.
        m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    // Only a path leaves a file behind to unlink; an abstract name goes away with the socket.
    ~NotifySocket() {
        ::close(m_socket);
        if (m_name.front() == '/') {
            ::unlink(m_name.c_str());
        }
    }
    bool Bound() const { return m_bound; }
    // The next datagram, or "(none)" when none is queued.
    std::string Next() const {
        char buffer[512];
        // MSG_DONTWAIT makes recv return -1 at once on an empty queue, so a test can show that
        // nothing more was sent; a datagram longer than 512 bytes would be cut short.
        const ssize_t size = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
        return size < 0 ? "(none)" : std::string(buffer, static_cast<std::size_t>(size));
    }

private:
    std::string m_name;
    int m_socket = -1;
    bool m_bound = false;
};

// The pid in both names keeps runs in parallel processes apart.
std::string PathName() { return "/tmp/wrenset-notify-test-" + std::to_string(::getpid()); }
std::string AbstractName() { return "@wrenset-notify-test-" + std::to_string(::getpid()); }

TEST(ServiceNotifier, SendsEachStateAsOneDatagramToAPathOrAnAbstractName) {
    for (const std::string& name : {PathName(), AbstractName()}) {
        SCOPED_TRACE(name);
        NotifySocket manager(name);
        ASSERT_TRUE(manager.Bound());
        const ServiceNotifier notifier(name);
        ASSERT_TRUE(notifier.Active());
        // Counting descriptors before and after the four sends shows that each send closes
        // whatever it opens.
        const int before = OpenDescriptors();
        EXPECT_TRUE(notifier.Ready());
        EXPECT_TRUE(notifier.Status("Serving on eth1: 3 of 40 configured\nsecond row"));
        EXPECT_TRUE(notifier.Watchdog());
        EXPECT_TRUE(notifier.Stopping());
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_EQ(manager.Next(), "READY=1");
        // A newline would start a variable of its own.
        EXPECT_EQ(manager.Next(), "STATUS=Serving on eth1: 3 of 40 configured second row");
        EXPECT_EQ(manager.Next(), "WATCHDOG=1");
        EXPECT_EQ(manager.Next(), "STOPPING=1");
        // "(none)" here proves the four calls made exactly four datagrams.
        EXPECT_EQ(manager.Next(), "(none)");
    }
}

// The name is well formed, so the notifier is Active even though nothing is bound there; Ready
// then fails and leaks nothing.
TEST(ServiceNotifier, FailsWithoutLeakingWhenNobodyListens) {
    const ServiceNotifier notifier(PathName() + "-nobody");
    ASSERT_TRUE(notifier.Active());
    const int before = OpenDescriptors();
    EXPECT_FALSE(notifier.Ready());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ServiceNotifier, TakesOnlyAPathOrAnAbstractName) {
    const struct {
        std::string name;
        bool active;
    } cases[] = {
        {"", false},
        {"@", false},
        {"/", false},
        {"relative/notify", false},
        {"vsock:2:1234", false},
        {"/run/systemd/notify", true},
        {"@/org/freedesktop/systemd1/notify/1", true},
        {"/" + std::string(sizeof(sockaddr_un::sun_path) - 2, 'n'), true},  // the longest path with its NUL
        {"/" + std::string(sizeof(sockaddr_un::sun_path) - 1, 'n'), false},
        {"@" + std::string(sizeof(sockaddr_un::sun_path) - 1, 'n'), true},  // an abstract name needs no NUL
        {"@" + std::string(sizeof(sockaddr_un::sun_path), 'n'), false},
    };
    // With sun_path of N bytes, a path of N-1 bytes fits with its NUL and one of N does not; an
    // abstract name may fill all N. Every inactive notifier must also fail to send.
    for (const auto& [name, active] : cases) {
        EXPECT_EQ(ServiceNotifier(name).Active(), active) << name;
        if (!active) {
            EXPECT_FALSE(ServiceNotifier(name).Ready()) << name;
        }
    }
}

// setenv changes the whole process's environment, so the variable is unset again before the test
// ends.
TEST(ServiceNotifier, FromEnvironmentFollowsNotifySocket) {
    NotifySocket manager(AbstractName());
    ASSERT_TRUE(manager.Bound());
    ::setenv("NOTIFY_SOCKET", AbstractName().c_str(), 1);
    EXPECT_TRUE(ServiceNotifier::FromEnvironment().Ready());
    EXPECT_EQ(manager.Next(), "READY=1");
    ::unsetenv("NOTIFY_SOCKET");
    // Without NOTIFY_SOCKET the notifier made from the environment is inactive.
    EXPECT_FALSE(ServiceNotifier::FromEnvironment().Active());
}

// WatchdogIntervalFrom takes the raw variables and the pid, so these cases need no environment:
// 30000000 µs halves to 15000000, and "1" halves to 0 by whole numbers. Signs, spaces, units, zero
// and numbers too large give none.
TEST(WatchdogInterval, IsHalfTheTimeoutForThisProcessOnly) {
    using std::chrono::microseconds;
    const pid_t self = 4242;
    const struct {
        const char* usec;
        const char* pid;
        std::optional<microseconds> interval;
    } cases[] = {
        {nullptr, nullptr, std::nullopt},
        {"", nullptr, std::nullopt},
        {"0", nullptr, std::nullopt},
        {"-5", nullptr, std::nullopt},
        {"30s", nullptr, std::nullopt},
        {" 30000000", nullptr, std::nullopt},
        {"99999999999999999999999", nullptr, std::nullopt},
        {"30000000", nullptr, microseconds(15000000)},
        {"30000000", "", microseconds(15000000)},
        {"30000000", "4242", microseconds(15000000)},
        {"30000000", "4243", std::nullopt},  // a parent's watchdog is not this process's
        {"30000000", "42x", std::nullopt},
        {"1", "4242", microseconds(0)},
    };
    for (const auto& [usec, pid, interval] : cases) {
        EXPECT_EQ(WatchdogIntervalFrom(usec, pid, self), interval)
            << (usec ? usec : "(unset)") << " " << (pid ? pid : "(unset)");
    }
}

// 2000000 µs with this process's pid gives 1000000; once both variables are unset there is no
// interval.
TEST(WatchdogInterval, ReadsTheEnvironment) {
    ::setenv("WATCHDOG_USEC", "2000000", 1);
    ::setenv("WATCHDOG_PID", std::to_string(::getpid()).c_str(), 1);
    EXPECT_EQ(WatchdogInterval(), std::chrono::microseconds(1000000));
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
    EXPECT_EQ(WatchdogInterval(), std::nullopt);
}

}  // namespace
