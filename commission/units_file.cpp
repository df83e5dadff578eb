#include "commission/units_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "commission/unit_index.h"
#include "net/ipv4_address.h"
#include "unit/hardware_address_forms.h"
#include "unit/hardware_address_text.h"
#include "unit/typed_text.h"

namespace {

constexpr char kCommentMark = '#';
constexpr char kQuote = '"';
// What a spreadsheet's "CSV UTF-8" puts before the first line.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kMinFields = 2;
constexpr std::size_t kMaxFields = 4;
constexpr const char* kHeader[] = {"hw", "ip", "mask", "gateway"};

std::string Trimmed(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

// A field wholly in double quotes, as spreadsheets save it, without them; any other quote stays
// and fails the field's conversion.
std::string Unquoted(const std::string& field) {
    if (field.size() >= 2 && field.front() == kQuote && field.back() == kQuote) {
        return field.substr(1, field.size() - 2);
    }
    return field;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(Unquoted(Trimmed(line.substr(start, comma - start))));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

bool IsHeader(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string lower = fields[i];
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower != kHeader[i]) {
            return false;
        }
    }
    return true;
}

// A field as the dialog would read it: no more than its text limit.
std::string AsTyped(const std::string& text) { return text.substr(0, kFieldTextLimit - 1); }

}  // namespace

std::string ConvertUnit(const std::string& hardwareAddress, const std::string& ipAddress,
                        const std::string& subnetMask, const std::string& gateway, const UnitDefaults& defaults,
                        UnitSettings& unit) {
    // The dialog's own conversions, in its Go's order.
    unit.ipAddress = DottedAddressValue(AsTyped(ipAddress));
    if (unit.ipAddress == INADDR_NONE) {
        return "Invalid IP Address";
    }
    if (ColonHardwareAddressValue(ColonHardwareAddress(AsTyped(hardwareAddress)), unit.hardwareAddress) != 0) {
        return "Invalid Hardware Address";
    }
    if (gateway.empty()) {
        if (!defaults.gateway) {
            return "no default gateway: give one on the line or --gateway";
        }
        unit.gateway = *defaults.gateway;
    } else if (unit.gateway = DottedAddressValue(AsTyped(gateway)); unit.gateway == INADDR_NONE) {
        return "Invalid Default Gateway Address";
    }
    if (subnetMask.empty()) {
        if (!defaults.subnetMask) {
            return "no subnet mask: give one on the line or --mask";
        }
        unit.subnetMask = *defaults.subnetMask;
    } else if (unit.subnetMask = DottedAddressValue(AsTyped(subnetMask)); unit.subnetMask == INADDR_NONE) {
        return "Invalid Subnet Mask";
    }
    return {};
}

UnitsFile ReadUnitsFile(std::istream& in, const std::string& name, const UnitDefaults& defaults) {
    UnitsFile file;
    std::vector<std::pair<int, std::vector<std::string>>> lines;
    std::string text;
    errno = 0;
    for (int number = 1; std::getline(in, text); ++number) {
        if (number == 1 && text.rfind(kByteOrderMark, 0) == 0) {
            text.erase(0, sizeof kByteOrderMark - 1);
        }
        text = Trimmed(text.substr(0, text.find(kCommentMark)));
        if (!text.empty()) {
            lines.emplace_back(number, Fields(text));
        }
    }
    if (in.bad()) {
        file.readError = errno != 0 ? errno : EIO;
        return file;
    }
    if (!lines.empty() && lines.front().second.size() >= kMinFields && lines.front().second.size() <= kMaxFields &&
        IsHeader(lines.front().second)) {
        lines.erase(lines.begin());
    }
    if (lines.empty()) {
        file.faults.push_back(name + ": no units");
        return file;
    }

    UnitIndex byHardware(lines.size());
    UnitIndex byAddress(lines.size());
    file.units.reserve(lines.size());
    for (const auto& [number, fields] : lines) {
        const std::string where = name + ":" + std::to_string(number) + ": ";
        if (fields.size() < kMinFields || fields.size() > kMaxFields) {
            file.faults.push_back(where + "expected hw,ip[,mask[,gateway]]");
            continue;
        }
        UnitSettings unit;
        unit.line = number;
        const std::string fault = ConvertUnit(fields[0], fields[1], fields.size() > 2 ? fields[2] : "",
                                              fields.size() > 3 ? fields[3] : "", defaults, unit);
        if (!fault.empty()) {
            file.faults.push_back(where + fault);
            continue;
        }
        const std::uint64_t key = HardwareKey(unit.hardwareAddress);
        if (const int earlier = byHardware.Find(key); earlier >= 0) {
            file.faults.push_back(where + "hardware address " + HardwareAddressText(unit.hardwareAddress) +
                                  " is on line " + std::to_string(file.units[earlier].line) + " too");
            continue;
        }
        if (const int earlier = byAddress.Find(unit.ipAddress); earlier >= 0) {
            file.faults.push_back(where + "address " + AddressText(unit.ipAddress) + " is on line " +
                                  std::to_string(file.units[earlier].line) + " too");
            continue;
        }
        const int position = static_cast<int>(file.units.size());
        byHardware.Insert(key, position);
        byAddress.Insert(unit.ipAddress, position);
        file.units.push_back(unit);
    }
    return file;
}
