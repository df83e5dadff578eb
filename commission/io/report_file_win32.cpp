#include "commission/io/report_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <random>

#include "commission/io/input_file.h"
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

// A new file beside `target` under a name no other program can count on beforehand
// (".NAME.1f2e3d4c"); one held already is passed over, never written through. The handle and
// `partial` its name, or INVALID_HANDLE_VALUE with the last error set.
HANDLE CreatePartial(const std::wstring& target, std::wstring& partial) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    std::random_device entropy;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 16 && file == INVALID_HANDLE_VALUE; ++tries) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"%08x", entropy());
        partial = target.substr(0, start) + L"." + target.substr(start) + L"." + suffix;
        file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    return file;
}

}  // namespace

// The path is UTF-8, as the program speaks; the system takes it as UTF-16.
int WriteReportFile(const std::string& path, const std::string& text) {
    const std::wstring target = Utf16FromUtf8(path);
    std::wstring partial;
    const HANDLE file = CreatePartial(target, partial);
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

std::string ReportFileErrorText(int error) { return std::strerror(error); }

bool ReportIsUnitsFile(const std::string& report, const std::string& units) {
    FileStamp reportStamp;
    FileStamp unitsStamp;
    return report == units || (StampOfPath(report, reportStamp) && StampOfPath(units, unitsStamp) &&
                               reportStamp.SameFile(unitsStamp));
}
