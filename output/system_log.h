// The local syslog socket (/dev/log), for systems without a journal: each line a datagram in
// RFC 3164's local form, tagged with the program's name and process id, facility daemon.
#pragma once

#include <string>
#include <string_view>

#include "output/line_priority.h"

class SystemLog {
public:
    SystemLog() = default;
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    // Connects to the datagram socket at `socketPath`; false, with errno set, when it cannot.
    bool Open(const std::string& socketPath, std::string_view tag);
    bool IsOpen() const { return m_socket >= 0; }
    // Each line of `text` as a datagram of its own. Never waits: a line the socket has no room
    // for is dropped, as a full pipe's is. A syslog daemon that restarted is connected again.
    void Send(LinePriority priority, std::string_view text);

private:
    bool SendLine(const std::string& datagram);

    int m_socket = -1;
    std::string m_path;
    std::string m_tag;
};
