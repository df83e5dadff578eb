#include "commission/report_file.h"

#include <windows.h>

#include <cerrno>

#include "output/utf16_text.h"

namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_SHARING_VIOLATION: return EBUSY;
        default: return EIO;
    }
}

}  // namespace

// The path is UTF-8, as the program speaks; the system takes it as UTF-16.
int WriteReportFile(const std::string& path, const std::string& text) {
    const std::wstring target = Utf16FromUtf8(path);
    const std::wstring partial = target + L".new-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ErrnoOf(::GetLastError());
    }
    // The first failing step's error: the steps after it may set another.
    DWORD error = ERROR_SUCCESS;
    for (std::size_t done = 0; error == ERROR_SUCCESS && done < text.size();) {
        DWORD wrote = 0;
        if (::WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote, nullptr) == 0) {
            error = ::GetLastError();
        } else if (wrote == 0) {
            error = ERROR_WRITE_FAULT;
        }
        done += wrote;
    }
    if (error == ERROR_SUCCESS && ::FlushFileBuffers(file) == 0) {
        error = ::GetLastError();
    }
    if (::CloseHandle(file) == 0 && error == ERROR_SUCCESS) {
        error = ::GetLastError();
    }
    if (error == ERROR_SUCCESS &&
        ::MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = ::GetLastError();
    }
    if (error == ERROR_SUCCESS) {
        return 0;
    }
    ::DeleteFileW(partial.c_str());
    // Windows refuses to replace a folder as it refuses anything denied; said as Linux says it.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    return ErrnoOf(error);
}
