#include "commission/io/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "commission/io/input_file.h"

namespace {

// The folder a path's file is in, with its separator; empty for the working folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ".NAME.1f2e3d4c" beside the report: a name no other program can count on beforehand.
std::string UniqueName(const std::string& folder, const std::string& base, std::random_device& entropy) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", entropy());
    return folder + "." + base + "." + suffix;
}

// The names tried before giving up: a name held already is only passed over.
constexpr int kNameTries = 16;

// A file of no name in the folder (O_TMPFILE), so that a run killed while it writes leaves
// nothing behind; else, where the file system has none, a named one made by O_EXCL, so that a
// file or link planted there is never written through. `mode` as open takes it. Its descriptor,
// and `named` the name it has, if any; -1 with errno set.
int OpenNew(const std::string& folder, const std::string& base, mode_t mode, std::string& named) {
    const int file = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return file;
    }
    std::random_device entropy;
    for (int tries = 0; tries < kNameTries; ++tries) {
        std::string name = UniqueName(folder, base, entropy);
        const int made = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (made >= 0) {
            named = std::move(name);
            return made;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Gives the unnamed file a name beside the report, one that no one else holds. 0, or the errno.
int NameFile(int file, const std::string& folder, const std::string& base, std::string& named) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    std::random_device entropy;
    for (int tries = 0; tries < kNameTries; ++tries) {
        std::string name = UniqueName(folder, base, entropy);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = std::move(name);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// The old report's owner and mode on the new file: a report kept private stays so, and a file
// of another user stays theirs. 0, an errno, or kReportOwnerNotKept.
int KeepOwnerAndMode(int file, const struct stat& old) {
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(file, old.st_uid, old.st_gid) != 0) {
        return errno == EPERM ? kReportOwnerNotKept : errno;
    }
    return ::fchmod(file, old.st_mode & 07777) == 0 ? 0 : errno;
}

int WriteAll(int file, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return wrote < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

}  // namespace

int WriteReportFile(const std::string& path, const std::string& text) {
    const std::string folder = FolderOf(path);
    const std::string base = path.substr(folder.size());
    struct stat old{};
    const bool replaces = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string named;
    // Private until it has the old file's owner and mode: nobody else opens it in between.
    const int file = OpenNew(folder, base, replaces ? 0600 : 0644, named);
    if (file < 0) {
        return errno;
    }
    // The first failing step's errno: the steps after it may set errno again.
    int error = WriteAll(file, text);
    if (error == 0 && replaces) {
        error = KeepOwnerAndMode(file, old);
    }
    if (error == 0 && ::fsync(file) != 0) {
        error = errno;
    }
    if (error == 0 && named.empty()) {
        error = NameFile(file, folder, base, named);
    }
    if (::close(file) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(named.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0 && !named.empty()) {
        ::unlink(named.c_str());
    }
    return error;
}

std::string ReportFileErrorText(int error) {
    if (error == kReportOwnerNotKept) {
        return "the file there belongs to another user, and this program cannot give a new one to them; it is "
               "left as it was";
    }
    return std::strerror(error);
}

bool ReportIsUnitsFile(const std::string& report, const std::string& units) {
    FileStamp reportStamp;
    FileStamp unitsStamp;
    return report == units || (StampOfPath(report, reportStamp) && StampOfPath(units, unitsStamp) &&
                               reportStamp.SameFile(unitsStamp));
}
