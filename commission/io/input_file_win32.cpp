/*
 * The Windows side of the units file's input, over a HANDLE. Open turns the UTF-8 path into
 * UTF-16, refuses a folder before CreateFileW, and keeps the handle as owned before GetFileType
 * decides whether it is a disk file. Read maps a broken pipe or end of file to 0. ReadAt reads
 * through an OVERLAPPED offset and then puts the file pointer back. Windows errors become errno
 * values through ErrnoOf, so callers treat both systems alike, and stamps come from
 * GetFileInformationByHandle.
 */
#include "commission/io/input_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "output/utf16_text.h"

namespace {

// Only these errors have an errno of their own, and any other becomes EIO. A sharing violation,
// meaning the file is held without the sharing asked, is EBUSY.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_SHARING_VIOLATION: return EBUSY;
        default: return EIO;
    }
}

// The volume serial number stands for the device and the 64-bit file index for the inode. The
// write time is the FILETIME's count of 100-nanosecond units, so a high part of 1 and a low part
// of 5 give 4294967301.
bool StampOfHandle(HANDLE file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(file, &information) == 0) {
        errno = ErrnoOf(::GetLastError());
        return false;
    }
    stamp = {information.dwVolumeSerialNumber,
             (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
             (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
             static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                       information.ftLastWriteTime.dwLowDateTime)};
    return true;
}

}  // namespace

// FILE_FLAG_BACKUP_SEMANTICS lets a folder's handle be opened as well, so a folder is stamped
// instead of failing. The handle is closed whether or not the stamp was had.
bool StampOfPath(const std::string& path, FileStamp& stamp) {
    // No access asked: the file's information needs none, and a writer's lock does not refuse it.
    const HANDLE file = ::CreateFileW(Utf16FromUtf8(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return false;
    }
    const bool stamped = StampOfHandle(file, stamp);
    ::CloseHandle(file);
    return stamped;
}

struct InputFile::Platform {
    Platform() = default;
    ~Platform() {
        if (owned) {
            ::CloseHandle(handle);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    HANDLE handle = nullptr;
    bool owned = false;  // not standard input's
};

InputFile::InputFile() : m_platform(std::make_unique<Platform>()) {}

InputFile::~InputFile() = default;

std::string InputFile::Open(const std::string& path) {
    const std::wstring wide = Utf16FromUtf8(path);
    // A folder cannot be opened as a file at all: said as Linux says it.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // When the attributes cannot be had, CreateFileW below fails and gives the reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::strerror(EISDIR);
    }
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::strerror(ErrnoOf(::GetLastError()));
    }
    // Kept and owned before the type check, so a refused pipe or device is still closed with the
    // InputFile.
    m_platform->handle = file;
    m_platform->owned = true;
    // A regular file is FILE_TYPE_DISK. A named pipe is told as a pipe where Linux says a FIFO.
    switch (::GetFileType(file)) {
        case FILE_TYPE_DISK: return {};
        case FILE_TYPE_PIPE: return "a pipe, not a regular file";
        case FILE_TYPE_CHAR: return "a device, not a regular file";
        default: return "not a regular file";
    }
}

void InputFile::UseStandardInput() { m_platform->handle = ::GetStdHandle(STD_INPUT_HANDLE); }

long InputFile::Read(char* buffer, std::size_t size) {
    // A process with no standard input has a null or invalid handle, which reads as an end at
    // once.
    if (m_platform->handle == nullptr || m_platform->handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD got = 0;
    if (::ReadFile(m_platform->handle, buffer, static_cast<DWORD>(size), &got, nullptr) == 0) {
        // A pipe whose writer closed is at its end.
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<long>(got);
}

long InputFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset) {
    // A read at an offset moves the file's pointer on Windows: it is put back.
    LARGE_INTEGER none{};
    LARGE_INTEGER where{};
    if (::SetFilePointerEx(m_platform->handle, none, &where, FILE_CURRENT) == 0) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    // The 64-bit offset is split into two DWORDs: 0x100000010 gives Offset 16 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ::ReadFile(m_platform->handle, buffer, static_cast<DWORD>(size), &got, &at) != 0;
    // Taken before SetFilePointerEx, which could replace the last error.
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(m_platform->handle, where, nullptr, FILE_BEGIN);
    if (!read && error != ERROR_HANDLE_EOF) {
        errno = ErrnoOf(error);
        return -1;
    }
    // A read at or past the end fails with ERROR_HANDLE_EOF and counts as 0 bytes, as pread gives.
    return read ? static_cast<long>(got) : 0;
}

bool InputFile::Stamp(FileStamp& stamp) const { return StampOfHandle(m_platform->handle, stamp); }
