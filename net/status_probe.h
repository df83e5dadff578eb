// The status probe: one SNMPv1 GetRequest to the unit, and a look, after a pause, whether the
// unit has answered: only a datagram from its address and port 161 counts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kProbeLocalPort = 10001;
inline constexpr int kSnmpPort = 161;
inline constexpr std::chrono::milliseconds kProbePause{2000};
inline constexpr int kReplyPolls = 200;
inline constexpr int kStatusProbeLength = 44;

// The read community the units answer to by default; the request's lengths hold for six characters.
inline constexpr char kProbeCommunity[] = "public";
inline constexpr std::size_t kCommunityLength = sizeof kProbeCommunity - 1;
static_assert(kCommunityLength == 6);

inline constexpr char kUnitActiveText[] = "The Unit is Active";
inline constexpr char kUnitNotActiveText[] = "The Unit is not Active";
inline constexpr char kProbeTitle[] = "Tanager";

// commission's probe takes a community of 1 to 32 printable ASCII characters; its BER lengths
// follow the community's, so the longest probe is this long.
inline constexpr std::size_t kLongestCommunity = 32;
inline constexpr std::size_t kLongestProbeLength = kStatusProbeLength - kCommunityLength + kLongestCommunity;

// Request offsets.
namespace snmp_probe {
inline constexpr std::size_t kMessage = 0;
inline constexpr std::size_t kVersion = 2;
inline constexpr std::size_t kCommunity = 5;
inline constexpr std::size_t kCommunityValue = 7;
inline constexpr std::size_t kPdu = 13;
inline constexpr std::size_t kRequestId = 15;
inline constexpr std::size_t kErrorStatus = 21;
inline constexpr std::size_t kErrorIndex = 24;
inline constexpr std::size_t kBindings = 27;
inline constexpr std::size_t kBinding = 29;
inline constexpr std::size_t kName = 31;
inline constexpr std::size_t kValue = 41;
}  // namespace snmp_probe

// The request-id of the probe that Verify sends, the same in every request.
inline constexpr std::uint32_t kStatusProbeRequestId = 0x4CED2D58;
// Request-ids that fill the four bytes the probe gives them as a positive INTEGER, so that the
// probe keeps its length and its layout: 0x01000000 to 0x7FFFFFFF.
inline constexpr std::uint32_t kFirstFullRequestId = 0x01000000;
inline constexpr std::uint32_t kLastFullRequestId = 0x7FFFFFFF;

// Writes the GetRequest for ifNumber.0 with `community` (kCommunityLength characters; a shorter
// one is padded with blanks) into `probe`, which holds kStatusProbeLength bytes. `requestId`
// lies from kFirstFullRequestId to kLastFullRequestId.
void WriteStatusProbe(std::uint8_t* probe, const std::string& community,
                      std::uint32_t requestId = kStatusProbeRequestId);

// The request-id of an SNMP GetResponse (an SNMPv1 or v2c message whose PDU is a GetResponse),
// read with every length checked against the datagram; none for anything else.
// 1 to kLongestCommunity printable ASCII characters.
bool IsProbeCommunity(const std::string& community);

// The same GetRequest with `community` as it is (IsProbeCommunity), the message's and the
// community's lengths following it, into `probe` (kLongestProbeLength bytes); returns its length.
std::size_t WriteCommunityProbe(std::uint8_t* probe, const std::string& community, std::uint32_t requestId);

std::optional<std::int64_t> ReadSnmpResponseId(const std::uint8_t* datagram, std::size_t length);
