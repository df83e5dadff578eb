#include "res/resources.h"

#include "framework/types.h"
#include "res/resource.h"
#include "res/wrenset_icon.xpm"

namespace {

constexpr unsigned kEditStyle = kBorder | kTabStop | kAutoHorizontalScroll;

constexpr ControlTemplate kParametersControls[] = {
    {IDC_IP_ADDRESS, ControlKind::Edit, "", 93, 12, 92, 13, kEditStyle},
    {IDC_SUBNET_MASK, ControlKind::Edit, "", 93, 31, 92, 13, kEditStyle},
    {IDC_DEFAULT_GATEWAY, ControlKind::Edit, "", 93, 50, 92, 13, kEditStyle},
    {IDC_HARDWARE_ADDRESS, ControlKind::Edit, "", 93, 69, 92, 13, kEditStyle},
    {IDOK, ControlKind::DefaultPushButton, "Go", 203, 22, 50, 15, kTabStop},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 204, 42, 50, 14, kTabStop},
    {IDC_STATIC, ControlKind::StaticText, "IP Address:", 10, 17, 51, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Subnet Mask:", 10, 34, 51, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Default Gateway:", 10, 54, 65, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Hardware Address:", 10, 70, 66, 8, kGroup},
};

constexpr ControlTemplate kAboutControls[] = {
    {IDOK, ControlKind::DefaultPushButton, "OK", 67, 53, 32, 14, kGroup | kTabStop},
    {IDC_STATIC, ControlKind::StaticText, "Copyright (C) Wrenset developers", 19, 30, 124, 10,
     kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Wrenset        Version  2.0", 19, 14, 120, 8, kGroup},
};

constexpr ControlTemplate kUnitControls[] = {
    {IDC_UNIT_NAME, ControlKind::Edit, "", 80, 7, 120, 13, kEditStyle},
    {IDC_UNIT_HARDWARE, ControlKind::Edit, "", 80, 25, 120, 13, kEditStyle},
    {IDC_UNIT_ADDRESS, ControlKind::Edit, "", 80, 43, 120, 13, kEditStyle},
    {IDC_UNIT_MASK, ControlKind::Edit, "", 80, 61, 120, 13, kEditStyle},
    {IDC_UNIT_GATEWAY, ControlKind::Edit, "", 80, 79, 120, 13, kEditStyle},
    {IDC_UNIT_COMMUNITY, ControlKind::Edit, "", 80, 97, 120, 13, kEditStyle},
    {IDOK, ControlKind::DefaultPushButton, "OK", 212, 7, 50, 14, kTabStop},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 212, 25, 50, 14, kTabStop},
    {IDC_STATIC, ControlKind::StaticText, "Name:", 7, 9, 70, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Hardware Address:", 7, 27, 70, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "IP Address:", 7, 45, 70, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Subnet Mask:", 7, 63, 70, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Default Gateway:", 7, 81, 70, 8, kGroup},
    {IDC_STATIC, ControlKind::StaticText, "Community:", 7, 99, 70, 8, kGroup},
};

// Each label before its control: its access key moves the focus on to the control.
constexpr ControlTemplate kServeControls[] = {
    {IDC_STATIC, ControlKind::StaticText, "&Interface:", 7, 9, 50, 8, kGroup},
    {IDC_SERVE_INTERFACE, ControlKind::DropDownList, "", 60, 7, 145, 80, kTabStop},
    {IDC_STATIC, ControlKind::StaticText, "&Verify by:", 7, 30, 50, 8, kGroup},
    {IDC_SERVE_VERIFY, ControlKind::DropDownList, "", 60, 28, 145, 60, kTabStop},
    {IDC_STATIC, ControlKind::StaticText, "C&ommunity:", 7, 51, 50, 8, kGroup},
    {IDC_SERVE_COMMUNITY, ControlKind::Edit, "", 60, 49, 145, 13, kEditStyle},
    {IDC_STATIC, ControlKind::StaticText, "&Mask:", 7, 72, 50, 8, kGroup},
    {IDC_SERVE_MASK, ControlKind::Edit, "", 60, 70, 145, 13, kEditStyle},
    {IDC_STATIC, ControlKind::StaticText, "&Gateway:", 7, 93, 50, 8, kGroup},
    {IDC_SERVE_GATEWAY, ControlKind::Edit, "", 60, 91, 145, 13, kEditStyle},
    {IDC_STATIC, ControlKind::StaticText, "A units file's rows without a mask or gateway take these.", 7, 110, 255,
     8, kGroup},
    {IDOK, ControlKind::DefaultPushButton, "OK", 212, 7, 50, 14, kTabStop},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 212, 25, 50, 14, kTabStop},
};

// OK comes first, so that Enter closes the list at once; Tab goes on to the text, to scroll it.
constexpr ControlTemplate kUnitFaultsControls[] = {
    {IDOK, ControlKind::DefaultPushButton, "OK", 263, 160, 50, 14, kTabStop},
    {IDC_UNIT_FAULTS_TEXT, ControlKind::Edit, "", 7, 7, 306, 146, kBorder | kTabStop | kMultiLine | kReadOnly},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_PARAMETERS, "BootP Parameters", "MS Sans Serif", 8, 0, 0, 258, 92, true, kParametersControls},
    {IDD_ABOUTBOX, "About Wrenset", "Helv", 8, 34, 22, 168, 74, false, kAboutControls},
    {IDD_UNIT, "Unit", "MS Sans Serif", 8, 0, 0, 270, 117, true, kUnitControls},
    {IDD_SERVE, "Serve", "MS Sans Serif", 8, 0, 0, 270, 125, true, kServeControls},
    {IDD_UNIT_FAULTS, "Units File Faults", "MS Sans Serif", 8, 0, 0, 320, 181, true, kUnitFaultsControls},
};

constexpr MenuItem kAdminItems[] = {
    {"&Configure", ID_ADMIN_CONFIGURE},
    {"&Verify", ID_ADMIN_VERIFY},
    {nullptr, 0},
    {"E&xit", ID_ADMIN_EXIT},
};

constexpr MenuItem kHelpItems[] = {
    {"&About", IDD_ABOUTBOX},
};

constexpr MenuPopup kMainMenu[] = {
    {"&Admin", kAdminItems},
    {"&Help", kHelpItems},
};

// The commissioning window's items name their shortcut keys after a tab, as the menus show them.
// Remove has none: a unit goes only when it is asked for by name in the menu.
constexpr MenuItem kCommissionFileItems[] = {
    {"&Open Units...\tCtrl+O", ID_FILE_OPEN_UNITS},
    {"&Save Units...\tCtrl+S", ID_FILE_SAVE_UNITS},
    {"&Export Report...\tCtrl+R", ID_FILE_EXPORT_REPORT},
    {nullptr, 0},
    {"E&xit\tCtrl+Q", ID_FILE_EXIT},
};

constexpr MenuItem kCommissionUnitItems[] = {
    {"&Add...\tCtrl+N", ID_UNIT_ADD},
    {"&Edit...\tCtrl+E", ID_UNIT_EDIT},
    {"&Remove", ID_UNIT_REMOVE},
    {nullptr, 0},
    {"Add &Heard as Unit...\tCtrl+H", ID_UNIT_ADD_HEARD},
    {nullptr, 0},
    {"&Probe Again\tCtrl+P", ID_UNIT_PROBE_AGAIN},
};

constexpr MenuItem kCommissionServeItems[] = {
    {"&Settings...", ID_SERVE_SETTINGS},
    {"S&tart\tF5", ID_SERVE_START},
    {"St&op\tShift+F5", ID_SERVE_STOP},
};

// The Units list's order by keyboard, as a click on a column's heading gives it.
constexpr MenuItem kCommissionViewItems[] = {
    {"Sort by &Next Column\tCtrl+T", ID_VIEW_SORT_NEXT},
    {"&Reverse Sort\tCtrl+Shift+T", ID_VIEW_SORT_REVERSE},
    {"&Problems First\tCtrl+Shift+P", ID_VIEW_PROBLEMS_FIRST},
};

constexpr MenuPopup kCommissionMenu[] = {
    {"&File", kCommissionFileItems},
    {"&Unit", kCommissionUnitItems},
    {"&Serve", kCommissionServeItems},
    {"&View", kCommissionViewItems},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs) {
        if (dialog.id == id) {
            return &dialog;
        }
    }
    return nullptr;
}

std::span<const MenuPopup> FindMenu(int id) {
    if (id == IDR_MAINFRAME) {
        return kMainMenu;
    }
    if (id == IDR_COMMISSION) {
        return kCommissionMenu;
    }
    return {};
}

const char* FindString(int id) {
    if (id == IDR_MAINFRAME) {
        return "Tanager";
    }
    if (id == IDR_COMMISSION) {
        return "Wrenset Commissioning";
    }
    return nullptr;
}

const char* const* FindIconXpm(int id) {
    if (id == IDR_MAINFRAME || id == IDR_COMMISSION) {
        return wrenset_icon_xpm;
    }
    return nullptr;
}
