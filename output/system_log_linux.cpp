#include "output/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A datagram socket connected to `path`, or -1 with errno set.
int ConnectedSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int connectError = errno;
        ::close(socket);
        errno = connectError;
        return -1;
    }
    return socket;
}

}  // namespace

SystemLog::~SystemLog() {
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

bool SystemLog::Open(const std::string& socketPath, std::string_view tag) {
    const int socket = ConnectedSocket(socketPath);
    if (socket < 0) {
        return false;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
    }
    m_socket = socket;
    m_path = socketPath;
    m_tag.assign(tag);
    return true;
}

void SystemLog::Send(LinePriority priority, std::string_view text) {
    const pid_t pid = ::getpid();
    while (IsOpen()) {
        const std::size_t end = text.find('\n');
        if (!SendLine(SyslogDatagram(priority, m_tag, pid, text.substr(0, end))) || end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
    }
}

bool SystemLog::SendLine(const std::string& datagram) {
    if (::send(m_socket, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
        return true;
    }
    if (errno != ECONNREFUSED && errno != ENOTCONN) {
        return false;
    }
    // The daemon made its socket anew: the old one leads nowhere.
    const int socket = ConnectedSocket(m_path);
    if (socket < 0) {
        return false;
    }
    ::close(m_socket);
    m_socket = socket;
    return ::send(m_socket, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
}
