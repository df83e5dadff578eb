/*
 * Renders a unit's extras in two forms from the same fields: GivenText joins the parts that are
 * set into one sentence, and AddGivenJson adds one member for each field that is set. Empty
 * strings, empty lists and a zero boot server are left out of both.
 */
#include "commission/given_text.h"

#include <nlohmann/json.hpp>

#include "net/ipv4_address.h"

namespace {

std::string AddressesText(const std::vector<Ipv4Net>& addresses) {
    std::string text;
    for (const Ipv4Net address : addresses) {
        text += (text.empty() ? "" : " ") + AddressText(address);
    }
    return text;
}

nlohmann::json AddressesJson(const std::vector<Ipv4Net>& addresses) {
    nlohmann::json list = nlohmann::json::array();
    for (const Ipv4Net address : addresses) {
        list.push_back(AddressText(address));
    }
    return list;
}

}  // namespace

std::string GivenText(const UnitExtras& extras) {
    std::string text;
    // Each part after the first is preceded by ", ", so extras with nothing set give "".
    const auto part = [&text](const std::string& words) { text += (text.empty() ? "" : ", ") + words; };
    if (!extras.hostName.empty()) part("host " + extras.hostName);
    if (!extras.nameServers.empty()) part("dns " + AddressesText(extras.nameServers));
    if (!extras.domain.empty()) part("domain " + extras.domain);
    if (!extras.timeServers.empty()) part("ntp " + AddressesText(extras.timeServers));
    // A boot server is folded into the boot file's part as "from"; without a file it gets its own
    // "boot server" part.
    if (!extras.bootFile.empty()) {
        part("boot " + extras.bootFile + (extras.bootServer != 0 ? " from " + AddressText(extras.bootServer) : ""));
    } else if (extras.bootServer != 0) {
        part("boot server " + AddressText(extras.bootServer));
    }
    for (const RawOption& raw : extras.raw) {
        part("option " + std::to_string(raw.tag));
    }
    return text;
}

void AddGivenJson(const UnitExtras& extras, nlohmann::json& object) {
    if (!extras.hostName.empty()) object["host_name"] = extras.hostName;
    if (!extras.nameServers.empty()) object["dns"] = AddressesJson(extras.nameServers);
    if (!extras.domain.empty()) object["domain"] = extras.domain;
    if (!extras.timeServers.empty()) object["ntp"] = AddressesJson(extras.timeServers);
    if (extras.bootServer != 0) object["boot_server"] = AddressText(extras.bootServer);
    if (!extras.bootFile.empty()) object["boot_file"] = extras.bootFile;
    // Only the tags are written, not the options' data; an empty list adds no "options" member.
    if (!extras.raw.empty()) {
        nlohmann::json tags = nlohmann::json::array();
        for (const RawOption& raw : extras.raw) {
            tags.push_back(raw.tag);
        }
        object["options"] = tags;
    }
}
