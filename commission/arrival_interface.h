// What the commissioning run knows of the interface a request came in on.
#pragma once

#include "commission/commission_server.h"
#include "net/host_interfaces.h"

// The arrival interface's name, whether it is loopback, this host's addresses on it and
// elsewhere, and whether the sender is this host, from the table of this host's interfaces
// (kept current by its notices, so never stale and never asked of the system per request).
// The description points into the table: it holds until the table's next Update.
ArrivalInterface DescribeInterface(const HostInterfaces& interfaces, int index, Ipv4Net sender);
