#include "output/line_priority.h"

#include <charconv>
#include <cstring>

namespace {

// syslog's facility "daemon", shifted as the priority value holds it.
constexpr int kDaemonFacility = 3 << 3;

template <typename Number>
bool ParsesWhole(std::string_view text, Number& value) {
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && stop == text.data() + text.size();
}

}  // namespace

LinePriority PriorityOfPlainLine(std::string_view line) {
    return line.substr(0, 13) == "wrenset-cli: " ? LinePriority::kError : LinePriority::kInfo;
}

std::string JournalLines(LinePriority priority, std::string_view text) {
    const std::string prefix = "<" + std::to_string(static_cast<int>(priority)) + ">";
    std::string lines = prefix;
    lines.reserve(text.size() + prefix.size());
    for (const char c : text) {
        lines.push_back(c);
        if (c == '\n') {
            lines += prefix;
        }
    }
    return lines;
}

bool JournalStreamIs(const char* journalStream, unsigned long long device, unsigned long long inode) {
    if (journalStream == nullptr) {
        return false;
    }
    const std::string_view value(journalStream);
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    unsigned long long streamDevice = 0;
    unsigned long long streamInode = 0;
    return ParsesWhole(value.substr(0, colon), streamDevice) && ParsesWhole(value.substr(colon + 1), streamInode) &&
           streamDevice == device && streamInode == inode;
}

std::string SyslogDatagram(LinePriority priority, std::string_view tag, long pid, std::string_view line) {
    std::string datagram = "<" + std::to_string(kDaemonFacility + static_cast<int>(priority)) + ">";
    datagram.append(tag).append("[").append(std::to_string(pid)).append("]: ").append(line);
    return datagram;
}
