// Following a named interface that goes away and comes back: every server-side command keeps
// its port-67 socket on the interface of that name, whichever link has it at the time.
#pragma once

#include "net/bootp_server_socket.h"
#include "net/link_watch.h"

class UdpSocket;

// After the watch's descriptor became readable: takes the change, and when an interface of the
// name was made anew, opens the socket again on it (the old socket is tied to the index that
// went). `failed` is the set-up step that failed then, else Ready.
LinkWatch::Change FollowInterface(LinkWatch& watch, int& knownIndex, UdpSocket& socket, SocketStep& failed);
