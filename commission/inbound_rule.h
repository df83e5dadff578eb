// What the system's firewall says of datagrams coming to this program, where it can be read
// without privilege: on Windows, Windows Firewall's inbound rules for the program's file.
#pragma once

enum class InboundRule {
    kUnknown,  // not read: no such firewall, or its rules could not be read
    kAllowed,  // an enabled inbound rule allows this program
    kBlocked,  // an enabled inbound rule blocks this program (and none allows it)
    kNone,     // no enabled inbound rule names this program
};
