/*
 * Reads the units file or standard input on Linux through a plain descriptor. Open opens without
 * blocking, then takes the file's kind from fstat and turns anything but a regular file into a
 * message. Read retries on EINTR and waits with poll on EAGAIN, ReadAt uses pread, and the stamps
 * come from stat or fstat. The Platform's owned flag marks the descriptor that Open made, which
 * its destructor closes.
 */
#include "commission/io/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What a file that is not one to read is, for the message; nullptr for a regular file.
const char* NotAFile(mode_t mode) {
    // A regular file is tested first and gives nullptr at once. A directory never gets here, as
    // Open has already answered it with EISDIR.
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "a socket, not a regular file";
    }
    return "not a regular file";
}

// The write time becomes one count of nanoseconds: 5 s and 250 ns give 5000000250.
FileStamp StampOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

}  // namespace

// stat follows symbolic links, as open does, so this stamp can be compared with the open file's.
bool StampOfPath(const std::string& path, FileStamp& stamp) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    stamp = StampOf(status);
    return true;
}

struct InputFile::Platform {
    Platform() = default;
    ~Platform() {
        if (owned) {
            ::close(descriptor);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    int descriptor = -1;
    bool owned = false;  // not standard input's
};

InputFile::InputFile() : m_platform(std::make_unique<Platform>()) {}

InputFile::~InputFile() = default;

std::string InputFile::Open(const std::string& path) {
    // Not blocking: a FIFO without a writer would hold open() until one came; it is refused
    // below, as a device is.
    m_platform->descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // owned is set even when the file is then refused, so a refused descriptor is still closed
    // with the InputFile.
    m_platform->owned = m_platform->descriptor >= 0;
    struct stat status{};
    if (m_platform->descriptor < 0 || ::fstat(m_platform->descriptor, &status) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (const char* what = NotAFile(status.st_mode)) {
        return what;
    }
    return {};
}

void InputFile::UseStandardInput() { m_platform->descriptor = STDIN_FILENO; }

long InputFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(m_platform->descriptor, buffer, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard input left non-blocking by whoever gave it: wait for it.
            pollfd wanted{m_platform->descriptor, POLLIN, 0};
            ::poll(&wanted, 1, -1);
            continue;
        }
        return got;
    }
}

long InputFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        // pread leaves the descriptor's offset alone, so the next Read goes on where it was.
        const ssize_t got = ::pread(m_platform->descriptor, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

bool InputFile::Stamp(FileStamp& stamp) const {
    struct stat status{};
    if (::fstat(m_platform->descriptor, &status) != 0) {
        return false;
    }
    stamp = StampOf(status);
    return true;
}
