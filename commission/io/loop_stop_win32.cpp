#include "commission/io/loop_stop.h"

#include <cerrno>

LoopStop::~LoopStop() {
    if (m_handle != nullptr) {
        ::CloseHandle(m_handle);
    }
}

int LoopStop::Open() {
    if (m_handle == nullptr) {
        m_handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (m_handle == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    return 0;
}

// Manual reset: once set, every later wait ends too, which a stop wants.
void LoopStop::Request() const {
    if (m_handle != nullptr) {
        ::SetEvent(m_handle);
    }
}
