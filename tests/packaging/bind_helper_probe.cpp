// Runs the bind helper as the programs do, on a socket pair as descriptor 0 with an empty
// environment, but with any arguments, and prints on one line what came back:
//   ready ADDRESS:PORT type=udp broadcast=B pktinfo=P device=NAME   (the passed socket)
//   failed STEP ERRNO-NAME                                          (open, options or bind)
//   no reply, exit STATUS
//     wrenset-bind-helper-probe HELPER [ARG...]
#include <arpa/inet.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "privileged/bind_reply.h"

namespace {

int Option(int socket, int level, int name) {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(socket, level, name, &value, &length) == 0 ? value : -1;
}

void DescribeSocket(int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
    char device[IFNAMSIZ] = "";
    socklen_t deviceLength = sizeof device;
    getsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, device, &deviceLength);
    std::printf("ready %s:%u type=%s broadcast=%d pktinfo=%d device=%s\n", address, ntohs(local.sin_port),
                Option(socket, SOL_SOCKET, SO_TYPE) == SOCK_DGRAM ? "udp" : "other",
                Option(socket, SOL_SOCKET, SO_BROADCAST), Option(socket, IPPROTO_IP, IP_PKTINFO),
                device[0] != '\0' ? device : "none");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wrenset-bind-helper-probe HELPER [ARG...]\n");
        return 2;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("socketpair");
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], WRENSET_BIND_REPLY_DESCRIPTOR);
    char* environment[] = {nullptr};
    pid_t child;
    const int spawned = posix_spawn(&child, argv[1], &actions, nullptr, argv + 1, environment);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (spawned != 0) {
        std::printf("not run: %s\n", strerrorname_np(spawned));
        return 0;
    }
    wrenset_bind_reply reply{};
    iovec data{&reply, sizeof reply};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC);
    int status = 0;
    waitpid(child, &status, 0);
    int passed = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&passed, CMSG_DATA(header), sizeof passed);
        }
    }
    if (received != static_cast<ssize_t>(sizeof reply)) {
        std::printf("no reply, exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    } else if (reply.step == WRENSET_BIND_READY && passed >= 0) {
        DescribeSocket(passed);
    } else {
        const char* steps[] = {"ready", "open", "options", "bind"};
        const bool known = reply.step >= 0 && reply.step <= WRENSET_BIND_BIND;
        std::printf("failed %s %s\n", known ? steps[reply.step] : "?", strerrorname_np(reply.error));
    }
    return 0;
}
