#include "commission/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int WriteReportFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".new-" + std::to_string(::getpid());
    const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool written = file >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        written = wrote > 0;
        done += written ? static_cast<std::size_t>(wrote) : 0;
    }
    written = written && ::fsync(file) == 0;
    if (file >= 0) {
        written = ::close(file) == 0 && written;
    }
    written = written && ::rename(partial.c_str(), path.c_str()) == 0;
    if (written) {
        return 0;
    }
    const int error = errno;
    ::unlink(partial.c_str());
    return error;
}
