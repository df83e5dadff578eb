#include "output/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Parses a whole decimal number of the type; none for anything else (a sign, spaces, a suffix).
template <typename Number>
std::optional<Number> WholeNumber(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    Number value{};
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ServiceNotifier ServiceNotifier::FromEnvironment() {
    const char* name = std::getenv("NOTIFY_SOCKET");
    return ServiceNotifier(name == nullptr ? std::string_view() : std::string_view(name));
}

ServiceNotifier::ServiceNotifier(std::string_view socketName) {
    // Only a path or an abstract name: systemd also knows vsock addresses, for virtual machines.
    if (socketName.size() < 2 || socketName.size() > sizeof(sockaddr_un::sun_path) ||
        (socketName.front() != '/' && socketName.front() != '@')) {
        return;
    }
    m_address.assign(socketName);
    if (m_address.front() == '@') {
        m_address.front() = '\0';
    } else if (m_address.size() == sizeof(sockaddr_un::sun_path)) {
        // A path needs room for its terminating NUL.
        m_address.clear();
    }
}

bool ServiceNotifier::Send(std::string_view state) const {
    if (!Active()) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_address.data(), m_address.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_address.size() +
                                               (m_address.front() == '\0' ? 0 : 1));
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    // MSG_DONTWAIT: a manager that stopped reading must not hold up serving.
    const ssize_t sent = ::sendto(socket, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    const int sendError = errno;
    ::close(socket);
    errno = sendError;
    return sent == static_cast<ssize_t>(state.size());
}

bool ServiceNotifier::Status(std::string_view text) const {
    std::string state = "STATUS=";
    for (const char c : text) {
        state.push_back(c == '\n' ? ' ' : c);
    }
    return Send(state);
}

std::optional<std::chrono::microseconds> WatchdogIntervalFrom(const char* watchdogUsec, const char* watchdogPid,
                                                              pid_t self) {
    const auto usec = WholeNumber<unsigned long long>(watchdogUsec);
    if (!usec || *usec == 0) {
        return std::nullopt;
    }
    if (watchdogPid != nullptr && *watchdogPid != '\0' && WholeNumber<pid_t>(watchdogPid) != self) {
        return std::nullopt;
    }
    return std::chrono::microseconds(*usec / 2);
}

std::optional<std::chrono::microseconds> WatchdogInterval() {
    return WatchdogIntervalFrom(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"), ::getpid());
}
