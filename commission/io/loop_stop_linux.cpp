#include "commission/io/loop_stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

LoopStop::~LoopStop() {
    if (m_handle >= 0) {
        ::close(m_handle);
    }
}

int LoopStop::Open() {
    if (m_handle < 0) {
        m_handle = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    return m_handle >= 0 ? 0 : -1;
}

// A stop's counter is never read: once set, every later wait ends too, which a stop wants. A
// hang-up's is read by the loop that takes it.
void LoopStop::Request() const {
    const std::uint64_t one = 1;
    if (m_handle >= 0) {
        static_cast<void>(::write(m_handle, &one, sizeof one));
    }
}
