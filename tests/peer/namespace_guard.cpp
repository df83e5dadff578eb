#include "namespace_guard.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace peer {

namespace {

[[noreturn]] void Refuse(const char* program, const char* reason) {
    std::fprintf(stderr,
                 "%s: refusing to run: %s. It sends test traffic and runs only inside a network namespace that a "
                 "test made (ip netns exec, netns.sh), never in the initial one.\n",
                 program, reason);
    std::exit(kExitOutsideNamespace);
}

// The initial namespace is that of process 1. Where process 1 holds more capabilities than root
// here (as in some virtual machines), its namespace files cannot be read; the kernel's thread
// kthreadd (process 2 outside a PID namespace) lives in the same namespace and serves instead.
bool StatInitialNamespace(struct stat& initial) {
    if (::stat("/proc/1/ns/net", &initial) == 0) {
        return true;
    }
    std::string name;
    std::getline(std::ifstream("/proc/2/comm"), name);
    return name == "kthreadd" && ::stat("/proc/2/ns/net", &initial) == 0;
}

}  // namespace

void RequireTestNamespace(const char* program) {
    // Two namespace files name the same namespace when device and inode agree.
    struct stat own{};
    struct stat initial{};
    if (::stat("/proc/self/ns/net", &own) != 0) {
        Refuse(program, "cannot read /proc/self/ns/net, so cannot tell which network namespace this is");
    }
    if (!StatInitialNamespace(initial)) {
        Refuse(program, "cannot read /proc/1/ns/net (nor kthreadd's), so cannot tell the initial network namespace "
                        "from this one");
    }
    if (own.st_dev == initial.st_dev && own.st_ino == initial.st_ino) {
        Refuse(program, "it is in the initial network namespace (that of process 1), where the host's own "
                        "interfaces are");
    }
}

}  // namespace peer
