// Why a unit did not end configured and (when verifying) active, as a code: what a unit's row,
// the report and a `not active` event name.
#pragma once

enum class ReasonCode {
    kNone,
    kNeverAsked,      // no request from its hardware address
    kSimilarHwHeard,  // never asked, but an unlisted address one typo away did, more than once and
                      // always on one interface: `hardwareAddress`, `heardCount`, `heardInterface`
    kOtherServer,     // took an address from another DHCP server: `server`
    kDeclined,        // declined the address (DHCPDECLINE)
    kNotOnLink,       // asked from a link or relay outside its subnet, and was not answered
    kAddressInUse,    // another device (or this host) answers at its address: `holder`
    kUnfinished,      // asked and was answered, but its exchange did not end in its configuration
    kNoAgent,         // configured; the probe met ICMP port unreachable: up, but no SNMP agent
    kNoSnmpAnswer,    // configured; it answers ARP at its address, but never answered SNMP
    kNoAnswer,        // configured; nothing answered the probe
    kNoRoute,         // configured; this host has no route to its address
};
