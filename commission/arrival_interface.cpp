#include "commission/arrival_interface.h"

ArrivalInterface DescribeInterface(const HostInterfaces& interfaces, int index, Ipv4Net sender) {
    ArrivalInterface arrival;
    arrival.index = index;
    if (const HostInterface* entry = interfaces.Find(index); entry != nullptr) {
        arrival.name = entry->name.c_str();
        arrival.loopback = entry->loopback;
        arrival.addresses = entry->addresses;
    }
    arrival.hostAddresses = interfaces.Addresses();
    arrival.fromThisHost = interfaces.IsOwnAddress(sender);
    arrival.sender = sender;
    return arrival;
}
