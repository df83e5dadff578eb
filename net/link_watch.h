// Notice of one named interface going away and coming back, from the table of this host's
// interfaces and its notices, so that a wait on it costs no processor time.
#pragma once

#include <string>

class HostInterfaces;

class LinkWatch {
public:
    // What became of the interface's name since the last look.
    enum class Change { None, Gone, Back };

    // `interfaces` must outlive the watch.
    LinkWatch(HostInterfaces& interfaces, std::string interfaceName);
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    // Makes sure the table hears of changes: 0, or -1 with errno set.
    int Open();
    // The descriptor to wait on; readable when notices are queued. -1 before Open.
    int Descriptor() const;

    // Brings the table up to date (never waiting) and looks the name up in it. `knownIndex` is
    // the index the name had at the last look (0: none) and becomes the index it has now. Gone
    // when no interface has the name any longer; Back when one has it under another index (an
    // interface made anew, even if the old one's removal was never seen); else None.
    Change Take(int& knownIndex);

    const std::string& InterfaceName() const { return m_interfaceName; }

private:
    HostInterfaces& m_interfaces;
    std::string m_interfaceName;
};
