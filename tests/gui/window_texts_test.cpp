// The texts the windows show, as the resources hold them: the title, the menu, the dialogs'
// captions and labels. The desktop tests read what they can off the screen (titles, messages);
// labels and menu items are drawn by the toolkit, so they are checked here, where both framework
// implementations read them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/types.h"
#include "res/resource.h"
#include "res/resources.h"

namespace {

struct Item {
    std::string text;  // empty for a separator
    int commandId;
};

std::vector<Item> ItemsOf(const MenuPopup& popup) {
    std::vector<Item> items;
    for (const MenuItem& item : popup.items) {
        items.push_back({item.text != nullptr ? item.text : "", item.commandId});
    }
    return items;
}

bool operator==(const Item& a, const Item& b) { return a.text == b.text && a.commandId == b.commandId; }

struct Control {
    int id;
    ControlKind kind;
    std::string text;
};

bool operator==(const Control& a, const Control& b) { return a.id == b.id && a.kind == b.kind && a.text == b.text; }

std::vector<Control> ControlsOf(int dialogId) {
    std::vector<Control> controls;
    for (const ControlTemplate& control : FindDialogTemplate(dialogId)->controls) {
        controls.push_back({control.id, control.kind, control.text});
    }
    return controls;
}

TEST(WindowTexts, MainWindowTitleAndMenu) {
    ASSERT_NE(FindString(IDR_MAINFRAME), nullptr);
    EXPECT_STREQ(FindString(IDR_MAINFRAME), "Tanager");
    const auto menu = FindMenu(IDR_MAINFRAME);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_STREQ(menu[0].text, "&Admin");
    EXPECT_EQ(ItemsOf(menu[0]), (std::vector<Item>{{"&Configure", 32769}, {"&Verify", 32770}, {"", 0}, {"E&xit", 32771}}));
    EXPECT_STREQ(menu[1].text, "&Help");
    EXPECT_EQ(ItemsOf(menu[1]), (std::vector<Item>{{"&About", 130}}));
}

TEST(WindowTexts, ParametersDialog) {
    ASSERT_NE(FindDialogTemplate(IDD_PARAMETERS), nullptr);
    EXPECT_STREQ(FindDialogTemplate(IDD_PARAMETERS)->caption, "BootP Parameters");
    EXPECT_EQ(ControlsOf(IDD_PARAMETERS), (std::vector<Control>{
                                              {1000, ControlKind::Edit, ""},
                                              {1001, ControlKind::Edit, ""},
                                              {1003, ControlKind::Edit, ""},
                                              {1004, ControlKind::Edit, ""},
                                              {IDOK, ControlKind::DefaultPushButton, "Go"},
                                              {IDCANCEL, ControlKind::PushButton, "Cancel"},
                                              {IDC_STATIC, ControlKind::StaticText, "IP Address:"},
                                              {IDC_STATIC, ControlKind::StaticText, "Subnet Mask:"},
                                              {IDC_STATIC, ControlKind::StaticText, "Default Gateway:"},
                                              {IDC_STATIC, ControlKind::StaticText, "Hardware Address:"},
                                          }));
}

TEST(WindowTexts, AboutBox) {
    ASSERT_NE(FindDialogTemplate(IDD_ABOUTBOX), nullptr);
    EXPECT_STREQ(FindDialogTemplate(IDD_ABOUTBOX)->caption, "About Wrenset");
    const std::vector<Control> controls = ControlsOf(IDD_ABOUTBOX);
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0], (Control{IDOK, ControlKind::DefaultPushButton, "OK"}));
    // The maker's notice is our own wording; it is a label all the same.
    EXPECT_EQ(controls[1].kind, ControlKind::StaticText);
    EXPECT_FALSE(controls[1].text.empty());
    // Eight blanks before "Version", two before "2.0".
    EXPECT_EQ(controls[2], (Control{IDC_STATIC, ControlKind::StaticText, "Wrenset        Version  2.0"}));
}

// One 32 x 32 picture of at most 16 colours.
TEST(WindowTexts, IconIsThirtyTwoSquareInSixteenColours) {
    const char* const* xpm = FindIconXpm(IDR_MAINFRAME);
    ASSERT_NE(xpm, nullptr);
    int width = 0;
    int height = 0;
    int colours = 0;
    int charsPerPixel = 0;
    ASSERT_EQ(std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &charsPerPixel), 4);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_LE(colours, 16);
}

// The commissioning window is reached by keyboard alone: every menu and item has an access key,
// none twice in one menu, and each dialog begins with its fields in tab order before OK and Cancel.
TEST(WindowTexts, CommissioningWindowHasAnAccessKeyForEverything) {
    ASSERT_NE(FindString(IDR_COMMISSION), nullptr);
    EXPECT_STREQ(FindString(IDR_COMMISSION), "Wrenset Commissioning");
    EXPECT_EQ(FindIconXpm(IDR_COMMISSION), FindIconXpm(IDR_MAINFRAME));
    const auto accessKey = [](const std::string& text) {
        const std::size_t at = text.find('&');
        return at != std::string::npos && at + 1 < text.size() ? static_cast<char>(std::tolower(text[at + 1])) : '\0';
    };
    const auto menu = FindMenu(IDR_COMMISSION);
    ASSERT_EQ(menu.size(), 4u);
    std::string popupKeys;
    for (const MenuPopup& popup : menu) {
        SCOPED_TRACE(popup.text);
        const char popupKey = accessKey(popup.text);
        EXPECT_NE(popupKey, '\0');
        EXPECT_EQ(popupKeys.find(popupKey), std::string::npos);
        popupKeys += popupKey;
        std::string keys;
        for (const Item& item : ItemsOf(popup)) {
            if (item.text.empty()) {
                continue;
            }
            SCOPED_TRACE(item.text);
            const char key = accessKey(item.text);
            EXPECT_NE(key, '\0');
            EXPECT_EQ(keys.find(key), std::string::npos);
            keys += key;
        }
    }
    for (const int dialog : {IDD_UNIT, IDD_SERVE}) {
        SCOPED_TRACE(dialog);
        ASSERT_NE(FindDialogTemplate(dialog), nullptr);
        int firstButton = 0;
        for (const Control& control : ControlsOf(dialog)) {
            if (control.kind == ControlKind::StaticText) {
                continue;
            }
            if (control.kind == ControlKind::Edit || control.kind == ControlKind::DropDownList) {
                EXPECT_EQ(firstButton, 0) << "field " << control.id << " after a button";
            } else if (firstButton == 0) {
                firstButton = control.id;
            }
        }
        EXPECT_EQ(firstButton, IDOK);
    }
    // The Serve dialog's fields are reached by their labels' access keys too: each label comes just
    // before its field, so that its key moves the focus on to it.
    EXPECT_EQ(ControlsOf(IDD_SERVE), (std::vector<Control>{
                                         {IDC_STATIC, ControlKind::StaticText, "&Interface:"},
                                         {IDC_SERVE_INTERFACE, ControlKind::DropDownList, ""},
                                         {IDC_STATIC, ControlKind::StaticText, "&Verify by:"},
                                         {IDC_SERVE_VERIFY, ControlKind::DropDownList, ""},
                                         {IDC_STATIC, ControlKind::StaticText, "C&ommunity:"},
                                         {IDC_SERVE_COMMUNITY, ControlKind::Edit, ""},
                                         {IDC_STATIC, ControlKind::StaticText, "&Mask:"},
                                         {IDC_SERVE_MASK, ControlKind::Edit, ""},
                                         {IDC_STATIC, ControlKind::StaticText, "&Gateway:"},
                                         {IDC_SERVE_GATEWAY, ControlKind::Edit, ""},
                                         {IDC_STATIC, ControlKind::StaticText,
                                          "A units file's rows without a mask or gateway take these."},
                                         {IDOK, ControlKind::DefaultPushButton, "OK"},
                                         {IDCANCEL, ControlKind::PushButton, "Cancel"},
                                     }));
}

}  // namespace
