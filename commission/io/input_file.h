// The units file as read by --units and the window: a regular file named by its UTF-8 path, or
// standard input. The few calls that differ per system (open, the kind of file, read, which file
// it is and when it changed) are here, each system's in input_file_linux.cpp and input_file_win32.cpp;
// the reading of the lines is units_file_input.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Which file a path named and the version of it that was seen: a file rewritten in place has
// another size or time, one renamed over it another identity.
struct FileStamp {
    std::uint64_t device = 0;  // the volume
    std::uint64_t inode = 0;   // the file on it
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // last written, in the system's finest unit

    bool SameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (through symbolic links); false with errno set when there is
// none to be had.
bool StampOfPath(const std::string& path, FileStamp& stamp);

class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file at `path` for reading, without waiting for a writer: empty, or why it cannot
    // be read (the system's message, or what it is when it is not a regular file: a FIFO or a
    // device is no list that ends).
    std::string Open(const std::string& path);
    // Reads standard input instead.
    void UseStandardInput();
    // Up to `size` bytes, waiting for them: how many, 0 at the end, -1 with errno set.
    long Read(char* buffer, std::size_t size);
    // Up to `size` bytes from `offset` of a regular file, leaving where Read goes on unchanged:
    // how many, 0 at the end, -1 with errno set.
    long ReadAt(char* buffer, std::size_t size, std::uint64_t offset);
    // The open file's stamp; false with errno set when it cannot be had.
    bool Stamp(FileStamp& stamp) const;

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
