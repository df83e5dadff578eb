// The request reader over any datagram. Under AddressSanitizer a read past the datagram crashes;
// in every build the datagram is read twice, followed once by 0x00 and once by 0xFF bytes, and
// the two readings must agree, so a byte the datagram did not bring cannot change the outcome.
// The reading must also hold together: views inside the datagram, a valid request only with
// its fixed fields, op 1 and a sound hlen, a reason exactly for an invalid one.
//
// Input: byte 0's low bit says whether the datagram counts as truncated; the rest is the datagram.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/bootp_request.h"

namespace {

constexpr std::size_t kTail = 64;

using View = std::optional<std::span<const std::uint8_t>>;

bool Inside(const View& view, const std::uint8_t* datagram, std::size_t length) {
    return !view || (view->data() >= datagram && view->data() + view->size() <= datagram + length);
}

// A view as its offset into the datagram and its bytes, to compare across two buffers.
std::string Describe(const View& view, const std::uint8_t* datagram) {
    if (!view) {
        return "absent";
    }
    return std::to_string(view->data() - datagram) + ":" + std::string(view->begin(), view->end());
}

std::string Summary(const BootpRequest& r, const std::uint8_t* datagram) {
    return RequestKind(r) + "|" + DescribeRequestFault(r) + "|" + std::to_string(r.hasFixedFields) + "|" +
           std::string(r.xid.begin(), r.xid.end()) + "|" + std::to_string(r.flags) + "|" + std::to_string(r.ciaddr) + "|" +
           std::to_string(r.giaddr) + "|" + std::string(r.chaddr.begin(), r.chaddr.end()) + "|" +
           std::to_string(r.requestedAddress.value_or(0)) + std::to_string(r.requestedAddress.has_value()) + "|" +
           std::to_string(r.serverIdentifier.value_or(0)) + std::to_string(r.serverIdentifier.has_value()) + "|" +
           std::to_string(r.overload) + "|" + Describe(r.vendorClass, datagram) + "|" +
           Describe(r.hostName, datagram) + "|" + Describe(r.clientIdentifier, datagram) + "|" +
           Describe(r.relayAgentInformation, datagram) + "|" + std::to_string(r.maxMessageSize.value_or(0)) +
           std::to_string(r.maxMessageSize.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool truncated = (data[0] & 1) != 0;
    const std::size_t length = size - 1;

    // The datagram alone first, in a buffer of exactly its size.
    const std::vector<std::uint8_t> exact(data + 1, data + size);
    const BootpRequest r = ReadBootpRequest(exact.data(), length, truncated);

    FUZZ_CHECK(r.length == length);
    FUZZ_CHECK(r.hasFixedFields == (length >= bootp::kVendor));
    FUZZ_CHECK(r.Valid() == DescribeRequestFault(r).empty());
    FUZZ_CHECK(r.Valid() == (RequestKind(r) != "invalid"));
    if (r.Valid()) {
        FUZZ_CHECK(r.hasFixedFields && r.op == bootp::kBootRequest && r.hlen <= bootp::kChaddrLength);
        FUZZ_CHECK(r.htype != bootp::kEthernet || r.hlen == 6);
        FUZZ_CHECK(length == bootp::kVendor || length >= bootp::kOptions);
    }
    if (!r.hasFixedFields) {
        FUZZ_CHECK(r.op == 0 && r.xid == XidBytes{} && !r.messageType && !r.hostName);
    }
    FUZZ_CHECK(Inside(r.vendorClass, exact.data(), length));
    FUZZ_CHECK(Inside(r.hostName, exact.data(), length));
    FUZZ_CHECK(Inside(r.clientIdentifier, exact.data(), length));
    FUZZ_CHECK(Inside(r.relayAgentInformation, exact.data(), length));
    FUZZ_CHECK(r.overload <= 3);

    // The same datagram followed by bytes it did not bring.
    const std::string summary = Summary(r, exact.data());
    for (const std::uint8_t filler : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        std::vector<std::uint8_t> padded(length + kTail, filler);
        std::copy(exact.begin(), exact.end(), padded.begin());
        const BootpRequest again = ReadBootpRequest(padded.data(), length, truncated);
        FUZZ_CHECK(Summary(again, padded.data()) == summary);
    }
    return 0;
}
