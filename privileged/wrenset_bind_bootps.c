/* wrenset-bind-bootps: the one program of Wrenset that holds a capability (cap_net_bind_service,
 * given by the package to this file alone). Its whole job: make the IPv4 UDP socket that the BOOTP
 * exchange listens on, with broadcast permission, packet information and, when one interface is
 * named, bound to that device; bind it to 0.0.0.0:67; and pass it over the socket pair that its
 * parent left on descriptor 0, or pass back the step that failed and its errno.
 *
 *     wrenset-bind-bootps [INTERFACE]
 *
 * It reads no environment variable and no file, and its only argument is the interface name: the
 * address and port are constants, so no caller can have it bind anything else. It links only
 * libc. Exit status: 0 once a reply went out, 1 when none could be sent, 2 on a wrong call. */
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "privileged/bind_reply.h"

enum { BOOTP_SERVER_PORT = 67 };

static int send_reply(int step, int error, int bound) {
    struct wrenset_bind_reply reply = {step, error};
    struct iovec data = {&reply, sizeof reply};
    union {
        struct cmsghdr align;
        unsigned char bytes[CMSG_SPACE(sizeof(int))];
    } control;
    struct msghdr message;
    memset(&message, 0, sizeof message);
    memset(&control, 0, sizeof control);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (bound >= 0) {
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;
        struct cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(header), &bound, sizeof bound);
    }
    return sendmsg(WRENSET_BIND_REPLY_DESCRIPTOR, &message, MSG_NOSIGNAL) == (ssize_t)sizeof reply ? 0 : 1;
}

/* Reports a failed step; the socket goes with the process. */
static int failed(int step) { return send_reply(step, errno, -1); }

int main(int argc, char** argv) {
    /* Nothing the parent left open besides the socket pair may meet this process. */
    if (close_range(WRENSET_BIND_REPLY_DESCRIPTOR + 1, ~0U, 0) != 0) {
        return 1;
    }
    if (argc > 2) {
        return 2;
    }
    const int bound = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (bound < 0) {
        return failed(WRENSET_BIND_OPEN);
    }
    /* The same options, in the same order, as the programs' own attempt: packet information
     * before the bind, or a request arriving in between would not name its interface. */
    const int on = 1;
    if (setsockopt(bound, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(bound, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        (argc == 2 && setsockopt(bound, SOL_SOCKET, SO_BINDTODEVICE, argv[1], (socklen_t)strlen(argv[1])) != 0)) {
        return failed(WRENSET_BIND_OPTIONS);
    }
    struct sockaddr_in any;
    memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    any.sin_port = htons(BOOTP_SERVER_PORT);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(bound, (const struct sockaddr*)&any, sizeof any) != 0) {
        return failed(WRENSET_BIND_BIND);
    }
    return send_reply(WRENSET_BIND_READY, 0, bound);
}
