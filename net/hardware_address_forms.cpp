/*
 * Recognizes a hardware address written in one of three patterns and rewrites its twelve hex
 * digits as pairs joined by colons. Text that fits no pattern comes back unchanged. Fits checks
 * the length first, then each character against its pattern.
 */
#include "net/hardware_address_forms.h"

#include <cctype>
#include <string_view>

namespace {

// Each form as a pattern: 'x' a hexadecimal digit, any other character itself.
constexpr std::string_view kForms[] = {"xx-xx-xx-xx-xx-xx", "xxxxxxxxxxxx", "xxxx.xxxx.xxxx"};

bool Fits(const std::string& text, std::string_view form) {
    if (text.size() != form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool fits = form[i] == 'x' ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == form[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ColonHardwareAddress(const std::string& text) {
    for (const std::string_view form : kForms) {
        if (!Fits(text, form)) {
            continue;
        }
        std::string colon;
        for (std::size_t i = 0; i < form.size(); ++i) {
            if (form[i] != 'x') {
                continue;
            }
            // A colon goes in whenever the output has reached 2, 5, 8 and so on characters, so
            // "1234.5678.9abc" becomes "12:34:56:78:9a:bc", with the letters' case kept.
            if (!colon.empty() && colon.size() % 3 == 2) {
                colon += ':';
            }
            colon += text[i];
        }
        return colon;
    }
    return text;
}
