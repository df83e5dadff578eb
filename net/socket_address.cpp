// The socket address helpers that both socket layers share.
#include <arpa/inet.h>

#include "net/udp_socket.h"

sockaddr_in MakeSocketAddress(Ipv4Net address, in_port_t port) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = port;
    record.sin_addr.s_addr = address;
    return record;
}

bool IsUnicastDestination(const sockaddr_in& to) {
    return to.sin_addr.s_addr != htonl(INADDR_ANY) && to.sin_addr.s_addr != htonl(INADDR_BROADCAST);
}
