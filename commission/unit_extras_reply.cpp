/*
 * Picks which of a unit's extra DHCP options a reply carries, in what order, and measures how many
 * bytes they take. Every value comes through OptionValue, where a raw option with a tag wins over
 * the named field of that tag. ChooseOptions fills a fixed tag list with a taken flag per tag, so
 * no tag appears twice, and AppendExtras then writes the list's values in that order.
 * ExtrasReplyBytes and ExtrasBytesOver count the same values with no request at hand, to tell
 * whether the extras could ever fit the accepted reply length.
 */
#include "commission/unit_extras_reply.h"

#include <algorithm>
#include <cstring>

#include "net/bootp_layout.h"

namespace {

// Sent unasked to a client that gives no option 55, and to a BOOTP client in its vendor area.
constexpr std::uint8_t kUnaskedNamed[] = {dhcp_option::kHostName, dhcp_option::kDomainNameServers,
                                          dhcp_option::kDomainName, dhcp_option::kNtpServers};
// Every tag NamedValue can fill; unlike kUnaskedNamed it also holds the boot server and boot file
// options, which go only when option 55 asks for them.
constexpr std::uint8_t kNamed[] = {dhcp_option::kHostName,   dhcp_option::kDomainNameServers,
                                   dhcp_option::kDomainName, dhcp_option::kNtpServers,
                                   dhcp_option::kTftpServerName, dhcp_option::kBootFileName};

// A DHCPACK's own options ahead of the unit's: 53, 54, 51, 1 and 3, after the fixed fields and
// the cookie; then room for a relay's option 82 of 64 bytes, and the end.
constexpr std::size_t kOwnReplyBytes = bootp::kOptions + 3 + 4 * 6;
constexpr std::size_t kAgentRoom = 64;

// The first raw option with this tag, or null; a linear search over the unit's raw list.
const RawOption* RawWithTag(const UnitExtras& extras, std::uint8_t tag) {
    const auto found = std::find_if(extras.raw.begin(), extras.raw.end(),
                                    [tag](const RawOption& option) { return option.tag == tag; });
    return found == extras.raw.end() ? nullptr : &*found;
}

// A view over the string's own bytes, valid while the extras live; an empty string gives an empty
// span, which callers take as "no value".
std::span<const std::uint8_t> TextBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Packs kAddressLength bytes of each address back to back into `buffer`, so two servers give an
// 8-byte span; the list must fit the 255-byte buffer, and the span stays valid only until the
// buffer is written again.
std::span<const std::uint8_t> AddressBytes(const std::vector<Ipv4Net>& addresses, OptionValueBuffer& buffer) {
    std::size_t at = 0;
    for (const Ipv4Net address : addresses) {
        std::memcpy(buffer.data() + at, &address, bootp::kAddressLength);
        at += bootp::kAddressLength;
    }
    return {buffer.data(), at};
}

// Empty for a tag this switch does not name, and for an empty field; the result may point into
// `buffer`, so each call can overwrite the value a previous call returned.
std::span<const std::uint8_t> NamedValue(const UnitExtras& extras, std::uint8_t tag, OptionValueBuffer& buffer) {
    switch (tag) {
        case dhcp_option::kHostName: return TextBytes(extras.hostName);
        case dhcp_option::kDomainNameServers: return AddressBytes(extras.nameServers, buffer);
        case dhcp_option::kDomainName: return TextBytes(extras.domain);
        case dhcp_option::kNtpServers: return AddressBytes(extras.timeServers, buffer);
        case dhcp_option::kTftpServerName: {
            // A boot server of 0 means none; any other is sent as its dotted text.
            if (extras.bootServer == 0) {
                return {};
            }
            const std::string text = AddressText(extras.bootServer);
            std::memcpy(buffer.data(), text.data(), text.size());
            return {buffer.data(), text.size()};
        }
        case dhcp_option::kBootFileName: return TextBytes(extras.bootFile);
        default: break;
    }
    return {};
}

// Since tags are one byte, the 256-slot array holds every distinct tag and `count` cannot pass
// 256.
struct Chooser {
    ChosenOptions chosen;
    std::array<bool, 256> taken{};

    void Take(std::uint8_t tag) {
        if (!taken[tag]) {
            taken[tag] = true;
            chosen.tags[chosen.count++] = tag;
        }
    }
};

// A linear search over the six named tags.
bool IsNamed(std::uint8_t tag) { return std::find(std::begin(kNamed), std::end(kNamed), tag) != std::end(kNamed); }

}  // namespace

std::span<const std::uint8_t> OptionValue(const UnitExtras& extras, std::uint8_t tag, OptionValueBuffer& buffer) {
    if (const RawOption* raw = RawWithTag(extras, tag)) {
        return raw->value;
    }
    return NamedValue(extras, tag, buffer);
}

ChosenOptions ChooseOptions(const UnitExtras& extras, std::optional<std::span<const std::uint8_t>> asked) {
    Chooser chooser;
    OptionValueBuffer buffer;
    if (asked) {
        for (const std::uint8_t tag : *asked) {
            // Keeps option 55's order; a tag asked for twice is taken once, and a named tag is
            // taken only when it has a value or a raw option stands in for it.
            if (RawWithTag(extras, tag) || (IsNamed(tag) && !NamedValue(extras, tag, buffer).empty())) {
                chooser.Take(tag);
            }
        }
    } else {
        for (const std::uint8_t tag : kUnaskedNamed) {
            // A named tag that a raw option overrides is skipped here, so it is placed with the
            // raw options in their given order.
            if (!RawWithTag(extras, tag) && !NamedValue(extras, tag, buffer).empty()) {
                chooser.Take(tag);
            }
        }
    }
    // Raw options go whether asked for or not; those already taken keep their earlier place.
    for (const RawOption& raw : extras.raw) {
        chooser.Take(raw.tag);
    }
    return chooser.chosen;
}

void AppendExtras(DhcpOptionAppender& options, const UnitExtras& extras, const ChosenOptions& chosen,
                  std::size_t keep) {
    // One buffer serves every tag, since each value is appended before the next call overwrites
    // it.
    OptionValueBuffer buffer;
    for (const std::uint8_t tag : chosen.Tags()) {
        options.Append(tag, OptionValue(extras, tag, buffer), keep);
    }
}

// An upper bound for any chosen set: every named option with a value plus every raw option, a
// named one that a raw option overrides counted once, as the raw one.
std::size_t ExtrasReplyBytes(const UnitExtras& extras) {
    std::size_t bytes = 0;
    OptionValueBuffer buffer;
    for (const std::uint8_t tag : kNamed) {
        if (const std::span<const std::uint8_t> value = NamedValue(extras, tag, buffer);
            !value.empty() && !RawWithTag(extras, tag)) {
            bytes += OptionBytes(value.size());
        }
    }
    for (const RawOption& raw : extras.raw) {
        bytes += OptionBytes(raw.value.size());
    }
    return bytes;
}

std::size_t ExtrasBytesOver(const UnitExtras& extras) {
    // kOwnReplyBytes counts 3 for option 53 (tag, length, one byte) and 6 each for 54, 51, 1 and 3
    // (tag, length, four bytes); the final 1 is the end option.
    const std::size_t needed = kOwnReplyBytes + ExtrasReplyBytes(extras) + kAgentRoom + 1;
    const std::size_t limit = static_cast<std::size_t>(bootp::kAcceptedReplyLength);
    return needed > limit ? needed - limit : 0;
}
