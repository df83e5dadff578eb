// Menu items' shortcut keys: the text after the tab read as both frameworks read it, and the
// commissioning window's keys, each usable and none twice.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "framework/menu_shortcut.h"
#include "res/resource.h"
#include "res/resources.h"

namespace {

struct ShortcutCase {
    const char* text;
    std::optional<MenuShortcut> expected;
};

MenuShortcut Key(int key, bool control = false, bool shift = false, bool alt = false) {
    return MenuShortcut{control, shift, alt, key};
}

TEST(MenuShortcut, ReadsTheTextAfterTheTab) {
    const ShortcutCase cases[] = {
        {"&Open Units...\tCtrl+O", Key('O', true)},
        {"S&tart\tF5", Key(kKeyF1 + 4)},
        {"St&op\tShift+F5", Key(kKeyF1 + 4, false, true)},
        {"a\tF1", Key(kKeyF1)},
        {"a\tF12", Key(kKeyF1 + 11)},
        {"a\tAlt+Shift+Ctrl+z", Key('Z', true, true, true)},
        {"a\tCtrl+7", Key('7', true)},
        // No tab, or nothing after it.
        {"E&xit", std::nullopt},
        {"a\t", std::nullopt},
        // Keys that wx names otherwise or that are not one key.
        {"a\tF0", std::nullopt},
        {"a\tF13", std::nullopt},
        {"a\tF05", std::nullopt},
        {"a\tf5", std::nullopt},
        {"a\tCtrl+Del", std::nullopt},
        {"a\tCtrl+OK", std::nullopt},
        {"a\tCtrl++", std::nullopt},
        // Modifiers unknown, doubled or left without a key.
        {"a\tMeta+O", std::nullopt},
        {"a\tctrl+O", std::nullopt},
        {"a\tCtrl+Ctrl+O", std::nullopt},
        {"a\tCtrl+", std::nullopt},
        {"a\tCtrl", std::nullopt},
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MenuShortcutOf(c.text), c.expected);
    }
}

// Every key that the commissioning window's menus show works, and no two items share one; the
// specified window's menu shows none.
TEST(MenuShortcut, CommissioningMenuKeysAreReadableAndDistinct) {
    std::set<std::tuple<bool, bool, bool, int>> seen;
    int shown = 0;
    for (const MenuPopup& popup : FindMenu(IDR_COMMISSION)) {
        for (const MenuItem& item : popup.items) {
            if (item.text == nullptr || std::string(item.text).find('\t') == std::string::npos) {
                continue;
            }
            SCOPED_TRACE(item.text);
            ++shown;
            const std::optional<MenuShortcut> shortcut = MenuShortcutOf(item.text);
            ASSERT_TRUE(shortcut.has_value());
            EXPECT_TRUE(seen.insert({shortcut->control, shortcut->shift, shortcut->alt, shortcut->key}).second);
        }
    }
    EXPECT_GT(shown, 0);
    for (const MenuPopup& popup : FindMenu(IDR_MAINFRAME)) {
        for (const MenuItem& item : popup.items) {
            EXPECT_TRUE(item.text == nullptr || std::string(item.text).find('\t') == std::string::npos);
        }
    }
}

}  // namespace
