#include "cli/units_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "commission/units_file.h"
#include "output/line_output.h"

namespace {

std::optional<UnitDefaults> ReadDefaults(const GivenOptions& options) {
    UnitDefaults defaults;
    for (const char* option : {"gateway", "mask"}) {
        if (options.count(option) == 0) {
            continue;
        }
        if (const std::string fault = ReadDefault(option, options.at(option), defaults); !fault.empty()) {
            PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
            return std::nullopt;
        }
    }
    return defaults;
}

// A descriptor that closes itself.
struct OwnedDescriptor {
    int fd = -1;
    ~OwnedDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// What a file that is not one to read is, for the message; nullptr for a regular file.
const char* NotAFile(mode_t mode) {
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

// Reads `descriptor` to its end (or until the reader has seen enough) in bounded chunks;
// false with errno set when a read failed.
bool FeedUnitsFile(int descriptor, UnitsFileReader& reader) {
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard input left non-blocking by whoever gave it: wait for it.
            pollfd wanted{descriptor, POLLIN, 0};
            ::poll(&wanted, 1, -1);
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0 || !reader.Feed(chunk.data(), static_cast<std::size_t>(got))) {
            return true;
        }
    }
}

// A regular file's lines, counted in a first read that leaves its offset where it was, up to the
// most that ExpectLines takes or the first chunk without a line break; 0 when a read failed (the
// reading proper then meets the failure and reports it).
std::size_t CountLines(int descriptor) {
    std::array<char, 64 * 1024> chunk;
    std::size_t lines = 1;
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(descriptor, chunk.data(), chunk.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || lines >= kMostUnitsExpected) {
            return got >= 0 ? lines : 0;
        }
        offset += got;
        const std::size_t before = lines;
        const char* end = chunk.data() + got;
        for (const char* at = chunk.data(); (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); ++at) {
            ++lines;
        }
        // A chunk without a line break holds part of a line too long for a units file: the
        // reading proper refuses it, and the count so far is room enough.
        if (lines == before) {
            return lines;
        }
    }
}

}  // namespace

std::optional<std::vector<UnitSettings>> ReadUnitsOption(const GivenOptions& options) {
    const std::optional<UnitDefaults> defaults = ReadDefaults(options);
    if (!defaults) {
        return std::nullopt;
    }
    const std::string& path = options.at("units");
    const auto cannotRead = [&path](const std::string& reason) {
        PrintLine(OutputStream::Error,
                  "wrenset-cli: cannot read the units file '" + EscapeControlCharacters(path) + "': " + reason);
    };
    const bool standardInput = path == "-";
    OwnedDescriptor opened;
    if (!standardInput) {
        // Not blocking: a FIFO without a writer would hold open() until one came; it is refused
        // below, as a device is, since neither is a list that ends.
        opened.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat status{};
        if (opened.fd < 0 || ::fstat(opened.fd, &status) != 0) {
            cannotRead(std::strerror(errno));
            return std::nullopt;
        }
        if (S_ISDIR(status.st_mode)) {
            cannotRead(std::strerror(EISDIR));
            return std::nullopt;
        }
        if (const char* what = NotAFile(status.st_mode)) {
            cannotRead(what);
            return std::nullopt;
        }
    }
    UnitsFileReader reader(standardInput ? "<stdin>" : path, *defaults);
    if (!standardInput) {
        reader.ExpectLines(CountLines(opened.fd));
    }
    if (!FeedUnitsFile(standardInput ? STDIN_FILENO : opened.fd, reader)) {
        cannotRead(std::strerror(errno));
        return std::nullopt;
    }
    UnitsFile file = reader.Finish();
    for (const std::string& fault : file.faults) {
        PrintLine(OutputStream::Error, EscapeControlCharacters(fault));
    }
    if (!file.faults.empty()) {
        return std::nullopt;
    }
    return std::move(file.units);
}
