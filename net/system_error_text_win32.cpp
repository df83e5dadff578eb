#include "net/system_error_text.h"

#include <windows.h>

#include "output/utf16_text.h"

std::string SystemErrorText(int errorCode) {
    if (errorCode == 0) {
        return {};
    }
    wchar_t* message = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) {
        return {};
    }
    std::wstring text(message, length);
    ::LocalFree(message);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return Utf8FromUtf16(text);
}
