// The units file as read by --units: a regular file named by its UTF-8 path, or standard input.
// The few calls that differ per system (open, the kind of file, read) are here; the reading of
// the lines is units_input.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class InputFile {
public:
    InputFile() = default;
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

private:
#ifdef _WIN32
    void* m_handle = nullptr;  // HANDLE
    bool m_owned = false;
#else
    int m_descriptor = -1;
    bool m_owned = false;
#endif
};
