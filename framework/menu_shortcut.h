// The key that runs a menu item's command, as the item's text names it after a tab
// ("&Open Units...\tCtrl+O"): the menu shows the text on the item's right, and each framework
// makes the key work while the frame has the focus.
#pragma once

#include <optional>
#include <string_view>

// Keys by their Windows virtual-key codes, which the Win32 framework passes on as they are.
inline constexpr int kKeyF1 = 0x70;  // F1 to F12 follow in order

struct MenuShortcut {
    bool control = false;
    bool shift = false;
    bool alt = false;
    int key = 0;  // 'A' to 'Z', '0' to '9', or kKeyF1 + n for F(n + 1)
    bool operator==(const MenuShortcut&) const = default;
};

// The shortcut after the first tab of `itemText`: modifiers (Ctrl, Shift, Alt) each followed by
// '+', then one letter or digit (either case) or F1 to F12. None when there is no tab, and none
// for any other form, which wx would read differently or not at all.
std::optional<MenuShortcut> MenuShortcutOf(std::string_view itemText);
