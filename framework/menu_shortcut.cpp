#include "framework/menu_shortcut.h"

#include <cctype>

namespace {

constexpr int kFunctionKeys = 12;

// The key named by the text after the last '+', or 0.
int KeyNamed(std::string_view name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])) != 0) {
        return std::toupper(static_cast<unsigned char>(name[0]));
    }
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || name[1] == '0') {
        return 0;
    }
    int number = 0;
    for (const char digit : name.substr(1)) {
        if (std::isdigit(static_cast<unsigned char>(digit)) == 0) {
            return 0;
        }
        number = number * 10 + (digit - '0');
    }
    return number <= kFunctionKeys ? kKeyF1 + number - 1 : 0;
}

}  // namespace

std::optional<MenuShortcut> MenuShortcutOf(std::string_view itemText) {
    const std::size_t tab = itemText.find('\t');
    if (tab == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = itemText.substr(tab + 1);
    MenuShortcut shortcut;
    for (std::size_t plus = rest.find('+'); plus != std::string_view::npos && plus + 1 < rest.size();
         plus = rest.find('+')) {
        const std::string_view modifier = rest.substr(0, plus);
        bool& held = modifier == "Ctrl" ? shortcut.control : modifier == "Shift" ? shortcut.shift : shortcut.alt;
        if ((modifier != "Ctrl" && modifier != "Shift" && modifier != "Alt") || held) {
            return std::nullopt;
        }
        held = true;
        rest.remove_prefix(plus + 1);
    }
    shortcut.key = KeyNamed(rest);
    if (shortcut.key == 0) {
        return std::nullopt;
    }
    return shortcut;
}
