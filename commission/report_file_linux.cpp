/*
 * Writes the text to a file named after the target and this process, forces it to disk, then
 * renames it over the target, so the target holds its old contents or all of the new.
 */
#include "commission/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int WriteReportFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".new-" + std::to_string(::getpid());
    const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        return errno;
    }
    // The first failing step's errno: the steps after it may set errno again.
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < text.size();) {
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of nothing counts as EIO, so the loop cannot spin without progress.
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(wrote);
        }
    }
    if (error == 0 && ::fsync(file) != 0) {
        error = errno;
    }
    // Close runs even after a failure, so the descriptor is never left open.
    if (::close(file) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(partial.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(partial.c_str());
    }
    return error;
}
