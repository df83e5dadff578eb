// Notice of one named interface going away and coming back, from the kernel's link events
// (a netlink socket on RTMGRP_LINK), so that a wait on it costs no processor time.
#pragma once

#include <string>

class LinkWatch {
public:
    // What became of the interface's name since the last look.
    enum class Change { None, Gone, Back };

    explicit LinkWatch(std::string interfaceName);
    ~LinkWatch();
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    // Subscribes to link events: 0, or -1 with errno set.
    int Open();
    // The descriptor to wait on; readable when link events are queued. -1 before Open.
    int Descriptor() const { return m_handle; }

    // Takes every queued event (never waiting) and looks the name up afresh. `knownIndex` is
    // the index the name had at the last look (0: none) and becomes the index it has now. Gone
    // when no interface has the name any longer; Back when one has it under another index (an
    // interface made anew, even if the old one's removal was never seen); else None.
    Change Take(int& knownIndex);

    const std::string& InterfaceName() const { return m_interfaceName; }

private:
    std::string m_interfaceName;
    int m_handle = -1;
};
