// A stand-in for the bind helper, for the unit tests of its client: what it answers is in the
// name it is started by, so that a test makes one symbolic link per case.
//   reply-STEP-ERRNO   sends that reply; with step 0, an unbound UDP socket goes with it
//   unattached         sends "ready" with no socket
//   silent             ends without a reply
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "privileged/bind_reply.h"

int main(int, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    wrenset_bind_reply reply{WRENSET_BIND_READY, 0};
    int attached = -1;
    if (name == "silent") {
        return 1;
    }
    if (name != "unattached") {
        int step = 0;
        int error = 0;
        if (std::sscanf(name.c_str(), "reply-%d-%d", &step, &error) != 2) {
            return 2;
        }
        reply = {step, error};
        if (step == WRENSET_BIND_READY) {
            attached = socket(AF_INET, SOCK_DGRAM, 0);
        }
    }
    iovec data{&reply, sizeof reply};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (attached >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &attached, sizeof attached);
    }
    return sendmsg(WRENSET_BIND_REPLY_DESCRIPTOR, &message, 0) == static_cast<ssize_t>(sizeof reply) ? 0 : 1;
}
