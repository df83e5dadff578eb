/*
 * Windows' LoopStop is a manual-reset event, unsignalled at first, that Request sets and the loop
 * waits on. Open creates it once, and the destructor closes it.
 */
#include "commission/io/loop_stop.h"

#include <cerrno>

struct LoopStop::Platform {
    Platform() = default;
    ~Platform() {
        if (event != nullptr) {
            ::CloseHandle(event);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    HANDLE event = nullptr;
};

LoopStop::LoopStop() : m_platform(std::make_unique<Platform>()) {}

LoopStop::~LoopStop() = default;

int LoopStop::Open() {
    // A second Open keeps the event already made.
    if (m_platform->event == nullptr) {
        m_platform->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (m_platform->event == nullptr) {
        // CreateEventW sets no errno, so ENOMEM is given to keep Open's 0 or -1 with errno.
        errno = ENOMEM;
        return -1;
    }
    return 0;
}

// Manual reset: once set, every later wait ends too, which a stop wants.
void LoopStop::Request() const {
    if (m_platform->event != nullptr) {
        ::SetEvent(m_platform->event);
    }
}

LoopWaitable LoopStop::Handle() const { return m_platform->event; }
