// Options written in order into a reply's vendor area, up to a size limit, as systemd's
// dhcp_option_append writes them: an option goes in whole or not at all, and the end option
// always keeps its byte. Every DHCP reply writes its options through one of these, so that a
// new option is one more call and no offset of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/ipv4_address.h"

class DhcpOptionAppender {
public:
    // Writes into `reply` from offset `at`; nothing is written at `limit` or past it.
    DhcpOptionAppender(std::uint8_t* reply, std::size_t at, std::size_t limit);

    // Appends option `tag` with `value` when it, `keep` bytes more and the end option fit before
    // the limit; false, with nothing written, when they do not or the value is longer than an
    // option's 255 bytes. `keep` holds room for an option that must come later.
    bool Append(std::uint8_t tag, std::span<const std::uint8_t> value, std::size_t keep = 0);
    bool AppendAddress(std::uint8_t tag, Ipv4Net address);
    // Whether an option of `valueLength` bytes would fit now, with the end after it.
    bool Fits(std::size_t valueLength) const;
    // Writes the end option; the reply's length up to and with it.
    std::size_t End();

private:
    std::uint8_t* m_reply;
    std::size_t m_at;
    std::size_t m_limit;
};

// The bytes an option of `valueLength` takes: its tag, its length and its value.
inline constexpr std::size_t OptionBytes(std::size_t valueLength) { return 2 + valueLength; }

// An echoed option that a reply could not carry, told to the user: its tag, its bytes with tag
// and length, the reply's message type (0 for the BOOTP reply) and the longest that reply could be.
struct LeftOutOption {
    std::uint8_t tag = 0;
    std::uint8_t replyType = 0;
    int bytes = 0;
    int limit = 0;
};
