#include "commission/io/loop_stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

struct LoopStop::Platform {
    Platform() = default;
    ~Platform() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    int descriptor = -1;  // the eventfd
};

LoopStop::LoopStop() : m_platform(std::make_unique<Platform>()) {}

LoopStop::~LoopStop() = default;

int LoopStop::Open() {
    if (m_platform->descriptor < 0) {
        m_platform->descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    return m_platform->descriptor >= 0 ? 0 : -1;
}

// A stop's counter is never read: once set, every later wait ends too, which a stop wants. A
// hang-up's is read by the loop that takes it.
void LoopStop::Request() const {
    const std::uint64_t one = 1;
    if (m_platform->descriptor >= 0) {
        static_cast<void>(::write(m_platform->descriptor, &one, sizeof one));
    }
}

LoopWaitable LoopStop::Handle() const { return m_platform->descriptor; }
