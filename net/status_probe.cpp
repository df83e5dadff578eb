#include "net/status_probe.h"

#include <algorithm>
#include <cstring>

void WriteStatusProbe(std::uint8_t* probe, const std::string& community, std::uint32_t requestId) {
    using namespace snmp_probe;
    std::uint8_t* p = probe;
    const std::uint8_t message[] = {0x30, 0x2A};  // SEQUENCE, 42
    std::memcpy(p + kMessage, message, sizeof message);
    const std::uint8_t version[] = {0x02, 0x01, 0x00};  // INTEGER 0: SNMPv1
    std::memcpy(p + kVersion, version, sizeof version);
    p[kCommunity] = 0x04;  // OCTET STRING, 6
    p[kCommunity + 1] = static_cast<std::uint8_t>(kCommunityLength);
    for (std::size_t i = 0; i < kCommunityLength; ++i) {
        p[kCommunityValue + i] = static_cast<std::uint8_t>(i < community.size() ? community[i] : ' ');
    }
    const std::uint8_t pdu[] = {0xA0, 0x1D};  // GetRequest-PDU, 29
    std::memcpy(p + kPdu, pdu, sizeof pdu);
    const std::uint8_t id[] = {0x02, 0x04, static_cast<std::uint8_t>(requestId >> 24),
                               static_cast<std::uint8_t>(requestId >> 16), static_cast<std::uint8_t>(requestId >> 8),
                               static_cast<std::uint8_t>(requestId)};
    std::memcpy(p + kRequestId, id, sizeof id);
    const std::uint8_t errorStatus[] = {0x02, 0x01, 0x00};
    std::memcpy(p + kErrorStatus, errorStatus, sizeof errorStatus);
    const std::uint8_t errorIndex[] = {0x02, 0x01, 0x00};
    std::memcpy(p + kErrorIndex, errorIndex, sizeof errorIndex);
    const std::uint8_t bindings[] = {0x30, 0x0F};  // SEQUENCE, 15
    std::memcpy(p + kBindings, bindings, sizeof bindings);
    const std::uint8_t binding[] = {0x30, 0x0D};  // SEQUENCE, 13
    std::memcpy(p + kBinding, binding, sizeof binding);
    const std::uint8_t name[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x01, 0x00};  // ifNumber.0
    std::memcpy(p + kName, name, sizeof name);
    // The probe has always carried INTEGER 1 where a GetRequest usually has NULL; the units
    // answer it, so it stays.
    const std::uint8_t value[] = {0x02, 0x01, 0x01};
    std::memcpy(p + kValue, value, sizeof value);
}

bool IsProbeCommunity(const std::string& community) {
    return !community.empty() && community.size() <= kLongestCommunity &&
           std::all_of(community.begin(), community.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::size_t WriteCommunityProbe(std::uint8_t* probe, const std::string& community, std::uint32_t requestId) {
    using namespace snmp_probe;
    // The six-character probe's PDU, moved to follow the community.
    std::uint8_t fixed[kStatusProbeLength];
    WriteStatusProbe(fixed, kProbeCommunity, requestId);
    const std::size_t pduLength = kStatusProbeLength - kPdu;
    const std::size_t length = kStatusProbeLength - kCommunityLength + community.size();
    probe[kMessage] = fixed[kMessage];
    probe[kMessage + 1] = static_cast<std::uint8_t>(length - 2);
    std::memcpy(probe + kVersion, fixed + kVersion, kCommunity - kVersion);
    probe[kCommunity] = fixed[kCommunity];
    probe[kCommunity + 1] = static_cast<std::uint8_t>(community.size());
    std::memcpy(probe + kCommunityValue, community.data(), community.size());
    std::memcpy(probe + kCommunityValue + community.size(), fixed + kPdu, pduLength);
    return length;
}

namespace {

// One BER element: its tag and where its contents lie. Only the definite forms of a length are
// read, in at most four bytes; the contents lie wholly inside the datagram or the read fails.
struct Element {
    std::uint8_t tag = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::optional<Element> ReadElement(const std::uint8_t* data, std::size_t at, std::size_t limit) {
    if (at + 2 > limit) {
        return std::nullopt;
    }
    Element element;
    element.tag = data[at];
    std::size_t length = data[at + 1];
    std::size_t begin = at + 2;
    if (length >= 0x80) {
        const std::size_t bytes = length - 0x80;
        if (bytes == 0 || bytes > 4 || begin + bytes > limit) {
            return std::nullopt;
        }
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            length = (length << 8) | data[begin + i];
        }
        begin += bytes;
    }
    if (length > limit - begin) {
        return std::nullopt;
    }
    element.begin = begin;
    element.end = begin + length;
    return element;
}

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kGetResponse = 0xA2;

}  // namespace

std::optional<std::int64_t> ReadSnmpResponseId(const std::uint8_t* datagram, std::size_t length) {
    const std::optional<Element> message = ReadElement(datagram, 0, length);
    if (!message || message->tag != kSequence) {
        return std::nullopt;
    }
    const std::optional<Element> version = ReadElement(datagram, message->begin, message->end);
    if (!version || version->tag != kInteger) {
        return std::nullopt;
    }
    const std::optional<Element> community = ReadElement(datagram, version->end, message->end);
    if (!community || community->tag != kOctetString) {
        return std::nullopt;
    }
    const std::optional<Element> pdu = ReadElement(datagram, community->end, message->end);
    if (!pdu || pdu->tag != kGetResponse) {
        return std::nullopt;
    }
    const std::optional<Element> id = ReadElement(datagram, pdu->begin, pdu->end);
    // An INTEGER of one to four bytes: every request-id this program sends fits.
    if (!id || id->tag != kInteger || id->end == id->begin || id->end - id->begin > 4) {
        return std::nullopt;
    }
    std::int64_t value = (datagram[id->begin] & 0x80) != 0 ? -1 : 0;
    for (std::size_t i = id->begin; i < id->end; ++i) {
        value = value * 256 + datagram[i];
    }
    return value;
}
