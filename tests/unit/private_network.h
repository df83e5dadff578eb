// Runs a test body in a child process that has a network namespace of its own with only its
// loopback up, so that real datagrams can be sent without reaching any other host. Namespaces
// made with unshare have no name, so nothing outside the process can reach them.
#pragma once

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    const bool up = ioctl(control, SIOCSIFFLAGS, &request) == 0;
    close(control);
    return up;
}

// A link in the private network (a veth pair whose other end, NAMEp, stays in it too), up with
// the address 198.51.100.1/24, so that a datagram can be said to have come from a host on it and
// replies can leave by it. Its index, or 0 if it could not be made.
inline int AddPrivateLink(const char* name) {
    const std::string commands = std::string("ip link add ") + name + " type veth peer name " + name +
                                 "p && ip addr add 198.51.100.1/24 dev " + name + " && ip link set " + name +
                                 "p up && ip link set " + name + " up";
    return std::system(commands.c_str()) == 0 ? static_cast<int>(if_nametoindex(name)) : 0;
}

// The body returns true when everything held; it prints what did not.
#define EXPECT_IN_PRIVATE_NETWORK(body)                                                  \
    do {                                                                                 \
        if (geteuid() != 0 && std::getenv("CI") == nullptr) {                            \
            GTEST_SKIP() << "needs root for a private network namespace";                \
        }                                                                                \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                  \
        EXPECT_EXIT(std::exit(EnterPrivateNetwork() && (body)() ? 0 : 1), testing::ExitedWithCode(0), ""); \
    } while (false)
