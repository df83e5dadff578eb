/*
 * Decides for each request whether to read the interface table again, at most once per
 * kInterfaceRereadEvery.
 */
#include "commission/interface_reread.h"

bool InterfaceReread::Due(const HostInterfaces& interfaces, int index, SteadyTime now) {
    if (index <= 0) {
        return false;
    }
    if (const HostInterface* entry = interfaces.Find(index);
        entry != nullptr && (entry->loopback || !entry->addresses.empty())) {
        return false;
    }
    // Before any read m_lastRead is empty, so the first bare arrival is due at once.
    if (m_lastRead && now - *m_lastRead < kInterfaceRereadEvery) {
        return false;
    }
    m_lastRead = now;
    return true;
}
