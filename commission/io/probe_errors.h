// The ICMP errors that the SNMP probes meet. A unit that is up but runs no agent answers the probe
// with ICMP port unreachable within microseconds. Linux tells an unconnected UDP socket of it
// only through its error queue (IP_RECVERR), which this reads. Windows fails the socket's next
// receive with WSAECONNRESET instead, naming the probe's destination as the sender; the run's
// receive takes that itself, and the queue here is always empty.
#pragma once

#include <netinet/in.h>

#include "net/ipv4_address.h"
#include "net/winsock.h"

// Asks the system to report the ICMP errors of the socket's datagrams; 0, or -1 with errno set.
int WatchProbeErrors(SOCKET socket);

// Takes the queued errors; the address the first port unreachable was about (the probe's
// destination) in `address`. 1 for a port unreachable, 0 for another error taken, -1 when the
// queue is empty.
int TakeProbeError(SOCKET socket, Ipv4Net& address);
