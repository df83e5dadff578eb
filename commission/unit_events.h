// What the server's parts share of a unit and a request: the events that name a unit, the facts
// an event keeps of a request, and whether what answers at the unit's address can be seen.
#pragma once

#include "commission/commission_server.h"

// An event about a listed unit, which names it by its hardware and IPv4 addresses, and by its
// name when the units file gave one.
CommissionEvent UnitEvent(EventKind kind, const UnitSettings& unit, WallTime wallNow);

// The line of an unlisted unit's request, by the request's own hardware address.
CommissionEvent UnlistedEvent(const BootpRequest& request, const ArrivalInterface& arrival, WallTime wallNow);

// The listed unit as an unlisted address's event names it.
NearListedUnit NearListedOf(const UnitSettings& unit);

RequestFacts FactsOf(const BootpRequest& request, const ArrivalInterface& arrival);

// The request came in directly on a link where this host has an address in the unit's subnet:
// what answers at the unit's address there can be seen in the neighbour table.
bool OnLink(const BootpRequest& request, const ArrivalInterface& arrival, const UnitSettings& unit);

bool SameHardware(const AddressHolder& holder, const UnitSettings& unit);
