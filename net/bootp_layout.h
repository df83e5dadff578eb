// The BOOTP message on the wire (RFC 951), its vendor area (RFC 1048) and the DHCP options that
// this program reads or writes (RFC 2132): every offset, tag and fixed value in one place. The
// readers and writers name these; none keeps a copy of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The fixed fields, in wire order.
namespace bootp {
inline constexpr std::size_t kOp = 0;
inline constexpr std::size_t kHtype = 1;
inline constexpr std::size_t kHlen = 2;
inline constexpr std::size_t kHops = 3;
inline constexpr std::size_t kXid = 4;
inline constexpr std::size_t kSecs = 8;
inline constexpr std::size_t kFlags = 10;
inline constexpr std::size_t kCiaddr = 12;
inline constexpr std::size_t kYiaddr = 16;
inline constexpr std::size_t kSiaddr = 20;
inline constexpr std::size_t kGiaddr = 24;
inline constexpr std::size_t kChaddr = 28;
inline constexpr std::size_t kSname = 44;
inline constexpr std::size_t kFile = 108;
inline constexpr std::size_t kVendor = 236;

inline constexpr std::size_t kChaddrLength = 16;
inline constexpr std::size_t kSnameLength = 64;
inline constexpr std::size_t kFileLength = 128;
inline constexpr std::size_t kXidLength = 4;
inline constexpr std::size_t kAddressLength = 4;

// The vendor area: the magic cookie, then the options.
inline constexpr std::size_t kMagicCookie = kVendor;
inline constexpr std::uint8_t kMagicCookieBytes[] = {99, 130, 83, 99};
// A BOOTP client with nothing to say may leave the cookie's place zero.
inline constexpr std::uint8_t kNoCookieBytes[] = {0, 0, 0, 0};
inline constexpr std::size_t kOptions = kMagicCookie + sizeof kMagicCookieBytes;

inline constexpr std::uint8_t kBootRequest = 1;
inline constexpr std::uint8_t kBootReply = 2;
inline constexpr std::uint8_t kEthernet = 1;
inline constexpr std::uint8_t kEthernetLength = 6;
// The flags bit that asks for a broadcast reply (RFC 1542).
inline constexpr std::uint16_t kBroadcastFlag = 0x8000;

// The specified reply is 300 bytes, the size BOOTP clients expect; no reply is shorter.
inline constexpr int kReplyLength = 300;
// A reply that echoes a relay's or a client's options may grow past 300 bytes: to 576, the
// message every DHCP client accepts (RFC 2131 2), or to the client's option 57 when it says
// more, but never past one Ethernet frame's payload less the IP and UDP headers.
inline constexpr int kAcceptedReplyLength = 576;
inline constexpr int kLargestReplyLength = 1500 - 20 - 8;

// The BOOTP reply's vendor area: always exactly the mask and the router, then the end.
inline constexpr std::size_t kMaskOption = kOptions;    // 1, 4, mask
inline constexpr std::size_t kRouterOption = 246;      // 3, 4, router
inline constexpr std::size_t kEndOption = 252;         // 255

static_assert(kChaddr + kChaddrLength == kSname && kSname + kSnameLength == kFile && kFile + kFileLength == kVendor);
static_assert(kVendor == 236 && kOptions == 240);
static_assert(kRouterOption == kMaskOption + 2 + kAddressLength && kEndOption == kRouterOption + 2 + kAddressLength);
static_assert(kEndOption < kReplyLength);
}  // namespace bootp

// The transaction id as the wire carries it: four bytes, copied and never converted.
using XidBytes = std::array<std::uint8_t, bootp::kXidLength>;

// Option tags (RFC 2132).
namespace dhcp_option {
inline constexpr std::uint8_t kPad = 0;
inline constexpr std::uint8_t kSubnetMask = 1;
inline constexpr std::uint8_t kRouter = 3;
inline constexpr std::uint8_t kDomainNameServers = 6;
inline constexpr std::uint8_t kHostName = 12;
inline constexpr std::uint8_t kDomainName = 15;
inline constexpr std::uint8_t kNtpServers = 42;
inline constexpr std::uint8_t kRequestedAddress = 50;
inline constexpr std::uint8_t kLeaseTime = 51;
inline constexpr std::uint8_t kOverload = 52;
inline constexpr std::uint8_t kMessageType = 53;
inline constexpr std::uint8_t kServerIdentifier = 54;
inline constexpr std::uint8_t kParameterRequestList = 55;
inline constexpr std::uint8_t kMaxMessageSize = 57;
inline constexpr std::uint8_t kVendorClass = 60;
inline constexpr std::uint8_t kClientIdentifier = 61;
inline constexpr std::uint8_t kTftpServerName = 66;
inline constexpr std::uint8_t kBootFileName = 67;
inline constexpr std::uint8_t kRelayAgentInformation = 82;  // RFC 3046
inline constexpr std::uint8_t kEnd = 255;

// Option 52's values: which fixed fields hold more options.
inline constexpr std::uint8_t kOverloadFile = 1;
inline constexpr std::uint8_t kOverloadSname = 2;
}  // namespace dhcp_option

// Option 53's values.
namespace dhcp {
inline constexpr std::uint8_t kDiscover = 1;
inline constexpr std::uint8_t kOffer = 2;
inline constexpr std::uint8_t kRequest = 3;
inline constexpr std::uint8_t kDecline = 4;
inline constexpr std::uint8_t kAck = 5;
inline constexpr std::uint8_t kNak = 6;
inline constexpr std::uint8_t kRelease = 7;
inline constexpr std::uint8_t kInform = 8;
}  // namespace dhcp

