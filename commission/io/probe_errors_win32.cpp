#include "commission/io/probe_errors.h"

#include <mswsock.h>

#include <cerrno>

// On by default; said here so that a system set otherwise still reports them.
int WatchProbeErrors(SOCKET socket) {
    BOOL report = TRUE;
    DWORD returned = 0;
    if (::WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr) ==
        SOCKET_ERROR) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int TakeProbeError(SOCKET, Ipv4Net&) { return -1; }
