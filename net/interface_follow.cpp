#include "net/interface_follow.h"

#include "net/udp_socket.h"

LinkWatch::Change FollowInterface(LinkWatch& watch, int& knownIndex, UdpSocket& socket, SocketStep& failed) {
    failed = SocketStep::Ready;
    const LinkWatch::Change change = watch.Take(knownIndex);
    if (change == LinkWatch::Change::Back) {
        socket.Close();
        failed = OpenBootpServerSocket(socket, watch.InterfaceName());
    }
    return change;
}
