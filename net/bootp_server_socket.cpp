#include "net/bootp_server_socket.h"

#include <arpa/inet.h>

#include "net/bootp_exchange.h"
#include "net/udp_socket.h"
#ifndef _WIN32
#include "net/bind_helper.h"
#endif

SocketStep OpenBootpServerSocket(UdpSocket& socket, const std::string& interfaceName) {
    if (socket.StartLibrary() == SOCKET_ERROR) {
        return SocketStep::Startup;
    }
    if (socket.Open() == SOCKET_ERROR) {
        return SocketStep::Open;
    }
    // IP_PKTINFO goes on before the bind, or a request arriving in between would not name its
    // interface.
    if (socket.SetBroadcast() == SOCKET_ERROR || socket.EnablePacketInfo() == SOCKET_ERROR ||
        (!interfaceName.empty() && socket.BindToDevice(interfaceName) == SOCKET_ERROR)) {
        return SocketStep::Options;
    }
    if (socket.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kBootpServerPort))) == SOCKET_ERROR) {
#ifndef _WIN32
        // Refused for want of privilege: the bind helper, which holds it, does the whole set-up.
        if (LastSocketError() == WSAEACCES) {
            return OpenBootpSocketThroughHelper(socket, interfaceName);
        }
#endif
        return SocketStep::Bind;
    }
    return SocketStep::Ready;
}
