// Network interfaces by the names the system shows for them: on Linux the kernel's names (eth0),
// on Windows the adapters' names as the network settings show them ("Ethernet").
#pragma once

#ifndef _WIN32
#include <net/if.h>
#endif

#include <cstddef>
#include <string>
#include <string_view>

// Room for the longest name the system gives an interface, NUL included: IF_NAMESIZE on Linux,
// an adapter's name as Windows shows it (IF_MAX_STRING_SIZE characters) there.
#ifdef _WIN32
inline constexpr std::size_t kInterfaceNameSize = 257;
#else
inline constexpr std::size_t kInterfaceNameSize = IF_NAMESIZE;
#endif

// The interface's index, or 0 if there is no interface of that name.
int InterfaceIndexByName(const std::string& name);

// The name of the interface with that index, or empty if there is none.
std::string InterfaceNameByIndex(int index);

// Whether the interface with that index is a loopback one.
bool InterfaceIsLoopback(int index);

// Whether two names (UTF-8) name one interface as the system compares them: byte for byte on
// Linux, without regard to case on Windows.
bool SameInterfaceName(std::string_view a, std::string_view b);
