#include "net/bootp_reply.h"

#include <cstring>

void WriteBootpReply(std::uint8_t* reply, const UnitAddressing& unit, const XidBytes& xid) {
    using namespace bootp;
    std::uint8_t* p = reply;
    std::memset(p, 0, kReplyLength);
    p[kOp] = kBootReply;
    p[kHtype] = kEthernet;
    p[kHlen] = kEthernetLength;
    p[kHops] = 0;
    std::memcpy(p + kXid, xid.data(), kXidLength);
    // The secs field has always gone out as 0x64 0x00; units in the field accept it as it is.
    p[kSecs] = 0x64;
    p[kSecs + 1] = 0x00;
    // flags, ciaddr stay 0
    std::memcpy(p + kYiaddr, &unit.ipAddress, kAddressLength);
    // siaddr, giaddr stay 0
    std::memcpy(p + kChaddr, unit.hardwareAddress, kEthernetLength);
    // the rest of chaddr, sname and file stay 0
    std::memcpy(p + kMagicCookie, kMagicCookieBytes, sizeof kMagicCookieBytes);
    // The reply always carries exactly the mask and router options.
    p[kMaskOption] = dhcp_option::kSubnetMask;
    p[kMaskOption + 1] = kAddressLength;
    std::memcpy(p + kMaskOption + 2, &unit.subnetMask, kAddressLength);
    p[kRouterOption] = dhcp_option::kRouter;
    p[kRouterOption + 1] = kAddressLength;
    std::memcpy(p + kRouterOption + 2, &unit.gateway, kAddressLength);
    p[kEndOption] = dhcp_option::kEnd;
    // the vendor area's rest stays 0
}
