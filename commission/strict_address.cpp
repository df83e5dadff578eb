/*
 * Parses addresses and masks digit by digit, so that leading zeros, non-digits, parts above 255,
 * wrong part counts and mixed masks are refused, each with a fault and the text at fault for
 * AddressFaultText to word. ReadStrictAddress builds a number part by part and hands it back in
 * network order through NetOrder; ReadSubnetMask reads a bare or '/'-marked prefix length through
 * the same part check, or a dotted mask through ReadStrictAddress, then tests that it is
 * contiguous and within kShortestPrefix to kLongestPrefix.
 */
#include "commission/strict_address.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kParts = 4;
constexpr int kLargestPart = 255;
constexpr char kPrefixMark = '/';
// A part is echoed in the message; a long one is cut, it fails all the same.
constexpr std::size_t kEchoedPart = 24;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The reading keeps at most kEchoedPart characters of the failing text; its address stays 0.
AddressReading Failed(AddressFault fault, std::string_view part) {
    AddressReading reading;
    reading.fault = fault;
    reading.part = std::string(part.substr(0, kEchoedPart));
    return reading;
}

// One part: 0 to 255 in decimal, "0" the only one that starts with a zero.
AddressReading ReadPart(std::string_view part, std::uint32_t& value) {
    // An empty part comes from two dots together or a dot at either end, as in 192..2.1.
    if (part.empty()) {
        return Failed(AddressFault::kNotFourParts, part);
    }
    for (char c : part) {
        if (!IsDigit(c)) {
            return Failed(AddressFault::kNotDecimal, part);
        }
    }
    // 0 passes, while 021 and 00 fail.
    if (part.size() > 1 && part.front() == '0') {
        return Failed(AddressFault::kLeadingZero, part);
    }
    // Four digits are above 255 already; no need to read more of a long part.
    if (part.size() > 3) {
        return Failed(AddressFault::kAbove255, part);
    }
    // At most three digits, so number stays at most 999 and cannot overflow; 256 is read and then
    // refused.
    std::uint32_t number = 0;
    for (char c : part) {
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (number > kLargestPart) {
        return Failed(AddressFault::kAbove255, part);
    }
    value = number;
    return {};
}

}  // namespace

std::uint32_t HostOrder(Ipv4Net address) {
    std::uint8_t bytes[kParts];
    std::memcpy(bytes, &address, sizeof bytes);
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

Ipv4Net NetOrder(std::uint32_t address) {
    const std::uint8_t bytes[kParts] = {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                                        static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    Ipv4Net net = 0;
    std::memcpy(&net, bytes, sizeof bytes);
    return net;
}

AddressReading ReadStrictAddress(std::string_view text) {
    if (text.empty()) {
        return Failed(AddressFault::kEmpty, text);
    }
    std::uint32_t address = 0;
    std::size_t start = 0;
    for (int i = 0; i < kParts; ++i) {
        const std::size_t dot = text.find('.', start);
        // The first three parts must end at a dot and the fourth must not: 1.2.3 has no dot after
        // its third part, 1.2.3.4.5 has one after its fourth, and both fail.
        if ((dot == std::string_view::npos) != (i == kParts - 1)) {
            return Failed(AddressFault::kNotFourParts, text);
        }
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        std::uint32_t value = 0;
        if (AddressReading failed = ReadPart(part, value); failed.fault != AddressFault::kNone) {
            return failed;
        }
        // Parts 192, 0, 2 and 20 build 0xC0000214, which NetOrder turns back into network order.
        address = address << 8 | value;
        start = dot + 1;
    }
    AddressReading reading;
    reading.address = NetOrder(address);
    return reading;
}

AddressReading ReadSubnetMask(std::string_view text) {
    const bool marked = !text.empty() && text.front() == kPrefixMark;
    const std::string_view prefixText = marked ? text.substr(1) : text;
    // A prefix is read when marked with '/' or when the text has no dot at all, so 26 and /26
    // alike; empty text goes on to ReadStrictAddress, which reports it as empty.
    if (marked || (!text.empty() && text.find('.') == std::string_view::npos)) {
        if (prefixText.empty() || !std::all_of(prefixText.begin(), prefixText.end(), IsDigit)) {
            return Failed(AddressFault::kNotMask, text);
        }
        if (prefixText.size() > 1 && prefixText.front() == '0') {
            return Failed(AddressFault::kLeadingZero, prefixText);
        }
        std::uint32_t prefix = 0;
        // Three or more digits are out of range before ReadPart could call them above 255: /100
        // reads as a prefix fault.
        if (prefixText.size() > 2) {
            return Failed(AddressFault::kPrefixRange, text);
        }
        if (AddressReading failed = ReadPart(prefixText, prefix); failed.fault != AddressFault::kNone) {
            return failed;
        }
        if (prefix < kShortestPrefix || prefix > kLongestPrefix) {
            return Failed(AddressFault::kPrefixRange, text);
        }
        AddressReading reading;
        // The prefix is 8 to 30, so the shift is 2 to 24: /26 gives 0xFFFFFFC0, 255.255.255.192.
        reading.address = NetOrder(~std::uint32_t{0} << (32 - prefix));
        return reading;
    }
    AddressReading reading = ReadStrictAddress(text);
    if (reading.fault != AddressFault::kNone) {
        return reading;
    }
    const std::uint32_t mask = HostOrder(reading.address);
    // Contiguous: the zeros below the ones are one run, so adding the lowest one carries through.
    if ((~mask & (~mask + 1)) != 0) {
        return Failed(AddressFault::kNotContiguous, text);
    }
    const int prefix = PrefixLength(reading.address);
    if (prefix < kShortestPrefix || prefix > kLongestPrefix) {
        return Failed(AddressFault::kPrefixRange, text);
    }
    return reading;
}

int PrefixLength(Ipv4Net mask) {
    int length = 0;
    for (std::uint32_t bits = HostOrder(mask); (bits & 0x80000000u) != 0; bits <<= 1) {
        ++length;
    }
    return length;
}

std::string SubnetText(Ipv4Net address, Ipv4Net mask) {
    return AddressText(address & mask) + "/" + std::to_string(PrefixLength(mask));
}

std::string AddressFaultText(const AddressReading& reading) {
    switch (reading.fault) {
        case AddressFault::kNone: break;
        case AddressFault::kEmpty: return "empty";
        case AddressFault::kNotFourParts: return "not four numbers joined by dots";
        case AddressFault::kNotDecimal: return "'" + reading.part + "' is not a decimal number";
        case AddressFault::kLeadingZero: return "'" + reading.part + "' starts with a zero, which some programs read as octal";
        case AddressFault::kAbove255: return reading.part + " is above 255";
        case AddressFault::kNotContiguous: return "not a contiguous mask (ones, then zeros)";
        case AddressFault::kNotMask: return "neither a dotted mask nor a prefix length such as /24";
        case AddressFault::kPrefixRange:
            return "a unit's subnet has a prefix of " + std::to_string(kShortestPrefix) + " to " +
                   std::to_string(kLongestPrefix) + " bits";
    }
    return {};
}
