/*
 * Names DHCP options by tag through a binary search over a table kept in tag order, and turns an
 * option 55 list into readable text. RequestedOptionsText asks DhcpOptionName for each tag, so
 * both rest on that one table and its ordering rule.
 */
#include "net/dhcp_option_names.h"

#include <algorithm>
#include <iterator>

namespace {

struct OptionName {
    std::uint8_t tag;
    const char* name;
};

// In tag order.
constexpr OptionName kNames[] = {
    {1, "subnet mask"},         {2, "time offset"},          {3, "router"},
    {4, "time server"},         {6, "name servers"},         {7, "log server"},
    {12, "host name"},          {13, "boot file size"},      {15, "domain"},
    {17, "root path"},          {23, "default TTL"},         {26, "interface MTU"},
    {28, "broadcast address"},  {33, "static routes"},       {40, "NIS domain"},
    {41, "NIS servers"},        {42, "NTP servers"},         {43, "vendor specific"},
    {44, "NetBIOS name servers"}, {46, "NetBIOS node type"}, {47, "NetBIOS scope"},
    {51, "lease time"},         {54, "server identifier"},   {58, "renewal time"},
    {59, "rebinding time"},     {60, "vendor class"},        {66, "TFTP server name"},
    {67, "boot file name"},     {69, "SMTP server"},         {100, "time zone (POSIX)"},
    {101, "time zone (tz database)"}, {119, "domain search"}, {121, "classless static routes"},
    {150, "TFTP server address"}, {249, "classless static routes (Microsoft)"}, {252, "proxy autodiscovery"},
};

}  // namespace

const char* DhcpOptionName(std::uint8_t tag) {
    // lower_bound only works while kNames stays in ascending tag order; an entry added out of
    // order would be missed or would hide others.
    const auto* found = std::lower_bound(std::begin(kNames), std::end(kNames), tag,
                                         [](const OptionName& name, std::uint8_t wanted) { return name.tag < wanted; });
    // An unknown tag gives an empty string, never nullptr: tag 5, for example, lands on the entry
    // for 6, whose tag differs.
    return found != std::end(kNames) && found->tag == tag ? found->name : "";
}

std::string RequestedOptionsText(std::span<const std::uint8_t> tags) {
    std::string text;
    for (const std::uint8_t tag : tags) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(tag);
        // Only named tags get a parenthesis: tags {1, 5} give "1 (subnet mask), 5", and an empty
        // list gives empty text.
        if (const std::string name = DhcpOptionName(tag); !name.empty()) {
            text += " (" + name + ")";
        }
    }
    return text;
}
