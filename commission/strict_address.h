// Addresses and masks as commission's own inputs (the units file, --mask and --gateway) take
// them: strictly. inet_addr, which the dialog keeps, reads 192.0.2.021 as 192.0.2.17 and "24" as
// 0.0.0.24; here an address is four decimal numbers 0 to 255 without leading zeros, and a mask
// is contiguous, written dotted or as a prefix length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/ipv4_address.h"

// The prefix lengths a unit's subnet may have: /31 and /32 leave no address beside the
// network and broadcast addresses, and a subnet wider than /8 is a typing slip.
inline constexpr int kShortestPrefix = 8;
inline constexpr int kLongestPrefix = 30;

enum class AddressFault {
    kNone,
    kEmpty,
    kNotFourParts,   // fewer or more than four parts, or an empty part
    kNotDecimal,     // a part with something other than digits
    kLeadingZero,    // 021: octal to inet_addr
    kAbove255,
    kNotContiguous,  // a mask whose ones and zeros mix
    kPrefixRange,    // a mask or prefix outside kShortestPrefix to kLongestPrefix
    kNotMask,        // neither dotted nor a number
};

struct AddressReading {
    Ipv4Net address = 0;
    AddressFault fault = AddressFault::kNone;
    std::string part;  // the part that failed, for the message
};

// "192.0.2.20".
AddressReading ReadStrictAddress(std::string_view text);
// "255.255.255.192", "/26" or "26": the mask in network order.
AddressReading ReadSubnetMask(std::string_view text);
// Why the reading failed, in words: "400 is above 255".
std::string AddressFaultText(const AddressReading& reading);

// Network order to a number with the first part highest, and back.
std::uint32_t HostOrder(Ipv4Net address);
Ipv4Net NetOrder(std::uint32_t address);
// The number of leading ones of a contiguous mask.
int PrefixLength(Ipv4Net mask);
// "192.0.2.0/24": the subnet `address` lies in.
std::string SubnetText(Ipv4Net address, Ipv4Net mask);
