#include "net/bind_helper.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/udp_socket.h"
#include "net/winsock.h"
#include "privileged/bind_reply.h"

namespace {

const char* g_helperPath = WRENSET_BIND_HELPER;

// One end of the socket pair, closed on every path.
class Descriptor {
public:
    explicit Descriptor(int handle) : m_handle(handle) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_handle; }
    int Release() {
        const int handle = m_handle;
        m_handle = -1;
        return handle;
    }
    void Close() {
        if (m_handle >= 0) {
            ::close(m_handle);
            m_handle = -1;
        }
    }

private:
    int m_handle;
};

// The direct bind's refusal stands.
SocketStep Refused() {
    SetLastSocketError(WSAEACCES);
    return SocketStep::Bind;
}

// Starts the helper with its end of the pair as descriptor 0 and an empty environment: 0 or the
// errno of a helper that could not be run.
int StartHelper(int helperEnd, const std::string& interfaceName, pid_t* child) {
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
        return error;
    }
    int error = posix_spawn_file_actions_adddup2(&actions, helperEnd, WRENSET_BIND_REPLY_DESCRIPTOR);
    if (error == 0) {
        char* arguments[] = {const_cast<char*>(g_helperPath),
                             interfaceName.empty() ? nullptr : const_cast<char*>(interfaceName.c_str()), nullptr};
        char* environment[] = {nullptr};
        error = posix_spawn(child, g_helperPath, &actions, nullptr, arguments, environment);
    }
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Reads the helper's one reply; the passed socket, if any, goes into `bound`. False when the
// helper ended without a whole reply.
bool ReceiveReply(int ours, wrenset_bind_reply* reply, int* bound) {
    iovec data{reply, sizeof *reply};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do {
        received = ::recvmsg(ours, &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    *bound = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(bound, CMSG_DATA(header), sizeof *bound);
        }
    }
    return received == static_cast<ssize_t>(sizeof *reply) && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

void Reap(pid_t child) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void UseBindHelperForTests(const char* path) { g_helperPath = path; }

SocketStep OpenBootpSocketThroughHelper(UdpSocket& socket, const std::string& interfaceName) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return Refused();
    }
    Descriptor ours(pair[0]);
    Descriptor helperEnd(pair[1]);
    pid_t child;
    if (StartHelper(helperEnd.Get(), interfaceName, &child) != 0) {
        return Refused();
    }
    // Only the helper holds its end now, so its exit ends the wait for a reply.
    helperEnd.Close();
    wrenset_bind_reply reply{};
    int received = -1;
    const bool replied = ReceiveReply(ours.Get(), &reply, &received);
    Reap(child);
    Descriptor bound(received);
    if (!replied) {
        return Refused();
    }
    switch (reply.step) {
        case WRENSET_BIND_READY:
            if (bound.Get() < 0) {
                return Refused();
            }
            socket.Adopt(bound.Release());
            return SocketStep::Ready;
        case WRENSET_BIND_OPEN: SetLastSocketError(WsaErrorFromErrno(reply.error)); return SocketStep::Open;
        case WRENSET_BIND_OPTIONS: SetLastSocketError(WsaErrorFromErrno(reply.error)); return SocketStep::Options;
        case WRENSET_BIND_BIND: SetLastSocketError(WsaErrorFromErrno(reply.error)); return SocketStep::Bind;
        default: return Refused();
    }
}
