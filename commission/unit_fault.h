// A fault of the units file, or of a unit's fields typed in the window, as a value: where it is,
// what kind it is and what it names. Its words are made where it is shown
// (commission/unit_fault_text.h), so that nothing has to take a message apart again.
#pragma once

#include <string>

#include "commission/strict_address.h"

// The columns a units file may have.
enum class UnitField {
    kHardware,
    kAddress,
    kMask,
    kGateway,
    kName,
    kCommunity,
    kHostName,
    kNameServers,
    kDomain,
    kTimeServers,
    kBootServer,
    kBootFile,
    kOption,  // detail.number: its tag
};

enum class UnitFaultKind {
    // A unit's fields, in the order they are checked (the dialog's Go first).
    kNoAddress,
    kAddressUnread,         // text: the field; reading: why
    kNoHardwareAddress,
    kHardwareAddressUnread, // text: the field
    kNoGateway,             // empty, and no --gateway either
    kGatewayUnread,         // text, reading
    kNoMask,                // empty, and no --mask either
    kMaskUnread,            // text, reading
    kAddressNamesNoHost,    // text: the address, in 0.0.0.0/8
    kAddressLoopback,       // text: the address
    kAddressMulticast,      // text: the address
    kAddressReserved,       // text: the address, in 240.0.0.0/4
    kAddressIsNetwork,      // text: the address; other: its subnet
    kAddressIsBroadcast,    // text, other
    kGatewayIsUnit,         // text: the gateway
    kGatewayOutsideSubnet,  // text: the gateway; other: the unit's subnet
    kGatewayIsNetwork,      // text, other
    kGatewayIsBroadcast,    // text, other
    kNameTooLong,           // text: the name, longer than kLongestUnitName characters
    kNameNotText,           // not UTF-8, or a control character
    kCommunityUnfit,        // text: the community
    kHostNameUnfit,         // text: the host name
    kDomainUnfit,           // text: the domain
    kServerUnread,          // field: the list; text: the address; reading: why
    kTooManyServers,        // field: the list; number: how many it gives
    kBootServerUnread,      // text, reading
    kBootFileTooLong,       // number: its bytes
    kBootFileNotText,       // not UTF-8, or a control character
    kOptionValueUnread,     // number: the tag; text: the value
    kOptionsOverflow,       // number: the bytes past what a reply can hold
    // A line.
    kLineTooLong,
    kNulByte,               // in UTF-8: the file is no text
    kNulCharacter,          // in UTF-16
    kNotUtf8,               // the first such line: other: its first such byte ("0xE9"); number: the byte's
                            // column; text: the line's character there read as Windows-1252, empty
                            // when the line does not read so without a control character
    kNotPositional,         // no header, and not hw,ip[,mask[,gateway]]
    kMoreFieldsThanColumns, // number: the line's fields; columns: the header's
    kHeaderColumnTwice,     // text and other: the two words; field: the column they name
    kHeaderColumnMissing,   // field: the column a unit needs
    kHeaderOptionUnfit,     // text: the header's word, an option this server owns or none at all
    kHardwareAddressTwice,  // text: the hardware address; number: the line it is on first
    kAddressTwice,          // text: the address; number: the line it is on first
    // The file as a whole: no line is said.
    kNoUnits,
    kTooManyFaultyLines,    // the rest was not read
    kMoreLinesTwice,        // number: the lines listing a unit twice that were not each said
};

// What a fault names besides its kind; each kind uses the members its comment says.
struct UnitFaultDetail {
    std::string text;        // the field as typed, or the address, hardware address or word it is about
    std::string other;       // a subnet as 192.0.2.0/24, or a header's other word
    AddressReading reading;  // why a field did not read as an address or mask
    UnitField field = UnitField::kHardware;  // the field the fault is in, or that a header names
    int number = 0;
    int columns = 0;
};

struct UnitFault {
    int line = 0;    // from 1; for a fault of the whole file, the line where reading stopped, or 0
    int column = 0;  // the field's place on its line, from 1; 0 for the line or file as a whole
    UnitFaultKind kind = UnitFaultKind::kNoUnits;
    UnitFaultDetail detail;
};
