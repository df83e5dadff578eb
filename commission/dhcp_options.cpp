/*
 * Writes options one after another into a reply buffer from a moving offset; each Append checks
 * that the option, any kept room and one end byte fit below the limit, and End closes the area and
 * returns the length.
 */
#include "commission/dhcp_options.h"

#include <cstring>

#include "net/bootp_layout.h"

namespace {

constexpr std::size_t kLongestValue = 255;

}  // namespace

DhcpOptionAppender::DhcpOptionAppender(std::uint8_t* reply, std::size_t at, std::size_t limit)
    : m_reply(reply), m_at(at), m_limit(limit) {}

bool DhcpOptionAppender::Fits(std::size_t valueLength) const {
    // A 4-byte value at offset 240 needs 240 + 6 + 1 <= limit, the last byte being the end
    // option's.
    return valueLength <= kLongestValue && m_at + OptionBytes(valueLength) + 1 <= m_limit;
}

bool DhcpOptionAppender::Append(std::uint8_t tag, std::span<const std::uint8_t> value, std::size_t keep) {
    if (value.size() > kLongestValue || m_at + OptionBytes(value.size()) + keep + 1 > m_limit) {
        return false;
    }
    m_reply[m_at] = tag;
    m_reply[m_at + 1] = static_cast<std::uint8_t>(value.size());
    if (!value.empty()) {
        std::memcpy(m_reply + m_at + 2, value.data(), value.size());
    }
    m_at += OptionBytes(value.size());
    return true;
}

bool DhcpOptionAppender::AppendAddress(std::uint8_t tag, Ipv4Net address) {
    std::uint8_t bytes[bootp::kAddressLength];
    // The address bytes are copied in their stored order, not converted.
    std::memcpy(bytes, &address, sizeof bytes);
    return Append(tag, bytes);
}

std::size_t DhcpOptionAppender::End() {
    // Every Append kept the end its byte; only a limit at the start itself leaves none.
    if (m_at >= m_limit) {
        return m_at;
    }
    m_reply[m_at] = dhcp_option::kEnd;
    return m_at + 1;
}
